import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 1280
    height: 776

    TestCase {
        name: "Keyboards"
        when: windowShown

        Component {
            id: _keyboardComponent
            Item {
                width: 1200
                height: 400
                property alias area: _area
                property alias keyboard: _keyboard
                TextArea {
                    id: _area
                    width: 300
                    height: 40
                }
                NVVirtualKeyboard {
                    id: _keyboard
                    y: 60
                    textInput: _area
                    cursorPosition: _area.cursorPosition
                }
            }
        }
        Component {
            id: _virtualNumpadComponent
            Item {
                width: 600
                height: 400
                property alias area: _area
                property alias pad: _pad
                TextArea {
                    id: _area
                    width: 300
                    height: 40
                }
                NVVirtualNumpad {
                    id: _pad
                    y: 60
                    textInput: _area
                    cursorPosition: _area.cursorPosition
                }
            }
        }
        Component {
            id: _numpadComponent
            Numpad {}
        }
        Component {
            id: _spyComponent
            SignalSpy {}
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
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

        // The keys of a row, in their order, without the row's repeater.
        function keys(row) {
            const result = []
            for (let i = 0; i < row.children.length; ++i) {
                const child = row.children[i]
                if (child.radius !== undefined && child.visible)
                    result.push(child)
            }
            return result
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

        function press(key) {
            mousePress(key)
            mouseRelease(key)
        }

        function makeKeyboard(text, cursor) {
            const holder = createTemporaryObject(_keyboardComponent, _case)
            holder.area.text = text
            holder.area.cursorPosition = cursor
            return holder
        }

        function test_layouts() {
            compare(LanguageKeyboard.defaultCode, "ru-RU")
            compare(LanguageKeyboard.availbaleCodes.map(e => e.title), ["Русский", "English"])
            compare(LanguageKeyboard.availbaleCodes.map(e => e.code), ["ru-RU", "en-US"])
            compare(LanguageKeyboard.keyboards["dig"][1].join(""), "@#|_&-+()/~")
            compare(LanguageKeyboard.keyboards["dig"][2].join(""), "*\"':;!?=%")
            compare(LanguageKeyboard.keyboards["ru-RU"][1][11], "\\")
            compare(LanguageKeyboard.keyboards["en-US"][0].join(""), "qwertyuiop")
            compare(LanguageKeyboard.numpads, [["1", "2", "3", "-"], ["4", "5", "6"], ["7", "8", "9"], [",", "0", "."]])
        }

        function test_rowLengths_data() {
            return [
                { tag: "ru", code: "ru-RU", dig: false, lengths: [12, 12, 9], caps: true },
                { tag: "en", code: "en-US", dig: false, lengths: [10, 10, 7], caps: true },
                { tag: "dig", code: "ru-RU", dig: true, lengths: [10, 11, 9], caps: false },
            ]
        }

        function test_rowLengths(data) {
            const holder = makeKeyboard("", 0)
            holder.keyboard.currentCode = data.code
            holder.keyboard.isDig = data.dig
            wait(0)
            const k = holder.keyboard
            compare(keys(find(k, "row0")).length, data.lengths[0])
            compare(keys(find(k, "row1")).length, data.lengths[1])
            // Row 2 also holds the delete key and, for letters, the caps key.
            compare(keys(find(k, "row2")).length, data.lengths[2] + (data.caps ? 2 : 1))
            compare(find(k, "capsKey").visible, data.caps)
        }

        function test_delete_data() {
            return [
                { tag: "middle", cursor: 2, text: "ac", after: 1 },
                { tag: "end", cursor: 3, text: "ab", after: 2 },
                { tag: "start", cursor: 0, text: "abc", after: 0 },
            ]
        }

        function test_delete(data) {
            const holder = makeKeyboard("abc", data.cursor)
            press(find(holder.keyboard, "deleteKey"))
            compare(holder.area.text, data.text)
            compare(holder.area.cursorPosition, data.after)
        }

        function test_holdDeleteRepeats() {
            const holder = makeKeyboard("x".repeat(200), 200)
            const key = find(holder.keyboard, "deleteKey")
            mousePress(key)
            compare(holder.area.text.length, 199)
            // Once the hold is recognised, one character goes every 50 ms.
            tryVerify(() => holder.area.text.length < 195, 5000)
            mouseRelease(key)
            const left = holder.area.text.length
            wait(300)
            compare(holder.area.text.length, left)
            verify(left > 0)

            const shortText = makeKeyboard("abc", 3)
            const shortKey = find(shortText.keyboard, "deleteKey")
            mousePress(shortKey)
            tryCompare(shortText.area, "text", "", 5000)
            wait(200)
            compare(shortText.area.cursorPosition, 0)
            mouseRelease(shortKey)
        }

        function test_shiftAndCaps() {
            const holder = makeKeyboard("", 0)
            const k = holder.keyboard
            k.currentCode = "en-US"
            wait(0)
            const caps = find(k, "capsKey")
            verify(caps.icon.indexOf("caps-white") >= 0 || caps.icon.indexOf("caps-black") >= 0)
            press(caps)
            verify(k.isUpper)
            verify(caps.icon.indexOf("caps-filled-") >= 0)
            press(keyByText(k, "Q"))
            press(keyByText(k, "w"))
            compare(holder.area.text, "Qw")

            // A double press turns caps lock on.
            mouseDoubleClickSequence(caps)
            verify(k.isForeveUpper)
            verify(caps.icon.indexOf("caps-filled-line-") >= 0)
            press(keyByText(k, "E"))
            press(keyByText(k, "R"))
            compare(holder.area.text, "QwER")
            press(caps)
            verify(!k.isForeveUpper)
            verify(!k.isUpper)
            press(keyByText(k, "t"))
            compare(holder.area.text, "QwERt")
        }

        function test_disabledCaps() {
            const holder = makeKeyboard("", 0)
            const k = holder.keyboard
            k.enableCaps = false
            press(find(k, "capsKey"))
            verify(!k.isUpper)
            press(keyByText(k, "й"))
            compare(holder.area.text, "й")
        }

        function test_functionKeys() {
            const holder = makeKeyboard("ab", 1)
            const k = holder.keyboard
            const enter = spyOn(k, "enterClicked")
            k.isUpper = true
            press(find(k, "commaKey"))
            verify(!k.isUpper)
            press(find(k, "spaceKey"))
            press(find(k, "dotKey"))
            compare(holder.area.text, "a, .b")
            press(find(k, "enterKey"))
            compare(enter.count, 1)
            compare(holder.area.text, "a, .b")
            compare(find(k, "enterKey").text, "Ввод")
        }

        function test_languageChoiceWhileSymbols() {
            const holder = makeKeyboard("", 0)
            const k = holder.keyboard
            press(find(k, "layoutKey"))
            verify(k.isDig)
            compare(find(k, "layoutKey").text, "AБВ")
            press(find(k, "globeKey"))
            const popupObject = findPopup(k)
            tryCompare(popupObject, "opened", true)
            compare(popupObject.height, DpiSettings.scaling(50))
            verify(popupObject.height < popupObject.width)
            const english = keyByLabel(popupObject.contentItem, "English")
            mouseClick(english)
            tryCompare(popupObject, "visible", false)
            compare(k.currentCode, "en-US")
            compare(k.currentKeyboard, "dig")
            verify(keyByText(k, "@") !== null)
            press(find(k, "layoutKey"))
            compare(k.currentKeyboard, "en-US")
            verify(keyByText(k, "q") !== null)
        }

        function findPopup(keyboard) {
            const globe = find(keyboard, "globeKey")
            const data = globe.data
            for (let i = 0; i < data.length; ++i) {
                if (data[i].objectName === "languagePopup")
                    return data[i]
            }
            return null
        }

        function keyByLabel(item, text) {
            if (!item)
                return null
            if (item.text === text && item.height !== undefined)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = keyByLabel(kids[i], text)
                if (found)
                    return found
            }
            return null
        }

        function test_numpadDigits_data() {
            return [
                { tag: "seven", text: "7", num: 7 },
                { tag: "zero", text: "0", num: 0 },
            ]
        }

        function test_numpadDigits(data) {
            const pad = createTemporaryObject(_numpadComponent, _case)
            const clicked = spyOn(pad, "numpadClicked")
            mouseClick(find(pad, "digit" + data.text))
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0], data.num)
            compare(typeof clicked.signalArguments[0][0], "number")
        }

        function test_numpadCommaAndDelete() {
            const pad = createTemporaryObject(_numpadComponent, _case)
            const comma = spyOn(pad, "commaClicked")
            const deleted = spyOn(pad, "deleteClicked")
            const zeroX = find(pad, "digit0").x
            mouseClick(find(pad, "commaCell"))
            mouseClick(find(pad, "deleteCell"))
            compare(comma.count, 1)
            compare(deleted.count, 1)

            pad.enableComma = false
            pad.enableDeleted = false
            wait(0)
            mouseClick(find(pad, "commaCell"))
            compare(comma.count, 1)
            verify(!find(pad, "deleteCell").visible)
            compare(find(pad, "digit0").x, zeroX)
            compare(find(pad, "digit0").x, find(pad, "digit8").x)
        }

        function test_virtualNumpad() {
            const holder = createTemporaryObject(_virtualNumpadComponent, _case)
            const pad = holder.pad
            const enter = spyOn(pad, "enterClicked")
            holder.area.text = "123"
            holder.area.cursorPosition = 2
            press(find(pad, "deleteKey"))
            compare(holder.area.text, "13")
            compare(holder.area.cursorPosition, 1)
            press(keyByText(pad, "-"))
            press(keyByText(pad, ","))
            press(keyByText(pad, "."))
            press(keyByText(pad, "."))
            press(find(pad, "spaceKey"))
            compare(holder.area.text, "1-,.. 3")
            press(find(pad, "enterKey"))
            compare(enter.count, 1)
            compare(holder.area.text, "1-,.. 3")
            holder.area.cursorPosition = 0
            press(find(pad, "deleteKey"))
            compare(holder.area.text, "1-,.. 3")
        }

        function test_virtualNumpadHoldDelete() {
            const holder = createTemporaryObject(_virtualNumpadComponent, _case)
            holder.area.text = "12345"
            holder.area.cursorPosition = 5
            const key = find(holder.pad, "deleteKey")
            mousePress(key)
            compare(holder.area.text, "1234")
            tryCompare(holder.area, "text", "", 5000)
            mouseRelease(key)
        }
    }
}
