import QtQuick
import QtQuick.Controls
import nv4App

// The support panel's content: the title row with its back arrow, the
// terminal's details (SupportView) and the support telephone under them,
// and the confirmation of "Удалить все данные", whose accept button unlocks
// after a five-second countdown. It reads nothing from the core: the owner
// binds the data and answers openRemoveDialogClicked by openAnswerDialog().
Column {
    id: _widget

    property var networkInfo
    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    // Seconds left before the removal can be confirmed.
    property int timerCount: 5
    property string acceptText: qsTr("Продолжить (%1)").arg(timerCount)

    readonly property alias answerDialog: _answerDialog

    signal openRemoveDialogClicked()
    signal backClicked()
    signal allStopAndRemove()

    function openAnswerDialog() {
        _answerDialog.open()
    }

    // Closes the confirmation, whoever asks, and starts the next one at
    // five seconds again.
    function closeAnswerDialog() {
        _answerDialog.close()
        _countdown.stop()
        timerCount = 5
    }

    spacing: 0

    Rectangle {
        id: _panel
        objectName: "supportPanel"
        width: _widget.width
        height: _widget.height - DpiSettings.scaling(104)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary

        Row {
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            height: DpiSettings.scaling(48)
            spacing: DpiSettings.scaling(12)

            ImageButton {
                objectName: "supportBackButton"
                size: "xs"
                source: "qrc:/icons/arrow-back-white.svg"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: _widget.backClicked()
            }

            Label {
                height: DpiSettings.scaling(32)
                anchors.verticalCenter: parent.verticalCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(16)
                font.bold: true
                color: Theme.colorTextPrimary
                text: qsTr("Техническая поддержка")
            }
        }

        SupportView {
            objectName: "supportView"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(92)
            width: _panel.width - DpiSettings.scaling(48)
            height: _panel.height - DpiSettings.scaling(92) - DpiSettings.scaling(24)
            pointName: _widget.pointName
            terminalName: _widget.terminalName
            domain: _widget.domain
            partner: _widget.partner
            email: _widget.email
            versioName: _widget.versioName
            networkInfo: _widget.networkInfo
            visibleRemoveButton: _widget.visibleRemoveButton
            visibleExitButton: _widget.visibleExitButton
            onRemoveAllClicked: _widget.openRemoveDialogClicked()
            onLogoutClicked: Qt.quit()
        }
    }

    SupportPhoneView {
        objectName: "supportPhoneView"
        height: DpiSettings.scaling(104)
        phone: _widget.supportPhone
        isLogoutVisible: false
    }

    Timer {
        id: _countdown
        objectName: "removeCountdown"
        interval: 1000
        repeat: true
        running: false
        onTriggered: {
            if (_widget.timerCount !== 0)
                _widget.timerCount -= 1
            else
                stop()
        }
    }

    StatusDialog {
        id: _answerDialog
        objectName: "removeAnswerDialog"
        text: qsTr("Удалять данные можно только по рекомендации технической поддержки")
        body: qsTr("Вы уверены что хотите продолжить?")
        acceptText: _widget.timerCount !== 0 ? _widget.acceptText : qsTr("Продолжить")
        enableAccept: _widget.timerCount === 0
        onOpened: _countdown.start()
        onAccepted: {
            _widget.allStopAndRemove()
            _widget.closeAnswerDialog()
        }
        onRejected: _widget.closeAnswerDialog()
    }
}
