import QtQuick
import QtQuick.Controls.Basic
import nv4App

// One key of the on-screen keyboards. It acts on press: clicked() comes
// when the finger goes down, not when it lifts.
Rectangle {
    id: _key
    property string text: ""
    property string icon: ""
    property string type: "primary"
    property color backgroundColor: type === "second" ? Theme.colorBackgroundAdditive
                                                      : Theme.colorBackgroundPrimary
    readonly property bool pressed: _area.pressed

    signal clicked()
    signal doubleClicked()
    signal pressAndHold()
    signal released()

    width: DpiSettings.scaling(25)
    height: DpiSettings.scaling(55)
    radius: DpiSettings.scaling(8)
    color: _area.pressed ? Theme.colorBrand : backgroundColor

    Label {
        anchors.fill: parent
        visible: _key.text.length > 0
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: DpiSettings.scaling(16)
        color: Theme.colorTextPrimary
        text: _key.text
    }

    Image {
        anchors.centerIn: parent
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        visible: _key.icon.length > 0
        source: _key.icon
    }

    MouseArea {
        id: _area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: _key.clicked()
        onDoubleClicked: _key.doubleClicked()
        onPressAndHold: _key.pressAndHold()
        onReleased: _key.released()
    }
}
