import QtQuick
import QtQuick.Controls
import nv4App

// The open orders of the shift side by side, oldest first. A digit picks
// an order, plus and minus move its dish cursor (or turn the pages with no
// order picked), Enter marks the picked order packed, then handed out
// ("order_status"), and the decimal key shows the dish under the cursor on
// the dishes page.
ColumnsPage {
    id: _page

    signal changeToReceiptItemsPage(var selectedItemUuid)

    // "given" for a packed order when handing out is on, else "packaged".
    function nextStatus(statusName, isEnabledGiven) {
        return statusName === "packaged" && isEnabledGiven ? "given" : "packaged"
    }

    function setStatus(uuid, statusName) {
        appCore.dispatch("order_status", { "uuid": uuid, "statusName": statusName }, function (error) {
            if (error)
                Utils.showErrorDialog(_page, error, "")
        })
    }

    function showDish(uuid) {
        if (uuid)
            changeToReceiptItemsPage(uuid)
    }

    view: _list
    controller: appCore.orderspage
    numberProperty: "delegateNumber"

    // The keypad marks the order whether or not its dishes are all ready.
    keyEnterPressed: function () {
        if (selectedIndex === -1 || !appCore.orderspage.isEnabledPackaged)
            return
        const card = _list.itemAtIndex(selectedIndex)
        if (!card)
            return
        setStatus(card.uuid, nextStatus(card.statusName, appCore.orderspage.isEnabledGiven))
    }
    keyCommaPressed: function () {
        if (selectedIndex === -1)
            return
        const card = _list.itemAtIndex(selectedIndex)
        if (card)
            showDish(card.getSelectedItemUuid())
    }

    ListView {
        id: _list
        objectName: "orderList"
        // Every card and its lists are made at once, none in the background
        // beyond the edge: a card torn down by a refresh while its inner lists
        // were still being made in the background could crash the engine.
        cacheBuffer: 0
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(16)
        height: _page.height - DpiSettings.scaling(88)
        visible: _page.isGeneralShiftOpened
        orientation: ListView.Horizontal
        snapMode: ListView.SnapToItem
        spacing: DpiSettings.scaling(14)
        clip: false
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: _page.delegateWidth
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        model: appCore.orderspage.ordersViewModel

        delegate: OrderDelegate {
            id: _card
            required property var model
            required property int index

            width: _page.delegateWidth
            uuid: model.uuidRole
            orderNumber: model.numberRole ?? ""
            orderHall: model.hallNameRole ?? ""
            orderTable: model.tableNameRole ?? ""
            personFirstName: model.userFirstNameRole
            personLastName: model.userLastNameRole
            orderTimeStart: model.openDateRole
            comment: model.commentRole ?? ""
            statusName: model.statusNameRole ?? ""
            isCanFinishOrder: model.canFinishRole
            receiptItemModel: model.itemModelRole
            isEnabledPackaged: appCore.orderspage.isEnabledPackaged
            isEnabledGiven: appCore.orderspage.isEnabledGiven
            listHeight: _list.height
            isToolTipsIsOpened: _page.isPageToolTipsOpened
            isSelected: index === _page.selectedIndex
            isVisible: _page.isOnScreen(_card)
            delegateNumber: _page.placeOf(_card)

            onDelegateClicked: {
                _page.selectedIndex = index
                _page.selectedItem = _card
            }
            onEnterClicked: {
                if (isEnabledPackaged)
                    _page.setStatus(uuid, _page.nextStatus(model.statusNameRole, isEnabledGiven))
            }
            onClickedToItem: uuid => _page.showDish(uuid)
        }
    }
}
