import QtQuick
import nv4App

// A rounded bottom panel with a hairline along its top edge; an instance's
// children lie above it.
Item {
    id: _footer

    property double radius: DpiSettings.scaling(12)
    property color color: Theme.colorBackgroundPrimary

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(104)

    Rectangle {
        width: _footer.width
        height: DpiSettings.scaling(24)
        radius: _footer.radius
        color: Theme.colorStrokeDark
    }

    Rectangle {
        y: 1
        width: _footer.width
        height: _footer.height
        radius: _footer.radius
        color: _footer.color
    }
}
