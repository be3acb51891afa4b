import QtQuick
import QtQuick.Controls
import nv4App

// The window of a second copy of the program on the same data folder: the
// message that the program is already running, in an error dialog that
// Enter, Escape (or a short Backspace, or its button) closes, which ends
// this copy; unanswered, it ends by itself after 10 s, so that a copy
// started by a script or at log-in never waits for a hand. The program's
// entry gives `alreadyRunningText` and `savedTheme`.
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
            dialog.rejected.connect(function () { Qt.quit() })
            _hotKeys.forceActiveFocus()
        }
    }

    // Escape, whichever item has the keys.
    Shortcut {
        sequences: ["Esc"]
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Timer {
        objectName: "alreadyRunningTimeout"
        interval: 10000
        running: true
        onTriggered: Qt.quit()
    }

    Component.onCompleted: {
        Theme.theme = savedTheme === "light" ? "light" : "dark"
        _hotKeys.forceActiveFocus()
    }
}
