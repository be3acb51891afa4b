import QtQuick
import QtQuick.Controls
import QtQuick.Window
import nv4App

// The kitchen screen's window: the page stack (domain login → loading →
// PIN lock), the keypad's hot keys passed to the current page, the key hint
// overlay, the core's errors as dialogs and, with the on-screen keyboard
// switched on, the keyboard dialog for every text field that takes the
// focus.
ApplicationWindow {
    id: _app

    // The keypad tool tips are on screen.
    property bool isToolTipsOpened: false

    function currentPage() {
        return _stack.currentItem
    }

    // Pops down to the PIN page when it is on the stack below the top.
    function popToBlockPage() {
        if (_stack.currentItem === _blockPage)
            return
        if (_stack.find(function (item) { return item === _blockPage }) !== null)
            _stack.pop(_blockPage)
    }

    width: 1280
    height: 776
    visible: true
    title: qsTr("NEVTORA KITCHEN V4")
    visibility: appCore.qmlEnv.isFullscreen ? Window.FullScreen : Window.AutomaticVisibility

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    onActiveFocusItemChanged: {
        const item = activeFocusItem
        if (!appCore.qmlEnv.useVirtualKeyboard || !item || item === _keyboardDialog.keyboardArea)
            return
        if (!(item instanceof TextInput) && !(item instanceof TextEdit))
            return
        // Set afresh, so that the dialog copies the field's text again.
        _keyboardDialog.textInput = null
        _keyboardDialog.textInput = item
        _keyboardDialog.open()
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
        onKeyEnterPressed: _app.currentPage().keyEnterPressed()
        onKeyZeroPressed: {
            _app.popToBlockPage()
            _app.isToolTipsOpened = false
            _toolTips.hideToolTips()
            _hotKeys.backSpaceCount = 0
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
        onBackSpaceToClosePressed: _app.currentPage().backSpaceToClosePressed()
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

    Component.onCompleted: {
        Theme.theme = Qt.binding(function () {
            return appCore.settingspage.currentTheme
        })
        _hotKeys.forceActiveFocus()
        appCore.setWindowSize(width, height, DpiSettings.dpi, Screen.orientation)
    }
}
