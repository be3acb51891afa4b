import QtQuick
import QtTest
import nv4App

// The kitchen card sheets for `make screens`, over the seeded test kitchen:
// "cards-columns" (department columns, one selected), "cards-dishes" (dish
// cards: pending, preparing, cancelled, selected with key hints) and
// "cards-orders" (order cards with "Собрать" and "Выдать", a dish cursor and
// a long order that scrolls).
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    readonly property bool seeded: kitchenSeed.seed(Math.floor(Date.now() / 1000)) === 0

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {}

    Row {
        visible: screenName === "cards-columns"
        x: 16
        y: 24
        spacing: 12

        Repeater {
            id: _columns
            model: _sheet.seeded ? appCore.departamentpage.departmentsViewModel : null
            DepartamentDelegate {
                required property var model
                required property int index
                width: 404
                maxHeight: 740
                number: index + 1
                name: model.nameRole
                headerColor: model.colorRole
                itemModel: model.itemModelRole
                itemPendingCount: model.itemPendingCountRole
                itemPrepareCount: model.itemPrepareCountRole
                itemReadyCount: model.itemReadyCountRole
                isSelected: index === 0
                isVisible: screenName === "cards-columns"
                isToolTipsOpened: true
            }
        }
    }

    Grid {
        visible: screenName === "cards-dishes"
        x: 16
        y: 24
        columns: 3
        spacing: 12

        Repeater {
            id: _dishes
            model: _sheet.seeded ? appCore.receiptitemspage.receiptItemsViewModel : null
            ReceiptItemDelegate {
                required property var model
                required property int index
                visible: index < 9
                width: 404
                height: 236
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
                comment: index === 1 ? "Без соли, подать вместе с горячим" : model.commentRole
                measurement: model.measurementRole
                isSelected: index === 1
                isVisible: screenName === "cards-dishes" && index < 9
                isToolTipsOpened: true
            }
        }
    }

    Row {
        visible: screenName === "cards-orders"
        x: 16
        y: 24
        spacing: 12

        Repeater {
            id: _orders
            model: _sheet.seeded ? appCore.orderspage.ordersViewModel : null
            OrderDelegate {
                required property var model
                required property int index
                width: 412
                listHeight: 740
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
                isEnabledPackaged: true
                isEnabledGiven: true
                isSelected: index === 0
                isVisible: screenName === "cards-orders"
                isToolTipsIsOpened: true
            }
        }
    }

    TestCase {
        name: "CardSheet"
        when: windowShown

        function test_shot() {
            verify(_sheet.seeded)
            tryVerify(function () { return _columns.count > 0 && _dishes.count > 0 && _orders.count > 0 }, 5000)
            wait(500)
            const first = _orders.itemAt(0)
            for (let i = 0; i < 3; ++i)
                first.scrollUp()
            _dishes.itemAt(1).nextItemRecipeChange()
            wait(1200)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }
}
