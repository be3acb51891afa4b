import QtQuick
import QtQuick.Controls
import QtQuick.Window
import nv4App

// The kitchen screen's window: the page stack (domain login → loading →
// PIN lock → the kitchen pages, which the header's tabs replace by one
// another; the recipe and settings pages are pushed over them), the header
// over the kitchen pages, the keypad's hot keys passed
// to the current page or to the header's user menu, the key hint overlay,
// the core's errors as dialogs (which, like every dialog and popup, take the
// keys alone while open), the notice of a closed general shift and,
// with the on-screen keyboard switched on, the keyboard dialog for every
// text field that takes the focus.
ApplicationWindow {
    id: _app

    // The keypad tool tips are on screen.
    property bool isToolTipsOpened: false

    function currentPage() {
        return _stack.currentItem
    }

    // A member of the current page, or `fallback` when it has none.
    function pageValue(name, fallback) {
        const page = _stack.currentItem
        return page && page[name] !== undefined ? page[name] : fallback
    }

    // Puts a kitchen page in place of the current one.
    function showKitchenPage(page) {
        if (_stack.currentItem !== page)
            _stack.replace(page)
    }

    // The notice of a closed general shift over a blurred header; one at a
    // time, so that the shift's opening removes every notice shown.
    // The keypad keeps working under it (the 0 key still locks).
    function showShiftClosed() {
        if (Utils.generalShiftDialogPtr === undefined)
            Utils.showGeneralShiftClosedDialog(_app.contentItem)
        _headerWidget.isNeedBloor = true
        _hotKeys.forceActiveFocus()
    }

    // Back from a page pushed over a kitchen page, with the tool-bar hints
    // again while the key hints are on.
    function goBack() {
        _stack.pop()
        if (isToolTipsOpened) {
            _toolTips.showToolBarToolTip()
            _toolTips.showNextToolTip()
            _toolTips.showPrevToolTip()
        }
    }

    // The technological card of a dish of the dishes page; a dish with
    // neither picture nor icon shows its monogram.
    function openRecipe(data) {
        appCore.recipepage.recipeWithRecipeChangeModel.updateByReceiptItemUuid(data.uuid)
        _recipePage.receiptItemComment = data.comment ?? ""
        _recipePage.recipeChangeModel = data.recipeChangeModel ?? []
        _recipePage.receiptItemName = data.name ?? ""
        if (data.image)
            _recipePage.receiptItemImage = data.image
        else if (data.icon)
            _recipePage.receiptItemImage = data.icon
        else
            _recipePage.receiptItemImage = ""
        _stack.push(_recipePage)
    }

    // Pops down to the PIN page when it is on the stack below the top;
    // true when it did.
    function popToBlockPage() {
        if (_stack.currentItem === _blockPage)
            return false
        if (_stack.find(function (item) { return item === _blockPage }) === null)
            return false
        _stack.pop(_blockPage)
        return true
    }

    width: 1280
    height: 776
    visible: true
    title: qsTr("NEVTORA KITCHEN V4")
    visibility: appCore.qmlEnv.isFullscreen ? Window.FullScreen : Window.AutomaticVisibility

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    // True when `item` lies on the settings page.
    function onSettingsPage(item) {
        for (let node = item; node; node = node.parent) {
            if (node === _settingsPage)
                return true
        }
        return false
    }

    // Items that keep the keys they took: text fields and the kit's combo
    // boxes.
    function keepsKeys(item) {
        return !!item && (item instanceof TextInput || item instanceof TextEdit || item.keepsKeys === true)
    }

    // The item that took the focus with a press still held, and the
    // hand-back that waits for that press to end.
    property var _pressedHolder: null
    property var _handBackAfterPress: null

    // Runs `handBack` (which gives the keypad its keys back when that is
    // still due) now, or, while the item that has the focus is pressed, once
    // its press has ended (released or cancelled). Taking the focus from a
    // pressed control cancels its press: its release would then still turn
    // it, but with no click.
    function handBackUnlessPressed(handBack) {
        const now = _app.activeFocusItem
        if (now && now.pressed === true) {
            _pressedHolder = now
            _handBackAfterPress = handBack
            return
        }
        handBack()
    }

    Connections {
        target: _app._pressedHolder
        ignoreUnknownSignals: true
        function onPressedChanged() {
            const holder = _app._pressedHolder
            if (!holder || holder.pressed)
                return
            const handBack = _app._handBackAfterPress
            _app._pressedHolder = null
            _app._handBackAfterPress = null
            // After the release has done its work (the click); only while
            // the control still has the focus: a focus that went elsewhere
            // meanwhile had its own say.
            Qt.callLater(function () {
                if (_app.activeFocusItem === holder)
                    _app.handBackUnlessPressed(handBack)
            })
        }
    }

    onActiveFocusItemChanged: {
        const item = activeFocusItem
        // A focus that moved on drops the hand-back waiting for a press.
        if (item !== _pressedHolder) {
            _pressedHolder = null
            _handBackAfterPress = null
        }
        // A request that disables the settings page hands the focus of
        // whatever item of it had it to the page stack, a combo box that
        // gives its keys back to the window's content; the window-wide keys
        // keep working.
        if ((!item || item === _stack || item === _app.contentItem) && _stack.currentItem === _settingsPage) {
            Qt.callLater(function () {
                const now = _app.activeFocusItem
                if ((!now || now === _stack || now === _app.contentItem) && _stack.currentItem === _settingsPage)
                    _hotKeys.forceActiveFocus()
            })
            return
        }
        // The settings page's sections are worked by pointer; the keypad
        // keeps the keys after a click on a switch or an option (once the
        // press is over).
        if (item && item !== _hotKeys && !keepsKeys(item)
                && _stack.currentItem === _settingsPage && onSettingsPage(item)) {
            Qt.callLater(function () {
                _app.handBackUnlessPressed(function () {
                    const now = _app.activeFocusItem
                    if (_stack.currentItem === _settingsPage && _app.onSettingsPage(now) && !_app.keepsKeys(now))
                        _hotKeys.forceActiveFocus()
                })
            })
            return
        }
        // A dialog that takes the keys gets them through the keypad's item:
        // the focus that a closing popup hands to the next one comes back
        // (a pressed control's once the press is over).
        if (Utils.keyPopup() && item && item !== _hotKeys && !keepsKeys(item)) {
            Qt.callLater(function () {
                _app.handBackUnlessPressed(function () {
                    if (Utils.keyPopup() && !_app.keepsKeys(_app.activeFocusItem))
                        _hotKeys.forceActiveFocus()
                })
            })
            return
        }
        if (!appCore.qmlEnv.useVirtualKeyboard || !item || item === _keyboardDialog.keyboardArea)
            return
        if (!(item instanceof TextInput) && !(item instanceof TextEdit))
            return
        // Set afresh, so that the dialog copies the field's text again.
        _keyboardDialog.textInput = null
        _keyboardDialog.textInput = item
        _keyboardDialog.open()
    }

    // A combo box of the settings page worked by pointer alone gives the
    // keypad its keys back.
    Connections {
        target: Utils
        function onKeysGivenBack() {
            if (_stack.currentItem === _settingsPage && _app.keepsKeys(_app.activeFocusItem)
                    && !(_app.activeFocusItem instanceof TextInput) && !(_app.activeFocusItem instanceof TextEdit))
                _hotKeys.forceActiveFocus()
        }
    }

    ToolTips {
        id: _toolTips
        objectName: "toolTips"
        z: 100
        width: _app.width
        height: _app.height
        isShowToolBarToolTip: _stack.currentItem ? _stack.currentItem.isScrollPageVisible : false
    }

    HotKeys {
        id: _hotKeys
        objectName: "hotKeys"

        onNumpadNumberKeyPressed: number => _app.currentPage().numpadKeyPressed(number)
        onKeyPlusPressed: _app.currentPage().keyPlusPressed()
        onKeyMinusPressed: _app.currentPage().keyMinusPressed()
        onKeyCommaPressed: _app.currentPage().keyCommaPressed()
        onKeySlashPressed: {
            if (!_headerWidget.isPopupOpened && _headerWidget.isScrollPageVisible)
                _headerWidget.moveNVToolBar()
            else if (_headerWidget.isPopupOpened)
                _headerWidget.nextPopupType()
        }
        onKeyEnterPressed: {
            if (_headerWidget.isPopupOpened)
                _headerWidget.keyEnterPressed()
            else
                _app.currentPage().keyEnterPressed()
        }
        onKeyAsteriskPressed: {
            if (_headerWidget.isPopupOpened)
                _headerWidget.closePopup()
            else
                _headerWidget.openPopup()
        }
        // On a kitchen page 0 locks; the PIN page it returns to starts with
        // an empty code, so the key is not also taken as the code's first
        // digit there.
        onKeyZeroPressed: {
            const locked = _app.popToBlockPage()
            _app.isToolTipsOpened = false
            _toolTips.hideToolTips()
            _hotKeys.backSpaceCount = 0
            _headerWidget.resetToolBar()
            if (!locked)
                _app.currentPage().keyZeroPressed()
        }
        onBackSpacePressed: {
            _toolTips.showToolTips()
            _app.currentPage().showToolTips()
            _app.isToolTipsOpened = true
        }
        onBackSpaceReleased: {
            _toolTips.hideToolTips()
            _app.currentPage().hideToolTips()
            _app.isToolTipsOpened = false
        }
        onBackSpaceToClosePressed: {
            if (_headerWidget.isPopupOpened)
                _headerWidget.closePopup()
            else
                _app.currentPage().backSpaceToClosePressed()
        }
    }

    HeaderWidget {
        id: _headerWidget
        objectName: "headerWidget"
        z: 50
        x: 8
        y: 8
        width: _app.width - 16
        visible: _stack.depth > 3
        title: _app.pageValue("headerTitle", "")
        isGeneralShiftOpened: appCore.qmlEnv.isGeneralShiftOpened
        modelPopup: _app.pageValue("modelPopup", [])
        firstname: appCore.qmlEnv.userFirstname
        lastname: appCore.qmlEnv.userLastname
        post: appCore.qmlEnv.userRoleName
        httpIsConnected: appCore.qmlEnv.isOnline
        localSyncIsEnabled: appCore.localSyncDBService.enable
        typeLocalSync: appCore.localSyncDBService.type
        localSyncIsConnected: appCore.localSyncDBService.isConnect
        localDeviceModel: appCore.localSyncDBService.deviceModel
        popupConnect.lastUpdate: appCore.qmlEnv.lastUpdate
        popupConnect.allOperationCount: appCore.authPage.countUnsyncEntity
        statusTitle: ""
        statusColor: "#FFFFFF"
        departamentsCount: appCore.departamentpage.allDepartamentsCount
        receiptItemsCount: appCore.receiptitemspage.allReceiptItemsCount
        ordersCount: appCore.orderspage.allOrdersValue
        isScrollPageVisible: _app.pageValue("isScrollPageVisible", false)
        currentPage: _app.pageValue("currentPage", 0)
        allPages: _app.pageValue("allPages", 0)
        isCanScrollPrev: _app.pageValue("isCanScrollPrev", false)
        isCanScrollNext: _app.pageValue("isCanScrollNext", false)

        onKitchenClicked: _app.goBack()
        onBackClicked: _app.goBack()
        onBlockClicked: {
            _toolTips.hideToolTips()
            _stack.currentItem.selectedIndex = -1
            _stack.currentItem.selectedItem = null
            _headerWidget.resetToolBar()
            _app.popToBlockPage()
        }
        onIsPopupOpenedChanged: {
            if (!isPopupOpened)
                _toolTips.hideHeaderWidgetPopupToolTip()
        }
        onPopupOpen: {
            if (_app.isToolTipsOpened)
                _toolTips.showHeaderWidgetPopupToolTip()
        }
        onNextClicked: {
            if (typeof _stack.currentItem.next === "function")
                _stack.currentItem.next()
        }
        onPrevClicked: {
            if (typeof _stack.currentItem.prev === "function")
                _stack.currentItem.prev()
        }
        onToolBarClicked: itemType => {
            if (itemType === "departments")
                _app.showKitchenPage(_departamentPage)
            else if (itemType === "orders")
                _app.showKitchenPage(_ordersPage)
            else if (itemType === "receipt_items")
                _app.showKitchenPage(_receiptItemsPage)
        }
    }

    StackView {
        id: _stack
        objectName: "stack"
        anchors.fill: parent
        initialItem: _authPage

        onCurrentItemChanged: _hotKeys.forceActiveFocus()
    }

    AuthPage {
        id: _authPage
        objectName: "authPage"
        visible: false
        onSigned: _stack.push(_loadPage)
    }

    LoadingPage {
        id: _loadPage
        objectName: "loadPage"
        visible: false
        onDbSynced: {
            _hotKeys.forceActiveFocus()
            // A cycle that ends while the PIN page is being pushed is the
            // same news twice.
            if (_stack.currentItem === _loadPage)
                _stack.push(_blockPage)
        }
    }

    BlockPage {
        id: _blockPage
        objectName: "blockPage"
        visible: false
        onUserSigned: {
            if (!appCore.qmlEnv.isGeneralShiftOpened)
                _app.showShiftClosed()
            _stack.push(_departamentPage)
        }
    }

    DepartamentPage {
        id: _departamentPage
        objectName: "departamentPage"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: appCore.qmlEnv.isGeneralShiftOpened
    }

    OrdersPage {
        id: _ordersPage
        objectName: "ordersPage"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: appCore.qmlEnv.isGeneralShiftOpened
        onChangeToReceiptItemsPage: selectedItemUuid => {
            const index = appCore.receiptitemspage.receiptItemsViewModel.indexByUuid(selectedItemUuid)
            if (index === -1)
                return
            _headerWidget.moveNVToolBar()
            _receiptItemsPage.moveToSelectedIndex(index)
        }
    }

    ReceiptItemsPage {
        id: _receiptItemsPage
        objectName: "receiptItemsPage"
        visible: false
        isAppToolTipsOpened: _app.isToolTipsOpened
        isGeneralShiftOpened: appCore.qmlEnv.isGeneralShiftOpened
        onRecipeClicked: receiptItemData => _app.openRecipe(receiptItemData)
    }

    RecipePage {
        id: _recipePage
        objectName: "recipePage"
        visible: false
        onBackClicked: _app.goBack()
    }

    // The settings, pushed over a kitchen page from the user menu and kept
    // with their state between visits.
    SettingsPage {
        id: _settingsPage
        objectName: "settingsPage"
        visible: false
        onBackClicked: _app.goBack()
    }
    Connections {
        target: _headerWidget
        function onSettingsClicked() {
            if (_stack.currentItem === _settingsPage)
                return
            _toolTips.hideToolBarToolTip()
            _toolTips.hideNextToolTip()
            _toolTips.hidePrevButnToolTip()
            _stack.push(_settingsPage)
        }
    }

    // Technical support, from the header's user menu, the loading page and
    // the PIN page; "Удалить все данные" only over the kitchen, recipe and
    // settings pages. A confirmed removal wipes the terminal's data and
    // goes back to the domain login, with the core's error when it failed
    // (the services are stopped either way).
    SupportDialog {
        id: _supportDialog
        objectName: "supportDialog"
        y: (_app.height - height) / 2
        pointName: appCore.authPage.pointName
        terminalName: appCore.authPage.terminalName
        domain: appCore.authPage.domain
        partner: appCore.authPage.partner
        email: appCore.authPage.email
        networkInfo: appCore.authPage.networkInfo
        supportPhone: appCore.authPage.supportPhone
        versioName: appCore.authPage.longVersionString
        visibleRemoveButton: _app.pageValue("visibleRemoveButton", false)
        visibleExitButton: true

        function show() {
            open()
            _hotKeys.forceActiveFocus()
        }

        // The kit's buttons take the focus when pressed: the keypad gets it
        // back whenever the dialog or its confirmation opens or closes.
        onOpenRemoveDialogClicked: {
            openAnswerDialog()
            _hotKeys.forceActiveFocus()
        }
        onClosed: _hotKeys.forceActiveFocus()
        onAllStopAndRemove: {
            appCore.dispatch("remove_db", {}, function (error, description) {
                appCore.departamentpage.disabled()
                appCore.orderspage.disabled()
                appCore.receiptitemspage.disabled()
                _supportDialog.close()
                _stack.pop(_authPage)
                if (error)
                    Utils.showErrorDialog(_stack, error, description)
            })
        }
    }
    Connections {
        // The dialog goes before the window when the program ends.
        target: _supportDialog ? _supportDialog.widget.answerDialog : null
        function onClosed() { _hotKeys.forceActiveFocus() }
    }
    Connections {
        target: _headerWidget
        function onSupportClicked() { _supportDialog.show() }
    }
    // The connection popup, opened by touch, takes the keypad's keys: the
    // keypad keeps the focus that the touched button took.
    Connections {
        target: _headerWidget.popupConnect
        function onOpened() { _hotKeys.forceActiveFocus() }
        function onClosed() { _hotKeys.forceActiveFocus() }
    }
    Connections {
        target: _loadPage
        function onSupportClicked() { _supportDialog.show() }
    }
    Connections {
        target: _blockPage
        function onSupportClicked() { _supportDialog.show() }
    }

    // The hidden service menu, opened by five taps on the logo of the login
    // page or of the header. Its database reset is offered only until the
    // first domain login of the run; the reset's answer closes the menu and
    // shows the login page, with the error dialog when the reset failed.
    SecretMenuDialog {
        id: _secretMenuDialog
        objectName: "secretMenuDialog"
        x: (_app.width - width) / 2
        y: (_app.height - height) / 2
        backgroundItem: _app.contentItem
        visibleRemoveDB: true
        useHttps: appCore.authPage.useHttps
        ignoreSslErros: appCore.authPage.ignoreSslErrors
        lvlPushLog: appCore.authPage.lvlPushLog

        onSaveClicked: values => appCore.dispatch("secret_menu", values, function () {
            _secretMenuDialog.close()
        })
        onRemoveDbClicked: appCore.dispatch("remove_db", {}, function (error, description) {
            _secretMenuDialog.close()
            if (_stack.currentItem !== _authPage)
                _stack.pop(_authPage)
            if (error)
                Utils.showErrorDialog(_stack, error, description ?? "")
        })
        onClosed: _hotKeys.forceActiveFocus()
    }

    Connections {
        target: _authPage
        function onSigned() { _secretMenuDialog.visibleRemoveDB = false }
        function onSecretMenuCalled() { _secretMenuDialog.open() }
    }

    Connections {
        target: _headerWidget
        function onSecretMenuCalled() { _secretMenuDialog.open() }
    }

    NVKeyboardDialog {
        id: _keyboardDialog
        objectName: "keyboardDialog"
        backgroundItem: _app.contentItem
        // Back to the keypad once the dialog is done with its field.
        onClosed: _hotKeys.forceActiveFocus()
    }

    Connections {
        target: appCore
        function onError(text, message) {
            Utils.showErrorDialog(_stack, text, message)
        }
    }

    // The notice of a closed general shift, over a blurred header; removed
    // when the shift opens.
    Connections {
        target: appCore.qmlEnv
        function onIsGeneralShiftOpenedChanged() {
            const closed = !appCore.qmlEnv.isGeneralShiftOpened
            // The shift's state may arrive after the sign-in has shown the
            // kitchen pages: there a closed shift always shows the notice.
            if (closed && (Utils.isCanOpenShiftDialog || _stack.depth > 3)) {
                _app.showShiftClosed()
            } else if (closed && Utils.generalShiftDialogPtr !== undefined) {
                // A closed shift reported again, before the flag was armed,
                // keeps the notice that the sign-in showed.
                Utils.isCanOpenShiftDialog = true
            } else {
                Utils.closeGeneralShiftClosedDialog()
                _headerWidget.isNeedBloor = false
            }
        }
    }

    Component.onCompleted: {
        Theme.theme = Qt.binding(function () {
            return appCore.settingspage.currentTheme
        })
        _hotKeys.forceActiveFocus()
        appCore.setWindowSize(width, height, DpiSettings.dpi, Screen.orientation)
    }
}
