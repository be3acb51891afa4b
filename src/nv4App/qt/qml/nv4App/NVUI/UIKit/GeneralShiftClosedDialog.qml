import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// A modal notice, without buttons, that the general shift is not open. The
// user cannot close it: the window removes it when the shift opens.
Dialog {
    id: _dialog

    property var backgroundItem: typeof _app !== "undefined" ? _app.contentItem : null

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: DpiSettings.scaling(384)
    height: DpiSettings.scaling(172)
    padding: 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose

    Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            z: -1
            anchors.fill: parent
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
        }
    }

    NVFonts {
        id: _fonts
    }

    background: Item {}

    contentItem: Rectangle {
        color: Theme.colorBackgroundPrimary
        radius: DpiSettings.scaling(12)

        Image {
            width: DpiSettings.scaling(32)
            height: DpiSettings.scaling(32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: DpiSettings.scaling(24)
            source: "qrc:/icons/attention-red.svg"
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: DpiSettings.scaling(76)
            width: DpiSettings.scaling(336)
            height: DpiSettings.scaling(24)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.colorTextPrimary
            font.family: _fonts.onest
            font.weight: Font.DemiBold
            font.pixelSize: DpiSettings.scaling(18)
            text: qsTr("Общая смена не открыта")
        }

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: DpiSettings.scaling(108)
            width: DpiSettings.scaling(336)
            height: DpiSettings.scaling(40)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            color: Theme.colorTextPrimary
            font.family: _fonts.onest
            font.weight: Font.Normal
            font.pixelSize: DpiSettings.scaling(14)
            text: qsTr("Сообщите администратору или откройте общую смену на главном терминале")
        }
    }
}
