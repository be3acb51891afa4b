import QtQuick
import QtQuick.Controls
import nv4App

// One device that a search found: an icon of its kind, its kind and address,
// and an icon of its connection. The search names the kinds it knows in
// Russian ("Принтер"), shown in the window's language; other kinds and the
// addresses come from the devices: shown as plain text.
Rectangle {
    id: _delegate

    required property string type
    required property string connectionType
    required property string ip
    required property int port
    required property string mac

    readonly property string kindIcon: {
        switch (type) {
        case "Принтер": return "qrc:/icons/printer-gray.svg"
        case "Ккт": return "qrc:/icons/terminal-gray.svg"
        case "Эквайринг": return "qrc:/icons/acquiring-gray.svg"
        case "Весы": return "qrc:/icons/scales-gray.svg"
        default: return "qrc:/icons/warning-gray.svg"
        }
    }
    readonly property string typeTitle: {
        switch (type) {
        case "Принтер": return qsTr("Принтер")
        case "Ккт": return qsTr("Ккт")
        case "Эквайринг": return qsTr("Эквайринг")
        case "Весы": return qsTr("Весы")
        case "Неизвестное устройство": return qsTr("Неизвестное устройство")
        default: return type
        }
    }
    // White on the dark theme's card, grey on the light one's.
    readonly property string connectionIcon: {
        const shade = Theme.isDark ? "white" : "gray"
        if (connectionType === "ip")
            return "qrc:/icons/world-%1.svg".arg(shade)
        if (connectionType === "bluetooth")
            return "qrc:/icons/bluetooth-%1.svg".arg(shade)
        return ""
    }
    readonly property string addressText: connectionType === "ip" ? "IP: %1:%2".arg(ip).arg(port)
                                                                  : "%1 %2".arg(connectionType).arg(mac)

    width: ListView.view ? ListView.view.width : 0
    height: DpiSettings.scaling(64)
    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundMain

    Row {
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        height: DpiSettings.scaling(40)
        spacing: DpiSettings.scaling(8)

        Image {
            objectName: "kindIcon"
            width: DpiSettings.scaling(32)
            height: DpiSettings.scaling(32)
            anchors.verticalCenter: parent.verticalCenter
            sourceSize: Qt.size(width, height)
            smooth: true
            source: _delegate.kindIcon
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter

            Label {
                objectName: "typeText"
                width: _delegate.width - DpiSettings.scaling(12 + 32 + 8 + 12 + 20 + 12)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _delegate.typeTitle
            }
            Label {
                objectName: "addressText"
                width: _delegate.width - DpiSettings.scaling(12 + 32 + 8 + 12 + 20 + 12)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(12)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _delegate.addressText
            }
        }
    }

    Image {
        objectName: "connectionIcon"
        x: _delegate.width - width - DpiSettings.scaling(12)
        y: DpiSettings.scaling(22)
        width: DpiSettings.scaling(20)
        height: DpiSettings.scaling(20)
        sourceSize: Qt.size(width, height)
        source: _delegate.connectionIcon
    }
}
