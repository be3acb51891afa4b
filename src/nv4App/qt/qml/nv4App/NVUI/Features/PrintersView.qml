import QtQuick
import QtQuick.Controls
import nv4App

// The configured printers as cards, with the adding of a printer in the
// footer. Every action leaves as a signal with the printer's uuid.
Item {
    id: _view

    required property var model
    readonly property alias list: _list

    signal addClicked()
    signal editClicked(string uuid)
    signal removeClicked(string uuid, string name)
    signal actionClicked(string uuid, string action)

    Rectangle {
        id: _card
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
            objectName: "printerList"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(64)
            width: _card.width - DpiSettings.scaling(48)
            height: Math.max(0, _card.height - DpiSettings.scaling(72))
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            model: _view.model

            delegate: PrinterDelegate {
                id: _printer
                objectName: "printerCard"
                width: _list.width
                onActionClicked: type => _view.actionClicked(_printer.uuid, type)
                onEditClicked: _view.editClicked(_printer.uuid)
                onRemoveClicked: _view.removeClicked(_printer.uuid, _printer.name)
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
                objectName: "printerAddButton"
                anchors.verticalCenter: parent.verticalCenter
                size: "l"
                type: "secondary"
                text: qsTr("Добавить")
                onClicked: _view.addClicked()
            }
        }
    }
}
