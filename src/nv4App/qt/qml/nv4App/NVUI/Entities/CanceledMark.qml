import QtQuick
import nv4App

// The red mark of a cancelled dish: the attention icon and "Отмена". The
// label is at least labelWidth wide and wider for a longer translation; the
// mark is as wide as both, so that whoever places it by its width keeps it
// whole inside the card.
Row {
    property real labelWidth: DpiSettings.scaling(51)

    height: DpiSettings.scaling(20)
    spacing: DpiSettings.scaling(4)

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: DpiSettings.scaling(16)
        height: DpiSettings.scaling(16)
        source: "qrc:/icons/attention-red.svg"
    }

    Text {
        objectName: "canceledLabel"
        width: Math.max(parent.labelWidth, implicitWidth)
        height: parent.height
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.Normal
        color: Theme.colorRed
        text: qsTr("Отмена")
    }
}
