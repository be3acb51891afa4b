import QtQuick
import QtQuick.Controls
import nv4App

// The dishes in work, oldest first, three by three. A digit picks the card
// at the key's place on the keypad (7 8 9 on top), Enter moves the picked
// dish one status on ("receipt_item_status"), the decimal key opens its
// recipe, plus and minus turn the pages or scroll the picked card's
// modifiers.
IPage {
    id: _page

    signal recipeClicked(var receiptItemData)

    readonly property int firstIndex: _grid.currentIndex < 0 ? 0 : _grid.currentIndex
    readonly property var numpadOrder: [7, 4, 1, 8, 5, 2, 9, 6, 3]
    readonly property alias grid: _grid

    // The keypad digit of the card at `index`; off the screen, the index.
    function getNumber(index) {
        const place = index - firstIndex
        return place >= 0 && place < 9 ? numpadOrder[place] : index
    }

    function clearSelection() {
        selectedItem = null
        selectedIndex = -1
    }

    // The card at `index` of the current page. The grid makes only the
    // cards on screen; a key pressed while it still slides to the page
    // settles it there first.
    function cardAt(index) {
        let card = _grid.itemAtIndex(index)
        if (!card && index >= firstIndex && index < firstIndex + 9) {
            _grid.positionViewAtIndex(firstIndex, GridView.Beginning)
            card = _grid.itemAtIndex(index)
        }
        return card
    }

    function moveToSelectedIndex(itemIndex) {
        _grid.currentIndex = itemIndex
        selectedIndex = itemIndex
        selectedItem = cardAt(itemIndex)
    }

    function advance(uuid, receiptUuid, menuId) {
        appCore.dispatch("receipt_item_status", { "uuid": uuid, "receipt_uuid": receiptUuid, "menu_id": menuId },
                         function (error) {
                             if (error)
                                 Utils.showErrorDialog(_page, error, "")
                         })
    }

    function recipeData(uuid, recipeChangeModel, comment, name, image, icon) {
        return { "uuid": uuid, "recipeChangeModel": recipeChangeModel, "comment": comment, "name": name,
                 "image": image, "icon": icon }
    }

    allPages: Math.ceil(_grid.count / 9)
    currentPage: allPages > 0 ? Math.floor(firstIndex / 9) + 1 : 0
    isCanScrollNext: currentPage < allPages
    isCanScrollPrev: currentPage > 1

    keyPlusPressed: function () { next() }
    keyMinusPressed: function () { prev() }
    next: function () {
        if (selectedItem)
            selectedItem.nextItemRecipeChange()
        else if (isCanScrollNext)
            _grid.currentIndex = firstIndex + 9
    }
    prev: function () {
        if (selectedItem)
            selectedItem.prevItemRecipeChange()
        else if (isCanScrollPrev)
            _grid.currentIndex = firstIndex - 9
    }
    showToolTips: function () { isPageToolTipsOpened = true }
    hideToolTips: function () { isPageToolTipsOpened = false }
    numpadKeyPressed: function (number) {
        if (selectedItem && selectedItem.delegateNumber === number) {
            clearSelection()
            return
        }
        for (let i = firstIndex; i <= firstIndex + 8; ++i) {
            const card = cardAt(i)
            if (card && card.delegateNumber === number) {
                selectedIndex = i
                selectedItem = card
                return
            }
        }
        clearSelection()
    }
    // Acts on the card now at the selected place, a cancelled one too.
    keyEnterPressed: function () {
        const card = selectedIndex < 0 ? null : cardAt(selectedIndex)
        if (card)
            advance(card.uuid, card.receiptUuid, card.menuId)
    }
    keyCommaPressed: function () {
        if (!selectedItem || !selectedItem.isHasRecipe)
            return
        const card = selectedItem
        recipeClicked(recipeData(card.uuid, card.recipeChange, card.comment, card.receiptItemName, card.menuImage,
                                 card.menuIcon))
    }

    StackView.onActivating: appCore.receiptitemspage.enabled()
    StackView.onActivated: if (isAppToolTipsOpened) showToolTips()
    StackView.onDeactivating: {
        hideToolTips()
        appCore.receiptitemspage.disabled()
    }

    GridView {
        id: _grid
        objectName: "receiptItemGrid"
        // Every card and its lists are made at once, none in the background
        // beyond the edge: a card torn down by a refresh while its inner lists
        // were still being made in the background could crash the engine.
        cacheBuffer: 0
        // A refresh resets the model: the cards on screen are kept and given
        // their new rows instead of being made again.
        reuseItems: true
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: _page.width
        height: _page.height - DpiSettings.scaling(96)
        cellWidth: width / 3
        cellHeight: height / 3
        flow: GridView.FlowTopToBottom
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        flickDeceleration: 2000
        snapMode: GridView.SnapOneRow
        clip: true
        highlightRangeMode: GridView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: cellWidth
        highlightMoveDuration: 250
        model: appCore.receiptitemspage.receiptItemsViewModel

        // A grid filled by a reset of its model keeps no current index.
        onCountChanged: {
            if (count > 0 && currentIndex < 0)
                currentIndex = 0
        }
        // The first index is the top card of the leftmost column.
        onCurrentIndexChanged: {
            _page.clearSelection()
            if (currentIndex % 3 !== 0)
                currentIndex = currentIndex - currentIndex % 3
        }

        // Each card stands at its cell's top-left, 16 smaller than the cell.
        delegate: ReceiptItemDelegate {
            id: _card
            required property var model
            required property int index

            width: _grid.cellWidth - DpiSettings.scaling(16)
            height: _grid.cellHeight - DpiSettings.scaling(16)
            uuid: model.uuidRole
            delegateNumber: _page.getNumber(index)
            receiptItemCount: model.quantityRole
            receiptItemHall: model.hallNameRole
            measurement: model.measurementRole
            receiptItemName: model.menuNameRole
            receiptItemNumber: model.orderNumberRole
            receiptItemTable: model.tableNameRole
            personFirstName: model.userFirstNameRole
            personLastName: model.userLastNameRole
            inWorkTime: model.createdAtRole
            receiptUuid: model.receiptUuidRole
            isCanceled: model.isItemDeletedRole
            menuId: model.menuIdRole
            receiptItemTimeStart: model.orderCreatedAtRole
            status: model.statusRole
            comment: model.commentRole
            menuImage: model.menuImageRole
            menuIcon: model.menuIconRole
            isHasRecipe: model.isHasRecipeRole
            recipeChange: model.recipeChangeModelRole
            isToolTipsOpened: _page.isPageToolTipsOpened
            isVisible: index >= _page.firstIndex && index <= _page.firstIndex + 8
            isSelected: _page.selectedIndex === index

            GridView.onPooled: closeToolTips()
            GridView.onReused: shownAgain()

            onDelegateClicked: {
                _page.selectedItem = _card
                _page.selectedIndex = index
            }
            onRecipeClicked: {
                if (isHasRecipe)
                    _page.recipeClicked(_page.recipeData(uuid, model.recipeChangeModelRole, model.commentRole,
                                                         model.menuNameRole, model.menuImageRole,
                                                         model.menuIconRole))
            }
            onEnterClicked: _page.advance(uuid, model.receiptUuidRole, model.menuIdRole)
        }
    }
}
