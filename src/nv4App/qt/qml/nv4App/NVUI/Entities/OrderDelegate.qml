import QtQuick
import QtQuick.Controls
import nv4App

// One order on the orders page: the order header, its dishes with their
// kitchen statuses and one finishing button, "Собрать" or "Выдать". The
// card owns a dish cursor that the page moves with the keypad and reports
// clicks as signals; it runs no command.
Rectangle {
    id: _card

    property int delegateNumber: 0
    property string orderNumber: ""
    property var orderTimeStart
    property string orderTable: ""
    property string orderHall: ""
    property bool isDelivery: false
    property var uuid
    property var personFirstName
    property var personLastName
    property bool isSelected: false
    property bool isCanceled: false
    property bool isCanFinishOrder: false
    property int listHeight: 0
    property bool isToolTipsIsOpened: false
    property bool isVisible: false
    property string comment: ""
    property int selectedItemIndex: -1
    property string statusName: ""
    property bool isEnabledPackaged: true
    property bool isEnabledGiven: true
    property var receiptItemModel

    readonly property var statusesColor: ({
        "pending": Theme.colorBackgroundLight,
        "preparing": Theme.colorOrange,
        "ready": Theme.colorGreen
    })
    readonly property var statusesName: ({
        "pending": qsTr("Не готовится"),
        "preparing": qsTr("Готовится"),
        "ready": qsTr("Готово")
    })
    readonly property bool isFinishButtonVisible: _packButton.visible || _giveButton.visible

    readonly property alias header: _header
    readonly property alias listView: _list
    readonly property alias packButton: _packButton
    readonly property alias giveButton: _giveButton

    signal delegateClicked
    signal enterClicked
    signal clickedToItem(var uuid)

    function isSet(value) {
        return value !== undefined && value !== null && value !== ""
    }

    // The time since the order was opened; "00:00" for a cancelled order or
    // one without an opening time.
    function workTime() {
        return !isCanceled && isSet(orderTimeStart) ? Utils.getTimePeriod(orderTimeStart) : "00:00"
    }

    function scrollUp() {
        const next = selectedItemIndex + 1
        if (next >= _list.count)
            return
        selectedItemIndex = next
        _list.currentIndex = next
    }

    function scrollDown() {
        const previous = selectedItemIndex - 1
        if (previous < 0)
            return
        selectedItemIndex = previous
        _list.currentIndex = previous
    }

    function getSelectedItemUuid() {
        if (selectedItemIndex < 0)
            return ""
        const line = _list.itemAtIndex(selectedItemIndex)
        if (!line)
            return ""
        selectedItemIndex = -1
        return String(line.uuid)
    }

    // The key hints exist only while shown: a card made on every refresh
    // of the list makes no popups it does not show. "Enter" is shown over
    // a finishing button only, beside its label.
    function openToolTips() {
        _numberTip.active = true
        if (isFinishButtonVisible)
            _enterTip.active = true
    }

    function closeToolTips() {
        for (const tip of [_numberTip, _enterTip]) {
            if (tip.item)
                tip.item.close()
            tip.active = false
        }
    }

    onIsSelectedChanged: {
        if (!isSelected)
            selectedItemIndex = -1
    }

    onIsVisibleChanged: {
        if (isVisible && isToolTipsIsOpened)
            openToolTips()
        else if (!isVisible)
            closeToolTips()
    }

    onIsToolTipsIsOpenedChanged: {
        if (!isVisible)
            return
        if (isToolTipsIsOpened)
            openToolTips()
        else
            closeToolTips()
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic
    border.color: Theme.colorBrand
    border.width: isSelected ? 2 : 0
    height: _content.height + DpiSettings.scaling(20)

    Connections {
        target: Utils
        function onClockTickChanged() {
            if (!_card.isCanceled)
                _header.inWorkTime = _card.workTime()
        }
    }

    Column {
        id: _content
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        width: _card.width - DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(8)

        OrderDelegateHeader {
            id: _header
            objectName: "header"
            width: parent.width
            delegateNumber: _card.delegateNumber
            orderNumber: _card.orderNumber !== "" ? _card.orderNumber : 0
            orderTimeStart: !_card.isCanceled && _card.isSet(_card.orderTimeStart) ? _card.orderTimeStart : "00:00"
            orderTable: _card.orderTable
            orderHall: _card.orderHall
            comment: _card.comment
            isDelivery: _card.isDelivery
            waiterName: _card.isSet(_card.personFirstName) && _card.isSet(_card.personLastName)
                        ? _card.personFirstName + " " + _card.personLastName : ""
            inWorkTime: _card.workTime()
        }

        ListView {
            id: _list
            objectName: "itemList"
            cacheBuffer: 0
            width: parent.width
            height: Math.max(0, Math.min(_card.listHeight - _header.height - DpiSettings.scaling(76), contentHeight))
            spacing: DpiSettings.scaling(8)
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            highlightRangeMode: ListView.StrictlyEnforceRange
            snapMode: ListView.SnapToItem
            currentIndex: -1
            model: _card.receiptItemModel

            Behavior on contentY {
                NumberAnimation { duration: 150 }
            }

            ScrollIndicator.vertical: ScrollIndicator {
                width: DpiSettings.scaling(8)
                active: true
                visible: _list.contentHeight - _list.height > DpiSettings.scaling(24)
            }

            delegate: OrderReceiptItemDelegate {
                id: _line
                required property var model
                required property int index
                width: _card.width - DpiSettings.scaling(24)
                receiptItemQuantity: model.quantityRole ?? 0
                uuid: model.uuidRole
                receiptItemName: model.menuNameRole
                measurement: model.measurementRole
                receiptItemStaus: _card.statusesName[model.statusRole] ?? ""
                statusColor: _card.statusesColor[model.statusRole] ?? Theme.colorBrand
                receiptItemTime: model.createdAtRole === undefined || model.createdAtRole === null ? "00:00" : String(model.createdAtRole)
                recipeChanges: model.recipeChangeModelRole
                comment: model.commentRole ?? ""
                isCanceled: model.isItemDeletedRole ?? false
                receiptItemColor: model.departmentColorRole
                isSelected: _card.isSelected && index === _card.selectedItemIndex
                onClicked: {
                    _card.selectedItemIndex = index
                    _card.clickedToItem(uuid)
                }
            }
        }

        TextButton {
            id: _packButton
            objectName: "packButton"
            width: parent.width
            size: "xs"
            type: "primary"
            text: qsTr("Собрать")
            visible: _card.isEnabledPackaged && _card.statusName !== "packaged"
            enabled: _card.isCanFinishOrder
            onClicked: _card.enterClicked()
        }

        TextButton {
            id: _giveButton
            objectName: "giveButton"
            width: parent.width
            size: "xs"
            type: "secondary"
            text: qsTr("Выдать")
            visible: _card.isEnabledGiven && _card.statusName === "packaged"
            enabled: _card.isCanFinishOrder
            onClicked: _card.enterClicked()
        }
    }

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        visible: !_card.isSelected
        enabled: !_card.isSelected
        cursorShape: Qt.PointingHandCursor
        onClicked: _card.delegateClicked()
    }

    Loader {
        id: _numberTip
        objectName: "numberTip"
        active: false
        sourceComponent: NVToolTip {
            parent: _card
            x: (_card.width - width) / 2
            y: -height / 2
            toolTipText: _card.delegateNumber
            visible: true
        }
    }

    Loader {
        id: _enterTip
        objectName: "enterTip"
        active: false
        // Inside the finishing button at its right end, beside its centred
        // label.
        sourceComponent: NVToolTip {
            readonly property Item button: _packButton.visible ? _packButton : _giveButton

            parent: _card
            width: DpiSettings.scaling(51)
            x: _content.x + button.x + button.width - width - DpiSettings.scaling(4)
            y: _content.y + button.y + (button.height - height) / 2
            toolTipText: "Enter"
            visible: true
        }
    }
}
