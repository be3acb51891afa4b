import QtQuick
import QtQuick.Controls
import nv4App

// What the domain login and PIN pages share behind their right-hand panel:
// the background picture under its shades, the account's logo, the product
// logo with the version, and the help button with its hot-key hint.
// With `countTaps`, five quick taps on the product logo report
// secretMenuCalled.
Item {
    id: _backdrop

    property bool countTaps: false
    readonly property alias helpPopup: _help

    signal secretMenuCalled()

    anchors.fill: parent

    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        source: "qrc:/icons/background.png"
    }

    Rectangle {
        anchors.fill: parent
        color: "#AA000000"
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.isDark ? "transparent" : "#19FFFFFF"
    }

    Image {
        objectName: "accountLogo"
        x: DpiSettings.scaling(40)
        y: DpiSettings.scaling(40)
        height: DpiSettings.scaling(88)
        width: implicitHeight > 0 ? implicitWidth * height / implicitHeight : 0
        fillMode: Image.PreserveAspectFit
        source: appCore.authPage.logo
    }

    Column {
        id: _product
        x: DpiSettings.scaling(40)
        y: _backdrop.height - height - DpiSettings.scaling(40)
        spacing: DpiSettings.scaling(20)

        Image {
            objectName: "productLogo"
            width: DpiSettings.scaling(220)
            height: DpiSettings.scaling(28)
            sourceSize.width: width
            sourceSize.height: height
            source: "qrc:/icons/logo/nv-logo-kitchen.svg"

            NVClickCounter {
                objectName: "tapCounter"
                enabled: _backdrop.countTaps
                onTriggered: _backdrop.secretMenuCalled()
            }
        }

        Label {
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.isDark ? Theme.colorTextCaption : Theme.colorTextButton
            textFormat: Text.PlainText
            text: qsTr("Версия приложения %1").arg(appCore.authPage.shortVersionString)
        }
    }

    ImageButton {
        objectName: "helpButton"
        x: DpiSettings.scaling(40)
        y: _product.y - height - DpiSettings.scaling(24)
        size: "xs"
        type: "clear"
        source: "qrc:/icons/question_white.svg"
        // On the dark picture in both themes.
        tintInLightTheme: false
        onClicked: _help.open()
    }

    HelpPopup {
        id: _help
        objectName: "helpPopup"
        x: DpiSettings.scaling(40)
        y: _product.y - height - DpiSettings.scaling(58)
    }
}
