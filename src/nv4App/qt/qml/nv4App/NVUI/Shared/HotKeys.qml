import QtQuick

// The keypad's meanings: an invisible item that holds the window's keyboard
// focus and turns each key press into at most one signal. Keypad variants
// of Equal, Comma, Return and Backspace mean nothing.
//
// Backspace does two things: a fresh press asks to close or go back
// (backSpaceToClosePressed); holding it shows the key hints the first time
// (backSpacePressed on the first repeat) and hides them the next time
// (backSpaceReleased on every repeat). backSpaceCount is 0 when idle, 1
// while a first hold runs, 2 once it has ended; the window sets it back to
// 0 on the 0 key. A Backspace with the keypad modifier leaves it alone,
// pressed or released.
//
// While a dialog or popup that takes the keypad is open (Utils.keyPopup())
// keys go to it alone and no signal is emitted: Enter is its
// keyEnterPressed(), a short Backspace (on its release; a hold does
// nothing) its keyBackPressed(), every other key nothing, so that nothing
// reaches the page behind it.
Item {
    id: _hotKeys

    property int backSpaceCount: 0
    // A fresh Backspace pressed over this popup, not yet released nor held.
    property var popupBackSpace: null

    signal keyPlusPressed()
    signal keyMinusPressed()
    signal keyZeroPressed()
    signal keyAsteriskPressed()
    signal keyCommaPressed()
    signal backSpacePressed()
    signal backSpaceReleased()
    signal keySlashPressed()
    signal keyEnterPressed()
    signal numpadNumberKeyPressed(var number)
    signal backSpaceToClosePressed()

    function _backSpace(event) {
        if (!event.isAutoRepeat) {
            backSpaceToClosePressed()
        } else if (backSpaceCount === 0) {
            backSpaceCount = 1
            backSpacePressed()
        } else if (backSpaceCount === 2) {
            backSpaceReleased()
        }
    }

    focus: true

    Keys.onPressed: event => {
        const keypad = (event.modifiers & Qt.KeypadModifier) !== 0
        const key = event.key
        const popup = Utils.keyPopup()
        if (popup) {
            if (key === Qt.Key_Enter || (key === Qt.Key_Return && !keypad))
                popup.keyEnterPressed()
            else if (key === Qt.Key_Backspace && !keypad)
                popupBackSpace = event.isAutoRepeat ? null : popup
            return
        }
        if (key >= Qt.Key_1 && key <= Qt.Key_9) {
            numpadNumberKeyPressed(key - Qt.Key_0)
            return
        }
        switch (key) {
        case Qt.Key_0:
            keyZeroPressed()
            break
        case Qt.Key_Plus:
            keyPlusPressed()
            break
        case Qt.Key_Equal:
            if (!keypad)
                keyPlusPressed()
            break
        case Qt.Key_Minus:
            keyMinusPressed()
            break
        case Qt.Key_Slash:
            keySlashPressed()
            break
        case Qt.Key_Asterisk:
            keyAsteriskPressed()
            break
        case Qt.Key_Period:
            keyCommaPressed()
            break
        case Qt.Key_Comma:
            if (!keypad)
                keyCommaPressed()
            break
        case Qt.Key_Enter:
            keyEnterPressed()
            break
        case Qt.Key_Return:
            if (!keypad)
                keyEnterPressed()
            break
        case Qt.Key_Backspace:
            if (!keypad)
                _backSpace(event)
            break
        }
    }

    Keys.onReleased: event => {
        if (event.key !== Qt.Key_Backspace || event.isAutoRepeat || (event.modifiers & Qt.KeypadModifier))
            return
        const popup = popupBackSpace
        popupBackSpace = null
        if (popup) {
            if (popup === Utils.keyPopup())
                popup.keyBackPressed()
            return
        }
        backSpaceCount = backSpaceCount === 1 ? 2 : 0
    }
}
