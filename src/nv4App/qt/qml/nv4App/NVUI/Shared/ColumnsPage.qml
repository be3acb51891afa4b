import QtQuick
import QtQuick.Controls
import nv4App

// A kitchen page of side-by-side cards (departments, orders): paging by
// whole screens of cards, a card picked by the digit of its place from the
// left, plus and minus passed to the picked card or turning the pages, and
// the page controller switched on while the page is on screen.
IPage {
    id: _page

    // The horizontal list of cards, with the strict highlight range that
    // keeps its current index at the left edge.
    property ListView view: null
    // The page's controller on `appCore`: enabled() while shown,
    // disabled() while hidden.
    property var controller: null
    // The card's property that holds its place from the left.
    property string numberProperty: "number"

    // Every card of the list that overlaps its visible part, from the
    // current index on, at most a screenful.
    function visibleCards() {
        const cards = []
        if (!view)
            return cards
        for (let i = view.currentIndex; i >= 0 && i < view.count && cards.length < viewMaxVisibleCount; ++i) {
            const card = view.itemAtIndex(i)
            if (card && card.isVisible)
                cards.push({ index: i, card: card })
        }
        return cards
    }

    function clearSelection() {
        selectedItem = null
        selectedIndex = -1
    }

    // The card's place from the left edge of the view, counted from 1.
    function placeOf(card) {
        return Math.round((card.x - view.contentX) / card.width) + 1
    }

    function isOnScreen(card) {
        return card.x + card.width >= view.contentX && card.x < view.contentX + view.width
    }

    delegateWidth: DpiSettings.scaling(412)
    viewMaxVisibleCount: view ? Math.floor(view.width / delegateWidth) : 0
    currentPage: !view || view.count === 0 ? 0 : Math.ceil(view.currentIndex / viewMaxVisibleCount) + 1
    allPages: view ? Math.ceil(view.count / viewMaxVisibleCount) : 0
    isCanScrollNext: currentPage < allPages
    isCanScrollPrev: currentPage > 1

    numpadKeyPressed: function (number) {
        if (selectedItem && selectedItem[numberProperty] === number) {
            clearSelection()
            return
        }
        const cards = visibleCards()
        if (number >= 1 && number <= cards.length) {
            selectedItem = cards[number - 1].card
            selectedIndex = cards[number - 1].index
        } else {
            clearSelection()
        }
    }
    next: function () {
        if (isCanScrollNext)
            view.currentIndex = view.currentIndex + viewMaxVisibleCount
    }
    prev: function () {
        if (isCanScrollPrev)
            view.currentIndex = Math.max(0, view.currentIndex - viewMaxVisibleCount)
    }
    scrollUp: function () {
        if (selectedItem)
            selectedItem.scrollUp()
    }
    scrollDown: function () {
        if (selectedItem)
            selectedItem.scrollDown()
    }
    keyPlusPressed: function () {
        if (selectedItem)
            scrollUp()
        else
            next()
    }
    keyMinusPressed: function () {
        if (selectedItem)
            scrollDown()
        else
            prev()
    }
    showToolTips: function () { isPageToolTipsOpened = true }
    hideToolTips: function () { isPageToolTipsOpened = false }

    // A list filled by a reset of its model keeps no current index; the
    // paging counts from the first card.
    Connections {
        target: _page.view
        function onCountChanged() {
            if (_page.view.count > 0 && _page.view.currentIndex < 0)
                _page.view.currentIndex = 0
        }
    }

    StackView.onActivating: if (controller) controller.enabled()
    StackView.onActivated: if (isAppToolTipsOpened) showToolTips()
    StackView.onDeactivating: {
        if (controller)
            controller.disabled()
        hideToolTips()
    }
}
