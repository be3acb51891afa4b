import QtQuick
import QtQuick.Layouts
import nv4App

// The letter keyboard drawn on the screen: three rows of characters from a
// layout and a row of function keys. It edits the text item it is given,
// inserting at the cursor and deleting before it, and never moves the focus.
Item {
    id: _keyboard
    required property var textInput
    required property int cursorPosition
    readonly property int wrem: Math.floor((parent ? parent.width : width) / 12)
    readonly property int hrem: Math.floor(DpiSettings.scaling(55))
    property bool enableCaps: true
    property bool isUpper: false
    property bool isForeveUpper: false
    property string currentCode: LanguageKeyboard.defaultCode
    property bool isDig: false
    readonly property string currentKeyboard: isDig ? "dig" : currentCode
    readonly property var rows: LanguageKeyboard.keyboards[currentKeyboard]

    signal enterClicked()

    function pressKeyboard(text) {
        textInput.insert(cursorPosition, text)
        if (isUpper)
            isUpper = false
    }

    function pressRemoveKyeboard() {
        Utils.removeBeforeCursor(textInput, cursorPosition)
    }

    function caption(key) {
        return (isForeveUpper || isUpper) ? key.toUpperCase() : key.toLowerCase()
    }

    function themed(name) {
        return "qrc:/icons/" + name + (Theme.isDark ? "-white.svg" : "-black.svg")
    }

    width: parent ? parent.width : 0
    height: _rows.height

    component CharacterKey: NVKeyboardButton {
        required property string modelData
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: _keyboard.hrem
        text: _keyboard.caption(modelData)
        onClicked: _keyboard.pressKeyboard(text)
    }

    Column {
        id: _rows
        width: _keyboard.width
        spacing: DpiSettings.scaling(5)

        RowLayout {
            objectName: "row0"
            width: _keyboard.width
            Repeater {
                model: _keyboard.rows[0]
                CharacterKey {}
            }
        }

        RowLayout {
            objectName: "row1"
            width: _keyboard.width
            Repeater {
                model: _keyboard.rows[1]
                CharacterKey {}
            }
        }

        RowLayout {
            objectName: "row2"
            width: _keyboard.width

            NVKeyboardButton {
                objectName: "capsKey"
                visible: !_keyboard.isDig
                enabled: _keyboard.enableCaps
                Layout.preferredWidth: 1.3 * _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                icon: _keyboard.themed(_keyboard.isForeveUpper ? "caps-filled-line"
                                       : (_keyboard.isUpper ? "caps-filled" : "caps"))
                onClicked: {
                    if (_keyboard.isForeveUpper) {
                        _keyboard.isForeveUpper = false
                        _keyboard.isUpper = false
                    } else {
                        _keyboard.isUpper = !_keyboard.isUpper
                    }
                }
                onDoubleClicked: _keyboard.isForeveUpper = true
            }

            Repeater {
                model: _keyboard.rows[2]
                CharacterKey {}
            }

            NVKeyboardButton {
                objectName: "deleteKey"
                Layout.preferredWidth: 1.3 * _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                icon: _keyboard.themed("delete")
                onClicked: _keyboard.pressRemoveKyeboard()
                onPressAndHold: _repeat.start()
                onReleased: _repeat.stop()

                Timer {
                    id: _repeat
                    interval: 50
                    repeat: true
                    running: false
                    onTriggered: _keyboard.pressRemoveKyeboard()
                }
            }
        }

        RowLayout {
            objectName: "functionRow"
            width: _keyboard.width

            NVKeyboardButton {
                objectName: "layoutKey"
                type: "second"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: _keyboard.isDig ? "AБВ" : "?123"
                onClicked: _keyboard.isDig = !_keyboard.isDig
            }

            NVKeyboardButton {
                id: _globe
                objectName: "globeKey"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                icon: "qrc:/icons/globe-gray.svg"
                onClicked: _languages.open()

                NVLanguagePopup {
                    id: _languages
                    objectName: "languagePopup"
                    model: LanguageKeyboard.availbaleCodes
                    x: 0
                    y: -height - DpiSettings.scaling(8)
                    onClicked: code => {
                        close()
                        _keyboard.currentCode = code
                    }
                }
            }

            NVKeyboardButton {
                objectName: "commaKey"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: ","
                onClicked: _keyboard.pressKeyboard(",")
            }

            NVKeyboardButton {
                objectName: "spaceKey"
                Layout.fillWidth: true
                Layout.preferredHeight: _keyboard.hrem
                icon: _keyboard.themed("space")
                onClicked: _keyboard.pressKeyboard(" ")
            }

            NVKeyboardButton {
                objectName: "dotKey"
                Layout.preferredWidth: _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: "."
                onClicked: _keyboard.pressKeyboard(".")
            }

            NVKeyboardButton {
                objectName: "enterKey"
                type: "second"
                Layout.preferredWidth: 2 * _keyboard.wrem
                Layout.preferredHeight: _keyboard.hrem
                text: qsTr("Ввод")
                onClicked: _keyboard.enterClicked()
            }
        }
    }
}
