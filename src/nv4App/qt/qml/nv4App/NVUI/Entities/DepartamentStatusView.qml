import QtQuick
import QtQuick.Controls
import nv4App

// The status tabs of a department column: one tab per entry of
// `statusModel` ("name", "type", "color", "count"), each with its name, a
// count badge and an underline marking the selected tab. Empty tabs are
// greyed and take no clicks; the column decides what a click means. A
// name and count wider than their tab keep inside it: the count's pill
// grows with its digits and the name shrinks (then elides) to the rest.
Item {
    id: _view

    required property var statusModel
    property string selectedStatus: ""

    signal statusClicked(string type)

    height: DpiSettings.scaling(40)

    Row {
        anchors.fill: parent
        spacing: DpiSettings.scaling(27.5)

        Repeater {
            model: _view.statusModel

            delegate: Item {
                id: _tab

                required property var modelData
                readonly property bool isEmpty: Number(modelData.count) === 0
                readonly property bool isCurrent: _view.selectedStatus === modelData.type

                objectName: "statusTab_" + modelData.type
                width: _view.width / 3 - 18
                height: _view.height

                Row {
                    id: _tabRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: parent.height
                    spacing: DpiSettings.scaling(8)

                    Text {
                        objectName: "statusName"
                        width: Math.max(0, Math.min(_nameMetrics.advanceWidth,
                                                    _tab.width - (_countBadge.visible ? _countBadge.width
                                                                                        + _tabRow.spacing : 0)))
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(14)
                        font.weight: Font.Normal
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: DpiSettings.scaling(10)
                        elide: Text.ElideRight
                        color: _tab.isEmpty ? Theme.colorTextDisable : Theme.colorTextPrimary
                        text: _tab.modelData.name

                        TextMetrics {
                            id: _nameMetrics
                            font.pixelSize: DpiSettings.scaling(14)
                            font.weight: Font.Normal
                            text: _tab.modelData.name
                        }
                    }

                    Label {
                        id: _countBadge
                        objectName: "statusBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        // Round for one digit, a pill for more.
                        width: Math.max(implicitHeight, implicitWidth)
                        horizontalAlignment: Text.AlignHCenter
                        visible: !_tab.isEmpty
                        topPadding: 2
                        bottomPadding: 2
                        leftPadding: 6
                        rightPadding: 6
                        font.pixelSize: DpiSettings.scaling(12)
                        font.weight: Font.Normal
                        color: Theme.colorTextPrimary
                        text: _tab.modelData.count
                        background: Rectangle {
                            radius: height / 2
                            color: _tab.modelData.color
                        }
                    }
                }

                Rectangle {
                    objectName: "statusUnderline"
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: _tab.isCurrent ? 2 : 1
                    color: _tab.isEmpty ? Theme.colorIconDisable
                                        : _tab.isCurrent ? Theme.colorBrand : Theme.colorStrokeLight
                }

                MouseArea {
                    anchors.fill: parent
                    enabled: !_tab.isEmpty
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _view.statusClicked(_tab.modelData.type)
                }
            }
        }
    }
}
