import QtQuick
import QtQuick.Controls
import nv4App

// The details behind the connection button: the server's state, the
// changes waiting for upload, the last synchronisation, the local
// synchronisation's kind and state (while configured) and the terminals of
// the local network. It only shows what it is given. While open it takes
// the keypad: a short Backspace or Enter closes it.
Popup {
    id: _popup

    required property bool httpConnected
    required property bool localSyncIsEnabled
    required property string typeLocalSync
    required property bool localSyncIsConnected
    required property var localDeviceModel
    property int allOperationCount: 0
    property real lastUpdate: 0

    // "hh:mm" for a moment of today, else "d MMM yyyy"; `now` (a Date)
    // defaults to the clock.
    function lastUpdateText(now) {
        const value = new Date(lastUpdate * 1000)
        const today = (now === undefined ? new Date() : now).toLocaleString(Qt.locale(), "d MMM yyyy")
        const day = value.toLocaleString(Qt.locale(), "d MMM yyyy")
        return day === today ? value.toLocaleString(Qt.locale(), "hh:mm") : day
    }

    width: DpiSettings.scaling(418)
    height: _column.height + DpiSettings.scaling(36)
    padding: 0
    margins: DpiSettings.scaling(8)
    closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape

    function keyEnterPressed() {
        close()
    }

    function keyBackPressed() {
        close()
    }

    onAboutToShow: Utils.holdKeys(_popup)
    onAboutToHide: Utils.releaseKeys(_popup)
    Component.onDestruction: Utils.releaseKeys(_popup)

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundAdditive
    }

    component StateRow: Item {
        property alias title: _title.text
        property alias value: _value.text
        property alias valueColor: _value.color

        width: _column.width
        height: DpiSettings.scaling(20)

        Label {
            id: _title
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - _value.width - DpiSettings.scaling(8)
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pixelSize: DpiSettings.scaling(14)
            color: Theme.colorTextPrimary
        }
        Label {
            id: _value
            objectName: "value"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.DemiBold
            color: Theme.colorTextPrimary
        }
    }

    contentItem: Item {
        Column {
            id: _column
            x: DpiSettings.scaling(16)
            y: DpiSettings.scaling(20)
            width: _popup.width - DpiSettings.scaling(32)
            spacing: DpiSettings.scaling(12)

            StateRow {
                objectName: "cloudRow"
                title: qsTr("Статус соединения с облаком:")
                value: _popup.httpConnected ? "Online" : "Offline"
                valueColor: _popup.httpConnected ? Theme.colorGreen : Theme.colorRed
            }
            StateRow {
                objectName: "countRow"
                title: qsTr("Всего несинхронизировано операций:")
                value: Utils.groupDigits(_popup.allOperationCount)
            }
            StateRow {
                objectName: "lastUpdateRow"
                title: qsTr("Последняя синхронизация:")
                value: _popup.lastUpdateText()
            }
            StateRow {
                objectName: "localRow"
                visible: _popup.localSyncIsEnabled
                title: qsTr("Локальный статус соединения (%1)").arg(_popup.typeLocalSync)
                value: _popup.localSyncIsConnected ? "Online" : "Offline"
                valueColor: _popup.localSyncIsConnected ? Theme.colorGreen : Theme.colorRed
            }
            Flow {
                objectName: "devices"
                width: _column.width
                spacing: DpiSettings.scaling(12)

                Repeater {
                    objectName: "deviceRepeater"
                    model: _popup.localDeviceModel

                    delegate: Row {
                        required property string name
                        height: DpiSettings.scaling(20)
                        spacing: DpiSettings.scaling(4)

                        Item {
                            width: DpiSettings.scaling(8)
                            height: parent.height
                            Rectangle {
                                objectName: "deviceDot"
                                y: 6
                                width: DpiSettings.scaling(8)
                                height: DpiSettings.scaling(8)
                                radius: DpiSettings.scaling(4)
                                color: Theme.colorGreen
                            }
                        }
                        Label {
                            objectName: "deviceName"
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                            text: parent.name
                        }
                    }
                }
            }
        }
    }
}
