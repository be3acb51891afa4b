import QtQuick
import QtQuick.Controls
import nv4App

// The journal of register tasks ("Диспетчер команд"), newest first: one
// row per task, at most one expanded (the list's current row), with a
// repeat request per task that did not complete.
Rectangle {
    id: _widget

    required property var model
    readonly property alias list: _list

    signal backClicked()
    signal repeatTaskClicked(string uuid)

    radius: DpiSettings.scaling(8)
    color: Theme.colorBackgroundBasic

    Row {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(8)

        ImageButton {
            objectName: "taskManagerBack"
            size: "xs"
            source: "qrc:/icons/arrow-back-white.svg"
            enabledColor: Theme.colorBackgroundMain
            anchors.verticalCenter: parent.verticalCenter
            onClicked: _widget.backClicked()
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.DemiBold
            color: Theme.colorTextPrimary
            text: qsTr("Диспетчер команд")
        }
    }

    ListView {
        id: _list
        objectName: "taskList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(76)
        width: _widget.width - DpiSettings.scaling(40)
        height: Math.max(0, _widget.height - y)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        model: _widget.model

        header: Item {
            width: _list.width
            height: DpiSettings.scaling(60)

            Row {
                anchors.fill: parent

                Repeater {
                    model: [qsTr("Дата и время"), qsTr("Имя ККТ"), qsTr("Задача"), qsTr("Статус")]

                    Label {
                        required property string modelData
                        required property int index
                        // The rows' column shares (KktTaskDelegate.columns).
                        width: _list.width * [0.16, 0.15, 0.18, 0.36][index]
                        height: DpiSettings.scaling(60)
                        leftPadding: DpiSettings.scaling(4)
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(14)
                        font.bold: true
                        color: Theme.colorTextSecondary
                        text: modelData
                    }
                }
            }
            NVDivider {
                y: parent.height - 1
                width: parent.width
            }
        }

        delegate: KktTaskDelegate {
            id: _row
            objectName: "taskRow"
            width: _list.width
            onClicked: _list.currentIndex = _list.currentIndex === _row.index ? -1 : _row.index
            onRepeatClicked: uuid => _widget.repeatTaskClicked(uuid)
        }
    }
}
