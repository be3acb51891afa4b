import QtQuick
import nv4App

// The blinking cursor of a text field; the field is its parent.
Rectangle {
    id: _cursor
    property bool isError: false

    width: 1
    height: 12
    color: isError ? Theme.colorRed : Theme.colorBrand
    visible: parent ? parent.cursorVisible : false

    SequentialAnimation {
        id: _blink
        loops: Animation.Infinite
        running: _cursor.parent ? _cursor.parent.cursorVisible : false
        PropertyAction { target: _cursor; property: "visible"; value: true }
        PauseAnimation { duration: 600 }
        PropertyAction { target: _cursor; property: "visible"; value: false }
        PauseAnimation { duration: 600 }
        onStopped: _cursor.visible = false
    }
}
