import QtQuick
import nv4App

// One dish in a department column: quantity and unit, name, the time since
// it was ordered, and its status pill, or the red "cancelled" mark. The
// stripe at the left carries the department's colour.
Rectangle {
    id: _row

    property real count: 0.0
    property var measurement
    property string receiptItemName: ""
    property var receiptItemColor
    property string time: ""
    property string status: ""
    property color statusColor
    property bool isDeleted: false
    property string viewTime: "00:00"

    border.width: 0
    radius: DpiSettings.scaling(8)
    color: Theme.colorBackgroundMain

    function refreshTime() {
        if (time !== "")
            viewTime = Utils.getTimePeriod(time)
    }

    Component.onCompleted: refreshTime()

    Connections {
        id: _clock
        target: Utils
        function onClockTickChanged() {
            _row.refreshTime()
            // A cancelled dish's time stands still after one more tick.
            if (_row.isDeleted)
                _clock.enabled = false
        }
    }

    RoundedRectangle {
        objectName: "stripe"
        width: DpiSettings.scaling(4)
        height: parent.height
        topLeftRadius: DpiSettings.scaling(8)
        bottomLeftRadius: DpiSettings.scaling(8)
        color: _row.receiptItemColor ? _row.receiptItemColor : Theme.colorBrand
        onColorChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Column {
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(8)
        width: _row.width - DpiSettings.scaling(20)
        height: _row.height - DpiSettings.scaling(16)
        spacing: DpiSettings.scaling(8)

        Item {
            width: parent.width
            height: DpiSettings.scaling(20)

            QuantityBox {
                id: _quantityBox
                quantity: _row.count
                measurement: _row.measurement
            }

            Text {
                objectName: "name"
                x: _quantityBox.width + DpiSettings.scaling(4)
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - DpiSettings.scaling(128)
                padding: 0
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                color: Theme.colorTextPrimary
                text: _row.receiptItemName
            }

            Item {
                anchors.right: parent.right
                width: DpiSettings.scaling(66)
                height: DpiSettings.scaling(20)

                Image {
                    x: DpiSettings.scaling(7.5)
                    y: DpiSettings.scaling(4)
                    width: DpiSettings.scaling(12)
                    height: DpiSettings.scaling(12)
                    source: Theme.isDark ? "qrc:/icons/clock-white.svg" : "qrc:/icons/clock-dark.svg"
                }

                Text {
                    objectName: "timer"
                    x: parent.width - width - DpiSettings.scaling(7.5)
                    y: DpiSettings.scaling(2)
                    width: DpiSettings.scaling(31)
                    height: DpiSettings.scaling(16)
                    padding: 0
                    font.pixelSize: DpiSettings.scaling(12)
                    font.weight: Font.Bold
                    color: Theme.colorTextPrimary
                    text: _row.isDeleted ? "00:00" : _row.viewTime
                }
            }
        }

        Item {
            width: parent.width
            height: DpiSettings.scaling(20)

            Rectangle {
                objectName: "statusPill"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !_row.isDeleted
                width: _statusLabel.implicitWidth + DpiSettings.scaling(12)
                height: DpiSettings.scaling(16)
                radius: DpiSettings.scaling(32)
                color: _row.statusColor

                Text {
                    id: _statusLabel
                    anchors.centerIn: parent
                    font.pixelSize: DpiSettings.scaling(10)
                    font.weight: Font.Normal
                    color: Theme.colorTextButton
                    text: _row.status
                }
            }

            Loader {
                objectName: "canceledMark"
                anchors.right: parent.right
                active: _row.isDeleted
                visible: active
                sourceComponent: CanceledMark { labelWidth: DpiSettings.scaling(71) }
            }
        }
    }
}
