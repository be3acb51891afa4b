import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects
import nv4App

// The full-window keyboard: an edit line holding a copy of the field's text
// over the letter keyboard, or the digit pad for digit fields. Enter copies
// the edit line into the field; every other way out leaves the field as it
// was. A field that hides its text (password echo) is never shown in clear:
// the edit line masks it, and forgets it when the dialog closes.
Dialog {
    id: _dialog
    readonly property var keyboardArea: _editLine.textArea
    required property var backgroundItem
    property var textInput
    readonly property int hints: textInput ? textInput.inputMethodHints : Qt.ImhNone
    readonly property bool isDigits: hints === Qt.ImhDigitsOnly
    readonly property bool isMasked: textInput !== undefined && textInput !== null
                                     && textInput.echoMode !== undefined
                                     && textInput.echoMode !== TextInput.Normal
    property bool _reloadOnOpen: false

    function _load() {
        _reloadOnOpen = false
        if (!textInput)
            return
        _editLine.text = textInput.text
        _editLine.textArea.cursorVisible = true
        _editLine.textArea.cursorPosition = _editLine.text.length
    }

    function _leave() {
        _editLine.textArea.focus = false
        if (textInput)
            textInput.focus = false
        close()
    }

    function commit() {
        if (textInput)
            textInput.text = _editLine.text
        _leave()
    }

    function dismiss() {
        _leave()
    }

    onTextInputChanged: _load()
    onAboutToShow: {
        if (_reloadOnOpen)
            _load()
    }
    onClosed: {
        if (isMasked) {
            _editLine.clearArea()
            _reloadOnOpen = true
        }
    }

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: DpiSettings.scaling(8)
    dim: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The field keeps the active focus while the dialog is open, so Escape
    // is taken at window level rather than by the dialog's own focus.
    focus: false

    Shortcut {
        sequence: "Esc"
        enabled: _dialog.opened
        onActivated: _dialog.close()
    }
    background: Item {}

    T.Overlay.modeless: Rectangle {
        color: "#AA000000"
        FastBlur {
            z: -1
            anchors.fill: parent
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
        }
    }

    contentItem: Item {
        id: _content

        Label {
            objectName: "maskedText"
            parent: _editLine.textArea
            visible: _dialog.isMasked
            x: _editLine.textArea.leftPadding
            y: _editLine.textArea.topPadding
            width: _editLine.width - _editLine.textArea.leftPadding - _editLine.textArea.rightPadding
            wrapMode: Text.WrapAnywhere
            font: _editLine.textArea.font
            color: _editLine.areaTextColor
            text: "\u2022".repeat(_editLine.text.length)
        }

        MouseArea {
            objectName: "dismissArea"
            width: _content.width
            height: _content.height - _column.height
            onClicked: _dialog.dismiss()
        }

        Column {
            id: _column
            width: _content.width
            y: _content.height - height

            NVTextArea {
                id: _editLine
                width: _column.width
                textArea.color: _dialog.isMasked ? "transparent" : areaTextColor
                textArea.selectedTextColor: _dialog.isMasked ? "transparent" : Theme.colorTextPrimary

            }

            Item {
                width: 1
                height: DpiSettings.scaling(20)
            }

            NVVirtualKeyboard {
                id: _keyboard
                objectName: "keyboard"
                visible: !_numpad.visible
                textInput: _editLine.textArea
                cursorPosition: _editLine.textArea.cursorPosition
                enableCaps: _dialog.hints !== Qt.ImhUppercaseOnly && _dialog.hints !== Qt.ImhLowercaseOnly
                isForeveUpper: _dialog.hints === Qt.ImhUppercaseOnly
                onEnterClicked: _dialog.commit()
            }

            NVVirtualNumpad {
                id: _numpad
                objectName: "numpad"
                visible: _dialog.isDigits
                textInput: _editLine.textArea
                cursorPosition: _editLine.textArea.cursorPosition
                onEnterClicked: _dialog.commit()
            }

            Item {
                width: _column.width
                height: DpiSettings.scaling(37)

                Image {
                    objectName: "hideKeyboard"
                    x: DpiSettings.scaling(20)
                    anchors.verticalCenter: parent.verticalCenter
                    source: Theme.isDark ? "qrc:/icons/hide-keyboard-grey.svg" : "qrc:/icons/hide-keyboard-white.svg"

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _dialog.dismiss()
                    }
                }
            }
        }
    }
}
