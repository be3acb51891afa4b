import QtQuick
import QtQuick.Controls
import nv4App

// The configured fiscal registers as expandable cards, with the command
// journal and the adding of a register in the footer. Every action leaves
// as a signal with the register's uuid.
Item {
    id: _view

    required property var model
    readonly property alias list: _list

    signal openShiftClicked(string uuid)
    signal closeShiftClicked(string uuid)
    signal ofdDiagnosticsClicked(string uuid)
    signal xReportClicked(string uuid)
    signal massOperationClicked(string uuid)
    signal syncTime(string uuid)
    signal editClicked(string uuid)
    signal removeClicked(string uuid, string name)
    signal addClicked()
    signal taskManagerClicked()

    Rectangle {
        id: _panel
        width: _view.width
        height: _view.height - DpiSettings.scaling(104)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundBasic

        Label {
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.DemiBold
            color: Theme.colorTextPrimary
            text: qsTr("Доступные устройства")
        }

        ListView {
            id: _list
            objectName: "kktwidget.kktview"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(64)
            width: _panel.width - DpiSettings.scaling(48)
            height: Math.max(0, _panel.height - DpiSettings.scaling(64) - DpiSettings.scaling(8))
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            model: _view.model

            delegate: KktDelegate {
                id: _card
                objectName: "kktCard"
                width: _list.width
                onEditClicked: uuid => _view.editClicked(uuid)
                onRemoveClicked: uuid => _view.removeClicked(uuid, _card.name)
                onOpenShiftClicked: _view.openShiftClicked(_card.uuid)
                onCloseShiftClicked: _view.closeShiftClicked(_card.uuid)
                onOfdDiagnosticsClicked: _view.ofdDiagnosticsClicked(_card.uuid)
                onXReportClicked: _view.xReportClicked(_card.uuid)
                onMassOperationClicked: _view.massOperationClicked(_card.uuid)
                onSyncTime: _view.syncTime(_card.uuid)
            }
        }
    }

    Footer {
        y: _view.height - DpiSettings.scaling(104)
        width: _view.width
        height: DpiSettings.scaling(104)
        color: Theme.colorBackgroundBasic

        Row {
            anchors.right: parent.right
            anchors.rightMargin: DpiSettings.scaling(24)
            height: parent.height
            spacing: DpiSettings.scaling(24)

            TextButton {
                objectName: "taskManagerButton"
                anchors.verticalCenter: parent.verticalCenter
                size: "l"
                type: "stroke"
                text: qsTr("Диспетчер команд")
                onClicked: _view.taskManagerClicked()
            }
            TextButton {
                objectName: "settingspage.button_add"
                anchors.verticalCenter: parent.verticalCenter
                size: "l"
                type: "secondary"
                text: qsTr("Добавить")
                onClicked: _view.addClicked()
            }
        }
    }
}
