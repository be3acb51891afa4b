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
    height: 320
    visible: true
    title: qsTr("NEVTORA KITCHEN V4")

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    HotKeys {
        id: _hotKeys
        objectName: "hotKeys"
    }

    Component.onCompleted: {
        Theme.theme = savedTheme === "light" ? "light" : "dark"
        const dialog = Utils.showErrorDialog(_window.contentItem, alreadyRunningText, "")
        dialog.objectName = "alreadyRunningDialog"
        dialog.accepted.connect(function () { Qt.quit() })
        _hotKeys.forceActiveFocus()
    }
}
