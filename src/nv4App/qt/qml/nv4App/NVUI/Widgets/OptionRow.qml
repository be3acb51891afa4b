import QtQuick
import nv4App

// One named option of a single-choice list: a radio button across the row
// with a divider under it. The tick follows `checked` alone; a click only
// reports clicked().
Item {
    id: _row

    property string name: ""
    property bool checked: false

    signal clicked()

    height: DpiSettings.scaling(40)

    NVRadioButton {
        objectName: "optionRadio"
        x: DpiSettings.scaling(12)
        width: _row.width - DpiSettings.scaling(24)
        height: DpiSettings.scaling(40)
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Normal
        text: _row.name
        checked: _row.checked
        onClicked: _row.clicked()
    }

    NVDivider {
        width: _row.width
        anchors.bottom: parent.bottom
    }
}
