import QtQuick
import QtTest
import nv4App

// The dish card and the order card, fed by list models with the roles of
// the dish and order models.
Item {
    id: _case
    width: 1000
    height: 900

    Component {
        id: _dishCardComponent
        ReceiptItemDelegate { width: 400; height: 260 }
    }

    Component {
        id: _orderCardComponent
        OrderDelegate { width: 412; listHeight: 700 }
    }

    Component {
        id: _modifiersComponent
        ListModel {
            ListElement { nameRole: "Без лука"; quantityRole: 1 }
            ListElement { nameRole: "Сыр"; quantityRole: 2 }
        }
    }

    Component {
        id: _listModelComponent
        ListModel {}
    }

    SignalSpy { id: _clickSpy; signalName: "delegateClicked" }
    SignalSpy { id: _enterSpy; signalName: "enterClicked" }
    SignalSpy { id: _itemSpy; signalName: "clickedToItem" }
    SignalSpy { id: _recipeSpy; signalName: "recipeClicked" }

    TestCase {
        name: "KitchenCards"
        when: windowShown

        function now() {
            return Math.floor(Date.now() / 1000)
        }

        function watch(card) {
            _clickSpy.target = card
            _enterSpy.target = card
            _itemSpy.target = card.clickedToItem !== undefined ? card : null
            _clickSpy.clear()
            _enterSpy.clear()
            _itemSpy.clear()
        }

        function dishCard(properties) {
            const base = { uuid: "d1", receiptItemNumber: 17, receiptItemTimeStart: now() - 600,
                           receiptItemTable: "4", receiptItemHall: "Зал", personFirstName: "Анна",
                           personLastName: "Петрова", inWorkTime: now() - 75, receiptItemName: "Борщ",
                           receiptItemCount: 2, measurement: "шт", status: "pending" }
            for (const key in properties)
                base[key] = properties[key]
            const card = createTemporaryObject(_dishCardComponent, _case, base)
            verify(card)
            watch(card)
            return card
        }

        function test_dishCardButton_data() {
            return [
                { tag: "pending", status: "pending", type: "primary", text: "Готовить", color: Theme.colorBrand },
                { tag: "preparing", status: "preparing", type: "secondary", text: "Завершить", color: Theme.colorGreen },
                { tag: "unknown", status: "ready", type: "primary", text: "Готовить", color: Theme.colorBrand },
            ]
        }

        function test_dishCardButton(data) {
            const card = dishCard({ status: data.status })
            compare(card.actionButton.type, data.type)
            compare(card.actionButton.text, data.text)
            verify(Qt.colorEqual(card.actionButton.color, data.color))
            verify(card.actionButton.enabled)
        }

        function test_dishCardClicks() {
            const card = dishCard({ isHasRecipe: true })
            mouseClick(card.actionButton)
            compare(_clickSpy.count, 1)
            compare(_enterSpy.count, 0)
            card.isSelected = true
            compare(card.border.width, 2)
            mouseClick(card.actionButton)
            compare(_enterSpy.count, 1)
            compare(_clickSpy.count, 1)
            _recipeSpy.target = card
            _recipeSpy.clear()
            mouseClick(findChild(card, "bookIcon"))
            compare(_recipeSpy.count, 1)
        }

        function test_dishCardCancelled() {
            const card = dishCard({ isCanceled: true, isSelected: true })
            verify(!card.actionButton.enabled)
            verify(findChild(card, "canceledMark").visible)
            mouseClick(card.actionButton)
            compare(_enterSpy.count, 0)
            compare(findChild(card.header, "workTime").text, "00:00")
            compare(findChild(card.header, "orderTime").text, "00:00")
            wait(1100)
            compare(findChild(card.header, "workTime").text, "00:00")
        }

        function test_dishCardTimeTicksAndFreezes() {
            const card = dishCard({})
            const label = findChild(card.header, "workTime")
            verify(["01:15", "01:16"].indexOf(label.text) >= 0, label.text)
            const first = label.text
            tryVerify(function () { return label.text !== first }, 3000)
            card.isCanceled = true
            const frozen = label.text
            wait(1100)
            compare(label.text, frozen)
        }

        // The cards' times move on one shared tick (one frame a second for
        // all the cards on screen, not one for each card).
        function test_dishCardsTickTogether() {
            const first = dishCard({ uuid: "d1" })
            wait(400)
            const second = dishCard({ uuid: "d2" })
            const changes = [[], []]
            const labels = [findChild(first.header, "workTime"), findChild(second.header, "workTime")]
            for (let i = 0; i < 2; ++i) {
                const times = changes[i]
                labels[i].textChanged.connect(function () { times.push(Date.now()) })
            }
            tryVerify(function () { return changes[1].length >= 2 }, 5000)
            // A text that a tick leaves as it was does not change: each of
            // the second card's changes comes with one of the first's.
            for (const at of changes[1])
                verify(changes[0].some(function (other) { return Math.abs(other - at) < 100 }),
                       changes[0] + " / " + changes[1])
        }

        function test_dishCardHeader_data() {
            return [
                { tag: "full", props: {}, waiter: "Анна Петрова", number: "#17" },
                { tag: "first name only", props: { personLastName: "" }, waiter: "", number: "#17" },
                { tag: "last name only", props: { personFirstName: undefined }, waiter: "", number: "#17" },
                { tag: "no number", props: { receiptItemNumber: undefined }, waiter: "Анна Петрова", number: "#0" },
                { tag: "number zero", props: { receiptItemNumber: 0 }, waiter: "Анна Петрова", number: "#0" },
            ]
        }

        function test_dishCardHeader(data) {
            const card = dishCard(data.props)
            compare(findChild(card.header, "waiterName").text, data.waiter)
            compare(findChild(card.header, "orderNumber").text, data.number)
        }

        function test_dishCardBody() {
            const card = dishCard({ comment: "Без соли" })
            const box = findChild(card, "commentBox")
            verify(!card.modifierList.visible)
            verify(box.visible)
            compare(box.y, 0)
            card.recipeChange = createTemporaryObject(_modifiersComponent, _case)
            verify(card.modifierList.visible)
            tryCompare(box, "y", 28)
            compare(findChild(card, "quantity").text, "2 шт")
            card.comment = "Очень длинный комментарий. ".repeat(12)
            compare(box.height, 52)
            verify(findChild(card, "comment").height <= 52)
            card.comment = ""
            verify(!box.visible)
        }

        function test_dishCardModifierStrip() {
            const model = createTemporaryObject(_modifiersComponent, _case)
            for (let i = 0; i < 8; ++i)
                model.append({ nameRole: "Добавка " + i, quantityRole: 1 })
            const card = dishCard({ recipeChange: model, isSelected: true })
            const strip = card.modifierList
            compare(strip.currentIndex, 0)
            card.prevItemRecipeChange()
            compare(strip.currentIndex, 0)
            card.nextItemRecipeChange()
            compare(strip.currentIndex, 1)
            for (let i = 0; i < 20; ++i)
                card.nextItemRecipeChange()
            compare(strip.currentIndex, 9)
            card.prevItemRecipeChange()
            compare(strip.currentIndex, 8)
        }

        // A card the grid keeps for another dish after a refresh shows that
        // dish's time in work at once and its modifications from the first.
        function test_dishCardShownAgain() {
            const model = createTemporaryObject(_modifiersComponent, _case)
            for (let i = 0; i < 8; ++i)
                model.append({ nameRole: "Добавка " + i, quantityRole: 1 })
            const card = dishCard({ recipeChange: model, isSelected: true })
            const label = findChild(card.header, "workTime")
            for (let i = 0; i < 3; ++i)
                card.nextItemRecipeChange()
            compare(card.modifierList.currentIndex, 3)
            card.inWorkTime = now() - 125
            card.shownAgain()
            verify(["02:05", "02:06"].indexOf(label.text) >= 0, label.text)
            compare(card.modifierList.currentIndex, 0)
            card.isCanceled = true
            card.shownAgain()
            compare(label.text, "00:00")
        }

        // Whether the hint `tip` lies inside `button` (at `offset` in the
        // card) beside its centred label, not on it.
        function besideLabel(tip, button, offset) {
            const labelRight = offset.x + button.x + (button.width + button.contentWidth) / 2
                               - button.margin
            return tip.x >= labelRight && tip.x + tip.width <= offset.x + button.x + button.width
                   && tip.y >= offset.y + button.y && tip.y + tip.height <= offset.y + button.y + button.height
        }

        // The key hints: the card's digit over its top edge and "Enter" in
        // its button beside the label, while the hints are on and the card
        // is on the page; a card makes them only then.
        function test_dishCardKeyHints() {
            const card = dishCard({ delegateNumber: 5, isToolTipsOpened: true })
            const number = findChild(card, "numberTip")
            const enter = findChild(card, "enterTip")
            verify(!number.item && !enter.item)
            card.isVisible = true
            verify(number.item.visible && enter.item.visible)
            compare(number.item.toolTipText, "5")
            compare(enter.item.toolTipText, "Enter")
            compare(number.item.x, (card.width - number.item.width) / 2)
            verify(besideLabel(enter.item, card.actionButton, Qt.point(0, 0)),
                   JSON.stringify([enter.item.x, enter.item.y, card.actionButton.x, card.actionButton.y,
                                   card.actionButton.width, card.actionButton.contentWidth]))
            card.isToolTipsOpened = false
            verify(!number.item && !enter.item)
            card.isToolTipsOpened = true
            verify(number.item.visible && enter.item.visible)
            card.closeToolTips()
            verify(!number.item && !enter.item)
            card.openToolTips()
            verify(number.item.visible)
            card.isVisible = false
            verify(!number.item && !enter.item)
        }

        function dishLines(statuses) {
            const model = createTemporaryObject(_listModelComponent, _case)
            for (let i = 0; i < statuses.length; ++i)
                model.append({ uuidRole: "item-" + i, quantityRole: 1, createdAtRole: String(now() - 60),
                               menuNameRole: "Блюдо " + i, departmentColorRole: "", statusRole: statuses[i],
                               measurementRole: "шт", commentRole: "", isItemDeletedRole: false })
            return model
        }

        function orderCard(properties) {
            const base = { delegateNumber: 1, orderNumber: "12", orderTimeStart: now() - 300, orderTable: "3",
                           orderHall: "Зал", personFirstName: "Анна", personLastName: "Петрова",
                           receiptItemModel: dishLines(["ready", "ready", "ready"]), isCanFinishOrder: true }
            for (const key in properties)
                base[key] = properties[key]
            const card = createTemporaryObject(_orderCardComponent, _case, base)
            verify(card)
            watch(card)
            return card
        }

        function test_orderButtons_data() {
            return [
                { tag: "open, both steps", packaged: true, given: true, status: "opened", pack: true, give: false },
                { tag: "packaged, both steps", packaged: true, given: true, status: "packaged", pack: false, give: true },
                { tag: "packaged, no hand-out", packaged: true, given: false, status: "packaged", pack: false, give: false },
                { tag: "open, hand-out only", packaged: false, given: true, status: "opened", pack: false, give: false },
                { tag: "packaged, hand-out only", packaged: false, given: true, status: "packaged", pack: false, give: true },
                { tag: "open, no steps", packaged: false, given: false, status: "opened", pack: false, give: false },
                { tag: "packaged, no steps", packaged: false, given: false, status: "packaged", pack: false, give: false },
            ]
        }

        function test_orderButtons(data) {
            const card = orderCard({ isEnabledPackaged: data.packaged, isEnabledGiven: data.given,
                                     statusName: data.status, isSelected: true })
            compare(card.packButton.visible, data.pack)
            compare(card.giveButton.visible, data.give)
            if (data.pack || data.give) {
                mouseClick(data.pack ? card.packButton : card.giveButton)
                compare(_enterSpy.count, 1)
            }
        }

        // The order card's hints: its digit, and "Enter" over its finishing
        // button while it has one; hints going off take both away, also
        // after the button has gone.
        function test_orderKeyHints() {
            const card = orderCard({ delegateNumber: 4, isToolTipsIsOpened: true, isVisible: true })
            const number = findChild(card, "numberTip")
            const enter = findChild(card, "enterTip")
            verify(number.item.visible && enter.item.visible)
            compare(number.item.toolTipText, "4")
            verify(besideLabel(enter.item, card.packButton, Qt.point(DpiSettings.scaling(12), DpiSettings.scaling(12))),
                   JSON.stringify([enter.item.x, enter.item.y, card.packButton.x, card.packButton.y,
                                   card.packButton.width, card.packButton.contentWidth]))
            card.isEnabledPackaged = false
            verify(!card.isFinishButtonVisible)
            card.isToolTipsIsOpened = false
            verify(!number.item && !enter.item)
            card.isToolTipsIsOpened = true
            verify(number.item.visible)
            verify(!enter.item)
        }

        function test_orderNotReady() {
            const card = orderCard({ isCanFinishOrder: false, isSelected: true,
                                     receiptItemModel: dishLines(["ready", "preparing"]) })
            verify(card.packButton.visible)
            verify(!card.packButton.enabled)
            mouseClick(card.packButton)
            compare(_enterSpy.count, 0)
            const line = card.listView.itemAtIndex(1)
            compare(line.receiptItemStaus, "Готовится")
            verify(Qt.colorEqual(line.statusColor, Theme.colorOrange))
        }

        function test_orderCursor() {
            const card = orderCard({ isSelected: true })
            compare(card.getSelectedItemUuid(), "")
            compare(card.selectedItemIndex, -1)
            card.scrollDown()
            compare(card.selectedItemIndex, -1)
            card.scrollUp()
            compare(card.selectedItemIndex, 0)
            card.scrollDown()
            compare(card.selectedItemIndex, 0)
            card.scrollUp()
            card.scrollUp()
            card.scrollUp()
            compare(card.selectedItemIndex, 2)
            verify(card.listView.itemAtIndex(2).isSelected)
            compare(card.listView.itemAtIndex(2).border.width, 2)
            compare(card.getSelectedItemUuid(), "item-2")
            compare(card.selectedItemIndex, -1)
            card.scrollUp()
            card.isSelected = false
            compare(card.selectedItemIndex, -1)
            verify(!card.listView.itemAtIndex(0).isSelected)
        }

        function test_orderDishClicks() {
            const card = orderCard({})
            const line = card.listView.itemAtIndex(1)
            mouseClick(line)
            compare(_clickSpy.count, 1)
            compare(_itemSpy.count, 0)
            card.isSelected = true
            mouseClick(line)
            compare(_itemSpy.count, 1)
            compare(_itemSpy.signalArguments[0][0], "item-1")
            compare(card.selectedItemIndex, 1)
        }

        function test_orderHeader() {
            const card = orderCard({ orderNumber: "", comment: "К окну" })
            compare(findChild(card.header, "orderNumber").text, "#0")
            compare(findChild(card.header, "waiterName").text, "Анна Петрова")
            verify(findChild(card.header, "commentLine").visible)
            verify(["05:00", "05:01"].indexOf(findChild(card.header, "workTime").text) >= 0)
            const cancelled = orderCard({ isCanceled: true })
            compare(findChild(cancelled.header, "workTime").text, "00:00")
            compare(findChild(cancelled.header, "orderTime").text, "00:00")
        }

        function test_longOrder_data() {
            return [
                { tag: "with a button", status: "opened", shorter: 8 },
                { tag: "without a button", status: "given", packaged: false, shorter: 48 },
            ]
        }

        function test_longOrder(data) {
            const statuses = []
            for (let i = 0; i < 20; ++i)
                statuses.push("ready")
            const card = orderCard({ receiptItemModel: dishLines(statuses), statusName: data.status,
                                     isEnabledPackaged: data.packaged !== false, isSelected: true })
            compare(card.height, 700 - data.shorter)
            verify(card.listView.interactive)
            for (let i = 0; i < 5; ++i)
                card.scrollUp()
            tryVerify(function () { return card.listView.contentY > 0 })
            const small = orderCard({})
            verify(small.height < 700 - 48)
            verify(!small.listView.interactive)
        }
    }
}
