import QtQuick
import nv4App

// The red mark of a cancelled dish: the attention icon and "Отмена".
Row {
    property real labelWidth: DpiSettings.scaling(51)

    width: DpiSettings.scaling(71)
    height: DpiSettings.scaling(20)
    spacing: DpiSettings.scaling(4)

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: DpiSettings.scaling(16)
        height: DpiSettings.scaling(16)
        source: "qrc:/icons/attention-red.svg"
    }

    Text {
        width: parent.labelWidth
        height: parent.height
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.Normal
        color: Theme.colorRed
        text: qsTr("Отмена")
    }
}
