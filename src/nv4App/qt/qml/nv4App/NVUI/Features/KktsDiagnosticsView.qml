import QtQuick
import QtQuick.Controls
import nv4App

// A register's exchange with the fiscal data operator: eleven fixed rows of
// counts, codes and error texts, then one row per date the register
// reported (first unsent document, last connection, last keys update).
// The rows are rebuilt from the values, so every answer shows each date
// once. Register texts are plain text.
Rectangle {
    id: _view

    property int notSentCount: 0
    property int notSentFirstDocNumber: 0
    property string notSentFirstDocDateTime: ""
    property string lastSuccessKeysUpdate: ""
    property int networkCode: 0
    property string networkDescription: ""
    property int ofdCode: 0
    property string ofdDescription: ""
    property int fnCode: 0
    property string fnDescription: ""
    property int documentNumber: 0
    property int fnCommandCode: 0
    property string lastSuccessConnectionDateTime: ""
    property bool dataForSendIsEmpty: false

    // Pairs [key, value].
    readonly property var model: {
        const rows = [
            [qsTr("Количество неотправленных ФД"), String(notSentCount)],
            [qsTr("Номер первого неотправленного ФД"), String(notSentFirstDocNumber)],
            [qsTr("Ошибка сети"), networkDescription.length > 0 ? networkDescription : "-"],
            [qsTr("Код ошибки сети"), String(networkCode)],
            [qsTr("Ошибка ОФД"), ofdDescription.length > 0 ? ofdDescription : "-"],
            [qsTr("Код ошибки ОФД"), String(ofdCode)],
            [qsTr("Ошибка фискального накопителя"), fnDescription.length > 0 ? fnDescription : "-"],
            [qsTr("Код ошибки фискального накопителя"), String(fnCode)],
            [qsTr("Номер ФД, на котором произошла ошибка"), String(documentNumber)],
            [qsTr("Команда ФН, на которой произошла ошибка"), String(fnCommandCode)],
            [qsTr("Контейнер для отправки пуст"), dataForSendIsEmpty ? qsTr("Да") : qsTr("Нет")]
        ]
        const dates = [
            [qsTr("Дата и время первого неотправленного ФД"), notSentFirstDocDateTime],
            [qsTr("Дата и время последнего успешного соединения с ОФД"), lastSuccessConnectionDateTime],
            [qsTr("Дата и время последнего успешного обновления ключей"), lastSuccessKeysUpdate]
        ]
        for (const [key, text] of dates) {
            if (text.length > 0)
                rows.push([key, dateText(text)])
        }
        return rows
    }
    readonly property alias list: _list

    signal backClicked()

    // A date-time text as "dd MMM hh:mm" in local time; empty when it does
    // not parse.
    function dateText(text) {
        const date = new Date(text)
        return isNaN(date.getTime()) ? "" : date.toLocaleString(Qt.locale(), "dd MMM hh:mm")
    }

    // Sets every value from a diagnostics record; a missing or null key gives
    // the default.
    function load(record) {
        const number = function (key) {
            const value = record[key]
            return value === undefined || value === null ? 0 : Math.trunc(Number(value)) || 0
        }
        const text = function (key) {
            const value = record[key]
            return value === undefined || value === null ? "" : String(value)
        }
        notSentCount = number("notSentCount")
        notSentFirstDocNumber = number("notSentFirstDocNumber")
        notSentFirstDocDateTime = text("notSentFirstDocDateTime")
        lastSuccessKeysUpdate = text("lastSuccessKeysUpdate")
        networkCode = number("networkCode")
        networkDescription = text("networkDescription")
        ofdCode = number("ofdCode")
        ofdDescription = text("ofdDescription")
        fnCode = number("fnCode")
        fnDescription = text("fnDescription")
        documentNumber = number("documentNumber")
        fnCommandCode = number("fnCommandCode")
        lastSuccessConnectionDateTime = text("lastSuccessConnectionDateTime")
        dataForSendIsEmpty = record.dataForSendIsEmpty === true
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Row {
        id: _header
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(12)

        ImageButton {
            objectName: "diagnosticsBack"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: "qrc:/icons/arrow-back-white.svg"
            enabledColor: Theme.colorBackgroundPrimary
            pressedColor: Theme.colorBackgroundPrimary
            onClicked: _view.backClicked()
        }
        Label {
            height: _header.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.DemiBold
            color: Theme.colorTextPrimary
            text: qsTr("Диагностика ОФД")
        }
    }

    ListView {
        id: _list
        objectName: "diagnosticsList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(92)
        width: _view.width - DpiSettings.scaling(48)
        height: Math.max(0, _view.height - DpiSettings.scaling(92))
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: _view.model

        delegate: Item {
            objectName: "diagnosticsRow"
            required property var modelData
            readonly property string key: modelData[0]
            readonly property string value: modelData[1]
            width: _list.width
            height: DpiSettings.scaling(38) + 1

            Row {
                width: _list.width - DpiSettings.scaling(32)
                height: DpiSettings.scaling(38)

                Label {
                    width: Math.min(DpiSettings.scaling(450), parent.width / 2)
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    wrapMode: Text.WordWrap
                    color: Theme.colorTextSecondary
                    text: modelData[0]
                }
                Label {
                    width: parent.width - Math.min(DpiSettings.scaling(450), parent.width / 2)
                    anchors.verticalCenter: parent.verticalCenter
                    font.pixelSize: DpiSettings.scaling(14)
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    color: Theme.colorTextPrimary
                    text: modelData[1]
                }
            }
            NVDivider {
                y: DpiSettings.scaling(38)
                width: _list.width
            }
        }
    }
}
