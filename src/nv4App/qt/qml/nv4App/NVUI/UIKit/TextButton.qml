import QtQuick
import Qt5Compat.GraphicalEffects
import nv4App

// The window's push button: a rounded rectangle with a centred text, an
// optional icon on either side and an optional secondary text at its right
// end. `type` chooses the colours, `size` the height, icon and text sizes
// (an unknown type keeps the primary colours, an unknown size no height).
// A click first takes the keyboard focus, then emits clicked().
//
// Kitchen cards make a button each every time their list refreshes, so the
// button makes only what it shows: the icons and the secondary text only
// when set, the colours and sizes as plain bindings on `type` and `size`.
Rectangle {
    id: _button

    property string type: "primary"
    property string size: "l"
    property string beforeIcon: ""
    property string afterIcon: ""
    property string text: "Button"
    property string afterText: ""
    property string fontFamily: "Onest"
    property int fontWeight: 700
    property color enabledColor: {
        switch (type) {
        case "secondary": return Theme.colorGreen
        case "ghost": return Theme.colorBackgroundSecondary
        case "stroke": case "clear-white": case "clear": case "attention-stroke": return "transparent"
        case "attention": return Theme.colorRed
        case "warning": return Theme.colorOrange
        case "system": return Theme.colorBackgroundAdditive
        default: return Theme.colorBrand
        }
    }
    property color pressedColor: {
        switch (type) {
        case "secondary": return Theme.colorGreenDark
        case "ghost": case "stroke": return Theme.colorBrand
        case "clear-white": case "clear": return "transparent"
        case "attention": return Theme.colorRedDark
        case "warning": return Theme.colorOrangeDark
        case "attention-stroke": return Theme.colorRed
        case "system": return Theme.colorBackgroundAdditive
        default: return Theme.colorBrandDark
        }
    }
    property color disabledColor: {
        switch (type) {
        case "ghost": return "#EBEDF4"
        case "stroke": case "clear-white": case "clear": return "transparent"
        default: return Theme.colorBackgroundAdditive
        }
    }
    property color enabledBorderColor: {
        switch (type) {
        case "attention": case "warning": return "transparent"
        case "attention-stroke": return Theme.colorRed
        default: return Theme.colorBrand
        }
    }
    property color disabledBorderColor: {
        switch (type) {
        case "stroke": case "attention-stroke": return Theme.colorBackgroundAdditive
        case "attention": case "warning": return "transparent"
        default: return "#717171"
        }
    }
    property color enabledTextColor: {
        switch (type) {
        case "ghost": case "stroke": case "clear": return Theme.colorBrand
        case "clear-white": return Theme.colorTextSecondary
        case "attention-stroke": return Theme.colorRed
        // White on the dark theme's grey, dark grey on the light one's.
        case "system": return Theme.colorTextPrimary
        default: return Theme.colorTextButton
        }
    }
    property color pressedTextColor: {
        switch (type) {
        case "ghost": return Theme.colorBrand
        case "clear-white": return Theme.colorTextSecondary
        case "clear": return Theme.colorBrandDark
        case "system": return Theme.colorTextPrimary
        default: return Theme.colorTextButton
        }
    }
    property color disabledTextColor: {
        switch (type) {
        case "stroke": return Theme.colorBackgroundAdditive
        case "clear": return "#404040"
        default: return Theme.colorTextDisable
        }
    }
    property int iconSize: DpiSettings.scaling(size === "m" ? 20 : size === "s" ? 18 : size === "xs" ? 16 : 24)
    property int pixelSize: DpiSettings.scaling(size === "m" ? 16 : size === "s" ? 14 : size === "xs" ? 12 : 18)
    property int spacing: DpiSettings.scaling(size === "s" || size === "xs" ? 8 : 12)
    property int margin: DpiSettings.scaling(size === "m" ? 20 : size === "s" ? 16 : size === "xs" ? 12 : 24)
    readonly property real contentWidth: 2 * margin + _row.width

    readonly property bool pressed: enabled && _mouseArea.containsPress
    readonly property color textColor: !enabled ? disabledTextColor : pressed ? pressedTextColor : enabledTextColor

    signal clicked

    width: contentWidth
    height: DpiSettings.scaling(size === "l" ? 56 : size === "m" ? 48 : size === "s" ? 40 : size === "xs" ? 32 : 0)
    activeFocusOnTab: true
    radius: DpiSettings.scaling(12)
    color: !enabled ? disabledColor : pressed ? pressedColor : enabledColor
    border.color: enabled ? enabledBorderColor : disabledBorderColor
    border.width: type === "stroke" || type === "attention-stroke" ? 1 : 0

    Row {
        id: _row
        x: (_button.width - width) / 2
        y: (_button.height - height) / 2
        spacing: _button.spacing

        Loader {
            width: _button.iconSize
            height: _button.iconSize
            anchors.verticalCenter: parent.verticalCenter
            active: _button.beforeIcon !== ""
            visible: active

            sourceComponent: Item {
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
        }

        Text {
            id: _label
            text: _button.text
            color: _button.textColor
            font.pixelSize: _button.pixelSize
            font.family: _button.fontFamily
            font.weight: _button.fontWeight
        }

        Loader {
            width: _button.iconSize
            height: _button.iconSize
            anchors.verticalCenter: parent.verticalCenter
            active: _button.afterIcon !== ""
            visible: active

            sourceComponent: Item {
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
    }

    Loader {
        x: _button.width - width - DpiSettings.scaling(16)
        height: _button.height
        active: _button.afterText !== ""
        sourceComponent: Text {
            objectName: "afterText"
            verticalAlignment: Text.AlignVCenter
            text: _button.afterText
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.Medium
        }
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
}
