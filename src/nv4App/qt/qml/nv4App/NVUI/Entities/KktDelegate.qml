import QtQuick
import QtQuick.Controls
import nv4App

// One fiscal register as an expandable card: its name, model, legal entity
// and connection in the header, its operations and the data of its last
// status scan in the body. The card calls nothing: every action leaves as a
// signal. Register texts are plain text.
Item {
    id: _delegate

    required property int index
    required property string uuid
    required property string name
    required property string type
    required property bool isBusy
    required property bool isConnected
    required property string legalEntityName
    required property string deviceModel
    required property int modelCode
    required property string serialNumber
    required property string configurationVersion
    required property string ffdVersion
    required property string firmwareVersion
    required property int receiptLineLength
    required property int receiptLineLengthPix
    required property string fnNumber
    required property string fnFfdVersion
    required property bool fnContainsKeysUpdaterServerUri
    required property string fnLivePhase
    required property string fnNumberOfRegistrations
    required property string fnRegistrationsRemaining
    required property var fnValidityDate
    required property string fnVersion
    required property bool fnCriticalError
    required property bool fnMemoryOverflow
    required property bool fnNeedReplacement
    required property bool fnOfdTimeout
    required property bool fnResourceExhausted
    required property string fnStateDescription
    required property string shiftStateName
    required property string registrationNumber
    required property string ofdName
    required property int lastSuccessConnectionAt
    required property int notSentCount
    required property string networkError
    required property string ofdError
    required property string fnError
    // Why the register cannot be reached at all for now; empty while it can.
    required property string unavailableReason

    property bool isFullShow: false
    readonly property bool isShiftOpen: shiftStateName === "opened" || shiftStateName === "expired"
    readonly property int shortHeight: DpiSettings.scaling(44)
    // The seventeen rows of the body, in order: [key, value, colour]; an
    // eighteenth with the reason while the register does not answer.
    readonly property var infoRows: [
        [qsTr("Состояние смены"), shiftStateNameFormat(shiftStateName),
         shiftStateName === "expired" ? Theme.colorRed : Theme.colorTextPrimary],
        [qsTr("Заводской номер ККТ"), givenText(serialNumber)],
        [qsTr("Номер фискального накопителя"), givenText(fnNumber)],
        [qsTr("Версия фискального накопителя"), givenText(fnVersion)],
        [qsTr("Версия конфигурации ККТ"), givenText(configurationVersion)],
        [qsTr("Версия ФФД"), givenText(ffdVersion)],
        [qsTr("Версия ФФД фискального накопителя"), givenText(fnFfdVersion)],
        [qsTr("Количество проведенных регистраций"), countText(fnNumberOfRegistrations)],
        [qsTr("Количество оставшихся регистраций"), countText(fnRegistrationsRemaining)],
        [qsTr("Срок действия фискального накопителя"), dateTimeText(fnValidityDate)],
        [qsTr("Регистрационный номер"), givenText(registrationNumber)],
        [qsTr("ОФД"), givenText(ofdName)],
        [qsTr("Последнее соединение с ОФД"), dateTimeText(lastSuccessConnectionAt)],
        // A register whose fiscal storage was never read has counted nothing.
        [qsTr("Количество неотправленных документов"),
         fnNumber.length === 0 && notSentCount <= 0 ? unknownText : countText(notSentCount)],
        [qsTr("Ошибки сети"), givenText(networkError)],
        [qsTr("Ошибки ОФД"), givenText(ofdError)],
        [qsTr("Ошибки ФН"), givenText(fnError)]
    ].concat(unavailableReason.length > 0 ? [[qsTr("Не отвечает"), unavailableReason, Theme.colorRed]] : [])
    // What a row shows for a value the register has not given.
    readonly property string unknownText: "—"

    signal editClicked(string uuid)
    signal removeClicked(string uuid)
    signal openShiftClicked()
    signal closeShiftClicked()
    signal ofdDiagnosticsClicked()
    signal xReportClicked()
    signal massOperationClicked()
    signal syncTime()

    function shiftStateNameFormat(state) {
        switch (state) {
        case "opened": return qsTr("Открыта")
        case "closed": return qsTr("Закрыта")
        case "expired": return qsTr("Смена истекла")
        default: return givenText(state)
        }
    }

    // Unix seconds as "hh:mm dd.MM.yyyy" in local time; "—" for none (0
    // or less: the register has not given the date).
    function dateTimeText(seconds) {
        const value = Number(seconds)
        if (!(value > 0))
            return unknownText
        return new Date(value * 1000).toLocaleString(Qt.locale(), "hh:mm dd.MM.yyyy")
    }

    // A count as text; "—" for one the register has not given (below 0,
    // as a register never read keeps it, or no number at all).
    function countText(count) {
        const text = count === undefined || count === null ? "" : String(count).trim()
        const value = Number(text)
        return text.length === 0 || isNaN(value) || value < 0 ? unknownText : text
    }

    // A register's text; "—" when it gave none.
    function givenText(text) {
        return text === undefined || text === null || String(text).length === 0 ? unknownText : String(text)
    }

    height: isFullShow ? shortHeight + _body.height : shortHeight
    clip: true

    Behavior on height {
        NumberAnimation {}
    }

    MouseArea {
        objectName: "headerArea"
        width: _delegate.width
        height: _delegate.shortHeight
        cursorShape: Qt.PointingHandCursor
        onClicked: _delegate.isFullShow = !_delegate.isFullShow
    }

    Row {
        id: _left
        width: _delegate.width - DpiSettings.scaling(150)
        height: _delegate.shortHeight

        Item {
            width: DpiSettings.scaling(8)
            height: 1
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            source: "qrc:/icons/terminal-gray.svg"
        }
        Item {
            width: DpiSettings.scaling(8)
            height: 1
        }
        Label {
            objectName: "nameText"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
            textFormat: Text.PlainText
            text: _delegate.name
        }
        Item {
            width: DpiSettings.scaling(16)
            height: 1
        }
        Label {
            objectName: "modelText"
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(14)
            font.bold: true
            color: Theme.colorTextPrimary
            textFormat: Text.PlainText
            text: _delegate.deviceModel
        }
        Item {
            id: _gap
            width: Math.max(0, _left.width - x - _legal.width - DpiSettings.scaling(100))
            height: 1
        }
        NVBadge {
            id: _legal
            objectName: "legalEntityBadge"
            anchors.verticalCenter: parent.verticalCenter
            size: "m"
            type: "info"
            visible: _delegate.legalEntityName.length > 0
            text: _delegate.legalEntityName
        }
        Item {
            width: DpiSettings.scaling(16)
            height: 1
        }
        NVBadge {
            objectName: "connectionBadge"
            anchors.verticalCenter: parent.verticalCenter
            size: "m"
            type: _delegate.isConnected && _delegate.unavailableReason.length === 0 ? "secondary" : "attention"
            text: _delegate.unavailableReason.length > 0 ? qsTr("Не отвечает")
                                                         : _delegate.isConnected ? qsTr("Подключен") : qsTr("Не подключен")
        }
    }

    Row {
        id: _right
        x: _delegate.width - width - DpiSettings.scaling(8)
        height: _delegate.shortHeight

        ImageButton {
            objectName: "editButton"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: Theme.isDark ? "qrc:/icons/pen-white.svg" : "qrc:/icons/pen-gray.svg"
            onClicked: _delegate.editClicked(_delegate.uuid)
        }
        ImageButton {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: Theme.isDark ? "qrc:/icons/trash-white.svg" : "qrc:/icons/trash-gray.svg"
            onClicked: _delegate.removeClicked(_delegate.uuid)
        }
        Item {
            width: DpiSettings.scaling(32)
            height: _delegate.shortHeight

            Image {
                objectName: "expander"
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                source: "qrc:/icons/arrow-down-blue.svg"
                mipmap: true
                smooth: true
                rotation: _delegate.isFullShow ? 180 : 0

                Behavior on rotation {
                    NumberAnimation { duration: 150 }
                }
            }
        }
    }

    NVDivider {
        y: _delegate.shortHeight - 1
        width: _delegate.width
    }

    Column {
        id: _body
        x: DpiSettings.scaling(8)
        y: _delegate.shortHeight
        width: _delegate.width - DpiSettings.scaling(16)

        Item {
            width: 1
            height: DpiSettings.scaling(8)
        }

        Row {
            objectName: "actionRow"
            height: DpiSettings.scaling(48)
            spacing: DpiSettings.scaling(8)

            TextButton {
                objectName: "openShiftButton"
                size: "xs"
                type: "secondary"
                visible: !_delegate.isShiftOpen
                text: qsTr("Открыть смену")
                onClicked: _delegate.openShiftClicked()
            }
            TextButton {
                objectName: "closeShiftButton"
                size: "xs"
                type: "attention"
                visible: _delegate.isShiftOpen
                text: qsTr("Закрыть смену")
                onClicked: _delegate.closeShiftClicked()
            }
            TextButton {
                objectName: "ofdDiagnosticsButton"
                size: "xs"
                type: "primary"
                text: qsTr("Диагностика ОФД")
                onClicked: _delegate.ofdDiagnosticsClicked()
            }
            TextButton {
                objectName: "xReportButton"
                size: "xs"
                type: "primary"
                text: qsTr("X-отчет")
                onClicked: _delegate.xReportClicked()
            }
            TextButton {
                objectName: "massOperationButton"
                size: "xs"
                type: "primary"
                text: qsTr("Массовые операции")
                onClicked: _delegate.massOperationClicked()
            }
            TextButton {
                objectName: "syncTimeButton"
                size: "xs"
                type: "secondary"
                visible: !_delegate.isShiftOpen
                text: qsTr("Синхронизировать время")
                onClicked: _delegate.syncTime()
            }
        }

        Repeater {
            model: _delegate.infoRows

            Item {
                objectName: "infoRow"
                required property var modelData
                readonly property alias keyText: _key.text
                readonly property alias valueText: _value.text
                readonly property alias valueColor: _value.color
                width: _body.width
                height: Math.max(_key.implicitHeight, _value.implicitHeight) + DpiSettings.scaling(24)

                Label {
                    id: _key
                    y: DpiSettings.scaling(12)
                    width: DpiSettings.scaling(400)
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextSecondary
                    wrapMode: Text.WordWrap
                    text: modelData[0]
                }
                Label {
                    id: _value
                    x: DpiSettings.scaling(400)
                    width: parent.width - x
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    color: modelData.length > 2 ? modelData[2] : Theme.colorTextPrimary
                    text: modelData[1] === undefined || modelData[1] === null ? "" : String(modelData[1])
                }
                NVDivider {
                    y: parent.height - 1
                    width: parent.width
                }
            }
        }
    }
}
