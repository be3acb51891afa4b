import QtQuick
import QtQuick.Controls
import nv4App

// One kitchen department on the departments page: a card with a coloured
// header (keypad number and name), the status tabs with their counts and
// the department's dishes of the chosen status. It shows data and reports
// a click; the page drives it through scrollUp(), scrollDown() and
// nextItemStatus().
Rectangle {
    id: _column

    property string name: ""
    property int departamentId: 0
    // The department's colour text from the model; the header falls back
    // to a colour made from the name when it is empty or no colour.
    property var headerColor
    property int itemPendingCount: 0
    property int itemPrepareCount: 0
    property int itemReadyCount: 0
    property var itemModel: []
    property int maxHeight: 0
    property int number: 0
    property bool isSelected: false
    property bool isVisible: false
    property bool isToolTipsOpened: false
    // Follows the counts (and the theme's colours) as a binding, so that a
    // column made with its counts builds its tabs once.
    property var statuses: makeStatuses()

    readonly property alias selectedStatus: _statusView.selectedStatus
    readonly property alias listView: _list

    signal delegateClicked

    function makeStatuses() {
        return [
            { "name": qsTr("Не готовится"), "type": "pending", "color": Theme.colorBackgroundLight, "count": itemPendingCount },
            { "name": qsTr("Готовится"), "type": "preparing", "color": Theme.colorOrange, "count": itemPrepareCount },
            { "name": qsTr("Готово"), "type": "ready", "color": Theme.colorGreen, "count": itemReadyCount }
        ]
    }

    function getStatusName(statusName) {
        for (let i = 0; i < statuses.length; ++i) {
            if (statuses[i].type === statusName)
                return statuses[i].name
        }
        return ""
    }

    function getStatusColor(statusName) {
        for (let i = 0; i < statuses.length; ++i) {
            if (statuses[i].type === statusName)
                return statuses[i].color
        }
        return Theme.colorBrand
    }

    function selectStatus(type) {
        _statusView.selectedStatus = type
        if (itemModel && typeof itemModel.filterByItemStatus === "function")
            itemModel.filterByItemStatus(type)
    }

    function nextItemStatus() {
        const counts = { "pending": itemPendingCount, "preparing": itemPrepareCount, "ready": itemReadyCount }
        const cycle = ["pending", "preparing", "ready"]
        const at = cycle.indexOf(_statusView.selectedStatus)
        for (let step = 1; step < 3; ++step) {
            const type = cycle[(at + step) % 3]
            if (counts[type] > 0) {
                selectStatus(type)
                return
            }
        }
    }

    function scrollUp() {
        const limit = _list.contentHeight - _list.height
        if (_list.contentY < limit) {
            const rest = _list.contentHeight - _list.contentY - _list.height
            _list.contentY += Math.min(60, rest)
        }
    }

    function scrollDown() {
        if (_list.contentY > 0)
            _list.contentY -= Math.min(60, _list.contentY)
    }

    // The key hints exist only while shown: a column made on every refresh
    // of the list makes no popups it does not show.
    function openToolTips() {
        _numberTip.active = true
        _statusTip.active = true
    }

    function closeToolTips() {
        for (const tip of [_numberTip, _statusTip]) {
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

    // A column made anew shows its first tab; the department's model keeps
    // the filter of the last column, so the column applies its tab to it.
    Component.onCompleted: selectStatus("pending")
    onItemModelChanged: {
        if (itemModel && typeof itemModel.filterByItemStatus === "function")
            itemModel.filterByItemStatus(_statusView.selectedStatus)
    }

    color: Theme.colorBackgroundBasic
    radius: DpiSettings.scaling(12)
    height: _headerRect.height + _content.height + DpiSettings.scaling(24)

    RoundedRectangle {
        id: _headerRect
        objectName: "header"
        width: parent.width
        height: DpiSettings.scaling(48)
        topLeftRadius: DpiSettings.scaling(12)
        topRightRadius: DpiSettings.scaling(12)
        color: {
            const text = _column.headerColor
            if (text !== undefined && text !== null && String(text) !== "") {
                try {
                    return Qt.color(String(text))
                } catch (error) {
                    // Not a colour: the name's colour below.
                }
            }
            return Utils.colorByUsername(_column.name)
        }
        onColorChanged: requestPaint()
        onWidthChanged: requestPaint()

        Row {
            x: DpiSettings.scaling(12)
            y: DpiSettings.scaling(12)
            height: DpiSettings.scaling(24)
            spacing: DpiSettings.scaling(8)

            Rectangle {
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                radius: DpiSettings.scaling(4)
                color: Theme.colorBackgroundMain

                Text {
                    anchors.centerIn: parent
                    font.pixelSize: DpiSettings.scaling(12)
                    font.weight: Font.Bold
                    color: Theme.colorTextPrimary
                    text: _column.number
                }
            }

            Text {
                objectName: "name"
                height: DpiSettings.scaling(24)
                width: _column.width - DpiSettings.scaling(56)
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(18)
                font.weight: Font.DemiBold
                color: Theme.textOn(_headerRect.color)
                text: _column.name
            }
        }
    }

    Column {
        id: _content
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(64)
        width: _column.width - DpiSettings.scaling(24)
        spacing: DpiSettings.scaling(12)

        DepartamentStatusView {
            id: _statusView
            objectName: "statusView"
            width: parent.width
            statusModel: _column.statuses
            selectedStatus: "pending"
            onStatusClicked: function (type) { _column.selectStatus(type) }
        }

        ListView {
            id: _list
            objectName: "itemList"
            cacheBuffer: 0
            width: parent.width
            height: Math.max(0, Math.min(contentHeight, _column.maxHeight - y - DpiSettings.scaling(82)))
            spacing: DpiSettings.scaling(8)
            clip: true
            enabled: _column.isSelected
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            model: _column.itemModel

            Behavior on contentY {
                NumberAnimation { duration: 150 }
            }

            ScrollIndicator.vertical: ScrollIndicator {
                width: DpiSettings.scaling(8)
                active: true
                visible: _list.contentHeight - _list.height > DpiSettings.scaling(24)
            }

            delegate: DepartamentReceiptItemDelegate {
                required property var model
                width: _list.width
                height: DpiSettings.scaling(64)
                time: model.createdAtRole === undefined || model.createdAtRole === null ? "" : String(model.createdAtRole)
                status: _column.getStatusName(model.statusRole)
                receiptItemName: model.menuNameRole ?? ""
                receiptItemColor: model.departmentColorRole
                count: model.quantityRole ?? 0
                isDeleted: model.isItemDeletedRole ?? false
                measurement: model.measurementRole
                statusColor: _column.getStatusColor(model.statusRole)
            }
        }
    }

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        visible: !_column.isSelected
        enabled: !_column.isSelected
        cursorShape: Qt.PointingHandCursor
        onClicked: _column.delegateClicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 2
        border.color: Theme.colorBrand
        visible: _column.isSelected
    }

    Loader {
        id: _numberTip
        objectName: "numberTip"
        active: false
        sourceComponent: NVToolTip {
            parent: _column
            x: (_column.width - width) / 2
            y: -height / 2
            toolTipText: _column.number
            visible: true
        }
    }

    Loader {
        id: _statusTip
        objectName: "statusTip"
        active: false
        sourceComponent: NVToolTip {
            parent: _column
            x: DpiSettings.scaling(46)
            y: DpiSettings.scaling(53)
            toolTipText: "."
            visible: true
        }
    }
}
