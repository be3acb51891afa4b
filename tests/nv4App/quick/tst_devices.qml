import QtQuick
import QtTest
import nv4App

// The register and printer views of the settings page: register cards over
// a list model with the register list's roles, the real task journal over
// `kkt_task` rows, the OFD diagnostics, printer cards over the real printer
// list, the settings editor over a settings tree, the two navigators and
// the title catalogue. The runner works at UTC+3.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _listModel
        ListModel {}
    }
    Component {
        id: _kktsView
        KktsView {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _taskManager
        KktTaskManagerWidget {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _diagnostics
        KktsDiagnosticsView {
            width: 900
            height: 700
        }
    }
    Component {
        id: _printersView
        PrintersView {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _editor
        DeviceSettingsView {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _kktWidget
        KktSettingsWidget {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _printerWidget
        PrinterSettingsWidget {
            width: 1000
            height: 700
        }
    }
    Component {
        id: _spyComponent
        SignalSpy {}
    }
    Component {
        id: _focusTaker
        TextInput {
            width: 200
            height: 40
        }
    }
    Component {
        id: _settingRow
        DeviceSettingsDelegate {
            width: 800
            title: "Юридическое лицо"
            fieldType: "QString"
        }
    }

    TestCase {
        name: "Devices"
        when: windowShown

        // Devices and the task journal are stored and read through the
        // database on the pool: bounds for a slow (sanitised, loaded) machine.
        readonly property int poolWait: 30000

        function init() {
            deviceSeed.clearDevices()
            tryVerify(function () { return appCore.printService.factory.rowCount() === 0 }, poolWait)
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        // The visible items below `item` whose objectName is `name`, top to
        // bottom.
        function named(item, name) {
            const found = []
            const walk = function (node) {
                const children = node.children || []
                for (let i = 0; i < children.length; ++i) {
                    const child = children[i]
                    if (child.objectName === name && child.visible)
                        found.push(child)
                    walk(child)
                }
            }
            walk(item)
            return found.sort(function (a, b) { return a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y })
        }

        // A spy's arguments of call `i` as an array.
        function args(spy, i) {
            return Array.prototype.slice.call(spy.signalArguments[i])
        }

        function one(item, name) {
            const found = named(item, name)
            verify(found.length === 1, name + ": " + found.length)
            return found[0]
        }

        // A register row with every role of the register list.
        function registerRow(values) {
            const row = {
                uuid: "k1", name: "Касса 1", type: "ostrel", isBusy: false, isConnected: true,
                legalEntityName: "ООО Ромашка", deviceModel: "Тест-01Ф", modelCode: 1, serialNumber: "0001",
                configurationVersion: "5", ffdVersion: "1.2", firmwareVersion: "3", receiptLineLength: 48,
                receiptLineLengthPix: 576, fnNumber: "99990001", fnFfdVersion: "1.2",
                fnContainsKeysUpdaterServerUri: false, fnLivePhase: "", fnNumberOfRegistrations: "1",
                fnRegistrationsRemaining: "29", fnValidityDate: 0, fnVersion: "fn-1", fnCriticalError: false,
                fnMemoryOverflow: false, fnNeedReplacement: false, fnOfdTimeout: false, fnResourceExhausted: false,
                fnStateDescription: "", shiftStateName: "closed", registrationNumber: "000111",
                ofdName: "Такском", lastSuccessConnectionAt: 0, notSentCount: 2, networkError: "",
                ofdError: "", fnError: "", unavailableReason: ""
            }
            for (const key in values)
                row[key] = values[key]
            return row
        }

        function registers(rows) {
            const model = createTemporaryObject(_listModel, _case)
            for (const row of rows)
                model.append(registerRow(row))
            return model
        }

        function infoValues(card) {
            return named(card, "infoRow").map(function (row) { return [row.keyText, row.valueText] })
        }

        function openCard(card) {
            mouseClick(card, card.width / 3, 22)
            tryCompare(card, "height", card.shortHeight + card.children[card.children.length - 1].height)
        }

        function test_registerCardExpired() {
            const view = createTemporaryObject(_kktsView, _case, {
                model: registers([{ shiftStateName: "expired", legalEntityName: "" }])
            })
            const edit = spyOn(view, "editClicked")
            const remove = spyOn(view, "removeClicked")
            const card = one(view, "kktCard")
            compare(card.height, 44)
            compare(one(card, "connectionBadge").text, "Подключен")
            compare(named(card, "legalEntityBadge").length, 0)
            openCard(card)
            verify(card.isFullShow)
            const rows = infoValues(card)
            compare(rows.length, 17)
            compare(rows[0], ["Состояние смены", "Смена истекла"])
            compare(named(card, "infoRow")[0].valueColor, Theme.colorRed)
            compare(named(card, "infoRow")[1].valueColor, Theme.colorTextPrimary)
            // Dates the register has not given are no dates.
            compare(rows[9], ["Срок действия фискального накопителя", "—"])
            compare(rows[12], ["Последнее соединение с ОФД", "—"])
            compare(rows[13], ["Количество неотправленных документов", "2"])
            verify(one(card, "closeShiftButton"))
            compare(named(card, "openShiftButton").length, 0)
            compare(named(card, "syncTimeButton").length, 0)

            // Edit and delete report without toggling.
            mouseClick(one(card, "editButton"))
            mouseClick(one(card, "removeButton"))
            verify(card.isFullShow)
            compare(edit.count, 1)
            compare(args(edit, 0), ["k1"])
            compare(remove.count, 1)
            compare(args(remove, 0), ["k1", "Касса 1"])
            mouseClick(card, card.width / 3, 22)
            verify(!card.isFullShow)
            mouseClick(one(card, "removeButton"))
            verify(!card.isFullShow)
        }

        // A register that cannot be reached says so in its badge, and why
        // in a row of its own after the seventeen.
        function test_registerCardUnavailable() {
            const reason = "драйвер ККТ не ответил за 90 с (process_json)"
            const view = createTemporaryObject(_kktsView, _case, {
                model: registers([{ unavailableReason: reason }])
            })
            const card = one(view, "kktCard")
            compare(one(card, "connectionBadge").text, "Не отвечает")
            openCard(card)
            const rows = infoValues(card)
            compare(rows.length, 18)
            compare(rows[17], ["Не отвечает", reason])
            compare(named(card, "infoRow")[17].valueColor, Theme.colorRed)
        }

        // A register never read: every value it has not given is "—",
        // never -1 or a date of 1970; what it gave is shown as given.
        function test_registerCardNeverRead() {
            const view = createTemporaryObject(_kktsView, _case, {
                model: registers([{ serialNumber: "", configurationVersion: "", ffdVersion: "", fnNumber: "",
                                    fnFfdVersion: "", fnNumberOfRegistrations: "-1", fnRegistrationsRemaining: "-1",
                                    fnValidityDate: 0, fnVersion: "", shiftStateName: "", registrationNumber: "",
                                    ofdName: "", lastSuccessConnectionAt: 0, notSentCount: 0 }])
            })
            const card = one(view, "kktCard")
            openCard(card)
            const rows = infoValues(card)
            compare(rows.length, 17)
            for (const row of rows)
                compare(row[1], "—", row[0])

            const read = createTemporaryObject(_kktsView, _case, {
                model: registers([{ fnNumberOfRegistrations: "0", fnRegistrationsRemaining: "30",
                                    fnValidityDate: 1893456000, lastSuccessConnectionAt: 1767225600,
                                    notSentCount: 0, networkError: "нет сети" }])
            })
            const readCard = one(read, "kktCard")
            openCard(readCard)
            const values = infoValues(readCard)
            compare(values[1], ["Заводской номер ККТ", "0001"])
            compare(values[7], ["Количество проведенных регистраций", "0"])
            compare(values[8], ["Количество оставшихся регистраций", "30"])
            compare(values[9][1], new Date(1893456000 * 1000).toLocaleString(Qt.locale(), "hh:mm dd.MM.yyyy"))
            compare(values[12][1], new Date(1767225600 * 1000).toLocaleString(Qt.locale(), "hh:mm dd.MM.yyyy"))
            compare(values[13], ["Количество неотправленных документов", "0"])
            compare(values[14], ["Ошибки сети", "нет сети"])
        }

        function test_registerCardShiftStates_data() {
            return [
                { tag: "opened", state: "opened", text: "Открыта", open: true },
                { tag: "closed", state: "closed", text: "Закрыта", open: false },
                { tag: "other", state: "unknown", text: "unknown", open: false }
            ]
        }

        function test_registerCardShiftStates(data) {
            const view = createTemporaryObject(_kktsView, _case, { model: registers([{ shiftStateName: data.state }]) })
            const card = one(view, "kktCard")
            const actions = {
                openShiftButton: "openShiftClicked", closeShiftButton: "closeShiftClicked",
                ofdDiagnosticsButton: "ofdDiagnosticsClicked", xReportButton: "xReportClicked",
                massOperationButton: "massOperationClicked", syncTimeButton: "syncTime"
            }
            const spies = {}
            for (const button in actions)
                spies[button] = spyOn(view, actions[button])
            openCard(card)
            compare(infoValues(card)[0][1], data.text)
            compare(named(card, "infoRow")[0].valueColor, Theme.colorTextPrimary)
            compare(card.isShiftOpen, data.open)
            verify(one(card, "legalEntityBadge").visible)
            for (const button in actions) {
                const shown = named(card, button)
                const expected = button === "openShiftButton" || button === "syncTimeButton" ? !data.open
                               : button === "closeShiftButton" ? data.open : true
                compare(shown.length, expected ? 1 : 0, button)
                if (expected) {
                    mouseClick(shown[0])
                    compare(spies[button].count, 1, button)
                    compare(args(spies[button], 0), ["k1"])
                }
            }
            verify(card.isFullShow)
        }

        function journalRows() {
            return [
                { uuid: "t1", name: "OpenShift", completed: true, body: "{\"type\":\"openShift\"}", answer: "{}",
                  updatedAt: 500, completedAt: 500 },
                { uuid: "t2", name: "CloseShift", code: 0, error: "Сбой!", body: "{}", answer: "",
                  updatedAt: 400, completedAt: 400 },
                { uuid: "t3", name: "XReport", code: 12, error: "Нет", body: "{\"n\":<1>}", answer: "{\"ok\":true}",
                  updatedAt: 300, completedAt: 300 },
                { uuid: "t4", name: "Custom", code: 3, error: "<b>жирный</b>", body: "", answer: "[]",
                  updatedAt: 0, completedAt: 0 }
            ]
        }

        function details(row) {
            const found = {}
            for (const detail of named(row, "detailRow"))
                found[detail.key] = detail
            return found
        }

        function test_journal() {
            verify(deviceSeed.journal(journalRows()))
            const widget = createTemporaryObject(_taskManager, _case, { model: appCore.kktService.kktTaskModel })
            const repeat = spyOn(widget, "repeatTaskClicked")
            tryCompare(widget.list, "count", 4, poolWait)
            const rows = named(widget.list, "taskRow")
            compare(rows.length, 4)
            compare(rows.map(function (r) { return r.uuid }), ["t1", "t2", "t3", "t4"])
            compare(one(rows[0], "taskText").text, "Открытие смены")
            compare(one(rows[2], "taskText").text, "X-отчет")
            // Dates in the chosen language (Russian here), not the system's.
            compare(appCore.settingspage.currentLang.action, "ru_RU")
            compare(one(rows[3], "timeText").text, new Date(0).toLocaleString(Qt.locale("ru_RU"), "dd MMM ") + "03:00:00")
            compare(one(rows[0], "statusBadge").text, "Выполнена")
            compare(one(rows[1], "statusBadge").text, "Не выполнена")
            // A known failure, whatever its words; a row without an end has
            // an unknown outcome.
            compare(one(rows[2], "statusBadge").text, "Не выполнена")
            compare(one(rows[3], "statusBadge").text, "Результат неизвестен, проверьте ККТ")
            compare(named(rows[0], "repeatButton").length, 0)
            compare(named(rows[1], "repeatButton").length, 1)
            // The expander keeps the right edge with and without "Повторить".
            const right = function (row) {
                const button = one(row, "expandButton")
                return button.mapToItem(row, button.width, 0).x
            }
            compare(right(rows[0]), right(rows[1]))

            const cases = [
                [rows[0], ["Команда"]],
                [rows[1], ["Ошибка", "Команда"]],
                [rows[2], ["Код ошибки", "Команда", "Ответ"]],
                [rows[3], ["Код ошибки", "Ошибка", "Команда"]]
            ]
            for (const [row, keys] of cases) {
                mouseClick(one(row, "expandButton"))
                tryCompare(row, "isCurrentItem", true)
                compare(Object.keys(details(row)).sort(), keys.slice().sort(), row.uuid)
            }
            // Markup in a register's error text is shown as it is.
            const error = details(rows[3])["Ошибка"]
            compare(error.valueText, "<b>жирный</b>")
            compare(error.valueFormat, Text.PlainText)
            // The request is escaped, then coloured.
            const command = details(rows[3])["Команда"]
            compare(command.valueFormat, Text.RichText)
            mouseClick(one(rows[2], "expandButton"))
            tryCompare(rows[2], "isCurrentItem", true)
            const escaped = details(rows[2])["Команда"].valueText
            verify(escaped.indexOf("&lt;") >= 0 && escaped.indexOf("&gt;") >= 0, escaped)
            verify(escaped.indexOf("<1") < 0 && escaped.indexOf("1>") < 0, escaped)
            verify(!rows[3].isCurrentItem)
            // Clicked again: collapsed.
            mouseClick(one(rows[2], "expandButton"))
            tryCompare(widget.list, "currentIndex", -1)
            tryCompare(rows[2], "height", 64)

            mouseClick(one(rows[1], "repeatButton"))
            compare(repeat.count, 1)
            compare(args(repeat, 0), ["t2"])
            // A task without an end (running, claimed by a repeat, or cut
            // off) offers its repeat inactive: a click asks nothing.
            verify(one(rows[1], "repeatButton").enabled)
            const claimed = one(rows[3], "repeatButton")
            verify(claimed.visible)
            verify(!claimed.enabled)
            mouseClick(claimed)
            compare(repeat.count, 1)
        }

        function diagnosticsValues(view) {
            return view.model.map(function (row) { return row[1] })
        }

        function test_diagnostics() {
            const view = createTemporaryObject(_diagnostics, _case)
            view.load({})
            compare(diagnosticsValues(view), ["0", "0", "-", "0", "-", "0", "-", "0", "0", "0", "Нет"])
            tryCompare(view.list, "count", 11)
            view.load({ notSentCount: 3, networkCode: 2, networkDescription: "", ofdDescription: null,
                        fnDescription: "ФН <занят>", dataForSendIsEmpty: true })
            const values = diagnosticsValues(view)
            compare(values[0], "3")
            compare(values[2], "-")
            compare(values[3], "2")
            compare(values[4], "-")
            compare(values[6], "ФН <занят>")
            compare(values[10], "Да")
            compare(view.model.length, 11)
            // Dates: each once, an unparsable one empty.
            const dated = { notSentFirstDocDateTime: "2026-12-01T10:20:00", lastSuccessConnectionDateTime: "вчера",
                            lastSuccessKeysUpdate: "2026-11-30T08:05:00" }
            for (let i = 0; i < 2; ++i) {
                view.load(dated)
                compare(view.model.length, 14)
                compare(view.model[11][0], "Дата и время первого неотправленного ФД")
                verify(/^01 .* 10:20$/.test(view.model[11][1]), view.model[11][1])
                compare(view.model[12], ["Дата и время последнего успешного соединения с ОФД", ""])
                compare(view.model[13][0], "Дата и время последнего успешного обновления ключей")
                verify(/^30 .* 08:05$/.test(view.model[13][1]), view.model[13][1])
            }
            tryCompare(view.list, "count", 14)
            view.load({})
            compare(view.model.length, 11)
        }

        function printerCards(view, count) {
            tryCompare(view.list, "count", count)
            const cards = {}
            for (const card of named(view.list, "printerCard"))
                cards[card.name] = card
            return cards
        }

        function test_printerCards() {
            deviceSeed.addPrinter({ type: "pos", name: "Бар", type_print: "text", tape_width: 80,
                                    tape_width_pix: 512, is_have_cashdraw: true, connect_timeout_ms: 300 })
            deviceSeed.addPrinter({ type: "zpl", name: "Этикетки", connect_timeout_ms: 300 })
            deviceSeed.addPrinter({ type: "pos", name: "Кухня", type_print: "text", tape_width: 80,
                                    tape_width_pix: 512, is_have_cashdraw: false, connect_timeout_ms: 300 })
            tryVerify(function () { return appCore.printService.factory.rowCount() === 3 }, poolWait)
            const view = createTemporaryObject(_printersView, _case, { model: appCore.printService.factory })
            const action = spyOn(view, "actionClicked")
            const edit = spyOn(view, "editClicked")
            const remove = spyOn(view, "removeClicked")
            const cards = printerCards(view, 3)
            const bar = cards["Бар"]
            compare(one(bar, "kindBadge").text, "ESC/POS")
            compare(one(cards["Этикетки"], "kindBadge").text, "ZLP")
            verify(bar.isAvailableFull)
            compare(named(bar, "expander").length, 1)
            for (const name of ["Этикетки", "Кухня"]) {
                verify(!cards[name].isAvailableFull)
                compare(named(cards[name], "expander").length, 0)
                mouseClick(one(cards[name], "nameText"))
                verify(!cards[name].isFullShow)
                compare(cards[name].height, 44)
            }
            mouseClick(one(bar, "nameText"))
            verify(bar.isFullShow)
            tryCompare(bar, "height", 92)
            mouseClick(one(bar, "cashdrawerButton"))
            compare(action.count, 1)
            compare(args(action, 0), [bar.uuid, "cashdrawer"])
            verify(bar.isFullShow)
            mouseClick(one(bar, "editButton"))
            mouseClick(one(bar, "removeButton"))
            compare(args(edit, 0), [bar.uuid])
            compare(args(remove, 0), [bar.uuid, "Бар"])
            verify(bar.isFullShow)
            // The icons follow the theme.
            const theme = Theme.theme
            Theme.theme = "light"
            compare(one(bar, "editButton").source, "qrc:/icons/pen-gray.svg")
            compare(one(bar, "removeButton").source, "qrc:/icons/trash-gray.svg")
            Theme.theme = "dark"
            compare(one(bar, "editButton").source, "qrc:/icons/pen-white.svg")
            Theme.theme = theme
        }

        function test_printerKinds_data() {
            return [
                { tag: "kkt", kind: "kkt", text: "ККТ" }, { tag: "pos", kind: "pos", text: "ESC/POS" },
                { tag: "zpl", kind: "zpl", text: "ZLP" }, { tag: "system", kind: "system", text: "Системный принтер" }
            ]
        }

        function test_printerKinds(data) {
            const card = Qt.createComponent("qrc:/nv4App/NVUI/Entities/PrinterDelegate.qml")
            verify(card.status === Component.Ready, card.errorString())
            const item = createTemporaryObject(card, _case, {
                uuid: "p", name: "П", type: data.kind, jsonData: "{}", actions: {}, info: [] })
            compare(one(item, "kindBadge").text, data.text)
            verify(!item.isAvailableFull)
        }

        function rowByTitle(editor, title) {
            for (let i = 0; i < editor.rows.count; ++i) {
                if (editor.rows.itemAt(i).title === title)
                    return editor.rows.itemAt(i)
            }
            return null
        }

        // A row's value in the model (roles: name 257, value 258).
        function valueOf(model, name) {
            for (let row = 0; row < model.rowCount(); ++row) {
                if (model.data(model.index(row, 0), 257) === name)
                    return model.data(model.index(row, 0), 258)
            }
            return undefined
        }

        function titles(editor) {
            const found = []
            for (let i = 0; i < editor.rows.count; ++i)
                found.push(editor.rows.itemAt(i).title)
            return found
        }

        function test_editor() {
            const model = deviceSeed.settingsModel()
            const editor = createTemporaryObject(_editor, _case, { model: model, visible: true })
            const basic = ["Подключение", "interface", "IPAddress", "Отладка", "Модель", "DocumentsJournalPath", "Имя"]
            compare(editor.tabBar.currentIndex, 0)
            tryCompare(editor.rows, "count", 7)
            compare(titles(editor), basic)
            mouseClick(one(editor, "levelTab2"))
            compare(model.minUsefulLevel, 2)
            tryCompare(editor.rows, "count", 9)
            compare(titles(editor), ["Подключение", "interface", "IPAddress", "IPPort", "Отладка", "Модель",
                                     "DocumentsJournalPath", "AccessPassword", "Имя"])
            compare(editor.tabBar.currentIndex, 2)
            // Closed and opened again: "Базовые".
            editor.visible = false
            editor.visible = true
            compare(editor.tabBar.currentIndex, 0)
            model.minUsefulLevel = 0
            tryCompare(editor.rows, "count", 7)

            // Titles: through the catalogue, "*" for required items, bold
            // section titles, sub-menus indented 20 more.
            compare(rowByTitle(editor, "interface").titleLabel.text, "Интерфейс подключения*")
            compare(rowByTitle(editor, "Отладка").titleLabel.text, "Отладка")
            compare(rowByTitle(editor, "Подключение").titleLabel.font.weight, Font.Bold)
            compare(rowByTitle(editor, "Подключение").controlKind, "")
            compare(rowByTitle(editor, "IPAddress").titleLabel.leftPadding,
                    rowByTitle(editor, "interface").titleLabel.leftPadding + 20)
            // A switch with variants is a check box; a choice a combo box.
            compare(rowByTitle(editor, "Отладка").controlKind, "check")
            compare(rowByTitle(editor, "interface").controlKind, "combo")
            compare(one(rowByTitle(editor, "interface"), "comboBox").currentText, "tcp")
            // Restricted to variants it has not got yet: empty, loading.
            const loading = rowByTitle(editor, "Модель")
            compare(loading.controlKind, "combo")
            compare(one(loading, "comboBox").count, 0)
            tryCompare(one(loading, "comboBox"), "currentIndex", -1)
            verify(one(loading, "waiter").visible)
            // The message of a failing row, under its field.
            const name = rowByTitle(editor, "Имя")
            compare(one(name, "textInput").footerText, "Имя не может быть пустым")
            verify(one(name, "textInput").isError)
            compare(name.titleLabel.height, one(name, "textInput").height - 16)

            // Choosing "com" rebuilds the rows with its sub-menu.
            rowByTitle(editor, "interface").bodyInputed("com")
            tryCompare(editor.rows, "count", 7)
            compare(titles(editor)[2], "BaudRate")
            // A file: the stored value, then the picked file's name; the
            // model gets the local path.
            const file = rowByTitle(editor, "DocumentsJournalPath")
            compare(one(file, "fileButton").text, "/srv/old.json")
            file.pickFile("file:///srv/new%20journal.json")
            compare(one(file, "fileButton").text, "new journal.json")
            compare(valueOf(model, "DocumentsJournalPath"), "/srv/new journal.json")
        }

        // How a text row's error is drawn: "red: <message>" (a red border
        // and the message with room of its own) or "none".
        function drawnError(row) {
            const input = one(row, "textInput")
            const footer = findChild(input, "footerLabel")
            const border = input.textField.background.border
            const red = border.width > 0 && Qt.colorEqual(border.color, footer.color)
            const message = footer.visible && footer.height > 0 && footer.text.length > 0
            return red && message ? "red: " + footer.text : (red || message ? "half" : "none")
        }

        // A check row's box shows the row's value and nothing of its own:
        // each turn of it hands its new state on, also one whose press lost
        // the keyboard focus half-way (the window takes the keys back; such
        // a press still turns the box on its release), and the box then
        // waits for the row to hold the new value.
        function test_editorCheckShowsItsRow() {
            const row = createTemporaryObject(_settingRow, _case,
                                              { title: "Облачная касса", fieldType: "bool", body: false })
            const other = createTemporaryObject(_focusTaker, _case, { y: 300 })
            const inputed = spyOn(row, "bodyInputed")
            const box = one(row, "checkBox")
            verify(!box.checked)

            mousePress(box)
            other.forceActiveFocus()
            mouseRelease(box)
            compare(inputed.count, 1)
            compare(args(inputed, 0), [true])
            verify(!box.checked)
            row.body = true
            verify(box.checked)

            box.forceActiveFocus()
            mousePress(box)
            other.forceActiveFocus()
            mouseRelease(box)
            compare(inputed.count, 2)
            compare(args(inputed, 1), [false])
            verify(box.checked)
            row.body = false
            verify(!box.checked)
        }

        // An error the model sets on a row is drawn whatever the person typed
        // before: on a row made with its value and message (the rows are
        // made anew when the values are checked), and on a row typed over
        // that gets a new message. Typing over a message hides it.
        function test_editorRowErrorIsDrawn() {
            const made = createTemporaryObject(_settingRow, _case,
                                               { body: "5", error: "Юр.лицо не найдено" })
            compare(drawnError(made), "red: Юр.лицо не найдено")

            const row = createTemporaryObject(_settingRow, _case, { y: 200, body: "", error: "" })
            const inputed = spyOn(row, "bodyInputed")
            const field = one(row, "textInput").textField
            mouseClick(field)
            tryVerify(function () { return field.activeFocus })
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Return)
            compare(args(inputed, 0), ["5"])
            compare(drawnError(row), "none")
            row.error = "Юр.лицо не найдено"
            compare(drawnError(row), "red: Юр.лицо не найдено")
            keyClick(Qt.Key_7)
            compare(drawnError(row), "none")
            row.error = ""
            row.error = "Юр.лицо уже занято"
            compare(drawnError(row), "red: Юр.лицо уже занято")
        }

        function test_editorPassword() {
            const model = deviceSeed.settingsModel()
            model.minUsefulLevel = 2
            const editor = createTemporaryObject(_editor, _case, { model: model, visible: true, visibleTestButton: false })
            tryCompare(editor.rows, "count", 9)
            compare(one(rowByTitle(editor, "AccessPassword"), "textInput").echoMode, TextInput.Password)
            compare(one(rowByTitle(editor, "IPAddress"), "textInput").echoMode, TextInput.Normal)
            compare(named(editor, "saveCheckButton").length, 0)
            const save = spyOn(editor, "saveClicked")
            mouseClick(one(editor, "settingspage.button_save"))
            compare(args(save, 0), [false])
        }

        function test_deviceSettingTitle_data() {
            return [
                { tag: "interface", name: "interface", title: "Интерфейс подключения" },
                { tag: "Интерфейс", name: "Интерфейс", title: "Интерфейс" },
                { tag: "Model", name: "Model", title: "Модель" },
                { tag: "Модель", name: "Модель", title: "Модель" },
                { tag: "baudrate", name: "baudrate", title: "baudrate" },
                { tag: "blank", name: " BaudRate", title: " BaudRate" },
                { tag: "uncatalogued", name: "Скорость передачи данных", title: "Скорость передачи данных" },
                { tag: "quotes", name: "AutoMeasurementUnit",
                  title: "Автоматически подавать реквизит \"Мера количества\" (2108) на позицию" }
            ]
        }

        function test_deviceSettingTitle(data) {
            compare(DeviceSettingFields.deviceSettingTitle(data.name), data.title)
        }

        function test_deviceSettingTitleEnglish() {
            appCore.settingspage.setLang("en_US")
            try {
                compare(DeviceSettingFields.deviceSettingTitle("interface"), "Connection interface")
                compare(DeviceSettingFields.deviceSettingTitle("Модель"), "Model")
                compare(DeviceSettingFields.deviceSettingTitle("Скорость передачи данных"), "Скорость передачи данных")
            } finally {
                appCore.settingspage.setLang("ru_RU")
            }
            compare(DeviceSettingFields.deviceSettingTitle("interface"), "Интерфейс подключения")
        }

        function test_kktNavigator() {
            const widget = createTemporaryObject(_kktWidget, _case, {
                devicesModel: registers([{}]), settingsModel: deviceSeed.settingsModel(),
                taskModel: appCore.kktService.kktTaskModel
            })
            const spies = {}
            for (const name of ["addClicked", "editClicked", "saveClicked", "removeClicked", "taskManagerClicked",
                                "backSettingsClicked", "ofdDiagnosticsClicked"])
                spies[name] = spyOn(widget, name)
            const stack = widget.stack
            compare(stack.currentItem, widget.kktsView)
            const card = one(widget.kktsView, "kktCard")

            // Add: the editor at once.
            mouseClick(one(widget.kktsView, "settingspage.button_add"))
            compare(spies.addClicked.count, 1)
            compare(stack.currentItem, widget.settingsView)
            compare(widget.settingsView.title, "Добавление устройства")
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.settingsView, "settingsBack"))
            compare(spies.backSettingsClicked.count, 1)
            compare(stack.currentItem, widget.kktsView)
            tryCompare(stack, "busy", false)

            // Edit waits for next().
            mouseClick(one(card, "editButton"))
            compare(spies.editClicked.count, 1)
            compare(spies.editClicked.signalArguments[0][0], "k1")
            compare(stack.currentItem, widget.kktsView)
            spies.editClicked.signalArguments[0][1]()
            compare(stack.currentItem, widget.settingsView)
            compare(widget.settingsView.title, "Редактирование устройства")
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.settingsView, "settingspage.button_save"))
            compare(spies.saveClicked.count, 1)
            compare(spies.saveClicked.signalArguments[0][0], false)
            compare(stack.currentItem, widget.settingsView)
            spies.saveClicked.signalArguments[0][1]()
            compare(stack.currentItem, widget.kktsView)
            compare(spies.backSettingsClicked.count, 1)
            tryCompare(stack, "busy", false)

            // Removal: confirmed once, cancelled never.
            const dialog = widget.removeDialog
            for (const button of ["rejectButton", "acceptButton"]) {
                mouseClick(one(card, "removeButton"))
                tryCompare(dialog, "opened", true)
                compare(dialog.text, "Вы действительно хотите удалить Касса 1?")
                verify(dialog.isError)
                mouseClick(findChild(dialog.contentItem, button))
                tryCompare(dialog, "visible", false)
            }
            compare(spies.removeClicked.count, 1)
            compare(args(spies.removeClicked, 0), ["k1"])

            // Diagnostics: "{}" gives zeros; invalid JSON leaves the list.
            openCard(card)
            mouseClick(one(card, "ofdDiagnosticsButton"))
            compare(stack.currentItem, widget.kktsView)
            spies.ofdDiagnosticsClicked.signalArguments[0][1]("{нет")
            compare(stack.currentItem, widget.kktsView)
            widget.diagnosticsView.load({ notSentCount: 5 })
            spies.ofdDiagnosticsClicked.signalArguments[0][1]("{}")
            compare(stack.currentItem, widget.diagnosticsView)
            compare(widget.diagnosticsView.notSentCount, 0)
            compare(widget.diagnosticsView.dataForSendIsEmpty, false)
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.diagnosticsView, "diagnosticsBack"))
            compare(stack.currentItem, widget.kktsView)
            tryCompare(stack, "busy", false)

            // The task manager at once, back to the list.
            mouseClick(one(widget.kktsView, "taskManagerButton"))
            compare(spies.taskManagerClicked.count, 1)
            compare(stack.currentItem, widget.taskManager)
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.taskManager, "taskManagerBack"))
            compare(stack.currentItem, widget.kktsView)
        }

        function test_printerNavigator() {
            deviceSeed.addPrinter({ type: "pos", name: "Бар", type_print: "text", tape_width: 80,
                                    tape_width_pix: 512, is_have_cashdraw: true, connect_timeout_ms: 300 })
            tryVerify(function () { return appCore.printService.factory.rowCount() === 1 }, poolWait)
            const widget = createTemporaryObject(_printerWidget, _case, {
                devicesModel: appCore.printService.factory, settingsModel: deviceSeed.settingsModel()
            })
            const add = spyOn(widget, "addClicked")
            const edit = spyOn(widget, "editClicked")
            const action = spyOn(widget, "actionClicked")
            const remove = spyOn(widget, "removeClicked")
            const stack = widget.stack
            const card = printerCards(widget.printersView, 1)["Бар"]

            mouseClick(one(widget.printersView, "printerAddButton"))
            compare(add.count, 1)
            compare(stack.currentItem, widget.settingsView)
            compare(widget.settingsView.title, "Добавление устройства")
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.settingsView, "settingsBack"))
            compare(stack.currentItem, widget.printersView)
            tryCompare(stack, "busy", false)

            mouseClick(one(card, "editButton"))
            compare(stack.currentItem, widget.printersView)
            edit.signalArguments[0][1]()
            compare(stack.currentItem, widget.settingsView)
            compare(widget.settingsView.title, "Редактирование устройства")
            tryCompare(stack, "busy", false)
            mouseClick(one(widget.settingsView, "settingsBack"))
            tryCompare(stack, "busy", false)

            // The action's error continuation: one dialog, empty body.
            mouseClick(one(card, "nameText"))
            tryCompare(card, "height", 92)
            mouseClick(one(card, "cashdrawerButton"))
            compare(action.count, 1)
            compare(action.signalArguments[0][0], card.uuid)
            compare(action.signalArguments[0][1], "cashdrawer")
            const before = Utils.keyPopups.length
            action.signalArguments[0][2]("")
            compare(Utils.keyPopups.length, before)
            action.signalArguments[0][2]("Сбой")
            tryVerify(function () { return Utils.keyPopups.length === before + 1 })
            const dialog = Utils.keyPopups[Utils.keyPopups.length - 1]
            compare(dialog.text, "Ошибка!")
            compare(dialog.body, "")
            verify(dialog.isError)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "acceptButton"))
            tryVerify(function () { return Utils.keyPopups.length === before })

            // Removal confirmed once.
            mouseClick(one(card, "removeButton"))
            tryCompare(widget.removeDialog, "opened", true)
            compare(widget.removeDialog.text, "Вы действительно хотите удалить Бар?")
            mouseClick(findChild(widget.removeDialog.contentItem, "acceptButton"))
            tryCompare(widget.removeDialog, "visible", false)
            compare(remove.count, 1)
            compare(args(remove, 0), [card.uuid])
        }
    }
}
