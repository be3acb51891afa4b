import QtQuick
import QtQuick.Controls
import nv4App

// A segmented switch of equally wide tabs, each with a name and a count,
// under a highlight that slides to the current tab. Reports the chosen tab
// with clicked(index); moveCurrentIndex() steps to the next tab, wrapping
// through -1 after the last.
ToolBar {
    id: _toolBar

    property var model: [{ name: qsTr("left"), number: "1" }, { name: qsTr("right"), number: "2" }]
    property alias currentIndex: _list.currentIndex
    // Kept for an owner that rebuilds the model; never used here.
    property int lastSavedIndex: 0
    property bool isModelChanged: false
    property int fontPixelSize: DpiSettings.scaling(16)
    property int fontWeight: Font.DemiBold

    signal clicked(int index)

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

            implicitWidth: _toolBar.width / _list.count
            implicitHeight: DpiSettings.scaling(40)
            padding: 0
            background: Item {}

            contentItem: Item {
                Row {
                    x: DpiSettings.scaling(26)
                    y: DpiSettings.scaling(10)
                    spacing: DpiSettings.scaling(8)

                    Label {
                        height: DpiSettings.scaling(20)
                        font.pixelSize: _toolBar.fontPixelSize
                        font.weight: _toolBar.fontWeight
                        color: Theme.colorTextPrimary
                        textFormat: Text.PlainText
                        text: _tab.modelData.name
                    }

                    Rectangle {
                        width: DpiSettings.scaling(20)
                        height: DpiSettings.scaling(20)
                        radius: width / 2
                        color: "#9DA4AE"

                        Label {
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
