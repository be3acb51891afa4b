import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// Text entry for `make screens`: fields, the text area, the code boxes and
// the round numpad; with `screenName` "keyboard-ru", "keyboard-en-shift",
// "keyboard-symbols" or "keyboard-digits" the keyboard dialog over them.
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {}

    Column {
        x: 40
        y: 30
        spacing: 16

        NVTextInput {
            headerText: qsTr("Домен")
            placeholderText: qsTr("Введите домен")
        }
        NVTextInput {
            id: _focused
            headerText: qsTr("В фокусе")
            text: "kitchen"
            afterIcon: "qrc:/icons/close-gray.svg"
        }
        NVTextInput {
            headerText: qsTr("С ошибкой")
            text: "12ab"
            footerText: qsTr("Неверный формат")
            Component.onCompleted: isError = true
        }
        NVTextInput {
            headerText: qsTr("С иконками")
            text: "12345"
            beforeIcon: "qrc:/icons/lock-gray.svg"
            afterText: "кг"
            echoMode: TextInput.Password
        }
    }

    NVTextArea {
        x: 380
        y: 30
        headerText: qsTr("Комментарий")
        text: qsTr("Без лука, соус отдельно")
    }

    Column {
        x: 380
        y: 340
        spacing: 24

        NVOTPInput {}
        NVOTPInput {
            id: _midEntry
            maskInterval: 600000
        }
        NVOTPInput {
            id: _errorCode
            isError: true
        }
    }

    Numpad {
        x: 760
        y: 40
        enableComma: false
    }

    NVKeyboardDialog {
        id: _keyboard
        backgroundItem: _sheet
    }

    TestCase {
        name: "TextEntrySheet"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_shot() {
            _midEntry.addLetter("4")
            _midEntry.addLetter("7")
            for (const d of ["1", "2", "3", "4"])
                _errorCode.addLetter(d)
            _focused.textField.forceActiveFocus()
            if (screenName.startsWith("keyboard")) {
                const field = screenName === "keyboard-digits" ? _digits : _focused.textField
                _keyboard.textInput = field
                _keyboard.open()
                tryCompare(_keyboard, "opened", true)
                const board = find(_keyboard.contentItem, "keyboard")
                if (screenName === "keyboard-en-shift") {
                    board.currentCode = "en-US"
                    board.isUpper = true
                } else if (screenName === "keyboard-symbols") {
                    board.isDig = true
                }
            }
            wait(800)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }

    TextField {
        id: _digits
        visible: false
        text: "1250"
        inputMethodHints: Qt.ImhDigitsOnly
    }
}
