import QtQuick
import QtQuick.Controls
import nv4App

// The action menu: icon-and-text entries chosen by mouse or, through next()
// and keyEnterPressed(), by keys. Reports the chosen entry's type with
// clicked(type) and leaves closing to its owner.
Popup {
    id: _popup

    property var model: []
    property color backgroundColor: Theme.colorBackgroundAdditive
    property color fieldColor: Theme.colorBackgroundPrimary
    property color iconColor: Theme.colorBackgroundBasic
    property int selected: -1

    signal clicked(string type)

    function next() {
        if (!opened)
            return
        selected = selected + 1 >= model.length ? 0 : selected + 1
    }

    function keyEnterPressed() {
        if (!opened || selected < 0 || selected >= model.length)
            return
        clicked(model[selected].type)
    }

    x: parent ? parent.width / 2 - width / 2 : 0
    width: DpiSettings.scaling(336)
    height: _column.height + DpiSettings.scaling(24)
    padding: 0
    margins: DpiSettings.scaling(8)
    dim: !modal
    closePolicy: Popup.CloseOnPressOutsideParent

    onClosed: selected = -1

    Overlay.modeless: Rectangle {
        color: "#80000000"
    }

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: _popup.backgroundColor
    }

    contentItem: Item {
        Column {
            id: _column
            x: DpiSettings.scaling(16)
            y: DpiSettings.scaling(12)

            Repeater {
                model: _popup.model

                delegate: Rectangle {
                    id: _entry
                    required property var modelData
                    required property int index
                    readonly property bool highlighted: index === _popup.selected || _entryArea.pressed

                    width: DpiSettings.scaling(312)
                    height: DpiSettings.scaling(56)
                    radius: DpiSettings.scaling(8)
                    color: highlighted ? _popup.fieldColor : "transparent"

                    Row {
                        x: DpiSettings.scaling(12)
                        y: DpiSettings.scaling(12)
                        height: DpiSettings.scaling(32)
                        spacing: DpiSettings.scaling(16)

                        Rectangle {
                            width: DpiSettings.scaling(32)
                            height: DpiSettings.scaling(32)
                            radius: DpiSettings.scaling(6)
                            color: _entry.highlighted ? Theme.colorBrand : _popup.iconColor

                            Image {
                                id: _icon
                                x: DpiSettings.scaling(4)
                                y: DpiSettings.scaling(4)
                                width: DpiSettings.scaling(24)
                                height: DpiSettings.scaling(24)
                                source: _entry.modelData.icon

                                NVNotifyDot {
                                    x: _icon.width - width / 2
                                    y: DpiSettings.scaling(2)
                                    type: "dot"
                                    points: _entry.modelData.points || 0
                                }
                            }
                        }

                        Label {
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(16)
                            font.bold: true
                            color: Theme.colorTextPrimary
                            text: _entry.modelData.text
                        }
                    }

                    MouseArea {
                        id: _entryArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _popup.clicked(_entry.modelData.type)
                    }
                }
            }
        }
    }
}
