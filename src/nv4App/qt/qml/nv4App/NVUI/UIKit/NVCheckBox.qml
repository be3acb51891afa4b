import QtQuick
import QtQuick.Controls
import nv4App

// The kit's check box: a blue (or, with `isError`, red) box with a tick.
CheckBox {
    id: _box

    property bool isError: false

    font.pixelSize: DpiSettings.scaling(16)

    indicator: Rectangle {
        implicitWidth: DpiSettings.scaling(20)
        implicitHeight: DpiSettings.scaling(20)
        x: _box.leftPadding
        y: parent.height / 2 - height / 2
        radius: DpiSettings.scaling(4)
        border.width: 1.5
        border.color: _box.checked ? (_box.isError ? Theme.colorRed : Theme.colorBrand) : Theme.colorIconPrimary
        color: _box.checked ? (_box.isError ? Theme.colorRed : Theme.colorBrand) : "transparent"

        Image {
            x: DpiSettings.scaling(2)
            y: DpiSettings.scaling(2)
            width: DpiSettings.scaling(16)
            height: DpiSettings.scaling(16)
            source: "qrc:/icons/check-black.svg"
            visible: _box.checked
        }
    }

    contentItem: Label {
        leftPadding: _box.indicator.width + _box.spacing
        verticalAlignment: Text.AlignVCenter
        font: _box.font
        color: Theme.colorTextPrimary
        textFormat: Text.PlainText
        text: _box.text
    }
}
