import QtQuick
import QtQuick.Controls
import nv4App

// The support telephone footer, with an optional quit icon at its right.
Footer {
    id: _view

    property string phone: ""
    property bool isLogoutVisible: false

    signal exitClicked()

    Label {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.Normal
        color: Theme.colorTextSecondary
        text: qsTr("Телефон поддержки")
    }

    Label {
        objectName: "phone"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(52)
        font.pixelSize: DpiSettings.scaling(24)
        font.weight: Font.DemiBold
        color: Theme.colorTextPrimary
        textFormat: Text.PlainText
        text: _view.phone
    }

    Image {
        objectName: "quitIcon"
        x: _view.width - width - DpiSettings.scaling(24)
        y: (_view.height - height) / 2
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        visible: _view.isLogoutVisible
        source: "qrc:/icons/logout-gray.svg"

        MouseArea {
            anchors.fill: parent
            enabled: _view.isLogoutVisible
            cursorShape: Qt.PointingHandCursor
            onClicked: _view.exitClicked()
        }
    }
}
