import QtQuick
import nv4App

// The card of one dish on the dishes page: who ordered it and for how long
// it has been in work, whether it was cancelled, its quantity, name,
// modifications and comment, a book when it has a recipe, and the button
// that moves it to its next kitchen status. It runs no command: clicks are
// reported as signals.
Rectangle {
    id: _card

    property string uuid
    property int delegateNumber: 0
    property var receiptItemNumber
    property var receiptItemTimeStart
    property var receiptItemTable
    property var receiptItemHall
    property bool isDelivery: false
    property var personFirstName
    property var personLastName
    property var inWorkTime
    property var receiptItemName
    property real receiptItemCount: 0
    property int personsCount: 0
    property bool isCanceled: false
    property string status
    property bool isCoocking: status === "preparing"
    property bool isSelected: false
    property bool isToolTipsOpened: false
    property bool isHasRecipe: false
    property bool isVisible: false
    property var recipeChange: []
    property var comment
    property var menuImage
    property var menuIcon
    property var measurement
    property var receiptUuid
    property var menuId

    readonly property alias header: _header
    readonly property alias actionButton: _button
    readonly property alias modifierList: _modifiers

    signal delegateClicked
    signal enterClicked
    signal recipeClicked

    function isSet(value) {
        return value !== undefined && value !== null && value !== "" && value !== 0
    }

    function nextItemRecipeChange() {
        const next = _modifiers.currentIndex + 1
        if (next < _modifiers.count) {
            _modifiers.currentIndex = next
            _modifiers.positionViewAtIndex(next, ListView.Beginning)
        }
    }

    function prevItemRecipeChange() {
        const target = _modifiers.currentIndex - 1 > 0 ? _modifiers.currentIndex - 1 : 0
        _modifiers.currentIndex = target
        _modifiers.positionViewAtIndex(target, ListView.Beginning)
    }

    // The card kept by its view for another row: its time in work and its
    // modifications start again as on a new card.
    function shownAgain() {
        _header.inWorkTime = _card.isCanceled || !_card.isSet(_card.inWorkTime) ? "00:00"
                                                                               : Utils.getTimePeriod(_card.inWorkTime)
        _modifiers.currentIndex = 0
        _modifiers.positionViewAtBeginning()
        if (isVisible && isToolTipsOpened)
            openToolTips()
    }

    // The key hints exist only while shown: a card made on every refresh
    // of the list makes no popups it does not show.
    function openToolTips() {
        _numberTip.active = true
        _enterTip.active = true
    }

    function closeToolTips() {
        for (const tip of [_numberTip, _enterTip]) {
            if (tip.item)
                tip.item.close()
            tip.active = false
        }
    }

    onIsVisibleChanged: {
        if (isVisible && isToolTipsOpened)
            openToolTips()
        else if (!isVisible)
            closeToolTips()
    }

    onIsToolTipsOpenedChanged: {
        if (!isVisible)
            return
        if (isToolTipsOpened)
            openToolTips()
        else
            closeToolTips()
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic
    border.color: Theme.colorBrand
    border.width: isSelected ? 2 : 0

    Connections {
        target: Utils
        function onClockTickChanged() {
            if (!_card.isCanceled)
                _header.inWorkTime = Utils.getTimePeriod(_card.inWorkTime)
        }
    }

    OrderDelegateHeader {
        id: _header
        objectName: "header"
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        width: _card.width - DpiSettings.scaling(24)
        delegateNumber: _card.delegateNumber
        orderNumber: _card.isSet(_card.receiptItemNumber) ? _card.receiptItemNumber : 0
        orderTimeStart: !_card.isCanceled && _card.isSet(_card.receiptItemTimeStart) ? _card.receiptItemTimeStart : "00:00"
        orderTable: _card.receiptItemTable ?? ""
        orderHall: _card.receiptItemHall ?? ""
        isDelivery: _card.isDelivery
        waiterName: _card.isSet(_card.personFirstName) && _card.isSet(_card.personLastName)
                    ? _card.personFirstName + " " + _card.personLastName : ""
        personsCount: _card.personsCount ? _card.personsCount : 0
        // Set once; the timer rewrites it from then on.
        Component.onCompleted: inWorkTime = _card.isCanceled || !_card.isSet(_card.inWorkTime)
                                            ? "00:00" : Utils.getTimePeriod(_card.inWorkTime)
    }

    Loader {
        objectName: "canceledMark"
        x: _card.width - width - DpiSettings.scaling(12)
        y: DpiSettings.scaling(40)
        active: _card.isCanceled
        visible: active
        sourceComponent: CanceledMark {}
    }

    Rectangle {
        id: _panel
        objectName: "panel"
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(68)
        width: _card.width - DpiSettings.scaling(24)
        height: _card.height - DpiSettings.scaling(122)
        radius: DpiSettings.scaling(8)
        color: Theme.colorBackgroundMain

        Item {
            x: DpiSettings.scaling(8)
            y: DpiSettings.scaling(8)
            width: _panel.width - DpiSettings.scaling(16)
            height: DpiSettings.scaling(24)

            Row {
                height: parent.height
                spacing: DpiSettings.scaling(4)

                QuantityBox {
                    height: DpiSettings.scaling(24)
                    quantity: _card.receiptItemCount
                    measurement: _card.measurement
                }

                Text {
                    objectName: "name"
                    anchors.verticalCenter: parent.verticalCenter
                    width: _panel.width - DpiSettings.scaling(54)
                    padding: 0
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    font.pixelSize: DpiSettings.scaling(16)
                    color: Theme.colorTextPrimary
                    text: _card.receiptItemName ?? ""
                }
            }

            Image {
                objectName: "bookIcon"
                x: parent.width - DpiSettings.scaling(24)
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                visible: _card.isHasRecipe
                source: Theme.isDark ? "qrc:/icons/book-white.svg" : "qrc:/icons/book-gray.svg"

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _card.recipeClicked()
                }
            }
        }

        Column {
            x: DpiSettings.scaling(8)
            y: DpiSettings.scaling(40)
            width: _panel.width - DpiSettings.scaling(16)
            spacing: DpiSettings.scaling(8)

            ListView {
                id: _modifiers
                objectName: "modifiers"
                cacheBuffer: 0
                width: parent.width
                height: DpiSettings.scaling(20)
                visible: count > 0
                orientation: ListView.Horizontal
                spacing: DpiSettings.scaling(4)
                clip: true
                interactive: contentWidth > width
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: 0
                preferredHighlightEnd: 0
                model: _card.recipeChange
                delegate: ModifierChip {
                    required property var model
                    modifierName: model.nameRole
                    modifierQuantity: model.quantityRole
                }
            }

            // The dish's comment: made only when there is one.
            Loader {
                objectName: "commentBox"
                readonly property string text: _card.comment ? String(_card.comment) : ""
                active: text !== ""
                visible: active
                width: item ? Math.min(parent.width, item.textWidth + DpiSettings.scaling(8)) : 0
                height: item ? Math.min(item.textHeight + DpiSettings.scaling(8), DpiSettings.scaling(52)) : 0

                sourceComponent: CommentBubble {
                    readonly property real textWidth: _commentText.implicitWidth
                    readonly property real textHeight: _commentText.implicitHeight

                    Text {
                        id: _commentText
                        objectName: "comment"
                        x: DpiSettings.scaling(4)
                        width: _panel.width - DpiSettings.scaling(24)
                        height: Math.min(implicitHeight + DpiSettings.scaling(8), DpiSettings.scaling(52))
                        wrapMode: Text.WordWrap
                        clip: true
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        font.pixelSize: DpiSettings.scaling(12)
                        font.weight: Font.Normal
                        color: Theme.colorTextPrimary
                        text: _card.comment ? String(_card.comment) : ""
                    }
                }
            }
        }
    }

    TextButton {
        id: _button
        objectName: "actionButton"
        x: DpiSettings.scaling(12)
        y: _card.height - height - DpiSettings.scaling(12)
        width: _card.width - DpiSettings.scaling(24)
        size: "xs"
        enabled: !_card.isCanceled
        type: _card.isCoocking ? "secondary" : "primary"
        text: _card.isCoocking ? qsTr("Завершить") : qsTr("Готовить")
        onClicked: _card.enterClicked()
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
            y: -DpiSettings.scaling(12)
            toolTipText: _card.delegateNumber
            visible: true
        }
    }

    Loader {
        id: _enterTip
        objectName: "enterTip"
        active: false
        // Inside the button at its right end, beside its centred label.
        sourceComponent: NVToolTip {
            parent: _card
            width: DpiSettings.scaling(51)
            x: _button.x + _button.width - width - DpiSettings.scaling(4)
            y: _button.y + (_button.height - height) / 2
            toolTipText: "Enter"
            visible: true
        }
    }
}
