import QtQuick
import nv4App

// The header's connection button: a cloud for the server and, while local
// synchronisation is configured, a second mark for the local link, each
// blue while up and grey while down.
ImageButton {
    id: _button

    required property bool httpConnected
    required property bool localSyncIsEnabled
    required property bool localSyncIsConnected

    size: "xl"
    // The icon's own colours tell the state, in both themes.
    tintInLightTheme: false
    source: {
        const cloud = httpConnected ? "connect-cloud" : "disconnect-cloud"
        if (!localSyncIsEnabled)
            return "qrc:/icons/connect/" + cloud + ".svg"
        return "qrc:/icons/connect/" + cloud + (localSyncIsConnected ? "-connect-mqtt" : "-disconnect-mqtt") + ".svg"
    }
}
