import QtQuick
import QtTest
import nv4App

// The settings page's register and printer sections over the runner's real
// services: registers of the tests' fake family, printers on TCP sinks on
// 127.0.0.1. Each request makes its busy item (the section's widget or the
// whole page) wait for the answer, then shows the answer's dialog or goes on.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _pageComponent
        SettingsPage {
            width: 1280
            height: 776
        }
    }

    TestCase {
        name: "SettingsDevices"
        when: windowShown

        property var page: null

        // Devices are stored and removed through the database on the pool:
        // bounds for a slow (sanitised, loaded) machine.
        readonly property int poolWait: 30000

        function init() {
            deviceSeed.setMassFile("")
            deviceSeed.clearDevices()
            tryVerify(function () { return appCore.kktService.factory.rowCount() === 0 }, poolWait)
            tryVerify(function () { return appCore.printService.factory.rowCount() === 0 }, poolWait)
            page = createTemporaryObject(_pageComponent, _case)
        }

        function cleanup() {
            while (Utils.keyPopups.length > 0)
                accept(Utils.keyPopups[Utils.keyPopups.length - 1])
        }

        function named(item, name) {
            const found = []
            const walk = function (node) {
                const children = node.children || []
                for (let i = 0; i < children.length; ++i) {
                    if (children[i].objectName === name && children[i].visible)
                        found.push(children[i])
                    walk(children[i])
                }
            }
            walk(item)
            return found
        }

        function accept(dialog) {
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog.contentItem, "acceptButton"))
            tryVerify(function () { return Utils.keyPopups.indexOf(dialog) < 0 })
        }

        // Waits for one new dialog and returns [isError, title, body]; the
        // dialog is accepted.
        function answerDialog(before) {
            tryVerify(function () { return Utils.keyPopups.length === before + 1 }, poolWait)
            const dialog = Utils.keyPopups[before]
            const seen = [dialog.isError, dialog.text, dialog.body]
            accept(dialog)
            return seen
        }

        function registerSection() {
            page.openSection("open_terminal")
            const widget = page.sectionWidget
            compare(widget.objectName, "settingspage.kktwidget")
            return widget
        }

        function addRegister(settings) {
            deviceSeed.addRegister("Касса 1", settings || { answer_delay: 300 })
            tryVerify(function () { return appCore.kktService.factory.rowCount() === 1 }, poolWait)
            return appCore.kktService.factory.data(appCore.kktService.factory.index(0, 0), 257)
        }

        function test_registerRequests_data() {
            return [
                { tag: "open shift", signal: "openShiftClicked", busy: "page", expect: [false, "Успешно", "Смена открыта"] },
                { tag: "close shift refused", signal: "closeShiftClicked", busy: "page", task: "CloseShift", code: 5,
                  error: "Смена не открыта", expect: [true, "Смена не открыта", "Код ошибки: 5"] },
                { tag: "x report, code only", signal: "xReportClicked", busy: "page", task: "XReport", code: 7,
                  error: "", expect: [true, "Ошибка", "Код ошибки: 7"] },
                { tag: "x report", signal: "xReportClicked", busy: "page", expect: [false, "Успешно", ""] },
                { tag: "clock", signal: "syncTime", busy: "page", expectTitle: "Успешно" },
                { tag: "mass operation, file choice cancelled", signal: "massOperationClicked", busy: "page",
                  silent: true },
                { tag: "remove", signal: "removeClicked", busy: "widget", removed: true }
            ]
        }

        function test_registerRequests(data) {
            const widget = registerSection()
            const uuid = addRegister()
            if (data.task)
                verify(deviceSeed.scriptRegister("Касса 1", data.task, data.code, data.error, {}, 300))
            const busy = data.busy === "page" ? page : widget
            const before = Utils.keyPopups.length
            widget[data.signal](uuid)
            if (data.signal !== "massOperationClicked")
                verify(!busy.enabled)
            if (data.removed) {
                tryVerify(function () { return appCore.kktService.factory.rowCount() === 0 }, poolWait)
                tryCompare(busy, "enabled", true, poolWait)
                compare(Utils.keyPopups.length, before)
                return
            }
            tryCompare(busy, "enabled", true, poolWait)
            verify(page.enabled && widget.enabled)
            if (data.silent) {
                // Neither an error nor a success: no dialog comes.
                wait(500)
                compare(Utils.keyPopups.length, before)
                return
            }
            const seen = answerDialog(before)
            if (data.expect)
                compare(seen, data.expect)
            else
                compare(seen.slice(0, 2), [false, data.expectTitle])
        }

        function test_diagnosticsAndEditor() {
            const widget = registerSection()
            const uuid = addRegister()
            verify(deviceSeed.setDiagnostics("Касса 1", { notSentCount: 4, ofdDescription: "Нет связи" }))
            widget.ofdDiagnosticsClicked(uuid, function (model) { widget.diagnosticsView.load(JSON.parse(model)) })
            tryCompare(page, "enabled", true, poolWait)
            tryCompare(widget.diagnosticsView, "notSentCount", 4, poolWait)
            compare(widget.diagnosticsView.ofdDescription, "Нет связи")

            // Edit: the widget waits for the answer, then next().
            let edited = 0
            widget.editClicked(uuid, function () { ++edited })
            tryCompare(widget, "enabled", true, poolWait)
            compare(edited, 1)
            compare(appCore.kktService.settings.rowCount() > 0, true)

            // A refused save (the name emptied): no answer, the message on
            // the row, the widget enabled again.
            widget.kktsView.editClicked(uuid)
            tryCompare(widget.stack, "currentItem", widget.settingsView)
            tryCompare(widget.stack, "busy", false)
            let nameRow = null
            for (const row of named(widget.settingsView, "settingRow"))
                if (row.title === "Название")
                    nameRow = row
            verify(nameRow)
            nameRow.bodyInputed("")
            let saved = 0
            widget.saveClicked(false, function () { ++saved })
            verify(widget.enabled)
            compare(saved, 0)
            tryVerify(function () {
                for (const row of named(widget.settingsView, "settingRow"))
                    if (row.title === "Название")
                        return row.error === "Имя не может быть пустым"
                return false
            })
            compare(widget.stack.currentItem, widget.settingsView)

            // Registers again keeps the editor; printers, then registers,
            // shows the list.
            page.openSection("open_terminal")
            compare(page.sectionWidget, widget)
            compare(widget.stack.currentItem, widget.settingsView)
            page.openSection("open_printer")
            compare(page.sectionWidget.objectName, "settingspage.printerwidget")
            page.openSection("open_terminal")
            tryVerify(function () { return page.sectionWidget && page.sectionWidget.stack.currentItem === page.sectionWidget.kktsView })
        }

        function test_repeatRefused() {
            const widget = registerSection()
            verify(deviceSeed.journal([{ uuid: "cut", name: "OpenShift", code: 0, completedAt: 0, updatedAt: 10 }]))
            const before = Utils.keyPopups.length
            widget.repeatTaskClicked("cut")
            compare(answerDialog(before), [true, "Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"])
        }

        function test_printerActions() {
            page.openSection("open_printer")
            const widget = page.sectionWidget
            const sink = deviceSeed.addPrinter({ type: "pos", name: "Бар", type_print: "text", tape_width: 80,
                                                 tape_width_pix: 512, is_have_cashdraw: true, connect_timeout_ms: 300 })
            deviceSeed.addPrinter({ type: "zpl", name: "Этикетки", connect_timeout_ms: 300, is_have_cashdraw: true })
            tryVerify(function () { return appCore.printService.factory.rowCount() === 2 }, poolWait)
            const uuidOf = function (name) {
                const factory = appCore.printService.factory
                for (let row = 0; row < factory.rowCount(); ++row)
                    if (factory.data(factory.index(row, 0), 258) === name)
                        return factory.data(factory.index(row, 0), 257)
                return ""
            }
            let nexts = 0
            let before = Utils.keyPopups.length
            widget.actionClicked(uuidOf("Бар"), "cashdrawer", function () { ++nexts })
            compare(answerDialog(before), [false, "Денежный ящик открыт", ""])
            tryVerify(function () { return deviceSeed.sinkBytes(sink).length === 1 }, poolWait)
            tryVerify(function () { return deviceSeed.sinkBytes(sink)[0] === "1B 70 00 19 FA" }, poolWait)
            compare(nexts, 0)
            before = Utils.keyPopups.length
            widget.actionClicked(uuidOf("Этикетки"), "cashdrawer", function () { ++nexts })
            compare(answerDialog(before), [true, "Ошибка", "Действие не поддерживается"])
            before = Utils.keyPopups.length
            widget.actionClicked("нет", "cashdrawer", function () { ++nexts })
            compare(answerDialog(before), [true, "Устройство не найдено", ""])
            compare(nexts, 0)

            // "Сохранить и проверить": the test page printed, the editor
            // closes and a short confirmation shows.
            let saved = 0
            widget.editClicked(uuidOf("Бар"), function () {})
            before = Utils.keyPopups.length
            widget.saveClicked(true, function () { ++saved })
            compare(answerDialog(before), [false, "Успешно", "Принтер сохранён, тестовая страница напечатана"])
            compare(saved, 1)
            tryVerify(function () { return deviceSeed.sinkBytes(sink).length === 2 }, poolWait)
            // A plain save says nothing.
            before = Utils.keyPopups.length
            widget.saveClicked(false, function () { ++saved })
            tryVerify(function () { return saved === 2 }, poolWait)
            wait(100)
            compare(Utils.keyPopups.length, before)
            tryVerify(function () { return appCore.printService.factory.rowCount() === 2 }, poolWait)

            // Edit answers with next(); remove takes the printer away.
            let edited = 0
            widget.editClicked(uuidOf("Бар"), function () { ++edited })
            tryVerify(function () { return edited === 1 }, poolWait)
            widget.removeClicked(uuidOf("Этикетки"))
            tryVerify(function () { return appCore.printService.factory.rowCount() === 1 }, poolWait)
        }
    }
}
