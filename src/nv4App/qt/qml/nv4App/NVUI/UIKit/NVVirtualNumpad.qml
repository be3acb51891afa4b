import QtQuick
import QtQuick.Layouts
import nv4App

// The digit pad of the on-screen keyboard: inserts at the cursor of the
// text item it is given, deletes before it, and reports Enter.
Item {
    id: _pad
    required property var textInput
    required property int cursorPosition
    readonly property int wrem: Math.floor(DpiSettings.scaling(55))
    readonly property int hrem: Math.floor(DpiSettings.scaling(55))

    signal enterClicked()

    function pressKeyboard(text) {
        textInput.insert(cursorPosition, text)
    }

    function pressRemoveKyeboard() {
        Utils.removeBeforeCursor(textInput, cursorPosition)
    }

    width: parent ? parent.width : 0
    height: _rows.height

    component PadKey: NVKeyboardButton {
        Layout.preferredWidth: _pad.wrem
        Layout.preferredHeight: _pad.hrem
    }

    component CharacterRow: Repeater {
        delegate: Component {
            PadKey {
                required property string modelData
                text: modelData
                onClicked: _pad.pressKeyboard(text)
            }
        }
    }

    Column {
        id: _rows
        x: _pad.width / 2 - width / 2
        spacing: DpiSettings.scaling(5)

        RowLayout {
            CharacterRow { model: LanguageKeyboard.numpads[0] }
        }
        RowLayout {
            CharacterRow { model: LanguageKeyboard.numpads[1] }
            PadKey {
                objectName: "spaceKey"
                icon: Theme.isDark ? "qrc:/icons/space-white.svg" : "qrc:/icons/space-black.svg"
                onClicked: _pad.pressKeyboard(" ")
            }
        }
        RowLayout {
            CharacterRow { model: LanguageKeyboard.numpads[2] }
            PadKey {
                objectName: "deleteKey"
                type: "second"
                icon: Theme.isDark ? "qrc:/icons/delete-white.svg" : "qrc:/icons/delete-black.svg"
                onClicked: _pad.pressRemoveKyeboard()
                onPressAndHold: _repeat.start()
                onReleased: _repeat.stop()

                Timer {
                    id: _repeat
                    interval: 50
                    repeat: true
                    running: false
                    onTriggered: _pad.pressRemoveKyeboard()
                }
            }
        }
        RowLayout {
            CharacterRow { model: LanguageKeyboard.numpads[3] }
            PadKey {
                objectName: "enterKey"
                type: "second"
                text: qsTr("Ввод")
                onClicked: _pad.enterClicked()
            }
        }
    }
}
