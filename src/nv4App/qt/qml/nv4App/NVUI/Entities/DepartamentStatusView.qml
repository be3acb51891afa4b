import QtQuick
import QtQuick.Controls
import nv4App

// The status tabs of a department column: one tab per entry of
// `statusModel` ("name", "type", "color", "count"), each with its name, a
// count badge and an underline marking the selected tab. Empty tabs are
// greyed and take no clicks; the column decides what a click means. The
// tabs are equally wide while each name and count fits in its share;
// otherwise each tab gets what it needs, the gaps between them narrow, and
// when that is still too wide the names shrink alike (then elide), so that
// no name or count leaves its tab. The count's pill grows with its digits.
Item {
    id: _view

    required property var statusModel
    property string selectedStatus: ""

    signal statusClicked(string type)

    // What each tab needs at full size (name, gap, count), by index.
    property var needs: []
    readonly property real fullGap: DpiSettings.scaling(27.5)
    readonly property real narrowGap: DpiSettings.scaling(12)
    readonly property bool fitsEqually: {
        for (const need of needs) {
            if (need > width / 3 - 18)
                return false
        }
        return true
    }
    readonly property real needed: needs.reduce(function (sum, need) { return sum + need }, 0)

    function tabWidth(index) {
        if (fitsEqually || needs.length !== 3)
            return width / 3 - 18
        const room = width - 2 * narrowGap
        if (needed <= room)
            return needs[index] + (room - needed) / 3
        return room * needs[index] / needed
    }

    function setNeed(index, need) {
        const next = needs.slice()
        next[index] = need
        needs = next
    }

    height: DpiSettings.scaling(40)

    Row {
        anchors.fill: parent
        spacing: _view.fitsEqually ? _view.fullGap : _view.narrowGap

        Repeater {
            model: _view.statusModel

            delegate: Item {
                id: _tab

                required property var modelData
                required property int index
                readonly property real need: _nameMetrics.advanceWidth
                                             + (isEmpty ? 0 : _tabRow.spacing + _countBadge.width)
                readonly property bool isEmpty: Number(modelData.count) === 0
                readonly property bool isCurrent: _view.selectedStatus === modelData.type

                objectName: "statusTab_" + modelData.type
                width: _view.tabWidth(index)
                height: _view.height

                onNeedChanged: _view.setNeed(index, need)
                Component.onCompleted: _view.setNeed(index, need)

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
