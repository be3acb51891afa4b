import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 1280
    height: 776

    TestCase {
        name: "Dialogs"
        when: windowShown

        Component {
            id: _popupComponent
            NVPopup {
                y: 40
                model: [{ type: "support", icon: "qrc:/icons/lock-white.svg", text: "Поддержка" },
                        { type: "settings", icon: "qrc:/icons/lock-white.svg", text: "Настройки", points: 3 }]
            }
        }
        Component {
            id: _helpComponent
            HelpPopup {}
        }
        Component {
            id: _statusComponent
            StatusDialog {}
        }
        Component {
            id: _shiftComponent
            GeneralShiftClosedDialog {}
        }
        Component {
            id: _footerHolder
            Item {
                width: 600
                height: 200
                property alias footer: _footer
                DialogFooter {
                    id: _footer
                }
            }
        }
        Component {
            id: _spyComponent
            SignalSpy {}
        }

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

        function test_popupNext() {
            const popup = createTemporaryObject(_popupComponent, _case)
            const clicked = spyOn(popup, "clicked")
            popup.next()
            compare(popup.selected, -1)
            popup.keyEnterPressed()
            compare(clicked.count, 0)
            popup.open()
            tryCompare(popup, "opened", true)
            popup.keyEnterPressed()
            compare(clicked.count, 0)
            const seen = []
            for (let i = 0; i < 3; ++i) {
                popup.next()
                seen.push(popup.selected)
            }
            compare(seen, [0, 1, 0])
            popup.next()
            popup.keyEnterPressed()
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0], "settings")
            verify(popup.opened)
            popup.close()
            tryCompare(popup, "visible", false)
            compare(popup.selected, -1)
        }

        function test_helpPopupStaysOpen() {
            const help = createTemporaryObject(_helpComponent, _case, { x: 100, y: 100 })
            help.open()
            tryCompare(help, "opened", true)
            keyClick(Qt.Key_Escape)
            mouseClick(_case, 1000, 600)
            verify(help.opened)
            help.close()
        }

        function test_shiftDialogStaysOpen() {
            const dialog = createTemporaryObject(_shiftComponent, _case)
            dialog.open()
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            mouseClick(_case, 10, 10)
            verify(dialog.opened)
            dialog.close()
        }

        function test_statusDialogDefaults() {
            const dialog = createTemporaryObject(_statusComponent, _case)
            compare(dialog.isError, false)
            compare(dialog.visibleCancel, true)
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(find(dialog.contentItem, "icon").source, "qrc:/icons/attention-green.svg")
            compare(dialog.width, DpiSettings.scaling(384))
            dialog.close()
        }

        function test_statusDialogShowIsAnError() {
            const dialog = createTemporaryObject(_statusComponent, _case)
            dialog.show("Ошибка", "<b>текст</b>")
            tryCompare(dialog, "opened", true)
            compare(dialog.isError, true)
            const title = find(dialog.contentItem, "title")
            const body = find(dialog.contentItem, "body")
            compare(title.text, "Ошибка")
            compare(body.text, "<b>текст</b>")
            compare(body.textFormat, Text.PlainText)
            compare(title.textFormat, Text.PlainText)
            compare(find(dialog.contentItem, "icon").source, "qrc:/icons/attention-red.svg")
            dialog.close()
        }

        function test_oneAcceptButtonAcrossTheBar() {
            const dialog = createTemporaryObject(_statusComponent, _case, { visibleCancel: false })
            const accepted = spyOn(dialog, "accepted")
            dialog.open()
            tryCompare(dialog, "opened", true)
            const footer = find(dialog.contentItem, "footer")
            const accept = footer.children[3]
            verify(!footer.children[2].visible)
            compare(accept.width, footer.width - DpiSettings.scaling(48))
            mouseClick(accept)
            compare(accepted.count, 1)
            verify(dialog.opened)
            dialog.close()
        }

        property int windowWidth: 0

        function initTestCase() {
            windowWidth = _case.Window.window.width
        }

        function cleanup() {
            _case.Window.window.width = windowWidth
        }

        function test_narrowWindow() {
            const narrow = createTemporaryObject(_statusComponent, _case)
            narrow.open()
            tryCompare(narrow, "opened", true)
            _case.Window.window.width = 300
            tryCompare(narrow, "width", 300 - DpiSettings.scaling(16))
            narrow.close()
        }

        function test_footer() {
            const holder = createTemporaryObject(_footerHolder, _case)
            const footer = holder.footer
            compare(footer.y, holder.height - footer.height)
            const accepted = spyOn(footer, "accepted")
            const rejected = spyOn(footer, "rejected")
            mouseClick(footer.children[2])
            compare(rejected.count, 1)
            footer.enableAccept = false
            mouseClick(footer.children[3])
            compare(accepted.count, 0)
            footer.enableAccept = true
            mouseClick(footer.children[3])
            compare(accepted.count, 1)
            footer.visibleReject = false
            footer.fullWidthAccept = false
            compare(footer.children[3].width, footer.children[3].contentWidth)
        }

        function test_utilsErrorDialog() {
            const dialog = Utils.showErrorDialog(_case, "Ошибка", undefined)
            tryCompare(dialog, "opened", true)
            compare(dialog.body, "")
            compare(dialog.visibleCancel, false)
            compare(dialog.isError, true)
            dialog.accepted()
            // A destroyed object's properties read undefined.
            tryVerify(function () { return dialog.opened === undefined })
        }

        // The dialog's middle is the window's middle, its height that of its
        // texts and footer.
        function test_statusDialogCentred() {
            const dialog = Utils.showErrorDialog(_case, "Ошибка", "Обновите список заказов и попробуйте ещё раз")
            tryCompare(dialog, "opened", true)
            const footer = find(dialog.contentItem, "footer")
            verify(dialog.height > footer.height + DpiSettings.scaling(48))
            compare(dialog.height, dialog.contentItem.implicitHeight)
            const overlay = dialog.parent
            fuzzyCompare(dialog.y + dialog.height / 2, overlay.height / 2, 1)
            fuzzyCompare(dialog.x + dialog.width / 2, overlay.width / 2, 1)
            dialog.accepted()
        }

        // An open dialog takes the keypad: Enter accepts when it may, a short
        // Backspace cancels (or accepts, when accepting is the only button);
        // closed, it gives the keys back.
        function test_statusDialogKeys() {
            const dialog = createTemporaryObject(_statusComponent, _case)
            const accepted = spyOn(dialog, "accepted")
            const rejected = spyOn(dialog, "rejected")
            compare(Utils.keyPopup(), null)
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(Utils.keyPopup(), dialog)
            dialog.keyEnterPressed()
            compare(accepted.count, 1)
            dialog.keyBackPressed()
            compare(rejected.count, 1)
            dialog.enableAccept = false
            dialog.keyEnterPressed()
            compare(accepted.count, 1)
            dialog.visibleCancel = false
            dialog.keyBackPressed()
            compare(accepted.count, 1)
            compare(rejected.count, 1)
            dialog.enableAccept = true
            dialog.keyBackPressed()
            compare(accepted.count, 2)
            dialog.close()
            tryCompare(dialog, "visible", false)
            compare(Utils.keyPopup(), null)
        }

        function test_utilsShiftDialog() {
            const dialog = Utils.showGeneralShiftClosedDialog(_case)
            tryCompare(dialog, "opened", true)
            compare(Utils.generalShiftDialogPtr, dialog)
            Utils.isCanOpenShiftDialog = false
            Utils.closeGeneralShiftClosedDialog()
            compare(Utils.generalShiftDialogPtr, undefined)
            verify(Utils.isCanOpenShiftDialog)
        }
    }
}
