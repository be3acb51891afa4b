#pragma once

// Drives the program's window in a window test: objects by name, real key
// events (digits and Enter with the keypad modifier as a keypad sends
// them), Backspace holds as X delivers them, mouse clicks, and the error
// dialogs that are open.

#include <QtTest>

#include <QApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <vector>

#include "windowtestsupport.h"

namespace windowtest {

// The main() of a window test: a virtual display, a loopback port that was
// free, and the application object with the program's command line
// "--use-http --host 0.0.1:<port>" (so the account domain "127" leads to
// 127.0.0.1:<port>); then `run(port)` runs the tests.
template<typename Run>
int runWindowTests(char *program, Run run)
{
    VirtualDisplay display;
    if (!display.start())
        return 1;
    const quint16 port = reserveLoopbackPort();
    QByteArray host = "0.0.1:" + QByteArray::number(port);
    QByteArray name(program);
    QByteArray useHttp("--use-http");
    QByteArray hostSwitch("--host");
    std::vector<char *> arguments{name.data(), useHttp.data(), hostSwitch.data(), host.data(), nullptr};
    int count = int(arguments.size()) - 1;
    QApplication app(count, arguments.data());
    return run(port);
}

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
