import QtQuick
import QtTest
import nv4App

// The settings page's parts: the section rows and their list, the terminals
// of the local synchronisation with the ages of their heartbeats, and the
// device search view with its cards, driven by mouse clicks.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _delegateComponent
        SettingDelegate {
            width: 340
            text: "Тема"
            action: "open_theme"
            image: "qrc:/icons/theme-icon-white.svg"
        }
    }
    Component {
        id: _widgetComponent
        SettingsWidget {
            height: 680
        }
    }
    Component {
        id: _terminalsModel
        ListModel {}
    }
    Component {
        id: _mqttComponent
        MqttDeviceWidget {
            width: 900
            height: 680
        }
    }
    Component {
        id: _searchComponent
        DeviceSearchView {
            width: 900
            height: 680
        }
    }
    Component {
        id: _spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "Settings"
        when: windowShown

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        // The items below `item` whose objectName starts with `prefix`, top
        // to bottom.
        function named(item, prefix) {
            const found = []
            const walk = function (node) {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i]
                    if (child.objectName && child.objectName.indexOf(prefix) === 0 && child.visible)
                        found.push(child)
                    walk(child)
                }
            }
            walk(item)
            return found.sort(function (a, b) { return a.mapToItem(null, 0, 0).y - b.mapToItem(null, 0, 0).y })
        }

        function lines(list) {
            const result = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const line = list.contentItem.children[i]
                if (line.objectName === "terminalLine" || line.addressText !== undefined)
                    result.push(line)
            }
            return result.sort(function (a, b) { return a.y - b.y })
        }

        // Pressed colour only while pressed; a release outside emits nothing.
        function test_settingDelegate() {
            const row = createTemporaryObject(_delegateComponent, _case)
            const clicked = spyOn(row, "clicked")
            compare(row.height, 56)
            compare(row.color, Qt.color("transparent"))
            mousePress(row, 20, 20)
            compare(row.color, Theme.colorSelected)
            mouseRelease(row, 20, 20)
            compare(row.color, Qt.color("transparent"))
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0], "open_theme")

            mousePress(row, 20, 20)
            mouseMove(row, 20, 200)
            mouseRelease(row, 20, 200)
            compare(clicked.count, 1)
            compare(row.color, Qt.color("transparent"))

            row.isSelected = true
            compare(row.color, Theme.colorSelected)
        }

        function test_settingsWidget() {
            const widget = createTemporaryObject(_widgetComponent, _case)
            const clicked = spyOn(widget, "clicked")
            const rows = named(widget, "settingRow_")
            compare(rows.map(function (r) { return r.action }),
                    ["open_terminal", "open_printer", "open_search", "open_theme", "open_language", "open_mqtt"])
            compare(rows.filter(function (r) { return r.isSelected }).length, 0)

            const theme = rows[3]
            const language = rows[4]
            mouseClick(theme)
            verify(theme.isSelected)
            mouseClick(language)
            verify(language.isSelected)
            verify(!theme.isSelected)
            compare(clicked.count, 2)
            compare(clicked.signalArguments[0][0], "open_theme")
            compare(clicked.signalArguments[1][0], "open_language")
            // The highlighted row reports again.
            mouseClick(language)
            compare(clicked.count, 3)
            compare(clicked.signalArguments[2][0], "open_language")
            compare(widget.selectedAction, "open_language")
            compare(named(widget, "settingRow_").filter(function (r) { return r.isSelected }).length, 1)

            // 504 of content: no drag in 680, a drag in 300.
            compare(widget.flickable.contentHeight, 504)
            verify(!widget.flickable.interactive)
            widget.height = 300
            verify(widget.flickable.interactive)
        }

        function test_mqttEmpty() {
            const widget = createTemporaryObject(_mqttComponent, _case, { model: createTemporaryObject(_terminalsModel, _case) })
            compare(findChild(widget, "title").text, "Устройства в сети")
            compare(lines(widget.list).length, 0)
        }

        // The age's colour by seconds, the kind's caption, the master badge.
        function test_mqttLines() {
            const model = createTemporaryObject(_terminalsModel, _case)
            // Heard N s before the first tick, a second from now.
            const tick = Math.floor(Date.now() / 1000) + 1
            const rows = [
                { name: "Касса 1", uuid: "u1", type: "terminal", isMaster: true, lastHeartbeat: tick - 9 },
                { name: "Кухня 1", uuid: "u2", type: "kitchen", isMaster: false, lastHeartbeat: tick - 10 },
                { name: "Сборка 1", uuid: "u3", type: "package", isMaster: false, lastHeartbeat: tick - 29 },
                { name: "Очередь 1", uuid: "u4", type: "queue", isMaster: false, lastHeartbeat: tick - 30 },
                { name: "<b>Чужой</b>", uuid: "u5", type: "KITCHEN", isMaster: false, lastHeartbeat: 0 }
            ]
            for (const row of rows)
                model.append(row)
            const widget = createTemporaryObject(_mqttComponent, _case, { model: model })
            let shown = lines(widget.list)
            compare(shown.length, 5)
            // Before the first tick: 0 in green.
            for (const line of shown) {
                compare(findChild(line, "ageText").text, " -0 c")
                compare(findChild(line, "ageText").color, Theme.colorGreen)
            }
            wait(1300)
            shown = lines(widget.list)
            const expected = [[9, "Терминал", true], [10, "Кухня", false], [29, "Сборка", false],
                              [30, "Очередь", false]]
            for (let i = 0; i < expected.length; ++i) {
                const line = shown[i]
                // A tick may come late into the next second.
                verify(line.diff === expected[i][0] || line.diff === expected[i][0] + 1, "diff " + line.diff)
                compare(findChild(line, "ageText").text, " -%1 c".arg(line.diff))
                compare(findChild(line, "ageText").color, widget.ageColor(line.diff))
                compare(findChild(line, "statusDot").color, widget.ageColor(line.diff))
                compare(findChild(line, "kindBadge").text, expected[i][1])
                compare(findChild(line, "masterBadge").visible, expected[i][2])
            }
            // Colour by age: 9 green, 10 and 29 orange, 30 red, dot and age alike.
            const table = [[9, Theme.colorGreen], [10, Theme.colorOrange], [29, Theme.colorOrange],
                           [30, Theme.colorRed], [0, Theme.colorGreen], [3600, Theme.colorRed]]
            widget.visible = false
            for (const [diff, colour] of table) {
                shown[0].diff = diff
                compare(findChild(shown[0], "ageText").text, " -%1 c".arg(diff))
                compare(findChild(shown[0], "ageText").color, colour)
                compare(findChild(shown[0], "statusDot").color, colour)
            }
            widget.visible = true
            // Never heard: the age is the current Unix time, in red; a kind
            // of another name shows itself, names are plain text.
            const silent = shown[4]
            verify(Math.abs(silent.diff - Math.floor(Date.now() / 1000)) <= 2)
            compare(findChild(silent, "ageText").color, Theme.colorRed)
            compare(findChild(silent, "kindBadge").text, "KITCHEN")
            compare(findChild(silent, "nameText").textFormat, Text.PlainText)

            // The master badge follows isMaster; the age keeps its right edge.
            const age = findChild(shown[0], "ageText")
            const right = age.x + age.width
            compare(right, shown[0].width)
            model.setProperty(0, "isMaster", false)
            verify(!findChild(shown[0], "masterBadge").visible)
            compare(age.x + age.width, right)
            model.setProperty(0, "isMaster", true)
            verify(findChild(shown[0], "masterBadge").visible)

            // A new line starts at 0 in green.
            model.append({ name: "Новая", uuid: "u6", type: "terminal", isMaster: false, lastHeartbeat: tick })
            tryVerify(function () { return lines(widget.list).length === 6 })
            const fresh = lines(widget.list)[5]
            compare(fresh.name, "Новая")
            compare(findChild(fresh, "ageText").text, " -0 c")
            compare(findChild(fresh, "ageText").color, Theme.colorGreen)
        }

        function test_searchSwitch() {
            const view = createTemporaryObject(_searchComponent, _case)
            const started = spyOn(view, "startedSearching")
            const stopped = spyOn(view, "stoppedSearching")
            const order = []
            view.startedSearching.connect(function () { order.push("started") })
            view.stoppedSearching.connect(function () { order.push("stopped") })
            const hint = findChild(view, "hint")
            compare(hint.text, "Включите поиск, чтобы подключить оборудование поблизости")
            verify(!view.list.visible)
            for (let i = 0; i < 2; ++i) {
                mouseClick(view.searchSwitch)
                compare(hint.text, "Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  ")
                verify(view.list.visible)
                mouseClick(view.searchSwitch)
                verify(!view.list.visible)
                compare(hint.text, "Включите поиск, чтобы подключить оборудование поблизости")
            }
            compare(order, ["started", "stopped", "started", "stopped"])
            compare(started.count, 2)
            compare(stopped.count, 2)
        }

        function test_searchCards() {
            const model = createTemporaryObject(_terminalsModel, _case)
            model.append({ type: "Весы", connectionType: "bluetooth", ip: "", port: 0, mac: "AA:BB:CC:DD:EE:FF" })
            model.append({ type: "Ккт", connectionType: "ip", ip: "127.0.0.1", port: 5555, mac: "48:00:44:44:66:55" })
            model.append({ type: "undefined", connectionType: "bluetooth", ip: "", port: 0, mac: "01:02:03:04:05:06" })
            const view = createTemporaryObject(_searchComponent, _case, { deviceModel: model })
            mouseClick(view.searchSwitch)
            tryVerify(function () { return lines(view.list).length === 3 })
            const cards = lines(view.list)
            const check = function (card, kindIcon, title, address, connectionIcon) {
                compare(findChild(card, "kindIcon").source.toString(), kindIcon)
                compare(findChild(card, "typeText").text, title)
                compare(findChild(card, "typeText").textFormat, Text.PlainText)
                compare(findChild(card, "addressText").text, address)
                compare(findChild(card, "connectionIcon").source.toString(), connectionIcon)
            }
            check(cards[0], "qrc:/icons/scales-gray.svg", "Весы", "bluetooth AA:BB:CC:DD:EE:FF",
                  "qrc:/icons/bluetooth-white.svg")
            check(cards[1], "qrc:/icons/terminal-gray.svg", "Ккт", "IP: 127.0.0.1:5555", "qrc:/icons/world-white.svg")
            check(cards[2], "qrc:/icons/warning-gray.svg", "undefined", "bluetooth 01:02:03:04:05:06",
                  "qrc:/icons/bluetooth-white.svg")
            compare(cards[0].height, 64)
            // The kinds the search names, in the window's language.
            appCore.settingspage.setLang("en_US")
            try {
                compare(findChild(cards[0], "typeText").text, "Scales")
                compare(findChild(cards[1], "typeText").text, "Register")
                compare(findChild(cards[2], "typeText").text, "undefined")
            } finally {
                appCore.settingspage.setLang("ru_RU")
            }
            compare(findChild(cards[0], "typeText").text, "Весы")
            // Grey connection icons on the light theme's cards.
            const theme = Theme.theme
            Theme.theme = "light"
            compare(findChild(cards[1], "connectionIcon").source.toString(), "qrc:/icons/world-gray.svg")
            compare(findChild(cards[0], "connectionIcon").source.toString(), "qrc:/icons/bluetooth-gray.svg")
            Theme.theme = theme
            // Switched off, the list goes.
            mouseClick(view.searchSwitch)
            verify(!view.list.visible)
        }
    }
}
