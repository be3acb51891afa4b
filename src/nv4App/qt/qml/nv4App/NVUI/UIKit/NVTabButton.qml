import QtQuick
import QtQuick.Controls
import nv4App

// A tab as wide as its text, underlined in the brand colour while
// `isCurrent` (the tab bar's own checked state plays no part).
TabButton {
    id: _tab

    required property bool isCurrent
    property alias label: _label

    width: implicitWidth
    leftPadding: DpiSettings.scaling(12)
    rightPadding: DpiSettings.scaling(12)
    font.pixelSize: DpiSettings.scaling(14)

    contentItem: Label {
        id: _label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: _tab.font
        color: Theme.colorTextPrimary
        text: _tab.text
    }

    background: Item {
        Rectangle {
            objectName: "underline"
            y: parent.height - 2
            width: parent.width
            height: 2
            color: _tab.isCurrent ? Theme.colorBrand : Theme.colorStrokeLight
        }
    }
}
