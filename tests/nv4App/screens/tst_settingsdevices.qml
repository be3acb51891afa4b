import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The settings page's register and printer sections in the program's own
// window (Main) for `make screens`, over the tests' fake register "Касса 1"
// and printers on TCP sinks: "settings-kkt" (its card open),
// "settings-kkt-diagnostics" (the OFD diagnostics), "settings-kkt-journal"
// (the task manager, a row open with its coloured JSON),
// "settings-kkt-journal-states" and "settings-kkt-journal-states-en" (the
// journal's three states: done, failed, outcome unknown), "settings-printers"
// (the receipt printer's card open with its cash drawer), "settings-editor"
// (the settings editor with a failing row and a file picker),
// "settings-editor-combo" (the same with a drop-down list open),
// "settings-remove" (the removal question), "settings-kkt-en" (the
// register section in English), and the register and printer editors of a
// new device in English, chosen on the settings page:
// "settings-kkt-editor-en" (its second tab) and "settings-printer-editor-en".
Item {
    id: _sheet
    width: 1280
    height: 776

    property var window: null

    NVFonts {}

    function find(name) {
        return _case.findChild(window, name) || _case.findChild(window.contentItem, name)
    }

    TestCase {
        id: _case
        name: "SettingsDevicesSheet"
        when: windowShown

        function clickRow(action) {
            const row = findChild(find("settingsPage"), "settingRow_" + action)
            verify(row, action)
            row.clicked(action)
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

        function test_shot() {
            compare(kitchenSeed.seed(Math.floor(Date.now() / 1000)), 0)
            appCore.qmlEnv.userFirstname = "Анна"
            appCore.qmlEnv.userLastname = "Петрова"
            appCore.qmlEnv.userRoleName = qsTr("Повар")
            appCore.qmlEnv.isOnline = true
            deviceSeed.addRegister("Касса 1", {})
            tryVerify(function () { return appCore.kktService.factory.rowCount() === 1 })
            verify(deviceSeed.dressRegister("Касса 1"))
            deviceSeed.addPrinter({ type: "pos", name: "Бар", type_print: "text", tape_width: 80,
                                    tape_width_pix: 512, is_have_cashdraw: true, connect_timeout_ms: 300 })
            deviceSeed.addPrinter({ type: "zpl", name: "Этикетки", connect_timeout_ms: 300 })
            tryVerify(function () { return appCore.printService.factory.rowCount() === 2 })

            const component = Qt.createComponent("qrc:/nv4App/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            _sheet.window = component.createObject(null)
            verify(_sheet.window)
            wait(500)
            const stack = find("stack")
            const hotKeys = find("hotKeys")
            const blockPage = find("blockPage")
            stack.push(find("loadPage"), {}, StackView.Immediate)
            stack.push(blockPage, {}, StackView.Immediate)
            blockPage.userSigned()
            tryVerify(function () { return stack.depth === 4 && !stack.busy }, 5000)
            for (const name of ["authPage", "loadPage", "blockPage"]) {
                const help = findChild(find(name), "helpPopup")
                if (help)
                    help.close()
            }
            hotKeys.keyAsteriskPressed()
            hotKeys.keySlashPressed()
            hotKeys.keySlashPressed()
            hotKeys.keyEnterPressed()
            tryVerify(function () { return stack.depth === 5 && !stack.busy }, 5000)
            const page = find("settingsPage")
            compare(stack.currentItem, page)

            const english = screenName.endsWith("-en")
            if (english)
                appCore.settingspage.setLang("en_US")
            if (screenName === "settings-printers" || screenName === "settings-printer-editor-en") {
                clickRow("open_printer")
                const widget = page.sectionWidget
                tryVerify(function () { return named(widget, "printerCard").length === 2 })
                if (screenName === "settings-printer-editor-en") {
                    widget.printersView.addClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.settingsView && !widget.stack.busy })
                } else {
                    for (const card of named(widget, "printerCard"))
                        if (card.name === "Бар")
                            card.isFullShow = true
                }
            } else {
                clickRow("open_terminal")
                const widget = page.sectionWidget
                tryVerify(function () { return named(widget, "kktCard").length === 1 })
                const card = named(widget, "kktCard")[0]
                if (screenName === "settings-kkt" || screenName === "settings-kkt-en") {
                    card.isFullShow = true
                } else if (screenName === "settings-kkt-diagnostics") {
                    verify(deviceSeed.setDiagnostics("Касса 1", {
                        notSentCount: 2, notSentFirstDocNumber: 1841, networkCode: 0, ofdCode: 7,
                        ofdDescription: "Нет связи с ОФД", fnCode: 0, documentNumber: 1841, fnCommandCode: 0,
                        notSentFirstDocDateTime: "2026-12-14T21:40:00",
                        lastSuccessConnectionDateTime: "2026-12-14T21:35:00",
                        lastSuccessKeysUpdate: "2026-11-02T10:00:00", dataForSendIsEmpty: false }))
                    card.ofdDiagnosticsClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.diagnosticsView && !widget.stack.busy })
                } else if (screenName === "settings-kkt-journal") {
                    verify(deviceSeed.journal([
                        { uuid: "j1", name: "OpenShift", completed: true, updatedAt: 1797319800,
                          body: "{\"type\":\"openShift\",\"operator\":{\"name\":\"Петрова А.\",\"vatin\":\"\"}}",
                          answer: "{\"fiscalParams\":{\"fiscalDocumentNumber\":1842,\"shiftNumber\":57}}" },
                        { uuid: "j2", name: "Sell", code: 235, error: "Смена превысила 24 часа",
                          updatedAt: 1797319500, completedAt: 1797319500,
                          body: "{\"type\":\"sell\",\"items\":[{\"name\":\"Борщ\",\"price\":350,\"quantity\":1}],\"electronically\":false}",
                          answer: "{\"error\":{\"code\":235}}" },
                        { uuid: "j3", name: "XReport", completed: true, updatedAt: 1797316000, body: "{\"type\":\"reportX\"}",
                          answer: "{}" }
                    ]))
                    widget.kktsView.taskManagerClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.taskManager && !widget.stack.busy })
                    tryVerify(function () { return widget.taskManager.list.count === 3 })
                    widget.taskManager.list.currentIndex = 1
                } else if (screenName === "settings-kkt-journal-states" || screenName === "settings-kkt-journal-states-en") {
                    // The three states side by side: done, failed (its repeat
                    // active), outcome unknown after a 502 (its error open)
                    // and after a crash during a repeat.
                    verify(deviceSeed.journal([
                        { uuid: "s1", name: "XReport", completed: true, updatedAt: 1797319900, body: "{}",
                          answer: "{}", completedAt: 1797319900 },
                        { uuid: "s2", name: "XReport", code: 68, error: "Нет бумаги", updatedAt: 1797319800,
                          completedAt: 1797319800, body: "{\"command\":\"StateReport\"}", answer: "{}" },
                        { uuid: "s3", name: "XReport", code: 502, error: "ККТ ответила ошибкой HTTP 502",
                          updatedAt: 1797319700, completedAt: 1797319700, body: "{\"command\":\"StateReport\"}",
                          answer: "{\"answer\":\"<html>Bad Gateway</html>\",\"outcomeUnknown\":true}" },
                        { uuid: "s4", name: "Sell", code: 68, error: "Нет бумаги", updatedAt: 1797319600,
                          completedAt: 0, body: "{\"type\":\"sell\"}", answer: "{}" }
                    ]))
                    widget.kktsView.taskManagerClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.taskManager && !widget.stack.busy })
                    tryVerify(function () { return widget.taskManager.list.count === 4 })
                    widget.taskManager.list.currentIndex = 2
                } else if (screenName === "settings-editor" || screenName === "settings-editor-combo") {
                    widget.settingsView.model = deviceSeed.settingsModel()
                    widget.kktsView.addClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.settingsView && !widget.stack.busy })
                    if (screenName === "settings-editor-combo") {
                        // A drop-down list open over the editor, the next entry under keys.
                        tryVerify(function () { return named(widget.settingsView, "comboBox").length > 0 })
                        const combo = named(widget.settingsView, "comboBox")[0]
                        combo.popup.open()
                        tryVerify(function () { return combo.popup.opened })
                        if (combo.count > 1)
                            combo.incrementCurrentIndex()
                    }
                } else if (screenName === "settings-kkt-editor-en") {
                    widget.kktsView.addClicked()
                    tryVerify(function () { return widget.stack.currentItem === widget.settingsView && !widget.stack.busy })
                    widget.settingsView.tabBar.currentIndex = 1
                    widget.settingsView.model.minUsefulLevel = 1
                } else if (screenName === "settings-remove") {
                    card.removeClicked(card.uuid)
                    tryVerify(function () { return widget.removeDialog.opened })
                }
            }
            wait(1600)
            if (screenShot !== "")
                grabImage(_sheet.window.contentItem.parent).save(screenShot)
            if (english)
                appCore.settingspage.setLang("ru_RU")
            windowCloser.close(_sheet.window)
        }
    }
}
