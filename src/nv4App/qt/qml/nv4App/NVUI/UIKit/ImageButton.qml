import QtQuick
import Qt5Compat.GraphicalEffects
import nv4App

// The icon-only button: a rounded square with a centred icon, an optional
// counter at the icon's corner, colours by `type` and pressed state, and in
// the light theme every icon in the primary icon colour. A click is passed
// on as clicked(mouse); the button does not take the keyboard focus.
Rectangle {
    id: _button

    property alias size: _sizeGroup.state
    property alias type: _typeGroup.state
    property color enabledColor: Theme.colorBackgroundBasic
    property color pressedColor: Theme.colorBackgroundMain
    property color disabledColor: Theme.colorBackgroundBasic
    property double imageWidth: 0
    property double imageHeight: 0
    property bool coloredImage: false
    property color colorImage: Theme.colorBrand
    required property string source
    property int points: 0
    property string pointsType: "dot"
    property color pointsColor: Theme.colorRed
    // In the light theme the icon takes the primary icon colour, unless the
    // button stands on a dark picture.
    property bool tintInLightTheme: true

    readonly property bool pressed: enabled && _mouseArea.containsPress

    signal clicked(var mouse)

    width: DpiSettings.scaling(48)
    height: DpiSettings.scaling(48)
    radius: DpiSettings.scaling(8)
    color: !enabled ? disabledColor : pressed ? pressedColor : enabledColor

    Item {
        id: _frame
        width: _button.imageWidth
        height: _button.imageHeight
        x: (_button.width - width) / 2
        y: (_button.height - height) / 2

        Image {
            id: _image
            anchors.fill: parent
            mipmap: true
            autoTransform: true
            antialiasing: true
            source: _button.source

            ColorOverlay {
                anchors.fill: parent
                source: _image
                color: _button.colorImage
                enabled: _button.coloredImage && _button.pressed
                visible: enabled
            }

            NVNotifyDot {
                z: 50
                x: _image.width - DpiSettings.scaling(7)
                y: DpiSettings.scaling(-2)
                type: _button.pointsType
                points: _button.points
                color: _button.pointsColor
            }
        }

        ColorOverlay {
            width: _image.width
            height: _image.height
            source: _image
            color: Theme.colorIconPrimary
            visible: !Theme.isDark && _button.tintInLightTheme
        }
    }

    MouseArea {
        id: _mouseArea
        width: _button.width
        height: _button.height
        enabled: _button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => _button.clicked(mouse)
    }

    StateGroup {
        id: _typeGroup
        states: [
        State {
            name: "primary"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorBackgroundPrimary
                pressedColor: Theme.colorBackgroundSecondary
                disabledColor: Theme.colorBackgroundAdditive
            }
        },
        State {
            name: "primary-blue"
            PropertyChanges {
                target: _button
                enabledColor: Theme.colorBrand
                pressedColor: Theme.colorBrandDark
                disabledColor: Theme.colorBackgroundAdditive
            }
        },
        State {
            name: "clear"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: "transparent"
                disabledColor: "transparent"
            }
        },
        State {
            name: "stroke-blue"
            PropertyChanges {
                target: _button
                enabledColor: "transparent"
                pressedColor: "transparent"
                disabledColor: "transparent"
                coloredImage: true
                colorImage: Theme.colorBrand
            }
        }
        ]
    }

    StateGroup {
        id: _sizeGroup
        state: "m"
        states: [
        State {
            name: "xl"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(64)
                height: DpiSettings.scaling(64)
                imageWidth: DpiSettings.scaling(24)
                imageHeight: DpiSettings.scaling(24)
            }
        },
        State {
            name: "l"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(56)
                height: DpiSettings.scaling(56)
                imageWidth: DpiSettings.scaling(24)
                imageHeight: DpiSettings.scaling(24)
            }
        },
        State {
            name: "m"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(48)
                height: DpiSettings.scaling(48)
            }
        },
        State {
            name: "s"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(40)
                height: DpiSettings.scaling(40)
                imageWidth: DpiSettings.scaling(20)
                imageHeight: DpiSettings.scaling(20)
            }
        },
        State {
            name: "xs"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(32)
                height: DpiSettings.scaling(32)
                imageWidth: DpiSettings.scaling(20)
                imageHeight: DpiSettings.scaling(20)
            }
        },
        State {
            name: "xxs"
            PropertyChanges {
                target: _button
                width: DpiSettings.scaling(20)
                height: DpiSettings.scaling(20)
                imageWidth: DpiSettings.scaling(20)
                imageHeight: DpiSettings.scaling(20)
            }
        }
        ]
    }
}
