import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App
import "accesscode.js" as AccessCode

// The hidden service menu: a four-digit access code on its own pad, then
// the connection and log settings (HTTPS, TLS checking, the level of the
// log records sent) and, until the first domain login of the run, the
// database reset. It applies nothing itself: saveClicked carries the
// settings the user touched, removeDbClicked asks for the reset.
//
// The code follows the local date (accesscode.js). Three wrong codes in a
// row lock the entry for a minute; the lock outlives closing the menu.
// Neither the expected nor the entered code is written anywhere.
Dialog {
    id: _dialog

    property var backgroundItem: typeof _app !== "undefined" ? _app.contentItem : null
    property string errorText: ""
    // The settings changed since the menu was last closed: "useHttps",
    // "ignoreSslError" (bool), "lvlPushLog" (int), each only once touched.
    property var changedValue: ({})
    property bool visibleRemoveDB: false
    property bool useHttps: true
    property bool ignoreSslErros: true
    property int lvlPushLog: 3
    // The moment the code check takes as now; null reads the clock. Set by
    // tests only.
    property var checkDate: null

    readonly property int maxFailures: 3
    readonly property int lockMs: 60000
    readonly property string wrongCodeText: qsTr("Неправильный пароль")
    readonly property string lockedText: qsTr("Вход заблокирован на минуту")
    readonly property bool isLocked: _lockedUntil > 0
    readonly property int currentPage: _pages.currentIndex

    property int _failures: 0
    property double _lockedUntil: 0

    signal saveClicked(var values)
    signal removeDbClicked()

    function _now() {
        return checkDate ? new Date(checkDate) : new Date()
    }

    // Lifts a lock whose minute is over; true while the entry stays locked.
    function _checkLock() {
        if (_lockedUntil > 0 && _now().getTime() >= _lockedUntil) {
            _lockedUntil = 0
            _failures = 0
            _lockTimer.stop()
            if (errorText === lockedText)
                errorText = ""
        }
        return _lockedUntil > 0
    }

    function digitPressed(digit) {
        if (_checkLock())
            return
        errorText = ""
        _otp.addLetter(digit)
    }

    function onPasswordEntered() {
        if (_checkLock()) {
            _otp.reset()
            return
        }
        const now = _now()
        if (_otp.password === AccessCode.forDate(now)) {
            _failures = 0
            _pages.currentIndex = 1
            return
        }
        _otp.reset()
        _failures += 1
        if (_failures >= maxFailures) {
            _lockedUntil = now.getTime() + lockMs
            errorText = lockedText
            _lockTimer.interval = lockMs
            _lockTimer.restart()
        } else {
            errorText = wrongCodeText
        }
    }

    function _change(key, value) {
        const values = Object.assign({}, changedValue)
        values[key] = value
        changedValue = values
    }

    // The controls show the bound states again (a turn of a switch or a
    // choice in the list replaces their bindings).
    function _showBoundStates() {
        _httpsSwitch.checked = Qt.binding(function () { return _dialog.useHttps })
        _sslSwitch.checked = Qt.binding(function () { return _dialog.ignoreSslErros })
        _levelBox.currentIndex = Qt.binding(function () { return _dialog.lvlPushLog })
    }

    width: DpiSettings.scaling(350)
    height: DpiSettings.scaling(600)
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    // Straight to the code entry, without the slide: a hidden page view
    // does not move, and the menu may open again at once.
    function _showFirstPage() {
        _pages.contentItem.positionViewAtBeginning()
    }

    onAboutToShow: {
        _showFirstPage()
        _showBoundStates()
        if (_checkLock())
            errorText = lockedText
    }
    onClosed: {
        _pages.currentIndex = 0
        _showFirstPage()
        _otp.reset()
        errorText = ""
        changedValue = {}
    }

    Timer {
        id: _lockTimer
        repeat: false
        onTriggered: {
            if (_dialog._checkLock()) {
                interval = Math.max(1000, _dialog._lockedUntil - _dialog._now().getTime())
                restart()
            }
        }
    }

    Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            z: -1
            anchors.fill: parent
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
        }
    }

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary
    }

    contentItem: Item {
        SwipeView {
            id: _pages
            objectName: "secretMenuPages"
            x: DpiSettings.scaling(20)
            y: DpiSettings.scaling(24)
            width: _dialog.width - DpiSettings.scaling(40)
            height: _dialog.height - DpiSettings.scaling(48)
            interactive: false
            clip: true
            currentIndex: 0

            // The access code.
            Item {
                id: _codePage

                Column {
                    width: _codePage.width
                    height: _codePage.height
                    spacing: DpiSettings.scaling(20)

                    NVOTPInput {
                        id: _otp
                        objectName: "secretMenuCode"
                        anchors.horizontalCenter: parent.horizontalCenter
                        onFilled: _dialog.onPasswordEntered()
                    }

                    Item {
                        width: _codePage.width
                        height: DpiSettings.scaling(24)

                        Label {
                            objectName: "secretMenuError"
                            width: _codePage.width
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: DpiSettings.scaling(16)
                            font.bold: true
                            color: Theme.colorRed
                            textFormat: Text.PlainText
                            text: _dialog.errorText
                            visible: _dialog.errorText.trim().length > 0
                        }
                    }

                    Numpad {
                        objectName: "secretMenuPad"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enableComma: false
                        // Dimmed while locked: its keys do nothing then.
                        opacity: _dialog.isLocked ? 0.4 : 1
                        onNumpadClicked: num => _dialog.digitPressed(num)
                        onDeleteClicked: _otp.popLetter()
                    }

                    Item {
                        width: _codePage.width
                        height: Math.max(0, _codePage.height - y - DpiSettings.scaling(68))
                    }

                    TextButton {
                        objectName: "secretMenuCodeCancel"
                        width: _codePage.width
                        size: "m"
                        text: qsTr("Отмена")
                        onClicked: _dialog.reject()
                    }
                }
            }

            // The settings.
            Item {
                id: _settingsPage

                Column {
                    width: _settingsPage.width
                    height: _settingsPage.height
                    spacing: DpiSettings.scaling(20)

                    Row {
                        width: _settingsPage.width
                        spacing: DpiSettings.scaling(12)

                        Label {
                            width: DpiSettings.scaling(150)
                            height: DpiSettings.scaling(40)
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                            text: qsTr("Использовать https")
                        }

                        Item {
                            width: parent.width - DpiSettings.scaling(162)
                            height: DpiSettings.scaling(40)

                            NVSwitch {
                                id: _httpsSwitch
                                objectName: "secretMenuHttps"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: implicitIndicatorWidth + leftPadding + rightPadding
                                // Every turn is recorded, with or without a click.
                                onToggled: _dialog._change("useHttps", checked)
                            }
                        }
                    }

                    Row {
                        width: _settingsPage.width
                        spacing: DpiSettings.scaling(12)

                        Label {
                            width: DpiSettings.scaling(150)
                            height: DpiSettings.scaling(40)
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                            text: qsTr("Игнорировать ошибки ssl")
                        }

                        Item {
                            width: parent.width - DpiSettings.scaling(162)
                            height: DpiSettings.scaling(40)

                            NVSwitch {
                                id: _sslSwitch
                                objectName: "secretMenuSsl"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: implicitIndicatorWidth + leftPadding + rightPadding
                                onToggled: _dialog._change("ignoreSslError", checked)
                            }
                        }
                    }

                    Row {
                        width: _settingsPage.width
                        spacing: DpiSettings.scaling(12)

                        Label {
                            width: DpiSettings.scaling(150)
                            height: DpiSettings.scaling(40)
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                            text: qsTr("Отрпавляемые логи")
                        }

                        NVComboBox {
                            id: _levelBox
                            objectName: "secretMenuLevel"
                            width: parent.width - DpiSettings.scaling(162)
                            height: DpiSettings.scaling(40)
                            model: ["Debug", "Info", "Warning", "Critical", "Fatal"]
                            onActivated: index => _dialog._change("lvlPushLog", index)
                        }
                    }

                    Item {
                        objectName: "secretMenuSpacer"
                        width: _settingsPage.width
                        height: Math.max(0, _settingsPage.height - y
                                            - DpiSettings.scaling(_dialog.visibleRemoveDB ? 112 : 72))
                    }

                    TextButton {
                        objectName: "secretMenuRemoveDb"
                        width: _settingsPage.width
                        size: "xs"
                        type: "attention-stroke"
                        visible: _dialog.visibleRemoveDB
                        text: qsTr("Удалить БД")
                        onClicked: _dialog.removeDbClicked()
                    }

                    Row {
                        spacing: DpiSettings.scaling(16)

                        TextButton {
                            objectName: "secretMenuApply"
                            width: _settingsPage.width / 2 - DpiSettings.scaling(8)
                            size: "s"
                            type: "secondary"
                            text: qsTr("Применить")
                            onClicked: _dialog.saveClicked(_dialog.changedValue)
                        }

                        TextButton {
                            objectName: "secretMenuCancel"
                            width: _settingsPage.width / 2 - DpiSettings.scaling(8)
                            size: "s"
                            type: "attention-stroke"
                            text: qsTr("Отмена")
                            onClicked: _dialog.close()
                        }
                    }
                }
            }
        }
    }
}
