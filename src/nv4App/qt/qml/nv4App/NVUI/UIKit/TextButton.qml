import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The window's push button: a rounded rectangle with a centred text, an
// optional icon on either side and an optional secondary text at its right
// end. `type` chooses the colours, `size` the height, icon and text sizes.
// A click first takes the keyboard focus, then emits clicked().
Rectangle {
    id: _button

    property alias type: _typeGroup.state
    property alias size: _sizeGroup.state
    property string beforeIcon: ""
    property string afterIcon: ""
    property string text: "Button"
    property string afterText: ""
    property string fontFamily: "Onest"
    property int fontWeight: 700
    property color enabledColor: Theme.colorBrand
    property color pressedColor: Theme.colorBrandDark
    property color disabledColor: Theme.colorBackgroundAdditive
    property color enabledBorderColor: Theme.colorBrand
    property color disabledBorderColor: "#717171"
    property color enabledTextColor: Theme.colorTextButton
    property color pressedTextColor: Theme.colorTextButton
    property color disabledTextColor: Theme.colorTextDisable
    property int iconSize: DpiSettings.scaling(24)
    property int pixelSize: DpiSettings.scaling(18)
    property int spacing: DpiSettings.scaling(12)
    property int margin: DpiSettings.scaling(24)
    readonly property real contentWidth: 2 * margin + _row.width

    readonly property bool pressed: enabled && _mouseArea.containsPress
    readonly property color textColor: !enabled ? disabledTextColor : pressed ? pressedTextColor : enabledTextColor

    signal clicked

    width: contentWidth
    activeFocusOnTab: true
    radius: DpiSettings.scaling(12)
    color: !enabled ? disabledColor : pressed ? pressedColor : enabledColor
    border.color: enabled ? enabledBorderColor : disabledBorderColor
    border.width: 0

    Row {
        id: _row
        x: (_button.width - width) / 2
        y: (_button.height - height) / 2
        spacing: _button.spacing

        Item {
            width: _button.iconSize
            height: _button.iconSize
            anchors.verticalCenter: parent.verticalCenter
            visible: _button.beforeIcon !== ""

            Image {
                id: _beforeImage
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: _button.beforeIcon
            }
            ColorOverlay {
                anchors.fill: _beforeImage
                source: _beforeImage
                color: _button.textColor
            }
        }

        Label {
            id: _label
            text: _button.text
            color: _button.textColor
            font.pixelSize: _button.pixelSize
            font.family: _button.fontFamily
            font.weight: _button.fontWeight
        }

        Item {
            width: _button.iconSize
            height: _button.iconSize
            anchors.verticalCenter: parent.verticalCenter
            visible: _button.afterIcon !== ""

            Image {
                id: _afterImage
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: _button.afterIcon
            }
            ColorOverlay {
                anchors.fill: _afterImage
                source: _afterImage
                color: _button.textColor
            }
        }
    }

    Label {
        x: _button.width - width - DpiSettings.scaling(16)
        height: _button.height
        verticalAlignment: Text.AlignVCenter
        text: _button.afterText
        color: Theme.colorTextPrimary
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Medium
    }

    MouseArea {
        id: _mouseArea
        width: _button.width
        height: _button.height
        enabled: _button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            _button.forceActiveFocus()
            _button.clicked()
        }
    }

    StateGroup {
        id: _typeGroup
        state: "primary"
        states: [
        State {
            name: "primary"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorBrand
                pressedColor: Theme.colorBrandDark
                disabledColor: Theme.colorBackgroundAdditive
                enabledTextColor: Theme.colorTextButton
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
            }
        },
        State {
            name: "secondary"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorGreen
                pressedColor: Theme.colorGreenDark
                disabledColor: Theme.colorBackgroundAdditive
                enabledTextColor: Theme.colorTextButton
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
            }
        },
        State {
            name: "ghost"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorBackgroundSecondary
                pressedColor: Theme.colorBrand
                disabledColor: "#EBEDF4"
                enabledTextColor: Theme.colorBrand
                pressedTextColor: Theme.colorBrand
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
            }
        },
        State {
            name: "stroke"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: Theme.colorBrand
                disabledColor: "transparent"
                enabledTextColor: Theme.colorBrand
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorBackgroundAdditive
                border.width: 1
                enabledBorderColor: Theme.colorBrand
                disabledBorderColor: Theme.colorBackgroundAdditive
            }
        },
        State {
            name: "clear-white"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: "transparent"
                disabledColor: "transparent"
                enabledTextColor: Theme.colorTextSecondary
                pressedTextColor: Theme.colorTextSecondary
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
            }
        },
        State {
            name: "clear"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: "transparent"
                disabledColor: "transparent"
                enabledTextColor: Theme.colorBrand
                pressedTextColor: Theme.colorBrandDark
                disabledTextColor: "#404040"
                border.width: 0
            }
        },
        State {
            name: "attention"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorRed
                pressedColor: Theme.colorRedDark
                disabledColor: Theme.colorBackgroundAdditive
                enabledTextColor: Theme.colorTextButton
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
                enabledBorderColor: "transparent"
                disabledBorderColor: "transparent"
            }
        },
        State {
            name: "warning"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorOrange
                pressedColor: Theme.colorOrangeDark
                disabledColor: Theme.colorBackgroundAdditive
                enabledTextColor: Theme.colorTextButton
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
                enabledBorderColor: "transparent"
                disabledBorderColor: "transparent"
            }
        },
        State {
            name: "attention-stroke"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: Theme.colorRed
                disabledColor: Theme.colorBackgroundAdditive
                enabledTextColor: Theme.colorRed
                pressedTextColor: Theme.colorTextButton
                disabledTextColor: Theme.colorTextDisable
                border.width: 1
                enabledBorderColor: Theme.colorRed
                disabledBorderColor: Theme.colorBackgroundAdditive
            }
        },
        State {
            name: "system"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorBackgroundAdditive
                pressedColor: Theme.colorBackgroundAdditive
                disabledColor: Theme.colorBackgroundAdditive
                // White on the dark theme's grey, dark grey on the light one's.
                enabledTextColor: Theme.colorTextPrimary
                pressedTextColor: Theme.colorTextPrimary
                disabledTextColor: Theme.colorTextDisable
                border.width: 0
            }
        }
        ]
    }

    StateGroup {
        id: _sizeGroup
        state: "l"
        states: [
        State {
            name: "l"
            PropertyChanges {
                target: _button
                height: DpiSettings.scaling(56)
                iconSize: DpiSettings.scaling(24)
                pixelSize: DpiSettings.scaling(18)
                spacing: DpiSettings.scaling(12)
                margin: DpiSettings.scaling(24)
            }
        },
        State {
            name: "m"
            PropertyChanges {
                target: _button
                height: DpiSettings.scaling(48)
                iconSize: DpiSettings.scaling(20)
                pixelSize: DpiSettings.scaling(16)
                spacing: DpiSettings.scaling(12)
                margin: DpiSettings.scaling(20)
            }
        },
        State {
            name: "s"
            PropertyChanges {
                target: _button
                height: DpiSettings.scaling(40)
                iconSize: DpiSettings.scaling(18)
                pixelSize: DpiSettings.scaling(14)
                spacing: DpiSettings.scaling(8)
                margin: DpiSettings.scaling(16)
            }
        },
        State {
            name: "xs"
            PropertyChanges {
                target: _button
                height: DpiSettings.scaling(32)
                iconSize: DpiSettings.scaling(16)
                pixelSize: DpiSettings.scaling(12)
                spacing: DpiSettings.scaling(8)
                margin: DpiSettings.scaling(12)
            }
        }
        ]
    }
}
