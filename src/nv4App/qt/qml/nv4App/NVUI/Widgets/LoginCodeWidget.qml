import QtQuick
import QtQuick.Controls
import nv4App

// The PIN panel: four code cells, an error line, the on-screen keypad, a
// waiter and the support and leave buttons. It checks nothing: a full code
// is reported with input(code) (again for every digit that arrives while
// four are held), and the page shows the outcome through the functions.
Rectangle {
    id: _widget

    readonly property alias code: _otp.password
    property string errorText: ""
    // The error look: follows the error text until errorCode() is first
    // called, then runs from errorCode() to the end of its animation.
    property bool _errorLook: false
    property bool _animated: false

    signal input(string code)
    signal supportClicked()
    signal exitClicked()

    function inputKeyboard(number) {
        _otp.addLetter(number)
    }

    function popKeyBoard() {
        _otp.popLetter()
    }

    // Empties the code; the error line and look stay as they are.
    function clearCode() {
        for (let i = 0; i < 4; ++i)
            _otp.popLetter()
    }

    function showWaiter() { _waiter.visible = true }
    function hideWaiter() { _waiter.visible = false }
    function disableNumpad() { _numpad.enabled = false }
    function enableNumpad() { _numpad.enabled = true }

    // Shakes the code row, waits, then empties the code and clears the error.
    function errorCode() {
        _animated = true
        _errorLook = true
        _shake.restart()
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Label {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(48)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        font.bold: true
        color: Theme.colorTextPrimary
        text: qsTr("Введите код авторизации")
    }

    Column {
        id: _column
        y: DpiSettings.scaling(96)
        width: _widget.width
        spacing: DpiSettings.scaling(20)

        Item {
            width: _column.width
            height: _otp.height

            NVOTPInput {
                id: _otp
                objectName: "codeInput"
                property real shake: 0
                x: (parent.width - width) / 2 + shake
                isError: _widget._animated ? _widget._errorLook : _widget.errorText.trim().length > 0
                onFilled: _widget.input(password)
            }
        }

        Item {
            width: _column.width
            height: DpiSettings.scaling(24)

            Label {
                objectName: "errorLine"
                anchors.fill: parent
                visible: _widget.errorText.trim().length > 0
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                font.bold: true
                color: Theme.colorRed
                text: _widget.errorText
            }
        }

        Numpad {
            id: _numpad
            objectName: "numpad"
            anchors.horizontalCenter: parent.horizontalCenter
            enableComma: false
            onNumpadClicked: num => _otp.addLetter(num)
            onDeleteClicked: {
                _widget.errorText = ""
                _otp.popLetter()
            }
        }

        NVWaiter {
            id: _waiter
            objectName: "waiter"
            width: 60
            height: 60
            anchors.horizontalCenter: parent.horizontalCenter
            visible: false
        }
    }

    Column {
        x: DpiSettings.scaling(24)
        y: _widget.height - height - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(12)

        TextButton {
            objectName: "supportButton"
            width: parent.width
            type: "stroke"
            size: "s"
            beforeIcon: "qrc:/icons/support-blue.svg"
            text: qsTr("Техническая поддержка")
            onClicked: _widget.supportClicked()
        }

        TextButton {
            objectName: "leaveButton"
            width: parent.width
            type: "attention-stroke"
            size: "s"
            beforeIcon: "qrc:/icons/logout-red.svg"
            text: qsTr("Выйти из приложения")
            onClicked: _widget.exitClicked()
        }
    }

    SequentialAnimation {
        id: _shake
        objectName: "shake"

        SequentialAnimation {
            loops: 4
            NumberAnimation { target: _otp; property: "shake"; to: 10; duration: 50 }
            NumberAnimation { target: _otp; property: "shake"; to: 0; duration: 50 }
        }
        PauseAnimation { duration: 1000 }
        ScriptAction {
            script: {
                _otp.reset()
                _widget._errorLook = false
                _widget.errorText = ""
            }
        }
    }
}
