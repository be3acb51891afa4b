import QtQuick
import QtTest
import nv4App

// The department column and its status tabs, fed by a dish list model that
// filters by status as the department's model does.
Item {
    id: _case
    width: 800
    height: 900

    Component {
        id: _dishModelComponent
        ListModel {
            property var allItems: []
            property string filter: ""
            property int filterCalls: 0

            function filterByItemStatus(type) {
                filter = type
                ++filterCalls
                clear()
                for (let i = 0; i < allItems.length; ++i) {
                    if (allItems[i].statusRole === type)
                        append(allItems[i])
                }
            }
        }
    }

    Component {
        id: _columnComponent
        DepartamentDelegate {
            width: 380
            maxHeight: 800
        }
    }

    Component {
        id: _tabsComponent
        DepartamentStatusView {
            width: 380
        }
    }

    SignalSpy { id: _clickSpy; signalName: "delegateClicked" }
    SignalSpy { id: _statusSpy; signalName: "statusClicked" }

    TestCase {
        name: "DepartmentColumn"
        when: windowShown

        function dish(status, name, extra) {
            const item = {
                uuidRole: name, menuNameRole: name, statusRole: status, departmentColorRole: "",
                quantityRole: 1, createdAtRole: String(Math.floor(Date.now() / 1000) - 30),
                measurementRole: "шт", isItemDeletedRole: false
            }
            for (const key in extra)
                item[key] = extra[key]
            return item
        }

        function dishModel(items) {
            const model = createTemporaryObject(_dishModelComponent, _case)
            model.allItems = items
            return model
        }

        function column(properties) {
            const item = createTemporaryObject(_columnComponent, _case, properties || {})
            verify(item)
            return item
        }

        function test_nextStatus_data() {
            return [
                { tag: "pending to ready over empty preparing", from: "pending", counts: [3, 0, 2], expect: "ready" },
                { tag: "pending to preparing", from: "pending", counts: [3, 1, 2], expect: "preparing" },
                { tag: "all empty stays", from: "pending", counts: [0, 0, 0], expect: "pending" },
                { tag: "preparing back to pending", from: "preparing", counts: [4, 1, 0], expect: "pending" },
                { tag: "preparing to ready", from: "preparing", counts: [4, 1, 1], expect: "ready" },
                { tag: "ready to pending", from: "ready", counts: [1, 1, 1], expect: "pending" },
                { tag: "ready to preparing", from: "ready", counts: [0, 1, 1], expect: "preparing" },
                { tag: "ready alone stays", from: "ready", counts: [0, 0, 1], expect: "ready" },
            ]
        }

        function test_nextStatus(data) {
            const model = dishModel([dish("pending", "a"), dish("preparing", "b"), dish("ready", "c")])
            const item = column({ itemModel: model, itemPendingCount: data.counts[0],
                                  itemPrepareCount: data.counts[1], itemReadyCount: data.counts[2] })
            item.selectStatus(data.from)
            item.nextItemStatus()
            compare(item.selectedStatus, data.expect)
            compare(model.filter, data.expect)
            compare(item.listView.count, 1)
            compare(model.get(0).statusRole, data.expect)
        }

        function test_newColumnAppliesFirstTab() {
            const model = dishModel([dish("pending", "a"), dish("ready", "b")])
            model.filterByItemStatus("ready")
            const item = column({ itemModel: model, itemPendingCount: 1, itemReadyCount: 1 })
            compare(item.selectedStatus, "pending")
            compare(model.filter, "pending")
            compare(item.listView.count, 1)
        }

        function test_tabClickFilters() {
            const model = dishModel([dish("pending", "a"), dish("preparing", "b"), dish("preparing", "c")])
            const item = column({ itemModel: model, itemPendingCount: 1, itemPrepareCount: 2, isSelected: true })
            mouseClick(findChild(item, "statusTab_preparing"))
            compare(item.selectedStatus, "preparing")
            compare(item.listView.count, 2)
            // The empty tab takes no click.
            mouseClick(findChild(item, "statusTab_ready"))
            compare(item.selectedStatus, "preparing")
        }

        function test_scrolling() {
            const items = []
            for (let i = 0; i < 5; ++i)
                items.push(dish("pending", "dish " + i))
            const model = dishModel(items)
            const item = column({ itemModel: model, itemPendingCount: 5, isSelected: true })
            const list = item.listView
            // Five rows of 64 with 8 between: 352; the list is made 100 shorter.
            tryCompare(list, "contentHeight", 352)
            item.maxHeight = 252 + list.y + 82
            compare(list.height, 252)
            verify(list.interactive)
            const steps = [60, 100, 100]
            for (let i = 0; i < steps.length; ++i) {
                item.scrollUp()
                tryCompare(list, "contentY", steps[i])
            }
            const back = [40, 0, 0]
            for (let i = 0; i < back.length; ++i) {
                item.scrollDown()
                tryCompare(list, "contentY", back[i])
            }
            // A swipe moves the list of a selected column.
            mouseDrag(list, list.width / 2, list.height - 10, 0, -150)
            tryVerify(function () { return list.contentY > 0 })
        }

        function test_unselectedColumn() {
            const items = []
            for (let i = 0; i < 5; ++i)
                items.push(dish("pending", "dish " + i))
            const item = column({ itemModel: dishModel(items), itemPendingCount: 5, maxHeight: 400 })
            const list = item.listView
            verify(!list.enabled)
            const area = findChild(item, "clickArea")
            verify(area.visible)
            _clickSpy.target = item
            _clickSpy.clear()
            mouseDrag(list, list.width / 2, list.height - 10, 0, -150)
            wait(50)
            compare(list.contentY, 0)
            _clickSpy.clear()
            mouseClick(item)
            compare(_clickSpy.count, 1)
            item.isSelected = true
            verify(!area.visible)
            verify(list.enabled)
            _clickSpy.clear()
            mouseClick(item, 5, 5)
            compare(_clickSpy.count, 0)
        }

        function test_headerColour_data() {
            return [
                { tag: "own colour", color: "#123456", expect: "#123456" },
                { tag: "empty", color: "", expect: "" },
                { tag: "not a colour", color: "no colour", expect: "" },
                { tag: "unset", color: undefined, expect: "" },
            ]
        }

        function test_headerColour(data) {
            const item = column({ name: "Горячий цех", headerColor: data.color })
            const expect = data.expect !== "" ? data.expect : Utils.colorByUsername("Горячий цех")
            verify(Qt.colorEqual(findChild(item, "header").color, expect))
            const twin = column({ name: "Горячий цех", headerColor: data.color })
            verify(Qt.colorEqual(findChild(twin, "header").color, findChild(item, "header").color))
        }

        function test_statusNamesAndColours() {
            const model = dishModel([dish("bogus", "a")])
            const item = column({ itemModel: model, itemPendingCount: 1 })
            compare(item.getStatusName("ready"), "Готово")
            verify(Qt.colorEqual(item.getStatusColor("preparing"), Theme.colorOrange))
            compare(item.getStatusName("bogus"), "")
            verify(Qt.colorEqual(item.getStatusColor("bogus"), Theme.colorBrand))
            // A row whose status is none of the three shows an empty label on brand.
            model.clear()
            model.append(dish("bogus", "a"))
            tryVerify(function () { return item.listView.itemAtIndex(0) !== null })
            const row = item.listView.itemAtIndex(0)
            compare(row.status, "")
            verify(Qt.colorEqual(row.statusColor, Theme.colorBrand))
        }

        function test_countsRebuildTabs() {
            const item = column({ itemPendingCount: 1 })
            compare(item.statuses[1].count, 0)
            item.itemPrepareCount = 4
            compare(item.statuses[1].count, 4)
            verify(findChild(findChild(item, "statusTab_preparing"), "statusBadge").visible)
        }

        function test_emptyTab_data() {
            return [
                { tag: "selected", selected: "ready", underline: 2 },
                { tag: "not selected", selected: "pending", underline: 1 },
            ]
        }

        function test_emptyTab(data) {
            const tabs = createTemporaryObject(_tabsComponent, _case, {
                statusModel: [{ name: "A", type: "pending", color: "red", count: 1 },
                              { name: "B", type: "ready", color: "green", count: 0 }],
                selectedStatus: data.selected })
            _statusSpy.target = tabs
            _statusSpy.clear()
            const tab = findChild(tabs, "statusTab_ready")
            verify(!findChild(tab, "statusBadge").visible)
            verify(Qt.colorEqual(findChild(tab, "statusName").color, Theme.colorTextDisable))
            const line = findChild(tab, "statusUnderline")
            verify(Qt.colorEqual(line.color, Theme.colorIconDisable))
            compare(line.height, data.underline)
            mouseClick(tab)
            compare(_statusSpy.count, 0)
        }

        function test_tabs() {
            const tabs = createTemporaryObject(_tabsComponent, _case, {
                statusModel: [{ name: "A", type: "pending", color: "red", count: 1 },
                              { name: "B", type: "preparing", color: "orange", count: 3 },
                              { name: "C", type: "ready", color: "green", count: 2 }],
                selectedStatus: "nothing" })
            _statusSpy.target = tabs
            _statusSpy.clear()
            const types = ["pending", "preparing", "ready"]
            for (let i = 0; i < types.length; ++i) {
                const line = findChild(findChild(tabs, "statusTab_" + types[i]), "statusUnderline")
                compare(line.height, 1)
                verify(Qt.colorEqual(line.color, Theme.colorStrokeLight))
            }
            tabs.selectedStatus = "preparing"
            const current = findChild(tabs, "statusTab_preparing")
            verify(Qt.colorEqual(findChild(current, "statusUnderline").color, Theme.colorBrand))
            compare(findChild(current, "statusBadge").text, "3")
            compare(current.width, 380 / 3 - 18)
            mouseClick(current)
            mouseClick(current)
            compare(_statusSpy.count, 2)
            compare(_statusSpy.signalArguments[1][0], "preparing")
        }

        // A busy evening: three and four digits, Russian and English names;
        // each tab's name and count stay inside the tab, the count's digits
        // inside their pill, the name whole (shrunk rather than cut).
        function test_tabsFitTheirCounts_data() {
            return [
                { tag: "Russian, hundreds", names: ["Не готовится", "Готовится", "Готово"], counts: [117, 142, 218] },
                { tag: "Russian, thousands", names: ["Не готовится", "Готовится", "Готово"], counts: [1117, 3142, 9218] },
                { tag: "English, thousands", names: ["Not cooking", "Cooking", "Ready"], counts: [1234, 5678, 9999] }
            ]
        }

        function test_tabsFitTheirCounts(data) {
            const types = ["pending", "preparing", "ready"]
            const tabs = createTemporaryObject(_tabsComponent, _case, {
                statusModel: types.map(function (type, i) {
                    return { name: data.names[i], type: type, color: "red", count: data.counts[i] }
                }),
                selectedStatus: "pending" })
            for (let i = 0; i < types.length; ++i) {
                const tab = findChild(tabs, "statusTab_" + types[i])
                const name = findChild(tab, "statusName")
                const badge = findChild(tab, "statusBadge")
                const left = name.mapToItem(tab, 0, 0).x
                const right = badge.mapToItem(tab, badge.width, 0).x
                verify(left >= 0 && right <= tab.width + 0.5, data.tag + " " + types[i] + ": " + left + ".." + right
                       + " in " + tab.width)
                compare(badge.text, String(data.counts[i]))
                verify(badge.width >= badge.implicitWidth && badge.contentWidth <= badge.width)
                verify(!name.truncated, [name.text, name.width, name.implicitWidth, name.contentWidth, name.font.pixelSize, tab.width].join(' '))
            }
        }

        // The column's hints are made while shown only: its loaders hold
        // them.
        function test_toolTips() {
            const item = column({ number: 3 })
            item.isToolTipsOpened = true
            const tips = [findChild(item, "numberTip"), findChild(item, "statusTip")]
            verify(!tips[0].item && !tips[1].item)
            item.isVisible = true
            tryVerify(function () { return tips[0].item && tips[0].item.visible && tips[1].item && tips[1].item.visible })
            compare(tips[0].item.toolTipText, "3")
            item.isVisible = false
            tryVerify(function () { return !tips[0].item && !tips[1].item })
        }
    }
}
