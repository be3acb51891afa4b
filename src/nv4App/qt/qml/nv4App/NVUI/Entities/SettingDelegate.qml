import QtQuick
import QtQuick.Controls
import nv4App

// One row of the settings list: a coloured icon tile and a label, drawn
// selected while pressed or while it is the chosen section. A click reports
// the row's action; the row keeps no state of its own.
Rectangle {
    id: _delegate

    property string image: ""
    property string text: ""
    property string action: ""
    property color backgroundImageColor: Theme.colorBrand
    property bool isSelected: false
    readonly property bool pressed: _mouse.pressed

    signal clicked(string action)

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(56)
    radius: DpiSettings.scaling(8)
    color: _mouse.pressed || isSelected ? Theme.colorSelected : "transparent"

    Row {
        id: _line
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        width: _delegate.width - DpiSettings.scaling(24)
        height: _delegate.height - DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(16)

        Rectangle {
            objectName: "iconTile"
            width: DpiSettings.scaling(32)
            height: DpiSettings.scaling(32)
            anchors.verticalCenter: parent.verticalCenter
            radius: DpiSettings.scaling(6)
            color: _delegate.backgroundImageColor

            Image {
                x: DpiSettings.scaling(4)
                y: DpiSettings.scaling(4)
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                sourceSize: Qt.size(width, height)
                fillMode: Image.PreserveAspectFit
                smooth: true
                source: _delegate.image
            }
        }

        Label {
            objectName: "label"
            width: _line.width - DpiSettings.scaling(32) - _line.spacing
            height: _line.height
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.DemiBold
            color: Theme.colorTextPrimary
            text: _delegate.text
        }
    }

    MouseArea {
        id: _mouse
        objectName: "mouseArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _delegate.clicked(_delegate.action)
    }
}
