import QtQuick
import QtQuick.Controls
import nv4App

// Shown while the first synchronisation with the server runs: the logo, a
// waiter and the name of the table being loaded. Reports dbSynced when a
// synchronisation cycle ends while the page is visible, or at once when the
// page comes up while the terminal works offline.
IPage {
    id: _page

    signal dbSynced()
    signal supportClicked()

    isScrollPageVisible: false
    visibleRemoveButton: false

    StackView.onActivated: {
        _help.open()
        if (!appCore.qmlEnv.isOnline)
            _page.dbSynced()
    }
    StackView.onDeactivating: _help.close()

    Connections {
        target: appCore.syncDBService
        function onSyncFinished() {
            if (_page.visible)
                _page.dbSynced()
        }
    }

    TextButton {
        objectName: "supportButton"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        type: "clear"
        size: "m"
        beforeIcon: "qrc:/icons/support-blue.svg"
        text: qsTr("Техническая поддержка")
        onClicked: _page.supportClicked()
    }

    Column {
        anchors.centerIn: parent
        spacing: DpiSettings.scaling(32)

        Image {
            width: DpiSettings.scaling(350)
            height: DpiSettings.scaling(70)
            sourceSize.width: width
            sourceSize.height: height
            source: Theme.isDark ? "qrc:/icons/logo/nv-logo-text-dark.svg" : "qrc:/icons/logo/nv-logo-text-light.svg"
        }

        Item {
            width: parent.width
            height: DpiSettings.scaling(18)
        }

        NVWaiter {
            width: DpiSettings.scaling(120)
            height: DpiSettings.scaling(120)
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Label {
            objectName: "statusLine"
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorStrokeLight
            textFormat: Text.PlainText
            text: qsTr("Пожалуйста ожидайте...%1").arg(appCore.authPage.loadingStatus)
        }
    }

    ImageButton {
        objectName: "helpButton"
        x: DpiSettings.scaling(24)
        y: _page.height - height - DpiSettings.scaling(24)
        size: "xs"
        type: "clear"
        source: "qrc:/icons/question_white.svg"
        onClicked: _help.open()
    }

    HelpPopup {
        id: _help
        objectName: "helpPopup"
        x: DpiSettings.scaling(40)
        y: _page.height - height - DpiSettings.scaling(58)
    }
}
