import QtQuick
import QtTest
import nv4App

// The header and what it holds: the user card, the connection button and
// its popup, the tab bar with its counts, the user menu driven by the
// keypad's functions, the logo's hidden trigger and the status badge.
Item {
    id: _case
    width: 1280
    height: 776

    ListModel {
        id: _devices
        ListElement { name: "Касса 1"; online: false }
        ListElement { name: "Кухня 2"; online: true }
    }

    TestCase {
        name: "Header"
        when: windowShown

        Component {
            id: _userComponent
            UserProfile {
                firstname: "Иван"
                lastname: "Петров"
                post: "Повар"
            }
        }
        Component {
            id: _connectComponent
            NVStatusConnect {
                httpConnected: false
                localSyncIsEnabled: false
                localSyncIsConnected: false
            }
        }
        Component {
            id: _popupComponent
            StatusConnectPopup {
                httpConnected: true
                localSyncIsEnabled: false
                typeLocalSync: "mqtt"
                localSyncIsConnected: false
                localDeviceModel: _devices
            }
        }
        Component {
            id: _headerComponent
            HeaderWidget {
                width: 1264
                firstname: "Иван"
                lastname: "Петров"
                post: "Повар"
                localSyncIsEnabled: false
                typeLocalSync: ""
                localSyncIsConnected: false
                localDeviceModel: _devices
                currentPage: 1
                allPages: 2
                isScrollPageVisible: true
                isCanScrollPrev: false
                isCanScrollNext: true
                departamentsCount: 3
                ordersCount: 5
                receiptItemsCount: 12
                modelPopup: [{ type: "support", icon: "", text: "Поддержка" },
                             { type: "settings", icon: "", text: "Настройки" },
                             { type: "other", icon: "", text: "Другое" }]
            }
        }
        Component {
            id: _spyComponent
            SignalSpy {}
        }
        Component {
            id: _barComponent
            NVToolBar {
                width: DpiSettings.scaling(386)
            }
        }

        function spy(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        function numbers(header) {
            return header.toolBarModel.map(function (tab) { return tab.number })
        }

        function test_userCard() {
            const card = createTemporaryObject(_userComponent, _case)
            verify(findChild(card, "avatarInitials").visible)
            verify(!findChild(card, "avatarPicture").visible)
            compare(findChild(card, "avatarInitials").color, Qt.color(Utils.colorByUsername("Иван Петров")))
            verify(findChild(card, "nameColumn").visible)
            compare(findChild(card, "nameLabel").text, "Иван Петров")
            compare(findChild(card, "postLabel").text, "Повар")
            card.avatar = "qrc:/icons/logo/nv-logo.svg"
            verify(findChild(card, "avatarPicture").visible)
            verify(!findChild(card, "avatarInitials").visible)
            // A name wider than the card hides name and role; the arrow stays.
            card.lastname = "Петров-Водкин-Александровский-Преображенский"
            verify(!findChild(card, "nameColumn").visible)
            verify(findChild(card, "arrow").visible)
            const clicks = spy(card, "clicked")
            mouseClick(card, 20, 20)
            mouseClick(card, card.width - 24, card.height / 2)
            compare(clicks.count, 2)
        }

        function test_connectIcon_data() {
            return [
                { tag: "cloud up", local: false, localUp: false, http: true, icon: "connect-cloud" },
                { tag: "cloud up, local flag ignored", local: false, localUp: true, http: true, icon: "connect-cloud" },
                { tag: "cloud down", local: false, localUp: true, http: false, icon: "disconnect-cloud" },
                { tag: "both up", local: true, localUp: true, http: true, icon: "connect-cloud-connect-mqtt" },
                { tag: "local down", local: true, localUp: false, http: true, icon: "connect-cloud-disconnect-mqtt" },
                { tag: "cloud down, local up", local: true, localUp: true, http: false,
                  icon: "disconnect-cloud-connect-mqtt" },
                { tag: "both down", local: true, localUp: false, http: false,
                  icon: "disconnect-cloud-disconnect-mqtt" }
            ]
        }

        function test_connectIcon(data) {
            const button = createTemporaryObject(_connectComponent, _case, {
                httpConnected: data.http, localSyncIsEnabled: data.local, localSyncIsConnected: data.localUp })
            compare(String(button.source), "qrc:/icons/connect/" + data.icon + ".svg")
            compare(button.width, DpiSettings.scaling(64))
        }

        function test_popupRows() {
            const popup = createTemporaryObject(_popupComponent, _case, { allOperationCount: 1234567 })
            popup.open()
            tryCompare(popup, "opened", true)
            compare(findChild(popup.contentItem, "countRow").value, "1 234 567")
            popup.allOperationCount = 999
            compare(findChild(popup.contentItem, "countRow").value, "999")
            popup.allOperationCount = 0
            compare(findChild(popup.contentItem, "countRow").value, "0")
            compare(findChild(popup.contentItem, "cloudRow").value, "Online")
            verify(Qt.colorEqual(findChild(popup.contentItem, "cloudRow").valueColor, Theme.colorGreen))
            popup.httpConnected = false
            compare(findChild(popup.contentItem, "cloudRow").value, "Offline")
            verify(Qt.colorEqual(findChild(popup.contentItem, "cloudRow").valueColor, Theme.colorRed))

            // The local row only while local synchronisation is on.
            const local = findChild(popup.contentItem, "localRow")
            const devices = findChild(popup.contentItem, "devices")
            verify(!local.visible)
            const devicesY = devices.y
            popup.localSyncIsEnabled = true
            verify(local.visible)
            compare(local.title, "Локальный статус соединения (mqtt)")
            compare(local.value, "Offline")
            tryVerify(function () { return devices.y > devicesY })
            popup.localSyncIsConnected = true
            compare(local.value, "Online")

            // Every terminal with a green dot, online or not.
            const repeater = findChild(popup.contentItem, "deviceRepeater")
            compare(repeater.count, 2)
            for (let i = 0; i < 2; ++i) {
                const row = repeater.itemAt(i)
                compare(findChild(row, "deviceName").text, _devices.get(i).name)
                verify(Qt.colorEqual(findChild(row, "deviceDot").color, Theme.colorGreen))
            }
            popup.close()
        }

        function test_lastUpdate() {
            const popup = createTemporaryObject(_popupComponent, _case)
            const now = new Date(2026, 11, 14, 15, 30)
            popup.lastUpdate = new Date(2026, 11, 14, 9, 5).getTime() / 1000
            compare(popup.lastUpdateText(now), "09:05")
            popup.lastUpdate = new Date(2025, 0, 3, 9, 5).getTime() / 1000
            compare(popup.lastUpdateText(now), new Date(2025, 0, 3).toLocaleString(Qt.locale(), "d MMM yyyy"))
            popup.lastUpdate = 0
            compare(popup.lastUpdateText(now), new Date(0).toLocaleString(Qt.locale(), "d MMM yyyy"))
        }

        function test_tabCounts() {
            const header = createTemporaryObject(_headerComponent, _case)
            compare(numbers(header), [3, 5, 12])
            compare(header.toolBarModel.map(function (tab) { return tab.type }),
                    ["departments", "orders", "receipt_items"])
            header.ordersCount = 6
            compare(numbers(header), [3, 6, 12])
            header.isGeneralShiftOpened = false
            compare(numbers(header), [0, 0, 0])
            header.ordersCount = 7
            compare(numbers(header), [0, 0, 0])
            header.isGeneralShiftOpened = true
            compare(numbers(header), [3, 7, 12])
        }

        // A busy evening: the tab bar's tabs follow each other across the
        // bar, each name and count inside its own tab (none reaches into the
        // next), the digits inside their pill and each name whole.
        function test_toolBarTabsFit_data() {
            return [
                { tag: "Russian, few", names: ["Цеха", "Заказы", "Блюда"], numbers: [3, 5, 12] },
                { tag: "Russian, hundreds", names: ["Цеха", "Заказы", "Блюда"], numbers: [117, 142, 218] },
                { tag: "English, thousands", names: ["Departments", "Orders", "Dishes"], numbers: [1234, 5678, 9999] }
            ]
        }

        function test_toolBarTabsFit(data) {
            const bar = createTemporaryObject(_barComponent, _case, {
                model: data.names.map(function (name, i) { return { name: name, number: data.numbers[i], type: name } })
            })
            const list = bar.contentItem
            tryCompare(list, "count", 3)
            let edge = 0
            for (let i = 0; i < 3; ++i) {
                const tab = list.itemAtIndex(i)
                verify(tab)
                fuzzyCompare(tab.x, edge, 1)
                edge = tab.x + tab.width
                const content = findChild(tab, "tabContent")
                const name = findChild(tab, "tabName")
                const count = findChild(tab, "tabCount")
                const left = content.mapToItem(tab, 0, 0).x
                const right = count.mapToItem(tab, count.width, 0).x
                verify(left >= 0 && right <= tab.width + 0.5, data.tag + " " + i + ": " + left + ".." + right
                       + " in " + tab.width)
                verify(count.children[0].implicitWidth < count.width)
                compare(count.children[0].text, String(data.numbers[i]))
                verify(!name.truncated, [name.text, name.width, name.implicitWidth, name.contentWidth, name.font.pixelSize, tab.width, count.width].join(' '))
            }
            fuzzyCompare(edge, bar.width, 1)
        }

        // A page's title beside the back button takes the bar's room and is
        // cut only when that runs out, also with the status badge shown.
        function test_titleUsesTheRoom() {
            const header = createTemporaryObject(_headerComponent, _case, {
                isScrollPageVisible: false, title: "Технологическая карта" })
            const title = findChild(header, "title")
            verify(findChild(header, "backGroup").visible)
            verify(!title.truncated, title.width + " for " + title.implicitWidth)
            header.statusTitle = "Синхронизация"
            verify(!title.truncated, title.width + " for " + title.implicitWidth)
            const badge = findChild(header, "statusBadge")
            verify(title.mapToItem(header, title.width, 0).x <= badge.mapToItem(header, 0, 0).x)
            header.title = "Очень длинное название страницы, которому не хватит никакой ширины заголовка"
            verify(title.truncated)
        }

        function test_toolBarKeepsItsTab() {
            const header = createTemporaryObject(_headerComponent, _case)
            const chosen = spy(header, "toolBarClicked")
            const bar = findChild(header, "toolBar")
            header.moveNVToolBar()
            header.moveNVToolBar()
            compare(bar.currentIndex, 2)
            compare(chosen.signalArguments.map(function (a) { return a[0] }), ["orders", "receipt_items"])
            // A count changes: the list is rebuilt, the tab stays.
            header.receiptItemsCount = 11
            compare(bar.currentIndex, 2)
            compare(bar.model[2].number, 11)
            // After the last tab comes the first.
            header.moveNVToolBar()
            compare(bar.currentIndex, 0)
            compare(chosen.count, 3)
            compare(chosen.signalArguments[2][0], "departments")
            // The lock's reset: the first tab, no signal, and a rebuild keeps it.
            header.moveNVToolBar()
            header.resetToolBar()
            compare(bar.currentIndex, 0)
            compare(chosen.count, 4)
            header.departamentsCount = 4
            compare(bar.currentIndex, 0)
        }

        function test_userMenuKeys() {
            const header = createTemporaryObject(_headerComponent, _case)
            const menu = findChild(header, "userMenu")
            const settings = spy(header, "settingsClicked")
            const support = spy(header, "supportClicked")
            const opened = spy(header, "popupOpen")
            header.nextPopupType()
            compare(menu.selected, -1)
            header.openPopup()
            tryCompare(header, "isPopupOpened", true)
            tryCompare(opened, "count", 1)
            // Enter with nothing highlighted does nothing.
            header.keyEnterPressed()
            verify(header.isPopupOpened)
            const seen = []
            for (let i = 0; i < 4; ++i) {
                header.nextPopupType()
                seen.push(menu.selected)
            }
            compare(seen, [0, 1, 2, 0])
            header.nextPopupType()
            header.keyEnterPressed()
            tryCompare(header, "isPopupOpened", false)
            compare(settings.count, 1)
            compare(menu.selected, -1)
            // Reopened, the highlight starts again from nothing.
            header.openPopup()
            tryCompare(header, "isPopupOpened", true)
            compare(menu.selected, -1)
            header.nextPopupType()
            header.keyEnterPressed()
            tryCompare(header, "isPopupOpened", false)
            compare(support.count, 1)
            // An entry of another type only closes the menu.
            header.openPopup()
            tryCompare(header, "isPopupOpened", true)
            header.nextPopupType()
            header.nextPopupType()
            header.nextPopupType()
            header.keyEnterPressed()
            tryCompare(header, "isPopupOpened", false)
            compare(settings.count + support.count, 2)
        }

        function test_logoTaps() {
            const header = createTemporaryObject(_headerComponent, _case)
            const secret = spy(header, "secretMenuCalled")
            const logo = findChild(header, "logo")
            waitForRendering(header)
            for (let i = 0; i < 5; ++i)
                mouseClick(logo)
            compare(secret.count, 1)
            wait(1100)
            for (let i = 0; i < 4; ++i)
                mouseClick(logo)
            wait(1100)
            mouseClick(logo)
            compare(secret.count, 1)
        }

        function test_statusBadge() {
            const header = createTemporaryObject(_headerComponent, _case, { statusColor: "#F36E0E" })
            const badge = findChild(header, "statusBadge")
            verify(!badge.visible)
            header.statusTitle = "Стоп-лист"
            verify(badge.visible)
            verify(Qt.colorEqual(badge.color, "#F36E0E"))
            // A colour alone does not repaint; the next title does.
            header.statusColor = "#64CC64"
            verify(Qt.colorEqual(badge.color, "#F36E0E"))
            header.statusTitle = "Пауза"
            verify(Qt.colorEqual(badge.color, "#64CC64"))
            header.statusTitle = ""
            verify(!badge.visible)
        }

        function test_pagingAndTitle() {
            const header = createTemporaryObject(_headerComponent, _case, { title: "Настройки" })
            const prev = findChild(header, "prevButton")
            const next = findChild(header, "nextButton")
            const prevClicks = spy(header, "prevClicked")
            const nextClicks = spy(header, "nextClicked")
            compare(findChild(header, "pageLabel").text, "стр 1/2")
            verify(!prev.enabled)
            compare(String(prev.source), "qrc:/icons/arrow-back-disabled.svg")
            compare(String(next.source), "qrc:/icons/arrow-to-white.svg")
            mouseClick(prev)
            mouseClick(next)
            compare(prevClicks.count, 0)
            compare(nextClicks.count, 1)
            verify(findChild(header, "toolBar").visible)
            verify(!findChild(header, "backGroup").visible)
            header.isScrollPageVisible = false
            verify(findChild(header, "backGroup").visible)
            compare(findChild(header, "title").text, "Настройки")
            verify(!findChild(header, "pagingGroup").visible)
            verify(!findChild(header, "toolBar").visible)
            const back = spy(header, "backClicked")
            mouseClick(findChild(header, "backButton"))
            compare(back.count, 1)
        }

        function test_blur() {
            const header = createTemporaryObject(_headerComponent, _case)
            verify(!findChild(header, "blur").visible)
            header.isNeedBloor = true
            verify(findChild(header, "blur").visible)
        }
    }
}
