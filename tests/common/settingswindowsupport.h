#pragma once

// The settings page of the program's window in a window test: items found by
// name below a root (delegates included), the rows of a device editor by
// title, their drop-down boxes and lists, and a choice picked by pointer as a
// person picks it; the keypad road to the page, its rows and options, the
// register card, text typed into an editor's field and a dialog accepted with
// Enter.

#include <QTest>

#include <QCoreApplication>
#include <QList>
#include <QModelIndex>
#include <QMetaObject>
#include <QQuickItem>
#include <QString>
#include <QStringList>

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

// The settings page's shown section (its widget), or none.
inline QObject *section(const windowtest::WindowDriver &window)
{
    return window.item("settingsPage")->property("sectionWidget").value<QObject *>();
}

// The one open status dialog's title and body, accepted with Enter; what was
// open instead ("<N dialogs>" with each one's title and body), or
// "<not closed>".
inline QStringList acceptDialog(const windowtest::WindowDriver &window)
{
    QList<QObject *> dialogs;
    if (!QTest::qWaitFor([&] { return (dialogs = window.openDialogs(window.window())).size() == 1; }, 15000)) {
        QStringList open{QStringLiteral("<%1 dialogs>").arg(dialogs.size())};
        for (QObject *dialog : dialogs)
            open << dialog->property("text").toString() + QStringLiteral(" / ") + dialog->property("body").toString();
        return {open.join(QStringLiteral("; "))};
    }
    const QStringList seen{dialogs.first()->property("text").toString(), dialogs.first()->property("body").toString()};
    // The keypad reaches the dialog through the window's hot keys.
    (void)QTest::qWaitFor([&] { return window.item("hotKeys")->property("activeFocus").toBool(); }, 5000);
    window.keypad(Qt::Key_Enter);
    if (!QTest::qWaitFor([&] { return window.openDialogs(window.window()).isEmpty(); }, 5000))
        return {QStringLiteral("<not closed>")};
    return seen;
}

// "*", "/" twice and Enter from a kitchen page: the settings page current,
// its push ended, the keypad's keys the window's. `depth`, when not 0, is the
// stack's depth there; `inMenu`, when given, looks at the window while the
// header's menu is open.
template<typename Look = std::nullptr_t>
void openSettings(const windowtest::WindowDriver &window, int depth = 0, Look inMenu = nullptr)
{
    QObject *header = window.item("headerWidget");
    window.keypad(Qt::Key_Asterisk);
    QTRY_VERIFY_WITH_TIMEOUT(header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    if constexpr (!std::is_same_v<Look, std::nullptr_t>)
        inMenu();
    window.keypad(Qt::Key_Slash);
    window.keypad(Qt::Key_Slash);
    window.keypad(Qt::Key_Enter);
    QVERIFY(windowtest::waitForPage(window, "settingsPage"));
    QTRY_VERIFY_WITH_TIMEOUT(!header->property("isPopupOpened").toBool(), windowtest::kPoolWait);
    QTRY_VERIFY_WITH_TIMEOUT(!window.item("stack")->property("busy").toBool(), windowtest::kPoolWait);
    if (depth != 0)
        QCOMPARE(window.depth(), depth);
    QTRY_VERIFY_WITH_TIMEOUT(window.item("hotKeys")->property("activeFocus").toBool(), windowtest::kPoolWait);
}

// The settings page's row of `action` ("settingRow_<action>").
inline QQuickItem *settingRow(const windowtest::WindowDriver &window, const char *action)
{
    return itemNamed(window.item("settingsPage"), QStringLiteral("settingRow_") + QLatin1String(action));
}

// A click on the row of `action` selects it; with `sectionShown`, a section
// is shown then.
inline void clickRow(const windowtest::WindowDriver &window, const char *action, bool sectionShown = true)
{
    QQuickItem *target = settingRow(window, action);
    QVERIFY2(target, action);
    window.click(target);
    QTRY_VERIFY_WITH_TIMEOUT(target->property("isSelected").toBool(), windowtest::kPoolWait);
    if (sectionShown)
        QTRY_VERIFY_WITH_TIMEOUT(section(window) != nullptr, windowtest::kPoolWait);
}

// The visible option of the shown section that reads `name`.
inline QQuickItem *option(const windowtest::WindowDriver &window, const QString &name)
{
    for (QQuickItem *candidate : itemsNamed(qobject_cast<QQuickItem *>(section(window)), QStringLiteral("optionRadio"))) {
        if (candidate->property("text").toString() == name && candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// English chosen by a click on the settings page's language section: the
// page's own header then reads "Settings".
inline void chooseEnglish(const windowtest::WindowDriver &window)
{
    clickRow(window, "open_language");
    QQuickItem *english = option(window, QStringLiteral("English"));
    QVERIFY(english);
    window.click(english);
    QTRY_COMPARE_WITH_TIMEOUT(window.item("headerWidget")->property("title").toString(), QStringLiteral("Settings"),
                              windowtest::kPoolWait);
}

// The register card of the shown section, expanded by a click on its header.
inline QQuickItem *openRegisterCard(const windowtest::WindowDriver &window)
{
    // Cards of a list that reloaded leave first.
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQuickItem *card = nullptr;
    (void)QTest::qWaitFor([&] { return (card = shown(section(window), QStringLiteral("kktCard"))) != nullptr; }, 10000);
    if (!card)
        return nullptr;
    if (!card->property("isFullShow").toBool())
        window.click(itemNamed(card, QStringLiteral("modelText")));
    (void)QTest::qWaitFor([&] { return card->height() > 300; }, 5000);
    // The height animation ends before the buttons are clicked.
    QTest::qWait(400);
    return card;
}

// Clicks the field of the editor's row titled `title` and types `text` into
// it.
inline void typeInto(const windowtest::WindowDriver &window, QQuickItem *editor, const QString &title,
                     const QString &text)
{
    QQuickItem *row = editorRow(editor, title);
    QVERIFY2(row, qPrintable(title));
    QQuickItem *input = itemNamed(row, QStringLiteral("textInput"));
    QVERIFY2(input, qPrintable(title));
    QQuickItem *field = input->property("textField").value<QQuickItem *>();
    QVERIFY2(field, qPrintable(title));
    window.click(field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), windowtest::kPoolWait);
    QTest::keyClick(window.window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.window(), Qt::Key_Delete);
    for (const QChar c : text)
        QTest::keyClick(window.window(), c.toLatin1());
    window.key(Qt::Key_Return);
}

} // namespace settingswindow
