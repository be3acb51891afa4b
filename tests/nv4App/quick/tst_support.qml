import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The support dialog: its data reaching the information view and the
// telephone footer, the panel's layout and slide, the ways to close it, and
// the removal confirmation with its five-second countdown (driven by the
// countdown timer's own ticks, and once by the clock).
Item {
    id: _case
    width: 1280
    height: 776

    readonly property var networks: [{ name: "eth0", ip: "192.168.1.5", mask: "255.255.255.0" },
                                     { name: "wlan0", ip: "10.0.0.7", mask: "255.0.0.0" }]

    Component {
        id: _dialogComponent
        SupportDialog {
            y: (_case.height - height) / 2
            backgroundItem: _case
            domain: "cafe<b>"
            pointName: "Точка <i>1</i>"
            terminalName: "Кухня"
            partner: "ООО &amp; Партнёр"
            email: "help@partner.ru"
            versioName: "4.1.0-410-release"
            supportPhone: "+7 800 000-00-00"
            networkInfo: _case.networks
            visibleExitButton: true
        }
    }
    Component {
        id: _spyComponent
        SignalSpy {}
    }

    TestCase {
        id: _test
        name: "Support"
        when: windowShown

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        // The dialog, opened and at rest.
        function openDialog(properties) {
            const dialog = createTemporaryObject(_dialogComponent, _case, properties || {})
            dialog.open()
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function closed(dialog) {
            tryCompare(dialog, "visible", false)
        }

        // Every text item under `item`.
        function texts(item, found) {
            found = found || []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.textFormat !== undefined && child.text !== undefined)
                    found.push(child)
                texts(child, found)
            }
            return found
        }

        // The confirmation opened through the remove button, as the window
        // answers openRemoveDialogClicked.
        function openConfirmation(dialog) {
            const asked = spyOn(dialog, "openRemoveDialogClicked")
            mouseClick(findChild(dialog.contentItem, "removeButton"))
            compare(asked.count, 1)
            dialog.openAnswerDialog()
            const confirmation = findChild(dialog.contentItem, "removeAnswerDialog")
            tryCompare(confirmation, "opened", true)
            return confirmation
        }

        function acceptButton(confirmation) {
            return findChild(confirmation.contentItem, "acceptButton")
        }

        function tick(dialog) {
            findChild(dialog.contentItem, "removeCountdown").triggered()
        }

        function test_dataReachesTheViews() {
            const dialog = openDialog()
            const view = findChild(dialog.contentItem, "supportView")
            compare(view.domain, "cafe<b>")
            compare(view.pointName, "Точка <i>1</i>")
            compare(view.terminalName, "Кухня")
            compare(view.partner, "ООО &amp; Партнёр")
            compare(view.email, "help@partner.ru")
            compare(view.versioName, "4.1.0-410-release")
            compare(findChild(view, "networks").value,
                    "eth0: 192.168.1.5, 255.255.255.0\nwlan0: 10.0.0.7, 255.0.0.0\n")
            compare(findChild(dialog.contentItem, "supportPhoneView").phone, "+7 800 000-00-00")
            compare(findChild(dialog.contentItem, "supportPhoneView").isLogoutVisible, false)
            // Names from the server are shown as they are, never as markup.
            const marked = texts(dialog.contentItem).filter(function (t) {
                return t.text.indexOf("<") >= 0 || t.text.indexOf("&") >= 0
            })
            compare(marked.map(function (t) { return t.text }).sort(),
                    ["cafe<b>", "ООО &amp; Партнёр", "Точка <i>1</i>"])
            for (const t of marked)
                compare(t.textFormat, Text.PlainText)
        }

        function test_layout_data() {
            return [
                { tag: "login, loading and PIN pages", remove: false, exit: true, buttons: 40 },
                { tag: "kitchen pages", remove: true, exit: true, buttons: 92 },
                { tag: "no buttons", remove: false, exit: false, buttons: 0 },
            ]
        }

        function test_layout(data) {
            const dialog = openDialog({ visibleRemoveButton: data.remove, visibleExitButton: data.exit })
            compare(dialog.width, 428)
            compare(dialog.height, 760)
            compare(dialog.y, 8)
            // It slides in to 8 from the right edge.
            tryCompare(dialog, "x", 1280 - 428 - 8)
            const panel = findChild(dialog.contentItem, "supportPanel")
            compare(panel.height, 760 - 104)
            const phone = findChild(dialog.contentItem, "supportPhoneView")
            compare(phone.y, 656)
            compare(phone.height, 104)
            compare(phone.width, 428)
            const view = findChild(dialog.contentItem, "supportView")
            compare(Qt.point(view.x, view.y), Qt.point(24, 92))
            compare(view.width, 428 - 48)
            compare(view.height, 656 - 92 - 24)
            const buttons = findChild(view, "buttons")
            compare(buttons.height, data.buttons)
            compare(findChild(view, "removeButton").visible, data.remove)
            compare(findChild(view, "exitButton").visible, data.exit)
            compare(findChild(view, "fields").height, view.height - data.buttons - 12)
        }

        function test_closing_data() {
            return [
                { tag: "back arrow" },
                { tag: "Escape" },
                { tag: "press outside" },
            ]
        }

        function test_closing(data) {
            const dialog = openDialog()
            tryCompare(dialog, "x", 1280 - 428 - 8)
            if (data.tag === "back arrow")
                mouseClick(findChild(dialog.contentItem, "supportBackButton"))
            else if (data.tag === "Escape")
                keyClick(Qt.Key_Escape)
            else
                mouseClick(_case, 200, 300)
            // It slides out to the right edge.
            tryCompare(dialog, "opened", false)
            closed(dialog)
            compare(dialog.x, 1280)
            // And opens again from there.
            dialog.open()
            tryCompare(dialog, "opened", true)
            compare(dialog.x, 1280 - 428 - 8)
        }

        function test_countdownUnlocksAcceptAfterFiveSeconds() {
            const dialog = openDialog({ visibleRemoveButton: true })
            const removed = spyOn(dialog, "allStopAndRemove")
            const confirmation = openConfirmation(dialog)
            const timer = findChild(dialog.contentItem, "removeCountdown")
            compare(timer.interval, 1000)
            compare(timer.repeat, true)
            verify(timer.running)
            compare(confirmation.text, "Удалять данные можно только по рекомендации технической поддержки")
            compare(confirmation.body, "Вы уверены что хотите продолжить?")
            compare(confirmation.isError, false)
            compare(confirmation.visibleCancel, true)
            const accept = acceptButton(confirmation)
            for (let left = 5; left > 0; --left) {
                compare(accept.text, "Продолжить (" + left + ")")
                compare(accept.enabled, false)
                // A press while it counts does nothing.
                mouseClick(accept)
                compare(removed.count, 0)
                verify(confirmation.opened)
                tick(dialog)
            }
            compare(accept.text, "Продолжить")
            compare(accept.enabled, true)
            // The card's own caption carries the 0, unseen.
            compare(dialog.widget.acceptText, "Продолжить (0)")
            verify(timer.running)
            // The tick after the end stops the timer; nothing goes below 0.
            tick(dialog)
            compare(dialog.widget.timerCount, 0)
            verify(!timer.running)
            mouseClick(accept)
            compare(removed.count, 1)
            closed(confirmation)
            compare(removed.count, 1)
            compare(dialog.widget.timerCount, 5)
            verify(!timer.running)
            // The support panel itself stays for the window to close.
            verify(dialog.opened)
        }

        function test_cancelStartsTheNextCountdownAtFive() {
            const dialog = openDialog({ visibleRemoveButton: true })
            const removed = spyOn(dialog, "allStopAndRemove")
            let confirmation = openConfirmation(dialog)
            tick(dialog)
            tick(dialog)
            tick(dialog)
            compare(acceptButton(confirmation).text, "Продолжить (2)")
            mouseClick(findChild(confirmation.contentItem, "rejectButton"))
            closed(confirmation)
            verify(!findChild(dialog.contentItem, "removeCountdown").running)
            confirmation = openConfirmation(dialog)
            compare(acceptButton(confirmation).text, "Продолжить (5)")
            compare(acceptButton(confirmation).enabled, false)
            verify(findChild(dialog.contentItem, "removeCountdown").running)
            compare(removed.count, 0)
        }

        function test_countdownRunsOnTheClock() {
            const dialog = openDialog({ visibleRemoveButton: true })
            const confirmation = openConfirmation(dialog)
            tryCompare(acceptButton(confirmation), "text", "Продолжить (4)", 5000)
            tryCompare(acceptButton(confirmation), "text", "Продолжить (3)", 5000)
            compare(acceptButton(confirmation).enabled, false)
        }

        // Closing the panel takes its confirmation with it; the next one
        // starts at five again.
        function test_closingThePanelClosesTheConfirmation() {
            const dialog = openDialog({ visibleRemoveButton: true })
            const removed = spyOn(dialog, "allStopAndRemove")
            const confirmation = openConfirmation(dialog)
            tick(dialog)
            dialog.close()
            closed(confirmation)
            closed(dialog)
            compare(dialog.widget.timerCount, 5)
            verify(!findChild(dialog.contentItem, "removeCountdown").running)
            compare(removed.count, 0)
        }
    }
}
