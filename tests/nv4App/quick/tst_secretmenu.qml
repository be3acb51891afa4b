import QtQuick
import QtQuick.Controls
import QtTest
import nv4App
import "qrc:/nv4App/NVUI/Features/accesscode.js" as AccessCode

// The hidden service menu, worked with the mouse as a cook would: the
// access code of an injected date on the menu's own pad, the lock after
// three wrong codes, the changed settings it reports, its reset on close
// and its database reset button.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _menuComponent
        SecretMenuDialog {
            x: (_case.width - width) / 2
            y: (_case.height - height) / 2
            backgroundItem: _case
            useHttps: true
            ignoreSslErros: false
            lvlPushLog: 3
        }
    }
    Component {
        id: _spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "SecretMenu"
        when: windowShown

        // 14 December 2026, late morning, local time: code "1512".
        readonly property var today: new Date(2026, 11, 14, 10, 30, 0)

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = find(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function part(menu, name) {
            const found = find(menu.contentItem, name)
            verify(found, name)
            return found
        }

        function openMenu(props) {
            const menu = createTemporaryObject(_menuComponent, _case, props || {})
            menu.checkDate = today
            menu.open()
            tryCompare(menu, "opened", true)
            return menu
        }

        // Waits until the page view stands still on `index`.
        function waitForPage(menu, index) {
            const pages = part(menu, "secretMenuPages")
            tryCompare(pages, "currentIndex", index)
            tryVerify(function () {
                return Math.abs(pages.contentItem.contentX - index * pages.width) < 0.5
            })
        }

        function tap(menu, digits) {
            for (let i = 0; i < digits.length; ++i)
                mouseClick(part(menu, "digit" + digits[i]))
        }

        function code(menu) {
            return part(menu, "secretMenuCode").password
        }

        function settingsOf(menu) {
            tap(menu, AccessCode.forDate(today))
            waitForPage(menu, 1)
        }

        function cleanup() {
            // Popups are closed before their objects go.
            for (let i = 0; i < _case.children.length; ++i) {
                const child = _case.children[i]
                if (child && child.opened)
                    child.close()
            }
            wait(0)
        }

        // The pattern: four digits from the local calendar day, leading
        // zeros kept; the time of day does not matter.
        function test_codeOfTheDay_data() {
            return [
                { tag: "morning", date: new Date(2026, 11, 14, 0, 1), code: "1512" },
                { tag: "late evening", date: new Date(2026, 11, 14, 23, 59), code: "1512" },
                { tag: "next day", date: new Date(2026, 11, 15, 0, 0), code: "1885" },
                { tag: "new year", date: new Date(2024, 0, 1, 12, 0), code: "5550" },
                { tag: "leading zero", date: new Date(2025, 2, 9, 8, 0), code: "0559" },
            ]
        }
        function test_codeOfTheDay(data) {
            compare(AccessCode.forDate(data.date), data.code)
            // The menu takes the day's code and refuses the day before's.
            const menu = openMenu()
            menu.checkDate = data.date
            const yesterday = new Date(data.date.getTime() - 24 * 3600 * 1000)
            tap(menu, AccessCode.forDate(yesterday))
            compare(menu.errorText, "Неправильный пароль")
            compare(menu.currentPage, 0)
            tap(menu, data.code)
            waitForPage(menu, 1)
            compare(menu.errorText, "")
        }

        function test_wrongCode() {
            const menu = openMenu()
            const error = part(menu, "secretMenuError")
            verify(!error.visible)
            tap(menu, "0000")
            compare(menu.errorText, "Неправильный пароль")
            compare(code(menu), "")
            verify(error.visible)
            compare(error.text, "Неправильный пароль")
            compare(menu.currentPage, 0)
            // Delete keeps the message; the next digit takes it away.
            mouseClick(part(menu, "deleteCell"))
            compare(menu.errorText, "Неправильный пароль")
            tap(menu, "7")
            compare(menu.errorText, "")
            verify(!error.visible)
            compare(code(menu), "7")
            mouseClick(part(menu, "deleteCell"))
            compare(code(menu), "")
            // Its comma key is hidden.
            verify(!part(menu, "commaCell").children[0].visible)
        }

        // Three wrong codes in a row lock the entry for a minute, also
        // across closing the menu; the digits do nothing meanwhile.
        function test_lockAfterThreeWrongCodes() {
            const menu = openMenu()
            tap(menu, "1111")
            tap(menu, "2222")
            compare(menu.errorText, "Неправильный пароль")
            verify(!menu.isLocked)
            tap(menu, "3333")
            verify(menu.isLocked)
            compare(menu.errorText, "Вход заблокирован на минуту")
            verify(part(menu, "secretMenuError").visible)
            verify(part(menu, "secretMenuPad").opacity < 1)
            compare(code(menu), "")

            // Even today's code is not taken.
            tap(menu, AccessCode.forDate(today))
            compare(code(menu), "")
            compare(menu.currentPage, 0)
            compare(menu.errorText, "Вход заблокирован на минуту")

            // Closing and opening again keeps the lock and its message.
            menu.close()
            tryCompare(menu, "opened", false)
            compare(menu.errorText, "")
            menu.open()
            tryCompare(menu, "opened", true)
            compare(menu.errorText, "Вход заблокирован на минуту")
            menu.checkDate = new Date(today.getTime() + 59 * 1000)
            tap(menu, "1")
            compare(code(menu), "")
            verify(menu.isLocked)

            // A minute later the pad works again, with three new tries.
            menu.checkDate = new Date(today.getTime() + 61 * 1000)
            tap(menu, "9")
            verify(!menu.isLocked)
            compare(menu.errorText, "")
            compare(code(menu), "9")
            compare(part(menu, "secretMenuPad").opacity, 1)
            mouseClick(part(menu, "deleteCell"))
            tap(menu, "1111")
            tap(menu, "2222")
            verify(!menu.isLocked)
            tap(menu, AccessCode.forDate(today))
            waitForPage(menu, 1)
        }

        // A right code clears the count of wrong ones.
        function test_rightCodeClearsTheCount() {
            const menu = openMenu()
            tap(menu, "1111")
            tap(menu, "2222")
            settingsOf(menu)
            menu.close()
            tryCompare(menu, "opened", false)
            menu.open()
            tryCompare(menu, "opened", true)
            tap(menu, "1111")
            tap(menu, "2222")
            verify(!menu.isLocked)
            compare(menu.errorText, "Неправильный пароль")
        }

        function test_applyUntouched() {
            const menu = openMenu()
            const saved = spyOn(menu, "saveClicked")
            settingsOf(menu)
            mouseClick(part(menu, "secretMenuApply"))
            compare(saved.count, 1)
            compare(JSON.stringify(saved.signalArguments[0][0]), "{}")
        }

        // Each key holds its control's latest state once touched.
        function test_changedValues() {
            const menu = openMenu()
            const saved = spyOn(menu, "saveClicked")
            settingsOf(menu)
            const https = part(menu, "secretMenuHttps")
            const ssl = part(menu, "secretMenuSsl")
            verify(https.checked)
            verify(!ssl.checked)

            mouseClick(https)
            compare(menu.changedValue.useHttps, false)
            mouseClick(https)
            compare(menu.changedValue.useHttps, true)
            verify(https.checked)
            mouseClick(ssl)
            compare(menu.changedValue.ignoreSslError, true)

            const level = part(menu, "secretMenuLevel")
            compare(level.currentIndex, 3)
            compare(level.displayText, "Critical")
            mouseClick(level)
            tryCompare(level.popup, "opened", true)
            const list = level.popup.contentItem
            tryVerify(function () { return list.itemAtIndex(2) !== null })
            const warning = list.itemAtIndex(2)
            compare(warning.text, "Warning")
            mouseClick(warning)
            tryCompare(level.popup, "opened", false)
            compare(menu.changedValue.lvlPushLog, 2)
            compare(level.displayText, "Warning")

            mouseClick(part(menu, "secretMenuApply"))
            compare(saved.count, 1)
            const values = saved.signalArguments[0][0]
            compare(Object.keys(values).sort(), ["ignoreSslError", "lvlPushLog", "useHttps"])
            compare(values.useHttps, true)
            compare(values.ignoreSslError, true)
            compare(values.lvlPushLog, 2)
        }

        // Closing, by either cancel button or Escape, forgets everything;
        // the next opening shows the empty code entry and the bound states.
        function test_resetOnClose_data() {
            return [
                { tag: "escape", how: "escape" },
                { tag: "cancel on the settings", how: "cancel" },
                { tag: "cancel on the code", how: "codeCancel" },
            ]
        }
        function test_resetOnClose(data) {
            const menu = openMenu()
            const saved = spyOn(menu, "saveClicked")
            if (data.how === "codeCancel") {
                tap(menu, "00")
            } else {
                settingsOf(menu)
                mouseClick(part(menu, "secretMenuHttps"))
                mouseClick(part(menu, "secretMenuSsl"))
                compare(Object.keys(menu.changedValue).length, 2)
            }
            if (data.how === "escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(part(menu, data.how === "cancel" ? "secretMenuCancel" : "secretMenuCodeCancel"))
            tryCompare(menu, "opened", false)
            compare(saved.count, 0)
            compare(menu.currentPage, 0)
            compare(code(menu), "")
            compare(menu.errorText, "")
            compare(JSON.stringify(menu.changedValue), "{}")

            menu.open()
            tryCompare(menu, "opened", true)
            // Straight back at the code entry, not sliding there.
            compare(part(menu, "secretMenuPages").contentItem.contentX, 0)
            compare(code(menu), "")
            verify(!part(menu, "secretMenuError").visible)
            settingsOf(menu)
            verify(part(menu, "secretMenuHttps").checked)
            verify(!part(menu, "secretMenuSsl").checked)
        }

        // A press outside leaves the menu open; Escape closes it.
        function test_outsidePressKeepsItOpen() {
            const menu = openMenu()
            mouseClick(_case, 20, 20)
            wait(50)
            verify(menu.opened)
            tap(menu, "1")
            compare(code(menu), "1")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)
        }

        // The bound states reach the controls, also while the menu is open.
        function test_boundStates() {
            const menu = openMenu({ useHttps: false, ignoreSslErros: true, lvlPushLog: 1 })
            settingsOf(menu)
            verify(!part(menu, "secretMenuHttps").checked)
            verify(part(menu, "secretMenuSsl").checked)
            compare(part(menu, "secretMenuLevel").displayText, "Info")
            menu.lvlPushLog = 4
            compare(part(menu, "secretMenuLevel").displayText, "Fatal")
            menu.useHttps = true
            verify(part(menu, "secretMenuHttps").checked)
        }

        // The reset button and the room its spacer leaves below itself.
        function test_removeButton_data() {
            return [
                { tag: "before the first login", visible: true, below: 112 },
                { tag: "after it", visible: false, below: 72 },
            ]
        }
        function test_removeButton(data) {
            const menu = openMenu({ visibleRemoveDB: data.visible })
            const removed = spyOn(menu, "removeDbClicked")
            settingsOf(menu)
            const button = part(menu, "secretMenuRemoveDb")
            const spacer = part(menu, "secretMenuSpacer")
            const page = spacer.parent
            compare(button.visible, data.visible)
            compare(page.height - spacer.y - spacer.height, DpiSettings.scaling(data.below))
            const apply = part(menu, "secretMenuApply")
            // The buttons stand at the page's bottom either way.
            verify(apply.mapToItem(page, 0, 0).y + apply.height <= page.height)
            if (data.visible) {
                compare(button.text, "Удалить БД")
                mouseClick(button)
                compare(removed.count, 1)
            }
        }
    }
}
