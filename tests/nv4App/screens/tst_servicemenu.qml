import QtQuick
import QtQuick.Controls
import QtTest
import nv4App
import "qrc:/nv4App/NVUI/Features/accesscode.js" as AccessCode

// The hidden service menu over the domain login page for `make screens`;
// `screenName` chooses its state: "service-code-error" (a wrong code),
// "service-locked" (three wrong codes), "service-settings" (the settings
// with the database reset).
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {}

    Component {
        id: _authComponent
        AuthPage {}
    }

    StackView {
        id: _stack
        anchors.fill: parent
    }

    SecretMenuDialog {
        id: _menu
        x: (_sheet.width - width) / 2
        y: (_sheet.height - height) / 2
        backgroundItem: _stack
        visibleRemoveDB: true
        useHttps: true
        ignoreSslErros: false
        lvlPushLog: 3
    }

    TestCase {
        name: "ServiceMenuSheet"
        when: windowShown

        function enter(code) {
            for (let i = 0; i < code.length; ++i)
                _menu.digitPressed(Number(code[i]))
        }

        function test_shot() {
            const page = _authComponent.createObject(_stack)
            _stack.push(page, {}, StackView.Immediate)
            wait(300)
            const help = findChild(page, "helpPopup")
            if (help)
                help.close()
            _menu.checkDate = new Date(2026, 11, 14, 10, 0)
            _menu.open()
            tryCompare(_menu, "opened", true)
            if (screenName === "service-code-error") {
                enter("0000")
            } else if (screenName === "service-locked") {
                enter("0000")
                enter("1111")
                enter("2222")
            } else {
                enter(AccessCode.forDate(_menu.checkDate))
            }
            wait(800)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
            _menu.close()
            wait(0)
        }
    }
}
