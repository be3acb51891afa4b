import QtQuick
import nv4App

// A horizontal rule one pixel high.
Item {
    id: _divider

    property color color: Theme.colorStrokeDark

    height: 1

    Rectangle {
        width: _divider.width
        height: 1
        y: (_divider.height - 1) / 2
        color: _divider.color
    }
}
