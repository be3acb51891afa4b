import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// A pill-shaped label with optional icons, coloured by `type` (a type that
// names no state gives the brand colour). The text is shown as plain text:
// badges show names that come from devices and the server.
Rectangle {
    id: _badge

    property alias type: _typeGroup.state
    property alias size: _sizeGroup.state
    property alias view: _sizeGroup.state
    property string beforeIcon: ""
    property string afterIcon: ""
    property string text: "Badges"
    // The colour of the text and icons.
    property color textColor: Theme.colorTextButton
    property int iconSize: DpiSettings.scaling(24)
    property int pixelSize: DpiSettings.scaling(18)
    property int spacing: DpiSettings.scaling(12)
    property int margin: DpiSettings.scaling(24)
    readonly property real contentWidth: 2 * margin + _row.width

    width: contentWidth
    radius: height / 2
    color: Theme.colorBrand
    border.width: 0

    Row {
        id: _row
        x: (_badge.width - width) / 2
        y: (_badge.height - height) / 2
        spacing: _badge.spacing

        Item {
            width: _badge.iconSize
            height: _badge.iconSize
            anchors.verticalCenter: parent.verticalCenter
            visible: _badge.beforeIcon !== ""

            Image {
                id: _beforeIconImage
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: _badge.beforeIcon
            }
            ColorOverlay {
                anchors.fill: _beforeIconImage
                source: _beforeIconImage
                color: _badge.textColor
            }
        }

        Label {
            text: _badge.text
            textFormat: Text.PlainText
            color: _badge.textColor
            font.pixelSize: _badge.pixelSize
        }

        Item {
            width: _badge.iconSize
            height: _badge.iconSize
            anchors.verticalCenter: parent.verticalCenter
            visible: _badge.afterIcon !== ""

            Image {
                id: _afterIconImage
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: _badge.afterIcon
            }
            ColorOverlay {
                anchors.fill: _afterIconImage
                source: _afterIconImage
                color: _badge.textColor
            }
        }
    }

    StateGroup {
        id: _typeGroup
        state: "secondary"
        states: [
        State {
            name: "secondary"
            PropertyChanges {
                target: _badge
                color: Theme.colorGreen
            }
        },
        State {
            name: "attention"
            PropertyChanges {
                target: _badge
                color: Theme.colorRed
            }
        },
        State {
            name: "warning"
            PropertyChanges {
                target: _badge
                color: Theme.colorOrange
            }
        },
        State {
            name: "system"
            PropertyChanges {
                target: _badge
                color: Theme.colorBackgroundMain
            }
        },
        State {
            name: "selected"
            PropertyChanges {
                target: _badge
                color: Theme.colorSelected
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
                target: _badge
                height: DpiSettings.scaling(32)
                iconSize: DpiSettings.scaling(16)
                pixelSize: DpiSettings.scaling(14)
                spacing: DpiSettings.scaling(6)
                margin: DpiSettings.scaling(12)
            }
        },
        State {
            name: "m"
            PropertyChanges {
                target: _badge
                height: DpiSettings.scaling(24)
                iconSize: DpiSettings.scaling(12)
                pixelSize: DpiSettings.scaling(12)
                spacing: DpiSettings.scaling(4)
                margin: DpiSettings.scaling(12)
            }
        },
        State {
            name: "s"
            PropertyChanges {
                target: _badge
                height: DpiSettings.scaling(16)
                iconSize: DpiSettings.scaling(12)
                pixelSize: DpiSettings.scaling(10)
                spacing: DpiSettings.scaling(4)
                margin: DpiSettings.scaling(8)
            }
        },
        State {
            name: "xs"
            PropertyChanges {
                target: _badge
                height: DpiSettings.scaling(12)
                iconSize: DpiSettings.scaling(12)
                pixelSize: DpiSettings.scaling(10)
                spacing: DpiSettings.scaling(4)
                margin: DpiSettings.scaling(8)
            }
        }
        ]
    }
}
