import QtQuick
import QtQuick.Controls
import nv4App

// A segmented switch of tabs, each with a name and a count in a pill that
// grows with its digits, under a highlight that slides to the current tab.
// The tabs share the bar's width in proportion to what each needs at full
// size; when the bar is narrower than that, the names shrink (down to
// minimumPixelSize, then they elide), so that no tab reaches into the next.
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
    readonly property real tabMargin: DpiSettings.scaling(12)
    readonly property real tabSpacing: DpiSettings.scaling(8)
    // What all tabs need at full size.
    readonly property real neededWidth: {
        let sum = 0
        for (let i = 0; i < _needs.count; ++i) {
            const need = _needs.itemAt(i)
            if (need)
                sum += need.needed
        }
        return sum
    }

    signal clicked(int index)

    // The width of tab `index`.
    function tabWidth(index) {
        const need = _needs.itemAt(index)
        if (!need || neededWidth <= 0)
            return width / Math.max(1, _list.count)
        return width * need.needed / neededWidth
    }

    // The width of the pill that shows `count`.
    function countWidth(textWidth) {
        return Math.max(DpiSettings.scaling(20), Math.ceil(textWidth) + DpiSettings.scaling(12))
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
                required property var modelData
                readonly property real needed: 2 * _toolBar.tabMargin + _nameMetrics.advanceWidth
                                               + _toolBar.tabSpacing + _toolBar.countWidth(_countMetrics.advanceWidth)

                visible: false

                TextMetrics {
                    id: _nameMetrics
                    font.pixelSize: _toolBar.fontPixelSize
                    font.weight: _toolBar.fontWeight
                    text: parent.modelData.name
                }
                TextMetrics {
                    id: _countMetrics
                    font.pixelSize: DpiSettings.scaling(12)
                    text: String(parent.modelData.number)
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
