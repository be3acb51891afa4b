import QtQuick
import nv4App

// One dish line of an order card: quantity and unit, name, the time since
// it was added, its modifications as pills, its comment and its kitchen
// status, or the red mark of a cancelled dish. A click is reported to the
// card.
Rectangle {
    id: _row

    property real receiptItemQuantity: 0
    property var measurement
    property var receiptItemName
    property string receiptItemTime: "00:00"
    property var receiptItemColor
    property var receiptItemStaus
    property color statusColor
    property bool isCanceled: false
    property var recipeChanges
    property string comment: ""
    property string timeView: "00:00"
    property bool isSelected: false
    property var uuid

    readonly property alias modifierList: _modifiers

    signal clicked

    function refreshTime() {
        if (!isCanceled)
            timeView = Utils.getTimePeriod(receiptItemTime)
    }

    Component.onCompleted: refreshTime()

    Connections {
        target: Utils
        function onClockTickChanged() { _row.refreshTime() }
    }

    radius: DpiSettings.scaling(8)
    color: Theme.colorBackgroundMain
    height: _content.height + DpiSettings.scaling(16)
    border.width: isSelected ? 2 : 0
    border.color: Theme.colorGreen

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

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _row.clicked()
    }

    Column {
        id: _content
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(8)
        width: _row.width
        spacing: DpiSettings.scaling(8)

        Item {
            width: _row.width - DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)

            QuantityBox {
                id: _quantityBox
                quantity: _row.receiptItemQuantity
                measurement: _row.measurement
            }

            Text {
                objectName: "name"
                x: _quantityBox.width + DpiSettings.scaling(4)
                anchors.verticalCenter: parent.verticalCenter
                width: _row.width - DpiSettings.scaling(128)
                padding: 0
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                color: Theme.colorTextPrimary
                text: _row.receiptItemName ?? ""
            }

            Image {
                x: parent.width - width - DpiSettings.scaling(48.5)
                y: DpiSettings.scaling(4)
                width: DpiSettings.scaling(12)
                height: DpiSettings.scaling(12)
                source: Theme.isDark ? "qrc:/icons/clock-white.svg" : "qrc:/icons/clock-dark.svg"
            }

            Text {
                objectName: "timer"
                x: parent.width - width - DpiSettings.scaling(5.5)
                y: DpiSettings.scaling(2)
                width: DpiSettings.scaling(35)
                height: DpiSettings.scaling(16)
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(12)
                font.weight: Font.Bold
                color: Theme.colorTextPrimary
                text: _row.timeView
            }
        }

        ListView {
            id: _modifiers
            objectName: "modifiers"
            cacheBuffer: 0
            width: _row.width - DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            visible: count > 0
            orientation: ListView.Horizontal
            spacing: DpiSettings.scaling(4)
            clip: true
            interactive: _row.isSelected
            model: _row.recipeChanges
            delegate: ModifierChip {
                required property var model
                modifierName: model.nameRole
                modifierQuantity: model.quantityRole
            }
        }

        Row {
            height: DpiSettings.scaling(20)
            spacing: DpiSettings.scaling(4)

            Item {
                id: _commentArea
                // A cancelled dish's mark is wider than most pills: the
                // area leaves it its room.
                readonly property real markWidth: _row.isCanceled ? Math.max(DpiSettings.scaling(71), _canceledMark.width)
                                                                    : _pill.width
                width: _row.width - markWidth - DpiSettings.scaling(24)
                height: DpiSettings.scaling(20)

                // The dish's comment: made only when there is one.
                Loader {
                    objectName: "commentBox"
                    active: _row.comment !== ""
                    visible: active
                    width: item ? Math.min(item.textWidth + DpiSettings.scaling(8), _commentArea.width) : 0
                    height: item ? item.textHeight : 0

                    sourceComponent: CommentBubble {
                        readonly property real textWidth: _commentMetrics.advanceWidth
                        readonly property real textHeight: _commentText.height

                        TextMetrics {
                            id: _commentMetrics
                            font: _commentText.font
                            text: _row.comment
                        }

                        Text {
                            id: _commentText
                            objectName: "comment"
                            x: DpiSettings.scaling(4)
                            width: _row.width - _commentArea.markWidth - DpiSettings.scaling(26)
                            height: Math.max(implicitHeight, DpiSettings.scaling(24))
                            wrapMode: Text.WordWrap
                            clip: true
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            textFormat: Text.PlainText
                            font.pixelSize: DpiSettings.scaling(12)
                            font.weight: Font.Normal
                            color: Theme.colorTextPrimary
                            text: _row.comment
                        }
                    }
                }
            }

            Rectangle {
                id: _pill
                objectName: "statusPill"
                // Centred by position: the Row places its children, and an
                // anchor to it fails while the card is being torn down.
                y: (_commentArea.height - height) / 2
                visible: !_row.isCanceled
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
                    text: _row.receiptItemStaus ?? ""
                }
            }

            Loader {
                id: _canceledMark
                objectName: "canceledMark"
                active: _row.isCanceled
                visible: active
                sourceComponent: CanceledMark { labelWidth: DpiSettings.scaling(51) }
            }
        }
    }
}
