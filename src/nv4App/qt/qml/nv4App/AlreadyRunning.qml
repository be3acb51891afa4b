import QtQuick
import QtQuick.Controls
import nv4App

// The window of a second copy of the program on the same data folder: the
// message that the program is already running, in an error dialog that
// Enter (or a short Backspace, or its button) closes, which ends this copy.
// The program's entry gives `alreadyRunningText` and `savedTheme`.
ApplicationWindow {
    id: _window

    width: 480
    height: 360
    visible: true
    title: qsTr("NEVTORA KITCHEN V4")

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    HotKeys {
        id: _hotKeys
        objectName: "hotKeys"
    }

    // The dialog opens once the window has its size, so that it is centred
    // in it.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            const dialog = Utils.showErrorDialog(_window.contentItem, alreadyRunningText, "")
            dialog.objectName = "alreadyRunningDialog"
            dialog.accepted.connect(function () { Qt.quit() })
            _hotKeys.forceActiveFocus()
        }
    }

    Component.onCompleted: {
        Theme.theme = savedTheme === "light" ? "light" : "dark"
        _hotKeys.forceActiveFocus()
    }
}
