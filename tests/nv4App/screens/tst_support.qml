import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The support dialog in the program's own window (Main) for `make screens`,
// over the departments page of the seeded test kitchen, opened from the
// header's user menu with the hot keys: "support-info" (the terminal's
// details), "support-countdown" (the removal confirmation counting down)
// and "support-ready" (the countdown over, the accept button unlocked).
// The terminal's details are set on the dialog, so that the picture shows
// a filled panel.
Item {
    id: _sheet
    width: 1280
    height: 776

    property var window: null

    NVFonts {}

    function find(name) {
        return _case.findChild(window, name) || _case.findChild(window.contentItem, name)
    }

    TestCase {
        id: _case
        name: "SupportSheet"
        when: windowShown

        function test_shot() {
            compare(kitchenSeed.seed(Math.floor(Date.now() / 1000)), 0)
            appCore.qmlEnv.userFirstname = "Анна"
            appCore.qmlEnv.userLastname = "Петрова"
            appCore.qmlEnv.userRoleName = qsTr("Повар")
            appCore.qmlEnv.isOnline = true

            const component = Qt.createComponent("qrc:/nv4App/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            _sheet.window = component.createObject(null)
            verify(_sheet.window)
            wait(500)
            const stack = find("stack")
            const hotKeys = find("hotKeys")
            const blockPage = find("blockPage")
            stack.push(find("loadPage"), {}, StackView.Immediate)
            stack.push(blockPage, {}, StackView.Immediate)
            blockPage.userSigned()
            tryVerify(function () { return stack.depth === 4 && !stack.busy }, 5000)
            for (const name of ["authPage", "loadPage", "blockPage"]) {
                const help = findChild(find(name), "helpPopup")
                if (help)
                    help.close()
            }
            wait(500)

            const dialog = find("supportDialog")
            dialog.domain = "kafe-na-lenina"
            dialog.pointName = "Кафе на Ленина"
            dialog.terminalName = "Кухня 1"
            dialog.partner = "ООО «Невтора Сервис»"
            dialog.email = "support@nevtora.ru"
            dialog.supportPhone = "8 800 555-35-35"
            dialog.networkInfo = [{ name: "enp3s0", ip: "192.168.1.24", mask: "255.255.255.0" },
                                  { name: "wlp2s0", ip: "10.10.0.17", mask: "255.255.0.0" }]

            hotKeys.keyAsteriskPressed()
            hotKeys.keySlashPressed()
            hotKeys.keyEnterPressed()
            tryVerify(function () { return dialog.opened }, 5000)
            wait(400)
            if (screenName !== "support-info") {
                mouseClick(findChild(dialog.contentItem, "removeButton"))
                const confirmation = findChild(dialog.contentItem, "removeAnswerDialog")
                tryVerify(function () { return confirmation.opened }, 5000)
                if (screenName === "support-countdown")
                    tryVerify(function () { return dialog.widget.timerCount === 3 }, 8000)
                else
                    tryVerify(function () { return dialog.widget.timerCount === 0 }, 10000)
            }
            wait(300)
            if (screenShot !== "")
                grabImage(_sheet.window.contentItem.parent).save(screenShot)
            dialog.close()
            tryVerify(function () { return !dialog.visible }, 5000)
            wait(200)
            // Its popups go first, as when the program ends.
            windowCloser.close(_sheet.window)
        }
    }
}
