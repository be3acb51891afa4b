import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The login road's pages for `make screens`, on a page stack as in the
// window; `screenName` chooses the page and its state: "login-empty",
// "login-error", "login-status", "login-help", "login-language",
// "login-english", "loading", "pin-empty", "pin-digits", "pin-wrong".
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
    Component {
        id: _loadingComponent
        LoadingPage {}
    }
    Component {
        id: _blockComponent
        BlockPage {}
    }

    StackView {
        id: _stack
        anchors.fill: parent
    }

    TestCase {
        name: "LoginSheet"
        when: windowShown

        function test_shot() {
            if (screenName === "login-english")
                appCore.settingspage.setLang("en_US")
            const component = screenName.startsWith("login") ? _authComponent
                            : screenName === "loading" ? _loadingComponent : _blockComponent
            const page = component.createObject(_stack)
            _stack.push(page, {}, StackView.Immediate)
            wait(300)
            const help = findChild(page, "helpPopup")
            if (help && screenName !== "login-help" && screenName !== "loading")
                help.close()
            if (screenName === "login-error") {
                page.validate()
            } else if (screenName === "login-status") {
                findChild(page, "domainWidget").domain = "cafe"
                findChild(page, "domainWidget").statusText = qsTr("Запрос на регистрацию отправлен")
            } else if (screenName === "login-language") {
                findChild(page, "panels").currentIndex = 1
            } else if (screenName === "loading") {
                // The text a synchronisation shows while it applies the menu.
                findChild(page, "statusLine").text = qsTr("Пожалуйста ожидайте...%1").arg(qsTr("Обновление меню"))
            } else if (screenName === "pin-digits") {
                page.numpadKeyPressed(1)
                page.numpadKeyPressed(2)
            } else if (screenName === "pin-wrong") {
                for (const d of [9, 9, 9, 9])
                    page.numpadKeyPressed(d)
                const code = findChild(page, "codeWidget")
                code.errorText = qsTr("Неверный код")
                code.errorCode()
            }
            wait(screenName === "pin-wrong" ? 700 : 900)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }
}
