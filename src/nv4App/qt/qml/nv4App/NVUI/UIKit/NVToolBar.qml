import QtQuick
import QtQuick.Controls
import nv4App

// A segmented switch of tabs, each with a name and a count in a pill that
// grows with its digits, under a highlight that slides to the current tab.
// The tabs are equally wide while each fits in its share; otherwise each
// gets what it needs, and when the bar is narrower than all of that, the
// names shrink alike (down to minimumPixelSize, then they elide), so that
// no tab reaches into the next.
// Reports the chosen tab with clicked(index); moveCurrentIndex() steps to
// the next tab, wrapping through -1 after the last.
ToolBar {
    id: _toolBar

    property var model: [{ name: qsTr("left"), number: "1" }, { name: qsTr("right"), number: "2" }]
    property alias currentIndex: _list.currentIndex
    // Kept for an owner that rebuilds the model; never used here.
    property int lastSavedIndex: 0
    property bool isModelChanged: false
    property int fontPixelSize: DpiSettings.scaling(16)
    property int fontWeight: Font.DemiBold
    property int minimumPixelSize: DpiSettings.scaling(11)
    // Space before and after a tab's content, and between name and count.
    readonly property real tabMargin: DpiSettings.scaling(10)
    readonly property real tabSpacing: DpiSettings.scaling(6)
    // What the tabs need at full size: all of it, the names' part, the
    // most one tab needs.
    readonly property var needs: {
        let all = 0
        let names = 0
        let most = 0
        for (let i = 0; i < _needs.count; ++i) {
            const need = _needs.itemAt(i)
            if (!need)
                continue
            all += need.needed
            names += need.nameWidth
            most = Math.max(most, need.needed)
        }
        return { all: all, names: names, most: most }
    }

    signal clicked(int index)

    // The width of tab `index`.
    function tabWidth(index) {
        const count = Math.max(1, _list.count)
        const need = _needs.itemAt(index)
        if (!need || needs.most <= width / count)
            return width / count
        if (needs.all <= width)
            return need.needed + (width - needs.all) / count
        // The names share what the margins and counts leave.
        const fixed = need.needed - need.nameWidth
        const room = width - (needs.all - needs.names)
        return fixed + Math.max(0, room) * need.nameWidth / Math.max(1, needs.names)
    }

    // The width of the pill that shows a count `textWidth` wide.
    function countWidth(textWidth) {
        return Math.max(DpiSettings.scaling(20), Math.ceil(textWidth) + DpiSettings.scaling(10))
    }

    function moveCurrentIndex() {
        if (currentIndex === _list.count - 1) {
            currentIndex = -1
            clicked(-1)
        }
        currentIndex = currentIndex + 1
        clicked(currentIndex)
    }

    height: DpiSettings.scaling(40)
    leftPadding: 0
    rightPadding: 0

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundMain

        // Measures each tab's name and count at full size.
        Repeater {
            id: _needs
            model: _toolBar.model

            delegate: Item {
                id: _need

                required property var modelData
                readonly property real nameWidth: Math.ceil(_nameMetrics.advanceWidth)
                readonly property real needed: 2 * _toolBar.tabMargin + nameWidth + _toolBar.tabSpacing
                                               + _toolBar.countWidth(_countMetrics.advanceWidth)

                visible: false

                TextMetrics {
                    id: _nameMetrics
                    font.pixelSize: _toolBar.fontPixelSize
                    font.weight: _toolBar.fontWeight
                    text: _need.modelData.name
                }
                TextMetrics {
                    id: _countMetrics
                    font.pixelSize: DpiSettings.scaling(12)
                    text: String(_need.modelData.number)
                }
            }
        }

        Rectangle {
            radius: DpiSettings.scaling(12)
            color: Theme.colorBrand
            height: _toolBar.height
            x: _list.currentItem ? _list.currentItem.x : 0
            width: _list.currentItem ? _list.currentItem.implicitWidth : 0

            Behavior on x {
                NumberAnimation { duration: 150 }
            }
            Behavior on width {
                NumberAnimation { duration: 150 }
            }
        }
    }

    contentItem: ListView {
        id: _list
        width: _toolBar.width
        height: _toolBar.height
        orientation: ListView.Horizontal
        interactive: false
        clip: true
        model: _toolBar.model

        delegate: ToolButton {
            id: _tab
            required property var modelData
            required property int index

            implicitWidth: _toolBar.tabWidth(index)
            implicitHeight: DpiSettings.scaling(40)
            padding: 0
            background: Item {}

            contentItem: Item {
                Row {
                    objectName: "tabContent"
                    x: Math.max(_toolBar.tabMargin, (_tab.width - width) / 2)
                    y: DpiSettings.scaling(10)
                    spacing: _toolBar.tabSpacing

                    Label {
                        objectName: "tabName"
                        width: Math.max(0, Math.min(_tabNameMetrics.advanceWidth,
                                                    _tab.width - 2 * _toolBar.tabMargin - _toolBar.tabSpacing
                                                    - _count.width))
                        height: DpiSettings.scaling(20)
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: _toolBar.fontPixelSize
                        font.weight: _toolBar.fontWeight
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: _toolBar.minimumPixelSize
                        elide: Text.ElideRight
                        color: Theme.colorTextPrimary
                        textFormat: Text.PlainText
                        text: _tab.modelData.name

                        TextMetrics {
                            id: _tabNameMetrics
                            font.pixelSize: _toolBar.fontPixelSize
                            font.weight: _toolBar.fontWeight
                            text: _tab.modelData.name
                        }
                    }

                    Rectangle {
                        id: _count
                        objectName: "tabCount"
                        width: _toolBar.countWidth(_countLabel.implicitWidth)
                        height: DpiSettings.scaling(20)
                        radius: height / 2
                        color: "#9DA4AE"

                        Label {
                            id: _countLabel
                            anchors.centerIn: parent
                            font.pixelSize: DpiSettings.scaling(12)
                            color: Theme.colorTextPrimary
                            text: String(_tab.modelData.number)
                        }
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    _list.currentIndex = _tab.index
                    _toolBar.clicked(_list.currentIndex)
                }
            }
        }
    }
}
