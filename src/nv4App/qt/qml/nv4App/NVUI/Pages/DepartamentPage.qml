import QtQuick
import QtQuick.Controls
import nv4App

// The departments at a glance: one column per kitchen department with its
// dishes under three status tabs, paged by screens of columns. A digit
// picks a column, plus and minus scroll its dishes, the decimal key
// switches its tab. Nothing here changes a dish.
ColumnsPage {
    id: _page

    view: _list
    controller: appCore.departamentpage
    numberProperty: "number"

    keyCommaPressed: function () {
        if (selectedItem)
            selectedItem.nextItemStatus()
    }

    ListView {
        id: _list
        objectName: "departmentList"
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
        clip: true
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: _page.delegateWidth
        highlightMoveDuration: 250
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        model: appCore.departamentpage.departmentsViewModel

        delegate: DepartamentDelegate {
            id: _column
            required property var model
            required property int index

            width: _page.delegateWidth
            maxHeight: _list.height
            isVisible: _page.isOnScreen(_column)
            isToolTipsOpened: _page.isPageToolTipsOpened
            number: _page.placeOf(_column)
            isSelected: index === _page.selectedIndex
            headerColor: model.colorRole
            itemPendingCount: model.itemPendingCountRole
            itemPrepareCount: model.itemPrepareCountRole
            itemReadyCount: model.itemReadyCountRole
            departamentId: model.idRole
            name: model.nameRole
            itemModel: model.itemModelRole

            onDelegateClicked: {
                _page.selectedIndex = index
                _page.selectedItem = _column
            }
        }
    }
}
