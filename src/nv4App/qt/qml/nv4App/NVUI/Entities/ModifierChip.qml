import QtQuick
import nv4App

// One modification of a dish as a pill: its name, " x" and its quantity.
Rectangle {
    property var modifierName
    property var modifierQuantity

    width: _label.implicitWidth + DpiSettings.scaling(16)
    height: DpiSettings.scaling(20)
    radius: DpiSettings.scaling(32)
    color: Theme.colorBackgroundAdditive

    Text {
        id: _label
        objectName: "chipText"
        anchors.centerIn: parent
        textFormat: Text.PlainText
        font.pixelSize: DpiSettings.scaling(12)
        font.weight: Font.Normal
        color: Theme.colorTextPrimary
        text: (parent.modifierName ?? "") + " x" + Utils.shortNumber(parent.modifierQuantity)
    }
}
