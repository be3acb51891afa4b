import QtQuick
import QtQuick.Controls
import nv4App

// The lock screen: a cook signs in with a four-digit code, on the screen or
// on the keypad ("auth_pin_code"). An accepted code reports userSigned; a
// wrong one shakes the code and clears it. The code is never logged.
IPage {
    id: _page

    signal userSigned()
    signal supportClicked()

    function check(code) {
        _code.showWaiter()
        _code.disableNumpad()
        appCore.dispatch("auth_pin_code", { "code": code }, function (error) {
            _code.enableNumpad()
            _code.hideWaiter()
            if (error) {
                _code.errorText = qsTr("Неверный код")
                _code.errorCode()
                return
            }
            _code.clearCode()
            _page.userSigned()
        })
    }

    isScrollPageVisible: false
    visibleRemoveButton: false
    numpadKeyPressed: function (number) { _code.inputKeyboard(number) }
    keyZeroPressed: function () { _code.inputKeyboard(0) }
    backSpaceToClosePressed: function () { _code.popKeyBoard() }

    // Each time the page becomes the top page its code starts empty (the 0
    // that locked is no digit of it). The keypad reaches the page from the
    // moment it is the stack's current item, at the start of its slide: the
    // code is emptied as the slide starts, never once digits have come.
    StackView.onActivating: _code.clearCode()
    StackView.onActivated: _backdrop.helpPopup.open()

    LoginBackdrop {
        id: _backdrop
    }

    LoginCodeWidget {
        id: _code
        objectName: "codeWidget"
        x: _page.width - width - DpiSettings.scaling(8)
        y: (_page.height - height) / 2
        width: DpiSettings.scaling(428)
        height: Math.min(_page.height - DpiSettings.scaling(16), DpiSettings.scaling(760))
        onInput: code => _page.check(code)
        onSupportClicked: _page.supportClicked()
        onExitClicked: Qt.quit()
    }
}
