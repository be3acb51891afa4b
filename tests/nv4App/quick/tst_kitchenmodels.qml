import QtQuick
import QtTest
import nv4App

// A department column, a dish card and an order card bound to the real view
// models of the core over the seeded test kitchen.
Item {
    id: _case
    width: 1280
    height: 900

    Component {
        id: _columnsComponent
        Row {
            property alias repeater: _columns
            spacing: 12
            Repeater {
                id: _columns
                model: appCore.departamentpage.departmentsViewModel
                DepartamentDelegate {
                    required property var model
                    required property int index
                    width: 380
                    maxHeight: 800
                    number: index + 1
                    name: model.nameRole
                    departamentId: model.idRole
                    headerColor: model.colorRole
                    itemModel: model.itemModelRole
                    itemPendingCount: model.itemPendingCountRole
                    itemPrepareCount: model.itemPrepareCountRole
                    itemReadyCount: model.itemReadyCountRole
                    isSelected: index === 0
                }
            }
        }
    }

    Component {
        id: _dishCardsComponent
        Repeater {
            model: appCore.receiptitemspage.receiptItemsViewModel
            ReceiptItemDelegate {
                required property var model
                required property int index
                width: 400
                height: 260
                delegateNumber: index + 1
                uuid: model.uuidRole
                receiptItemNumber: model.orderNumberRole
                receiptItemTimeStart: model.orderCreatedAtRole
                receiptItemTable: model.tableNameRole
                receiptItemHall: model.hallNameRole
                personFirstName: model.userFirstNameRole
                personLastName: model.userLastNameRole
                inWorkTime: model.createdAtRole
                receiptItemName: model.menuNameRole
                receiptItemCount: model.quantityRole
                isCanceled: model.isItemDeletedRole
                status: model.statusRole
                isHasRecipe: model.isHasRecipeRole
                recipeChange: model.recipeChangeModelRole
                comment: model.commentRole
                measurement: model.measurementRole
            }
        }
    }

    Component {
        id: _orderCardsComponent
        Repeater {
            model: appCore.orderspage.ordersViewModel
            OrderDelegate {
                required property var model
                required property int index
                width: 412
                listHeight: 700
                delegateNumber: index + 1
                uuid: model.uuidRole
                orderNumber: model.numberRole
                orderTimeStart: model.openDateRole
                orderTable: model.tableNameRole
                orderHall: model.hallNameRole
                personFirstName: model.userFirstNameRole
                personLastName: model.userLastNameRole
                statusName: model.statusNameRole
                isCanFinishOrder: model.canFinishRole
                comment: model.commentRole
                receiptItemModel: model.itemModelRole
                isEnabledPackaged: appCore.orderspage.isEnabledPackaged
                isEnabledGiven: appCore.orderspage.isEnabledGiven
            }
        }
    }

    TestCase {
        name: "KitchenModels"
        when: windowShown

        function initTestCase() {
            compare(kitchenSeed.seed(), 0)
        }

        function find(repeater, test) {
            for (let i = 0; i < repeater.count; ++i) {
                const item = repeater.itemAt(i)
                if (item && test(item))
                    return item
            }
            return null
        }

        function test_departmentColumn() {
            const row = createTemporaryObject(_columnsComponent, _case)
            tryCompare(row.repeater, "count", 3, 5000)
            const kitchen = find(row.repeater, function (c) { return c.name === "Кухня" })
            verify(kitchen)
            verify(Qt.colorEqual(findChild(kitchen, "header").color, "#ff0000"))
            compare(kitchen.itemPrepareCount, 1)
            compare(kitchen.itemReadyCount, 1)
            verify(kitchen.itemPendingCount > 0)
            compare(kitchen.selectedStatus, "pending")
            tryVerify(function () { return kitchen.listView.count > 0 }, 5000)
            // The cancelled soup is listed, marked and frozen.
            tryVerify(function () {
                for (let i = 0; i < kitchen.listView.count; ++i) {
                    const line = kitchen.listView.itemAtIndex(i)
                    if (line && line.isDeleted)
                        return findChild(line, "timer").text === "00:00"
                }
                return false
            }, 5000)
            const dishes = kitchen.itemModel
            kitchen.nextItemStatus()
            compare(kitchen.selectedStatus, "preparing")
            tryVerify(function () { return dishes.rowCount() === 1 }, 5000)
            dishes.filterByItemStatus("pending")
        }

        function test_dishCard() {
            const cards = createTemporaryObject(_dishCardsComponent, _case)
            tryVerify(function () { return cards.count > 0 }, 5000)
            const soup = find(cards, function (c) { return c.modifierList.count > 0 })
            verify(soup)
            compare(findChild(soup.header, "waiterName").text, "")
            tryVerify(function () {
                return findChild(soup.modifierList.itemAtIndex(0), "chipText") !== null
            })
            const chips = []
            for (let i = 0; i < soup.modifierList.count; ++i)
                chips.push(findChild(soup.modifierList.itemAtIndex(i), "chipText").text)
            verify(chips.indexOf("Сахар x2") >= 0, chips.join(", "))
            const withTable = find(cards, function (c) { return c.receiptItemTable === "Стол 1" })
            verify(withTable)
            compare(findChild(withTable.header, "waiterName").text, "Иван Петров")
            compare(findChild(withTable.header, "hallLabel").text, "Зал")
        }

        function test_orderCard() {
            const cards = createTemporaryObject(_orderCardsComponent, _case)
            tryVerify(function () { return cards.count > 0 }, 5000)
            const a = find(cards, function (c) { return c.uuid === "A" })
            verify(a)
            compare(findChild(a.header, "orderNumber").text, "#12")
            compare(findChild(a.header, "waiterName").text, "Иван Петров")
            compare(findChild(a.header, "comment").text, "без лука")
            tryVerify(function () { return a.listView.count > 0 }, 5000)
            verify(!a.isCanFinishOrder)
            verify(a.packButton.visible || a.giveButton.visible || !a.isEnabledPackaged)
            if (a.packButton.visible)
                verify(!a.packButton.enabled)
            a.isSelected = true
            a.scrollUp()
            compare(a.selectedItemIndex, 0)
            const uuid = a.getSelectedItemUuid()
            verify(uuid !== "")
            compare(a.selectedItemIndex, -1)
        }
    }
}
