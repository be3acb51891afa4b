#pragma once

// The settings page of the program's window in a window test: items found by
// name below a root (delegates included), the rows of a device editor by
// title, their drop-down boxes and lists, and a choice picked by pointer as a
// person picks it.

#include <QTest>

#include <QCoreApplication>
#include <QList>
#include <QModelIndex>
#include <QMetaObject>
#include <QQuickItem>
#include <QString>

#include <cstddef>
#include <type_traits>

#include "windowdriver.h"

namespace settingswindow {

// The items below `root` in the scene (delegates included) whose
// objectName starts with `prefix`.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName().startsWith(prefix))
            found << child;
        found << itemsNamed(child, prefix);
    }
    return found;
}

inline QQuickItem *itemNamed(QObject *root, const QString &name)
{
    for (QQuickItem *candidate : itemsNamed(qobject_cast<QQuickItem *>(root), name)) {
        if (candidate->objectName() == name)
            return candidate;
    }
    return nullptr;
}

// A visible item of that name below `root`.
inline QQuickItem *shown(QObject *root, const QString &name)
{
    for (QQuickItem *candidate : itemsNamed(qobject_cast<QQuickItem *>(root), name)) {
        if (candidate->objectName() == name && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// The visible editor row titled `title`.
inline QQuickItem *editorRow(QQuickItem *editor, const QString &title)
{
    for (QQuickItem *row : itemsNamed(editor, QStringLiteral("settingRow"))) {
        if (row->property("title").toString() == title && row->isVisible())
            return row;
    }
    return nullptr;
}

inline QQuickItem *comboIn(QQuickItem *editor, const QString &title)
{
    return itemNamed(editorRow(editor, title), QStringLiteral("comboBox"));
}

inline QObject *popupOf(QQuickItem *combo)
{
    return combo->property("popup").value<QObject *>();
}

inline bool listOpen(QQuickItem *combo)
{
    return popupOf(combo)->property("opened").toBool();
}

inline bool listShown(QQuickItem *combo)
{
    return popupOf(combo)->property("visible").toBool();
}

inline int comboIndex(QQuickItem *combo, const QString &text)
{
    int index = -1;
    QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, text));
    return index;
}

// The row of `combo`'s open list that shows `text`, laid out.
inline QQuickItem *listEntry(QQuickItem *combo, const QString &text)
{
    auto *list = popupOf(combo)->property("contentItem").value<QQuickItem *>();
    const int index = comboIndex(combo, text);
    QQuickItem *entry = nullptr;
    if (list && index >= 0)
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
    if (!entry || entry->width() <= 0 || entry->property("text").toString() != text)
        return nullptr;
    // Inside the list as laid out, not below its end.
    const QRectF inList = entry->mapRectToItem(list, QRectF(0, 0, entry->width(), entry->height()));
    return inList.top() >= 0 && inList.bottom() <= list->height() + 0.5 ? entry : nullptr;
}

// Whether the device editor shows its model's rows, each once (the rows of
// an editor made anew have left; they leave by deferred deletion), each
// drop-down box on its row's value.
inline bool editorSettled(QQuickItem *editor)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QObject *model = editor->property("model").value<QObject *>();
    if (!model)
        return false;
    int count = 0;
    QMetaObject::invokeMethod(model, "rowCount", Q_RETURN_ARG(int, count), Q_ARG(QModelIndex, QModelIndex()));
    int shown = 0;
    for (QQuickItem *row : itemsNamed(editor, QStringLiteral("settingRow"))) {
        if (!row->isVisible())
            continue;
        ++shown;
        QQuickItem *combo = itemNamed(row, QStringLiteral("comboBox"));
        if (combo
            && combo->property("currentIndex").toInt()
                   != combo->property("model").toStringList().indexOf(row->property("body").toString()))
            return false;
    }
    return shown == count;
}

// A click opens the list of the row titled `title`, a click on the entry
// picks it; worked by pointer alone, the box gives the keypad its keys back.
// `whileOpen`, when given, looks at the window while the list is open.
template<typename Look = std::nullptr_t>
void pickByPointer(const windowtest::WindowDriver &window, QQuickItem *editor, const QString &title,
                   const QString &entry, Look whileOpen = nullptr)
{
    QTRY_VERIFY_WITH_TIMEOUT(editorSettled(editor), windowtest::kPoolWait);
    QQuickItem *combo = comboIn(editor, title);
    QVERIFY2(combo, qPrintable(title));
    window.click(combo);
    QTRY_VERIFY_WITH_TIMEOUT(listOpen(combo), windowtest::kPoolWait);
    QQuickItem *row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = listEntry(combo, entry)) != nullptr, windowtest::kPoolWait);
    if constexpr (!std::is_same_v<Look, std::nullptr_t>)
        whileOpen();
    // As a real pointer comes: moved over the entry, then clicked.
    QTest::mouseMove(window.window(), window.centre(row).toPoint());
    QTest::qWait(50);
    window.click(row);
    // The row holds the choice and its box shows it with its list closed (a
    // choice that makes the rows anew makes the box anew).
    const auto chosen = [&] {
        QQuickItem *now = comboIn(editor, title);
        return now && now->property("currentText").toString() == entry && !listShown(now)
            && editorRow(editor, title)->property("body").toString() == entry && editorSettled(editor);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(chosen(), qPrintable(entry), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(window.item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

} // namespace settingswindow
