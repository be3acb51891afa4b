import QtQuick
import QtQuick.Controls
import nv4App

// A fixed hint about the hot keys; only its close button closes it.
Popup {
    id: _popup

    width: DpiSettings.scaling(312)
    height: DpiSettings.scaling(64)
    padding: 0
    closePolicy: Popup.NoAutoClose
    modal: false
    dim: false

    background: Rectangle {
        color: Theme.colorBackgroundSecondary
        radius: DpiSettings.scaling(12)
    }

    contentItem: Item {
        Label {
            x: DpiSettings.scaling(12)
            y: DpiSettings.scaling(12)
            width: DpiSettings.scaling(260)
            height: DpiSettings.scaling(40)
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.DemiBold
            // The hint keeps to its box also in a wider fallback font.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: DpiSettings.scaling(10)
            color: Theme.colorTextPrimary
            text: qsTr("Для вызова горячих клавиш нажмите\nи удерживайте Back Space")
        }

        ImageButton {
            id: _close
            type: "clear"
            size: "xxs"
            source: "qrc:/icons/close-gray.svg"
            x: _popup.width - width - DpiSettings.scaling(8)
            y: 8
            onClicked: _popup.close()
        }
    }
}
