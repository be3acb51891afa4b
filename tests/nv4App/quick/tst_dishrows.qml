import QtQuick
import QtTest
import nv4App

// The dish rows of a department column and of an order card, and the order
// header that the dish and order cards share.
Item {
    id: _case
    width: 800
    height: 600

    Component {
        id: _rowComponent
        DepartamentReceiptItemDelegate { width: 356; height: 64 }
    }

    Component {
        id: _orderRowComponent
        OrderReceiptItemDelegate { width: 388 }
    }

    Component {
        id: _headerComponent
        OrderDelegateHeader { width: 388 }
    }

    Component {
        id: _modifiersComponent
        ListModel {
            ListElement { nameRole: "Без лука"; quantityRole: 1 }
            ListElement { nameRole: "Сыр"; quantityRole: 2 }
            ListElement { nameRole: "Соус"; quantityRole: 0.5 }
        }
    }

    SignalSpy { id: _clickSpy; signalName: "clicked" }

    TestCase {
        name: "DishRows"
        when: windowShown

        function secondsAgo(seconds) {
            return String(Math.floor(Date.now() / 1000) - seconds)
        }

        // The elapsed time right after creation, allowing for a slow second.
        function verifyTime(text, expected) {
            verify(expected.indexOf(text) >= 0, text)
        }

        function test_departmentRowTime() {
            const row = createTemporaryObject(_rowComponent, _case, { time: secondsAgo(75), status: "Готово" })
            const timer = findChild(row, "timer")
            verifyTime(timer.text, ["01:15", "01:16"])
            const first = timer.text
            tryVerify(function () { return timer.text !== first }, 3000)
            const hour = createTemporaryObject(_rowComponent, _case, { time: secondsAgo(3725) })
            verifyTime(findChild(hour, "timer").text, ["01:02:05", "01:02:06"])
        }

        function test_departmentRowCancelled() {
            const row = createTemporaryObject(_rowComponent, _case, { time: secondsAgo(75), isDeleted: true,
                                                                   status: "Готово" })
            compare(findChild(row, "timer").text, "00:00")
            verify(findChild(row, "canceledMark").visible)
            verify(!findChild(row, "statusPill").visible)
        }

        // In English the mark's longer word stays whole and inside the row,
        // in a department column and on an order card.
        function test_cancelledMarkInEnglish_data() {
            return [
                { tag: "department row", component: _rowComponent, properties: { isDeleted: true } },
                { tag: "order row", component: _orderRowComponent, properties: { isCanceled: true } }
            ]
        }

        function test_cancelledMarkInEnglish(data) {
            appCore.settingspage.setLang("en_US")
            try {
                const row = createTemporaryObject(data.component, _case, data.properties)
                const mark = findChild(row, "canceledMark")
                const label = findChild(mark.item, "canceledLabel")
                compare(label.text, "Cancelled")
                verify(label.implicitWidth <= label.width, label.implicitWidth + " > " + label.width)
                const right = mark.mapToItem(row, mark.width, 0).x
                verify(right <= row.width + 0.5, right + " > " + row.width)
                verify(mark.width >= mark.item.implicitWidth)
            } finally {
                appCore.settingspage.setLang("ru_RU")
            }
        }

        function test_departmentRowLook_data() {
            return [
                { tag: "no colour", color: undefined, stripe: Theme.colorBrand, count: 1, text: "1 шт" },
                { tag: "empty colour", color: "", stripe: Theme.colorBrand, count: 0.5, text: "0.5 кг" },
                { tag: "own colour", color: "#FF9B53", stripe: "#FF9B53", count: 0.25, text: "0.25 кг" },
            ]
        }

        function test_departmentRowLook(data) {
            const row = createTemporaryObject(_rowComponent, _case, {
                receiptItemColor: data.color, count: data.count, measurement: data.text.split(" ")[1],
                receiptItemName: "<b>Борщ</b>" })
            verify(Qt.colorEqual(findChild(row, "stripe").color, data.stripe))
            compare(findChild(row, "quantity").text, data.text)
            verify(!findChild(row, "canceledMark").visible)
            verify(findChild(row, "statusPill").visible)
            // Names come from other terminals: shown as typed, never as markup.
            compare(findChild(row, "name").textFormat, Text.PlainText)
        }

        function test_orderRowHeights_data() {
            return [
                { tag: "plain", modifiers: false, height: 64 },
                { tag: "with modifications", modifiers: true, height: 92 },
                { tag: "with a long comment", modifiers: false, height: 64,
                  comment: "очень длинный комментарий к блюду, который не влезает в одну строку и переносится дальше" },
            ]
        }

        function test_orderRowHeights(data) {
            const properties = { receiptItemTime: secondsAgo(10), comment: data.comment || "" }
            if (data.modifiers)
                properties.recipeChanges = createTemporaryObject(_modifiersComponent, _case)
            const row = createTemporaryObject(_orderRowComponent, _case, properties)
            compare(row.height, data.height)
            compare(row.modifierList.visible, data.modifiers)
            if (data.modifiers)
                compare(findChild(row.modifierList.itemAtIndex(1), "chipText").text, "Сыр x2")
            if (data.comment)
                verify(findChild(row, "commentBox").height >= 24)
        }

        function test_orderRow() {
            const row = createTemporaryObject(_orderRowComponent, _case, {
                receiptItemTime: secondsAgo(75), receiptItemQuantity: 2, measurement: "шт" })
            verifyTime(findChild(row, "timer").text, ["01:15", "01:16"])
            compare(findChild(row, "quantity").text, "2 шт")
            compare(row.border.width, 0)
            verify(Qt.colorEqual(findChild(row, "stripe").color, Theme.colorBrand))
            row.isSelected = true
            compare(row.border.width, 2)
            verify(Qt.colorEqual(row.border.color, Theme.colorGreen))
            const first = findChild(row, "timer").text
            tryVerify(function () { return findChild(row, "timer").text !== first }, 3000)
        }

        function test_orderRowCancelled() {
            const row = createTemporaryObject(_orderRowComponent, _case, {
                receiptItemTime: secondsAgo(75), isCanceled: true, receiptItemStaus: "Готово" })
            compare(findChild(row, "timer").text, "00:00")
            verify(findChild(row, "canceledMark").visible)
            verify(!findChild(row, "statusPill").visible)
            // The mark keeps within the row, however wide the hidden pill.
            const mark = findChild(row, "canceledMark")
            verify(mark.mapToItem(row, mark.width, 0).x <= row.width, mark.mapToItem(row, mark.width, 0).x)
            wait(1100)
            compare(findChild(row, "timer").text, "00:00")
        }

        function test_orderRowModifierLine() {
            const model = createTemporaryObject(_modifiersComponent, _case)
            for (let i = 0; i < 6; ++i)
                model.append({ nameRole: "Добавка номер " + i, quantityRole: 1 })
            const row = createTemporaryObject(_orderRowComponent, _case, { recipeChanges: model })
            _clickSpy.target = row
            _clickSpy.clear()
            const line = row.modifierList
            verify(!line.interactive)
            mouseClick(line)
            compare(_clickSpy.count, 1)
            row.isSelected = true
            verify(line.interactive)
            _clickSpy.clear()
            mouseDrag(line, line.width - 20, line.height / 2, -200, 0)
            tryVerify(function () { return line.contentX > 0 })
            compare(_clickSpy.count, 0)
            // Rows follow the model as they come and go.
            model.clear()
            tryCompare(line, "visible", false)
            compare(row.height, 64)
        }

        function test_headerLine1() {
            const header = createTemporaryObject(_headerComponent, _case, {
                delegateNumber: 3, orderNumber: 12, orderTimeStart: "00:00", orderTable: "5", orderHall: "Зал",
                waiterName: "Анна Петрова", inWorkTime: "02:00" })
            compare(findChild(header, "workTimeBox").x, 388 - 84)
            compare(findChild(header, "orderTime").text, "00:00")
            compare(findChild(header, "orderNumber").text, "#12")
            compare(findChild(header, "numberBadge").text, "3")
            compare(findChild(header, "tableLabel").text, "5 стол")
            // Short texts keep their whole widths.
            for (const name of ["orderNumber", "orderTime", "tableLabel", "hallLabel"]) {
                const label = findChild(header, name)
                verify(label.visible, name)
                compare(label.width, label.implicitWidth, name)
                compare(label.truncated, false, name)
            }
            noOverlap(header)
            verify(findChild(header, "waiterLine").visible)
            verify(!findChild(header, "commentLine").visible)
            compare(header.height, 24 + 4 + 20)
        }

        // The spans of line 1's visible parts in the header, left to right,
        // with what each label paints; none overlaps the next, and the last
        // is the elapsed time box at the right edge.
        function noOverlap(header) {
            const names = ["numberBadge", "kindIcon", "orderNumber", "orderTime", "tableLabel", "hallLabel", "workTimeBox"]
            let right = 0
            let previous = ""
            for (const name of names) {
                const part = findChild(header, name)
                if (!part.visible || part.width === 0)
                    continue
                const at = part.mapToItem(header, 0, 0).x
                const painted = part.contentWidth !== undefined && part.contentWidth > part.width ? part.contentWidth : part.width
                verify(at >= right - 0.01, name + " starts at " + at + ", within " + previous + " ending at " + right)
                right = at + painted
                previous = name
            }
            verify(right <= header.width + 0.01)
        }

        function test_headerLongTexts_data() {
            return [
                { tag: "seconds", number: "101", time: 1700000000, table: "12", hall: "Летняя веранда" },
                { tag: "long number", number: "2026-000123456789", time: 1700000000, table: "5", hall: "Зал" },
                { tag: "long table", number: "7", time: "00:00", table: "Банкетный стол у окна", hall: "Главный зал ресторана" },
                { tag: "everything long", number: "x9x9x9x9x9x9x9x9", time: 1700000000, table: "Банкетный стол у окна",
                  hall: "Главный зал ресторана" },
            ]
        }

        // Seconds in the short time, long numbers, tables and halls: the
        // number, the table and the hall elide, nothing overlaps.
        function test_headerLongTexts(data) {
            const header = createTemporaryObject(_headerComponent, _case, {
                delegateNumber: 3, orderNumber: data.number, orderTimeStart: data.time, orderTable: data.table,
                orderHall: data.hall, inWorkTime: "12:34:56" })
            const time = findChild(header, "orderTime")
            // The time is never cut.
            compare(time.width, time.implicitWidth)
            verify(!time.truncated)
            noOverlap(header)
            const number = findChild(header, "orderNumber")
            verify(number.width > 0)
            if (data.number.length > 10)
                verify(number.truncated)
        }

        function test_headerTableOrHall_data() {
            return [
                { tag: "table only", table: "7", hall: "", shown: "tableLabel", hidden: "hallLabel" },
                { tag: "hall only", table: "", hall: "Веранда", shown: "hallLabel", hidden: "tableLabel" },
            ]
        }

        function test_headerTableOrHall(data) {
            const header = createTemporaryObject(_headerComponent, _case, { orderTable: data.table, orderHall: data.hall })
            verify(findChild(header, data.shown).visible)
            compare(findChild(header, data.shown).width, findChild(header, data.shown).implicitWidth)
            verify(!findChild(header, data.hidden).visible)
            compare(findChild(header, "numberBadge").text, "0")
            compare(findChild(header, "workTime").text, "")
        }

        function test_headerDelivery() {
            const header = createTemporaryObject(_headerComponent, _case, { isDelivery: true, waiterName: "Анна Петрова" })
            verify(findChild(header, "kindIcon").source.toString().indexOf("fastdelivery") >= 0)
            verify(findChild(header, "personsGroup").visible)
            verify(!findChild(header, "tableGroup").visible)
            compare(findChild(header, "personsCount").text, "2")
            verify(!findChild(header, "waiterLine").visible)
            compare(header.height, 24)
        }

        function test_headerComment() {
            const longComment = "Без соли, без перца, подать вместе с основным блюдом, стол у окна, гости торопятся на поезд"
            const header = createTemporaryObject(_headerComponent, _case, { comment: longComment })
            const bubble = findChild(header, "commentLine")
            verify(bubble.visible)
            compare(bubble.width, 388)
            compare(bubble.height, 24)
            verify(findChild(header, "comment").truncated)
            header.comment = "Быстро"
            verify(bubble.width < 100)
            compare(header.height, 24 + 4 + 20 + 4 + 24)
        }
    }
}
