import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 1280
    height: 776

    TextField {
        id: _field
        x: 20
        y: 20
        width: 300
    }
    TextField {
        id: _other
        x: 20
        y: 80
        width: 300
    }

    TestCase {
        name: "KeyboardDialog"
        when: windowShown

        Component {
            id: _dialogComponent
            NVKeyboardDialog {
                backgroundItem: _case
            }
        }

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = find(kids[i], name)
                if (found)
                    return found
            }
            return null
        }

        function keyByText(item, text) {
            if (!item)
                return null
            if (item.radius !== undefined && item.text === text && item.visible)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = keyByText(kids[i], text)
                if (found)
                    return found
            }
            return null
        }

        // Keys act on press; the release goes to the window, since a key
        // that closes the dialog is gone by then.
        function press(key) {
            verify(key !== null)
            const point = key.mapToItem(_case, key.width / 2, key.height / 2)
            mousePress(key)
            mouseRelease(_case, point.x, point.y)
        }

        function keyboardOf(dialog) {
            return find(dialog.contentItem, "keyboard")
        }

        function enterKey(dialog) {
            const keyboard = keyboardOf(dialog)
            return keyboard.visible ? find(keyboard, "enterKey")
                                    : find(find(dialog.contentItem, "numpad"), "enterKey")
        }

        // Opened, with its column laid out at the bottom (the positioners
        // place the keys before the next frame).
        function settle(dialog) {
            tryCompare(dialog, "opened", true)
            const content = dialog.contentItem
            const column = find(content, "keyboard").parent
            tryVerify(() => column.height > 0 && column.y + column.height === content.height, 5000)
            waitForRendering(content)
        }

        function openFor(field, text, hints) {
            field.text = text
            field.inputMethodHints = hints
            field.echoMode = TextInput.Normal
            field.forceActiveFocus()
            const dialog = createTemporaryObject(_dialogComponent, _case)
            dialog.textInput = field
            dialog.open()
            settle(dialog)
            return dialog
        }

        function init() {
            _field.text = ""
            _other.text = ""
        }

        function test_padByHints_data() {
            return [
                { tag: "digits only", hints: Qt.ImhDigitsOnly, digits: true },
                { tag: "digits and more", hints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText, digits: false },
                { tag: "none", hints: Qt.ImhNone, digits: false },
            ]
        }

        function test_padByHints(data) {
            const dialog = openFor(_field, "12", data.hints)
            const keyboard = keyboardOf(dialog)
            const numpad = find(dialog.contentItem, "numpad")
            compare(keyboard.visible, !data.digits)
            compare(numpad.visible, data.digits)
            compare(dialog.width, _case.width)
            compare(dialog.height, _case.height)
        }

        function test_caseByHints_data() {
            return [
                { tag: "upper", hints: Qt.ImhUppercaseOnly, caps: true, enabled: false },
                { tag: "lower", hints: Qt.ImhLowercaseOnly, caps: false, enabled: false },
                { tag: "none", hints: Qt.ImhNone, caps: false, enabled: true },
            ]
        }

        function test_caseByHints(data) {
            const dialog = openFor(_field, "", data.hints)
            const keyboard = keyboardOf(dialog)
            compare(keyboard.isForeveUpper, data.caps)
            compare(keyboard.enableCaps, data.enabled)
            press(find(keyboard, "capsKey"))
            compare(keyboard.isForeveUpper, data.caps)
        }

        function test_enterCommits() {
            const dialog = openFor(_field, "ab", Qt.ImhNone)
            compare(dialog.keyboardArea.text, "ab")
            compare(dialog.keyboardArea.cursorPosition, 2)
            verify(_field.activeFocus)
            press(keyByText(keyboardOf(dialog), "й"))
            press(enterKey(dialog))
            compare(_field.text, "abй")
            verify(!_field.focus)
            verify(!dialog.keyboardArea.focus)
            tryCompare(dialog, "visible", false)
        }

        function test_digitPadEnterCommits() {
            const dialog = openFor(_field, "4", Qt.ImhDigitsOnly)
            press(keyByText(dialog.contentItem, "2"))
            press(enterKey(dialog))
            compare(_field.text, "42")
            tryCompare(dialog, "visible", false)
        }

        function test_dismissKeepsEdit() {
            const dialog = openFor(_field, "ab", Qt.ImhNone)
            press(keyByText(keyboardOf(dialog), "ц"))
            mouseClick(find(dialog.contentItem, "hideKeyboard"))
            tryCompare(dialog, "visible", false)
            compare(_field.text, "ab")
            verify(!_field.focus)
            dialog.open()
            settle(dialog)
            compare(dialog.keyboardArea.text, "abц")
            press(enterKey(dialog))
            compare(_field.text, "abц")

            // Another field loads its own text, with the cursor at the end.
            _other.text = "xyz"
            dialog.textInput = _other
            dialog.open()
            settle(dialog)
            compare(dialog.keyboardArea.text, "xyz")
            compare(dialog.keyboardArea.cursorPosition, 3)
        }

        function test_dismissAreaAbove() {
            const dialog = openFor(_field, "ab", Qt.ImhNone)
            dialog.keyboardArea.insert(2, "c")
            mouseClick(find(dialog.contentItem, "dismissArea"), 10, 10)
            tryCompare(dialog, "visible", false)
            compare(_field.text, "ab")
        }

        function test_escapeCloses() {
            const dialog = openFor(_field, "ab", Qt.ImhNone)
            dialog.keyboardArea.insert(2, "c")
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(_field.text, "ab")
        }

        function test_passwordIsMasked() {
            _field.echoMode = TextInput.Password
            _field.text = "secret"
            _field.inputMethodHints = Qt.ImhNone
            const dialog = createTemporaryObject(_dialogComponent, _case)
            dialog.textInput = _field
            dialog.open()
            settle(dialog)
            const masked = find(dialog.keyboardArea, "maskedText")
            verify(masked.visible)
            compare(masked.text, "\u2022".repeat(6))
            compare(dialog.keyboardArea.color.a, 0)
            mouseClick(find(dialog.contentItem, "hideKeyboard"))
            tryCompare(dialog, "visible", false)
            compare(dialog.keyboardArea.text, "")
            compare(_field.text, "secret")
            // Opened again, it loads the field afresh: Enter keeps the code.
            dialog.open()
            settle(dialog)
            compare(dialog.keyboardArea.text, "secret")
            press(enterKey(dialog))
            compare(_field.text, "secret")
            tryCompare(dialog, "visible", false)
            compare(dialog.keyboardArea.text, "")
            _field.echoMode = TextInput.Normal
        }
    }
}
