import QtQuick
import QtQuick.Controls
import nv4App

// One entry of the register task journal: time (in the chosen language),
// register, task in words and its state, as the row's stored data gives it:
// done, failed (a known failure: "Повторить" is active) or outcome unknown
// (no end: it runs, a repeat has claimed it, or it was cut off; or its
// answer carries the unknown-outcome mark: "Повторить" is inactive, the
// register is to be checked). Expanded (while it is its list's current
// item) the error code and text, the request and the answer as coloured
// JSON. Register texts are plain text; only the highlighted JSON, escaped
// first, is rich text.
Item {
    id: _delegate

    required property int index
    required property string uuid
    required property string kktName
    required property var updatedAt
    required property string taskName
    required property bool isCompleted
    required property var completedAt
    required property var jsonTask
    required property var jsonAnswer
    required property int errorCode
    required property string errorMessage
    // "done", "failed" or "unknown".
    required property string taskState
    // The error as shown: the program's own texts in the chosen language.
    required property string errorText

    readonly property bool isCurrentItem: ListView.isCurrentItem
    readonly property bool showsErrorCode: errorCode !== 0
    readonly property bool showsError: errorText.length > 4
    readonly property bool isUnknown: taskState === "unknown"
    // The language chosen on the settings page (Russian by default).
    readonly property var shownLocale: Qt.locale(typeof appCore !== "undefined" && appCore && appCore.settingspage
                                                 && appCore.settingspage.currentLang.action !== undefined
                                                 ? appCore.settingspage.currentLang.action : "ru_RU")
    readonly property bool showsAnswer: {
        const quoted = JSON.stringify(jsonAnswer === undefined || jsonAnswer === null ? "" : String(jsonAnswer))
        return quoted.length > 4
    }

    // The columns' shares of the width: time, register, task, state and the
    // actions (the list's header uses the same).
    readonly property var columns: [0.16, 0.15, 0.18, 0.36, 0.15]

    signal clicked()
    signal repeatClicked(string uuid)

    function taskTitle(name) {
        switch (name) {
        case "OpenShift": return qsTr("Открытие смены")
        case "CloseShift": return qsTr("Закрытие смены")
        case "getDeviceStatus": return qsTr("Запрос состояния ККТ")
        case "SyncDataTime": return qsTr("Установка даты и времени")
        case "CashIn": return qsTr("Внесение наличных")
        case "CashOut": return qsTr("Изъятие наличных")
        case "Sell": return qsTr("Чек прихода")
        case "SellReturn": return qsTr("Чек возврата прихода")
        case "Buy": return qsTr("Чек расхода")
        case "BuyReturn": return qsTr("Чек возврата расхода")
        case "BeginMarkingCodeValidation": return qsTr("Начать проверку КМ")
        case "GetMarkingCodeValidationStatus": return qsTr("Получить результат проверки КМ")
        case "AcceptMarkingCode": return qsTr("Принять реализацию КМ")
        case "DeclineMarkingCode": return qsTr("Отказаться от реализации КМ")
        case "ClearKmBuffer": return qsTr("Очистить таблицу проверенных КМ ФН-М")
        case "CancelMarkingCodeValidation": return qsTr("Прервать проверку КМ")
        case "Print": return qsTr("Нефискальная печать")
        case "LongDeviceStatus": return qsTr("Получение информации о кассе")
        case "GetFDOExchangeStatus": return qsTr("Получение информации об ОФД")
        case "GetTableData": return qsTr("Получение информации о ФН")
        case "XReport": return qsTr("X-отчет")
        case "OpenCashDraw": return qsTr("Открытие денежного ящика")
        case "AcceptMarkingCodes": return qsTr("Подтверждение реализации КМ")
        case "Custom": return qsTr("Команда ККТ")
        default: return name
        }
    }

    function jsonText(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    height: isCurrentItem ? _details.y + _details.implicitHeight + DpiSettings.scaling(28) : DpiSettings.scaling(64)
    clip: true

    Behavior on height {
        NumberAnimation {}
    }

    Row {
        id: _summary
        x: DpiSettings.scaling(8)
        width: _delegate.width - DpiSettings.scaling(16)
        height: DpiSettings.scaling(64)

        Label {
            objectName: "timeText"
            width: _summary.width * _delegate.columns[0]
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(14)
            color: Theme.colorTextPrimary
            text: new Date(Number(_delegate.updatedAt) * 1000).toLocaleString(_delegate.shownLocale, "dd MMM hh:mm:ss")
        }
        Label {
            objectName: "kktNameText"
            width: _summary.width * _delegate.columns[1]
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(14)
            color: Theme.colorTextPrimary
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: _delegate.kktName
        }
        Label {
            objectName: "taskText"
            width: _summary.width * _delegate.columns[2]
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: DpiSettings.scaling(14)
            color: Theme.colorTextPrimary
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: _delegate.taskTitle(_delegate.taskName)
        }
        Item {
            width: _summary.width * _delegate.columns[3]
            height: _summary.height

            NVBadge {
                objectName: "statusBadge"
                anchors.verticalCenter: parent.verticalCenter
                size: "m"
                type: _delegate.taskState === "done" ? "secondary" : _delegate.isUnknown ? "warning" : "attention"
                text: _delegate.taskState === "done" ? qsTr("Выполнена")
                                                 : _delegate.isUnknown ? qsTr("Результат неизвестен, проверьте ККТ")
                                                                       : qsTr("Не выполнена")
            }
        }
        Row {
            id: _actions
            width: _summary.width * _delegate.columns[4]
            anchors.verticalCenter: parent.verticalCenter

            TextButton {
                id: _repeat
                objectName: "repeatButton"
                anchors.verticalCenter: parent.verticalCenter
                size: "xs"
                visible: _delegate.taskState !== "done"
                enabled: _delegate.taskState === "failed"
                text: qsTr("Повторить")
                onClicked: _delegate.repeatClicked(_delegate.uuid)
            }
            Item {
                width: _actions.width - (_repeat.visible ? _repeat.width : 0)
                height: DpiSettings.scaling(32)
                anchors.verticalCenter: parent.verticalCenter

                ImageButton {
                    objectName: "expandButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    size: "xs"
                    source: "qrc:/icons/arrow-down-blue.svg"
                    rotation: _delegate.isCurrentItem ? 180 : 0
                    onClicked: _delegate.clicked()
                }
            }
        }
    }

    NVDivider {
        y: DpiSettings.scaling(63)
        width: _delegate.width
    }

    Column {
        id: _details
        y: DpiSettings.scaling(64) + DpiSettings.scaling(16)
        width: _delegate.width
        spacing: DpiSettings.scaling(16)

        Repeater {
            model: [
                { key: qsTr("Код ошибки"), value: String(_delegate.errorCode), shown: _delegate.showsErrorCode, rich: false },
                { key: qsTr("Ошибка"), value: _delegate.errorText, shown: _delegate.showsError, rich: false },
                { key: qsTr("Команда"), value: Utils.syntaxHighlight(_delegate.jsonText(_delegate.jsonTask), Theme.isDark),
                  shown: true, rich: true },
                { key: qsTr("Ответ"), value: Utils.syntaxHighlight(_delegate.jsonText(_delegate.jsonAnswer), Theme.isDark),
                  shown: _delegate.showsAnswer, rich: true }
            ]

            Row {
                objectName: "detailRow"
                required property var modelData
                readonly property string key: modelData.key
                readonly property alias valueText: _value.text
                readonly property alias valueFormat: _value.textFormat
                width: _details.width
                visible: modelData.shown

                Label {
                    width: _details.width / 5
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextSecondary
                    text: modelData.key
                }
                Label {
                    id: _value
                    width: _details.width - _details.width / 5
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextPrimary
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    textFormat: modelData.rich ? Text.RichText : Text.PlainText
                    text: modelData.value
                }
            }
        }
    }
}
