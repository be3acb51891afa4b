#pragma once

// Drives the program's window in a window test: objects by name, real key
// events (digits and Enter with the keypad modifier as a keypad sends
// them), Backspace holds as X delivers them, mouse clicks, and the error
// dialogs that are open.

#include <QtTest>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace windowtest {

class WindowDriver
{
public:
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // The object with that name in the window or below its content item.
    QObject *item(const char *name) const
    {
        QObject *found = m_window->findChild<QObject *>(QString::fromLatin1(name));
        if (!found)
            found = m_window->contentItem()->findChild<QObject *>(QString::fromLatin1(name));
        return found;
    }
    QQuickItem *quickItem(const char *name) const { return qobject_cast<QQuickItem *>(item(name)); }

    QObject *currentPage() const { return item("stack")->property("currentItem").value<QObject *>(); }
    int depth() const { return item("stack")->property("depth").toInt(); }

    // The status dialogs now open below `under` (the stack by default).
    QList<QObject *> openDialogs(QObject *under = nullptr) const
    {
        QList<QObject *> open;
        const QObject *root = under ? under : item("stack");
        for (QObject *o : root->findChildren<QObject *>()) {
            if (QByteArray(o->metaObject()->className()).startsWith("StatusDialog") && o->property("opened").toBool())
                open << o;
        }
        return open;
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_window, key, modifiers);
    }
    // A key of the numeric keypad (digits, Enter, operators, the point).
    void keypad(Qt::Key key) const { QTest::keyClick(m_window, key, Qt::KeypadModifier); }

    void autoRepeat(Qt::Key key, QEvent::Type type) const
    {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(m_window, &event);
    }

    // A held Backspace: the fresh press, `repeats` repeated presses (each
    // after a repeated release, as X delivers them) and the final release.
    void holdBackSpace(int repeats) const
    {
        QTest::keyPress(m_window, Qt::Key_Backspace);
        for (int i = 0; i < repeats; ++i) {
            autoRepeat(Qt::Key_Backspace, QEvent::KeyRelease);
            autoRepeat(Qt::Key_Backspace, QEvent::KeyPress);
        }
        QTest::keyRelease(m_window, Qt::Key_Backspace);
    }

    QPointF centre(QQuickItem *target) const
    {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    }

    void click(QQuickItem *target) const
    {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre(target).toPoint());
    }

private:
    QQuickWindow *m_window = nullptr;
};

} // namespace windowtest
