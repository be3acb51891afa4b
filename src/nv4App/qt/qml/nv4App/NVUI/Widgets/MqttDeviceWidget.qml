import QtQuick
import QtQuick.Controls
import nv4App

// The terminals of the local synchronisation, one line each: a pulsing dot
// and the age of the last heartbeat coloured by freshness (green under 10 s,
// orange under 30 s, red after), the name, a badge of the kind and one for
// the master. It only shows: names and kinds come from the terminals and are
// plain text.
Rectangle {
    id: _widget

    required property var model
    readonly property alias list: _list

    // The colour of an age in whole seconds.
    function ageColor(diff) {
        if (diff < 10)
            return Theme.colorGreen
        if (diff < 30)
            return Theme.colorOrange
        return Theme.colorRed
    }

    // The kind's caption; a kind of another name shows itself.
    function kindText(type) {
        switch (type) {
        case "terminal": return qsTr("Терминал")
        case "kitchen": return qsTr("Кухня")
        case "package": return qsTr("Сборка")
        case "queue": return qsTr("Очередь")
        default: return type
        }
    }

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Label {
        objectName: "title"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        font.pixelSize: 16
        color: Theme.colorTextPrimary
        text: qsTr("Устройства в сети")
    }

    ListView {
        id: _list
        objectName: "terminalList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(64)
        width: _widget.width - DpiSettings.scaling(48)
        height: Math.max(0, _widget.height - DpiSettings.scaling(64))
        spacing: DpiSettings.scaling(12)
        bottomMargin: DpiSettings.scaling(8)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: _widget.model

        delegate: Item {
            id: _line

            required property string name
            required property string uuid
            required property string type
            required property bool isMaster
            required property int lastHeartbeat
            property int diff: 0
            readonly property color ageColor: _widget.ageColor(diff)

            objectName: "terminalLine"
            width: _list.width
            height: DpiSettings.scaling(48)

            Timer {
                interval: 1000
                repeat: true
                running: _widget.visible
                onTriggered: _line.diff = Math.floor(Date.now() / 1000) - _line.lastHeartbeat
            }

            Row {
                id: _parts
                height: _line.height
                spacing: DpiSettings.scaling(8)

                Rectangle {
                    objectName: "statusDot"
                    width: DpiSettings.scaling(8)
                    height: DpiSettings.scaling(8)
                    radius: DpiSettings.scaling(4)
                    anchors.verticalCenter: parent.verticalCenter
                    color: _line.ageColor

                    SequentialAnimation on opacity {
                        loops: Animation.Infinite
                        NumberAnimation { from: 0; to: 1; duration: 1000 }
                        NumberAnimation { from: 1; to: 0; duration: 1000 }
                    }
                }

                Label {
                    objectName: "nameText"
                    height: _line.height
                    leftPadding: 20
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.colorTextPrimary
                    text: _line.name
                }

                Item { width: DpiSettings.scaling(8); height: 1 }

                NVBadge {
                    objectName: "kindBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    size: "m"
                    type: "system"
                    // Dark on the light theme's pale badge.
                    textColor: Theme.colorTextPrimary
                    text: _widget.kindText(_line.type)
                }

                Item { width: DpiSettings.scaling(8); height: 1 }

                NVBadge {
                    objectName: "masterBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    size: "m"
                    type: "secondary"
                    visible: _line.isMaster
                    text: qsTr("Главный")
                }
            }

            Label {
                objectName: "ageText"
                x: _parts.width + _parts.spacing
                width: Math.max(0, _line.width - x)
                height: _line.height
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                color: _line.ageColor
                text: qsTr(" -%1 c").arg(_line.diff)
            }

            NVDivider {
                width: _line.width
                height: 1
                anchors.bottom: parent.bottom
            }
        }
    }
}
