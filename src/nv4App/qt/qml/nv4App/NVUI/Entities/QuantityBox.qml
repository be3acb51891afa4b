import QtQuick
import nv4App

// A dish's quantity and unit in a thin-bordered box: "2 шт", "0.5 кг".
Rectangle {
    property var quantity: 0
    property var measurement

    // At least 42 wide; a longer text ("4.5 шт") widens the box instead of
    // spilling over its border.
    width: Math.max(DpiSettings.scaling(42), quantityLabel.implicitWidth + DpiSettings.scaling(6))
    height: DpiSettings.scaling(20)
    radius: DpiSettings.scaling(4)
    color: "transparent"
    border.width: 1
    border.color: Theme.colorIconSecondary

    Text {
        id: quantityLabel
        objectName: "quantity"
        anchors.centerIn: parent
        padding: 0
        font.pixelSize: DpiSettings.scaling(12)
        font.weight: Font.DemiBold
        color: Theme.colorTextPrimary
        text: "%1 %2".arg(Utils.shortNumber(parent.quantity)).arg(parent.measurement ?? "")
    }
}
