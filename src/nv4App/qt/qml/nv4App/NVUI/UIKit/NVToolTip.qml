import QtQuick
import QtQuick.Controls
import nv4App

// A keypad hint: a small rounded label naming the key that acts on the
// control under it. Opens and closes only when its user says so.
ToolTip {
    property string toolTipText

    width: DpiSettings.scaling(24)
    height: DpiSettings.scaling(24)
    padding: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: 0
    rightPadding: 0
    closePolicy: Popup.NoAutoClose

    contentItem: Text {
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(12)
        font.weight: Font.Bold
        color: Theme.colorTextButton
        text: toolTipText
    }

    background: Rectangle {
        radius: DpiSettings.scaling(4)
        color: Theme.colorIconSubsidiary
    }
}
