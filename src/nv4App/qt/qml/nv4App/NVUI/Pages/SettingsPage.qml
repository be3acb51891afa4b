import QtQuick
import QtQuick.Controls
import nv4App

// The terminal's settings: the list of sections on the left and the widget
// of the section chosen last on the right, each bound to the settings
// controller or a service of `appCore`. The page is kept between visits, so
// the section, its widget and the highlight stay as they were. A short
// Backspace goes back; the other keys are the window's.
IPage {
    id: _page

    property string headerTitle: qsTr("Настройки")
    // The kind of widget the content area shows: "" (none), "kkt",
    // "printer", "theme", "language", "mqtt" or "search".
    property string contentKind: ""
    readonly property alias settingsWidget: _settingsWidget
    readonly property alias sectionWidget: _content.item

    signal backClicked

    // The kind of widget a section's action shows.
    function kindOf(action) {
        switch (action) {
        case "open_terminal": return "kkt"
        case "open_printer": return "printer"
        case "open_theme": return "theme"
        case "open_language": return "language"
        case "open_mqtt": return "mqtt"
        case "open_search": return "search"
        default: return ""
        }
    }

    // A new widget only for another kind; leaving the search stops it.
    function openSection(action) {
        const kind = kindOf(action)
        if (kind === contentKind)
            return
        const before = contentKind
        contentKind = kind
        if (before === "search")
            appCore.settingspage.stopDeviceSearch()
    }

    // Whether a service's answer (first, second) is an error: a first
    // value that counts as true, or an empty one beside a register's error
    // code.
    function isErrorAnswer(first, second) {
        if (first)
            return true
        return (first === "" || first === undefined || first === null)
                && typeof second === "string"
                && (second.indexOf("Код ошибки: ") === 0 || second.indexOf(qsTr("Код ошибки: %1").arg("")) === 0)
    }

    // The error dialog of an answer: its first value as the title ("Ошибка"
    // when it is no text), its second as the body.
    function showAnswerError(first, second) {
        const title = typeof first === "string" && first.length > 0 ? first : qsTr("Ошибка")
        return Utils.showErrorDialog(_page, title, second === undefined || second === null ? "" : String(second))
    }

    // A callback that re-enables `busy` (when given), then shows the error
    // dialog or runs `onSuccess` with the second value.
    function answer(busy, onSuccess) {
        return function (first, second) {
            if (busy)
                busy.enabled = true
            if (_page.isErrorAnswer(first, second)) {
                _page.showAnswerError(first, second)
                return
            }
            if (onSuccess)
                onSuccess(second)
        }
    }

    // Disables `busy` until the answer of `call(callback)`.
    function busyCall(busy, call, onSuccess) {
        busy.enabled = false
        call(answer(busy, onSuccess))
    }

    function successDialog(body) {
        Utils.showSuccessDialog(_page, qsTr("Успешно"), body === undefined || body === null ? "" : String(body))
    }

    isScrollPageVisible: false
    modelPopup: [
        {
            type: "kitchen",
            icon: Theme.isDark ? "qrc:/icons/chef-white.svg" : "qrc:/icons/chef-gray.svg",
            text: qsTr("Экран повара")
        },
        {
            type: "support",
            icon: Theme.isDark ? "qrc:/icons/support-white.svg" : "qrc:/icons/support-gray.svg",
            text: qsTr("Техническая поддержка")
        }
    ]
    backSpaceToClosePressed: function () { backClicked() }

    SettingsWidget {
        id: _settingsWidget
        objectName: "settingsWidget"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: DpiSettings.scaling(356)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)
        onClicked: action => _page.openSection(action)
    }

    Item {
        id: _contentArea
        objectName: "contentArea"
        x: DpiSettings.scaling(372)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(372) - DpiSettings.scaling(8)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)

        Loader {
            id: _content
            objectName: "contentLoader"
            anchors.fill: parent
            sourceComponent: {
                switch (_page.contentKind) {
                case "kkt": return _kktComponent
                case "printer": return _printerComponent
                case "theme": return _themeComponent
                case "language": return _languageComponent
                case "mqtt": return _mqttComponent
                case "search": return _searchComponent
                default: return null
                }
            }
        }
    }

    Component {
        id: _kktComponent
        KktSettingsWidget {
            id: _kkt
            objectName: "settingspage.kktwidget"
            devicesModel: appCore.kktService.factory
            settingsModel: appCore.kktService.settings
            taskModel: appCore.kktService.kktTaskModel
            onAddClicked: appCore.kktService.add()
            onEditClicked: (uuid, next) => _page.busyCall(_kkt, cb => appCore.kktService.edit(uuid, cb),
                                                          function () { next() })
            onSaveClicked: (needCheck, next) => {
                // A save that the settings refuse gets no answer: the
                // editor's rows come back with their messages at once.
                let answered = false
                _page.busyCall(_kkt, cb => appCore.kktService.save(needCheck, function (first, second) {
                    answered = true
                    cb(first, second)
                }), function () { next() })
                if (!answered && _kkt.settingsView.hasErrors())
                    _kkt.enabled = true
            }
            onRemoveClicked: uuid => _page.busyCall(_kkt, cb => appCore.kktService.remove(uuid, cb))
            onBackSettingsClicked: appCore.kktService.stopUpdateSettings()
            onRepeatTaskClicked: uuid => appCore.dispatch("repeat_kkt_task", { "uuid": uuid }, _page.answer(null, null))
            onOpenShiftClicked: uuid => _page.busyCall(_page, cb => appCore.kktService.openKKtShift(uuid, cb),
                                                       _page.successDialog)
            onCloseShiftClicked: uuid => _page.busyCall(_page, cb => appCore.kktService.closeKktShift(uuid, cb),
                                                        _page.successDialog)
            onOfdDiagnosticsClicked: (uuid, next) => _page.busyCall(_page, cb => appCore.kktService.ofdDiagnostics(uuid, cb),
                                                                    function (model) { next(model) })
            onXReportClicked: uuid => _page.busyCall(_page, cb => appCore.kktService.xReport(uuid, cb),
                                                     _page.successDialog)
            // A cancelled file choice (false) says nothing.
            onMassOperationClicked: uuid => _page.busyCall(_page, cb => appCore.kktService.massOperation(uuid, cb),
                                                           function (done) {
                                                               if (done !== false)
                                                                   _page.successDialog("")
                                                           })
            onSyncTime: uuid => _page.busyCall(_page, cb => appCore.kktService.syncDateTime(uuid, cb),
                                               _page.successDialog)
            onTaskManagerClicked: appCore.kktService.kktTaskModel.update()
        }
    }

    Component {
        id: _printerComponent
        PrinterSettingsWidget {
            objectName: "settingspage.printerwidget"
            devicesModel: appCore.printService.factory
            settingsModel: appCore.printService.settings
            onAddClicked: appCore.printService.add()
            onEditClicked: (uuid, next) => appCore.printService.edit(uuid, _page.answer(null, function () { next() }))
            // A test page that printed is confirmed, as one that did not is
            // reported.
            onSaveClicked: (needCheck, next) => appCore.printService.save(needCheck,
                _page.answer(null, function (confirmation) {
                    next()
                    if (confirmation)
                        _page.successDialog(confirmation)
                }))
            onRemoveClicked: uuid => appCore.printService.remove(uuid, _page.answer(null, null))
            onActionClicked: (uuid, type, next) => appCore.printService.runAction(uuid, type,
                _page.answer(null, function (title) {
                    Utils.showSuccessDialog(_page, title === undefined || title === null ? "" : String(title), "")
                }))
        }
    }

    Component {
        id: _themeComponent
        SelectSettingsWidget {
            objectName: "themeWidget"
            model: appCore.settingspage.themeModel
            currentAction: Theme.theme
            onClicked: action => appCore.settingspage.setTheme(action)
        }
    }

    Component {
        id: _languageComponent
        SelectSettingsWidget {
            objectName: "languageWidget"
            model: appCore.settingspage.langModel
            currentAction: appCore.settingspage.currentLang.action ?? ""
            onClicked: action => appCore.settingspage.setLang(action)
        }
    }

    Component {
        id: _mqttComponent
        MqttDeviceWidget {
            objectName: "mqttWidget"
            model: appCore.localSyncDBService.deviceModel
        }
    }

    Component {
        id: _searchComponent
        DeviceSearchView {
            objectName: "searchView"
            deviceModel: appCore.settingspage.deviceSearchModel
            onStartedSearching: appCore.settingspage.startDeviceSearch()
            onStoppedSearching: appCore.settingspage.stopDeviceSearch()
        }
    }
}
