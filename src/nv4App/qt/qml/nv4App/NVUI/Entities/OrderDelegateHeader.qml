import QtQuick
import nv4App

// The identity strip of an order card and a dish card: keypad number, eat-in
// or delivery, order number and opening time, table and hall (or persons of
// a delivery), elapsed time, the waiter and the order's comment. Every value
// is bound by the card.
Column {
    id: _header

    property var delegateNumber
    property var orderNumber
    property var orderTimeStart
    property var orderTable
    property var orderHall
    property bool isDelivery: false
    property var waiterName
    property var inWorkTime
    property int personsCount: 2
    property string comment: ""

    readonly property string tableText: orderTable ? qsTr("%1 стол").arg(orderTable) : ""
    readonly property string hallText: orderHall ? String(orderHall) : ""

    // Line 1's labels take their widths from their texts, so that a long
    // time ("16:35:08" where the short time has seconds), number or table
    // never runs into its neighbour: the time keeps its width, the number
    // takes at most half of what is left, the table and the hall share the
    // rest up to the elapsed time box; the number, the table and the hall
    // elide.
    readonly property real sharedRoom: Math.max(0, width - DpiSettings.scaling(84 + 8 + 24 + 8 + 18 + 8 + 8))
    readonly property real numberWidth: Math.min(_numberLabel.implicitWidth,
                                                 Math.max(0, (sharedRoom - _timeLabel.implicitWidth - DpiSettings.scaling(4)) / 2))
    readonly property real tableRoom: Math.max(0, sharedRoom - numberWidth - _timeLabel.implicitWidth - DpiSettings.scaling(4))

    spacing: DpiSettings.scaling(4)

    Item {
        objectName: "line1"
        width: _header.width
        height: DpiSettings.scaling(24)

        Row {
            objectName: "line1Row"
            height: parent.height
            spacing: DpiSettings.scaling(8)

            Rectangle {
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                radius: DpiSettings.scaling(4)
                color: Theme.colorBackgroundMain

                Text {
                    objectName: "numberBadge"
                    anchors.centerIn: parent
                    font.pixelSize: DpiSettings.scaling(12)
                    font.weight: Font.Bold
                    color: Theme.colorTextPrimary
                    text: _header.delegateNumber ? _header.delegateNumber : 0
                }
            }

            Image {
                objectName: "kindIcon"
                y: DpiSettings.scaling(3)
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                source: _header.isDelivery ? "qrc:/icons/fastdelivery-gray.svg" : "qrc:/icons/cafe-gray.svg"
            }

            Row {
                objectName: "numberGroup"
                y: DpiSettings.scaling(2)
                height: DpiSettings.scaling(20)
                spacing: DpiSettings.scaling(4)

                Text {
                    id: _numberLabel
                    objectName: "orderNumber"
                    width: _header.numberWidth
                    height: DpiSettings.scaling(18)
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.DemiBold
                    color: Theme.colorTextPrimary
                    textFormat: Text.PlainText
                    text: "#" + (_header.orderNumber ?? "")
                }

                Text {
                    id: _timeLabel
                    objectName: "orderTime"
                    width: implicitWidth
                    height: DpiSettings.scaling(20)
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    text: _header.orderTimeStart === undefined ? "" : Utils.getTime(_header.orderTimeStart)
                }
            }

            Row {
                objectName: "tableGroup"
                y: DpiSettings.scaling(2)
                width: _header.tableRoom
                height: DpiSettings.scaling(20)
                spacing: DpiSettings.scaling(4)
                visible: !_header.isDelivery

                readonly property real hallRoom: _tableLabel.visible ? width - _tableLabel.width - spacing : width

                Text {
                    id: _tableLabel
                    objectName: "tableLabel"
                    visible: text !== ""
                    width: Math.min(implicitWidth, parent.width)
                    height: DpiSettings.scaling(18)
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.DemiBold
                    color: Theme.colorTextPrimary
                    text: _header.tableText
                }

                Text {
                    objectName: "hallLabel"
                    visible: text !== "" && parent.hallRoom >= DpiSettings.scaling(16)
                    width: Math.min(implicitWidth, Math.max(0, parent.hallRoom))
                    height: DpiSettings.scaling(20)
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pixelSize: DpiSettings.scaling(14)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    text: _header.hallText
                }
            }

            // A delivery's persons: made for deliveries only.
            Loader {
                objectName: "personsGroup"
                y: DpiSettings.scaling(2)
                width: DpiSettings.scaling(141)
                height: DpiSettings.scaling(20)
                active: _header.isDelivery
                visible: active

                sourceComponent: Row {
                    spacing: DpiSettings.scaling(4)

                    // Round for one digit, a pill for more.
                    Rectangle {
                        width: Math.max(height, _personsCount.implicitWidth + DpiSettings.scaling(8))
                        height: DpiSettings.scaling(20)
                        radius: height / 2
                        color: Theme.colorBrand

                        Text {
                            id: _personsCount
                            objectName: "personsCount"
                            anchors.centerIn: parent
                            font.pixelSize: DpiSettings.scaling(12)
                            font.weight: Font.Bold
                            color: Theme.colorTextButton
                            text: _header.personsCount
                        }
                    }

                    Text {
                        width: DpiSettings.scaling(59)
                        height: DpiSettings.scaling(20)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(14)
                        font.weight: Font.Normal
                        color: Theme.colorTextSecondary
                        text: qsTr("персоны")
                    }
                }
            }
        }

        Rectangle {
            objectName: "workTimeBox"
            x: _header.width - width
            width: DpiSettings.scaling(84)
            height: DpiSettings.scaling(24)
            radius: DpiSettings.scaling(4)
            color: Theme.colorBackgroundMain

            Image {
                x: DpiSettings.scaling(14.5)
                y: DpiSettings.scaling(6)
                width: DpiSettings.scaling(12)
                height: DpiSettings.scaling(12)
                source: Theme.isDark ? "qrc:/icons/stopwatch-white.svg" : "qrc:/icons/stopwatch-dark.svg"
            }

            Text {
                objectName: "workTime"
                x: parent.width - width - DpiSettings.scaling(14.5)
                y: DpiSettings.scaling(3)
                width: DpiSettings.scaling(35)
                height: DpiSettings.scaling(18)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(14)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _header.inWorkTime === undefined || _header.inWorkTime === null ? "" : _header.inWorkTime
            }
        }
    }

    Row {
        objectName: "waiterLine"
        visible: !_header.isDelivery
        height: DpiSettings.scaling(20)
        spacing: DpiSettings.scaling(8)

        Image {
            y: DpiSettings.scaling(2)
            width: DpiSettings.scaling(16)
            height: DpiSettings.scaling(16)
            source: "qrc:/icons/waiter-gray.svg"
        }

        Text {
            objectName: "waiterName"
            height: DpiSettings.scaling(20)
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorTextPrimary
            text: _header.waiterName ? _header.waiterName : ""
        }
    }

    // The order's comment: made only when there is one.
    Loader {
        objectName: "commentLine"
        width: item ? Math.min(item.textWidth + DpiSettings.scaling(8), _header.width) : 0
        height: DpiSettings.scaling(24)
        active: _header.comment !== ""
        visible: active

        sourceComponent: CommentBubble {
            readonly property real textWidth: _commentMetrics.advanceWidth

            TextMetrics {
                id: _commentMetrics
                font: _commentLabel.font
                text: _header.comment
            }

            Text {
                id: _commentLabel
                objectName: "comment"
                x: DpiSettings.scaling(4)
                width: _header.width - DpiSettings.scaling(8)
                height: parent.height
                wrapMode: Text.WordWrap
                maximumLineCount: 1
                clip: true
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(12)
                font.weight: Font.Normal
                color: Theme.colorTextPrimary
                text: _header.comment
            }
        }
    }
}
