import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 800
    height: 600

    TestCase {
        name: "TextEntry"
        when: windowShown

        Component {
            id: _inputComponent
            NVTextInput {}
        }
        Component {
            id: _areaComponent
            NVTextArea {}
        }
        Component {
            id: _otpComponent
            NVOTPInput {}
        }
        Component {
            id: _boundErrorComponent
            NVTextInput {
                property bool rowHasError: true
                isError: rowHasError
            }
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

        function footerOf(input) {
            return input.children[2]
        }

        function test_headerHeight_data() {
            return [
                { tag: "empty", header: "", height: 0 },
                { tag: "blanks", header: "   ", height: 0 },
                { tag: "text", header: "Домен", height: DpiSettings.scaling(24) },
            ]
        }

        function test_headerHeight(data) {
            const input = createTemporaryObject(_inputComponent, _case, { headerText: data.header })
            compare(input.headerLabel.height, data.height)
            const area = createTemporaryObject(_areaComponent, _case, { headerText: data.header })
            compare(area.headerLabel.height, data.height)
        }

        function test_errorState_data() {
            return [
                { tag: "normal", isError: false, footer: "", width: 0, footerHeight: 0, footerVisible: false },
                { tag: "normal with footer", isError: false, footer: "Нет", width: 0, footerHeight: 0, footerVisible: true },
                { tag: "error without footer", isError: true, footer: "", width: 1, footerHeight: DpiSettings.scaling(16), footerVisible: false },
                { tag: "error with footer", isError: true, footer: "Нет", width: 1, footerHeight: DpiSettings.scaling(16), footerVisible: true },
            ]
        }

        function test_errorState(data) {
            const input = createTemporaryObject(_inputComponent, _case, { isError: data.isError, footerText: data.footer })
            const background = input.textField.background
            compare(background.border.width, data.width)
            if (data.isError)
                verify(Qt.colorEqual(background.border.color, Theme.colorRed))
            compare(footerOf(input).height, data.footerHeight)
            compare(footerOf(input).visible, data.footerVisible)
            compare(input.textField.cursorDelegate !== null, true)
        }

        function test_typingClearsBoundError() {
            const input = createTemporaryObject(_boundErrorComponent, _case, { footerText: "Ошибка" })
            verify(input.isError)
            input.textField.forceActiveFocus()
            keyClick(Qt.Key_5)
            compare(input.text, "5")
            verify(!input.isError)
            compare(footerOf(input).height, 0)
            compare(input.textField.background.border.width, 1)
            verify(Qt.colorEqual(input.textField.background.border.color, Theme.colorBrand))
            // The user's binding no longer applies.
            input.rowHasError = false
            input.rowHasError = true
            verify(!input.isError)
        }

        function test_focusBorder() {
            const input = createTemporaryObject(_inputComponent, _case)
            compare(input.textField.background.border.width, 0)
            input.textField.forceActiveFocus()
            compare(input.textField.background.border.width, 1)
            verify(Qt.colorEqual(input.textField.background.border.color, Theme.colorBrand))
        }

        function cursorOf(input) {
            const kids = input.textField.children
            for (let i = 0; i < kids.length; ++i) {
                if (kids[i].isError !== undefined)
                    return kids[i]
            }
            return null
        }

        function test_cursorBlinksInTheErrorColour() {
            const input = createTemporaryObject(_inputComponent, _case, { text: "ab" })
            input.textField.forceActiveFocus()
            const cursor = cursorOf(input)
            verify(cursor !== null)
            verify(Qt.colorEqual(cursor.color, Theme.colorBrand))
            compare(cursor.width, 1)
            tryCompare(cursor, "visible", false, 3000)
            tryCompare(cursor, "visible", true, 3000)
            input.isError = true
            verify(Qt.colorEqual(cursor.color, Theme.colorRed))
            input.textField.focus = false
            tryCompare(cursor, "visible", false, 3000)
        }

        function test_afterTextBeatsAfterIcon() {
            const input = createTemporaryObject(_inputComponent, _case,
                                                { afterIcon: "qrc:/icons/close-gray.svg", afterText: "кг" })
            const clicked = spyOn(input, "afterIconClicked")
            verify(find(input, "afterTextLabel") !== null)
            compare(find(input, "afterIconArea"), null)
            compare(input.textField.rightPadding, DpiSettings.scaling(48))
            input.afterText = ""
            const area = find(input, "afterIconArea")
            verify(area !== null)
            mouseClick(area)
            compare(clicked.count, 1)
        }

        function test_paddings_data() {
            return [
                { tag: "none", before: "", after: "", left: 12, right: 12 },
                { tag: "leading", before: "qrc:/icons/lock-gray.svg", after: "", left: 48, right: 12 },
                { tag: "trailing", before: "", after: "qrc:/icons/close-gray.svg", left: 12, right: 48 },
            ]
        }

        function test_paddings(data) {
            const input = createTemporaryObject(_inputComponent, _case, { beforeIcon: data.before, afterIcon: data.after })
            compare(input.textField.leftPadding, DpiSettings.scaling(data.left))
            compare(input.textField.rightPadding, DpiSettings.scaling(data.right))
        }

        function test_isEmpty_data() {
            return [
                { tag: "empty", text: "", empty: true },
                { tag: "spaces", text: "   ", empty: true },
                { tag: "text", text: " a ", empty: false },
            ]
        }

        function test_isEmpty(data) {
            const input = createTemporaryObject(_inputComponent, _case, { text: data.text })
            compare(input.isEmpty, data.empty)
        }

        function test_reset() {
            const input = createTemporaryObject(_inputComponent, _case, { isError: true })
            const changed = spyOn(input.textField, "textChanged")
            input.reset()
            compare(changed.count, 0)
            verify(input.isError)
            input.text = "abc"
            input.isError = true
            input.reset()
            compare(input.text, "")
            verify(!input.isError)
        }

        function test_hintsReachTheField() {
            const input = createTemporaryObject(_inputComponent, _case)
            input.textField.inputMethodHints = Qt.ImhDigitsOnly
            compare(input.textField.inputMethodHints, Qt.ImhDigitsOnly)
            input.echoMode = TextInput.Password
            compare(input.textField.echoMode, TextInput.Password)
        }

        function test_editingFinishedIsForwarded() {
            const input = createTemporaryObject(_inputComponent, _case)
            const finished = spyOn(input, "editingFinished")
            input.textField.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(finished.count, 1)
        }

        function test_areaClear() {
            const area = createTemporaryObject(_areaComponent, _case, { text: "abc" })
            compare(area.textArea.wrapMode, TextEdit.Wrap)
            area.clearArea()
            compare(area.text, "")
        }

        function boxes(otp) {
            const result = []
            for (let i = 0; i < otp.children.length; ++i) {
                if (otp.children[i].hasEntry !== undefined)
                    result.push(otp.children[i])
            }
            return result
        }

        function marked(otp) {
            return boxes(otp).map(b => b.background.border.width > 0)
        }

        function test_otpMasking() {
            const otp = createTemporaryObject(_otpComponent, _case)
            compare(boxes(otp).length, 4)
            compare(marked(otp), [false, false, false, false])
            otp.addLetter("3")
            compare(boxes(otp)[0].text, "3")
            compare(marked(otp), [false, true, false, false])
            tryCompare(boxes(otp)[0], "text", "\u2022", 3000)
            otp.addLetter("4")
            compare(boxes(otp)[1].text, "4")
            otp.addLetter("5")
            // The next character masks the previous one at once.
            compare(boxes(otp)[1].text, "\u2022")
            compare(boxes(otp)[2].text, "5")
        }

        function test_otpFilled() {
            const otp = createTemporaryObject(_otpComponent, _case, { maskInterval: 100000 })
            const filled = spyOn(otp, "filled")
            for (const d of ["1", "2", "3"])
                otp.addLetter(d)
            compare(filled.count, 0)
            otp.addLetter("4")
            compare(filled.count, 1)
            compare(otp.password, "1234")
            compare(marked(otp), [false, false, false, false])
            otp.addLetter("5")
            compare(filled.count, 2)
            compare(otp.password, "1234")
            compare(otp.model.length, 4)
            otp.popLetter()
            compare(otp.password, "123")
            compare(boxes(otp)[3].text, "")
            compare(marked(otp), [false, false, false, true])
            compare(boxes(otp).slice(0, 3).map(b => b.text), ["\u2022", "\u2022", "\u2022"])
            otp.reset()
            otp.popLetter()
            compare(otp.password, "")
            compare(otp.model.length, 0)
        }

        function test_otpErrorAndLength() {
            const otp = createTemporaryObject(_otpComponent, _case, { isError: true, length: 6 })
            const filled = spyOn(otp, "filled")
            compare(boxes(otp).length, 6)
            otp.addLetter("1")
            for (const box of boxes(otp)) {
                compare(box.background.border.width, DpiSettings.scaling(1))
                verify(Qt.colorEqual(box.background.border.color, Theme.colorRed))
            }
            for (let i = 0; i < 4; ++i)
                otp.addLetter("1")
            compare(filled.count, 0)
            otp.addLetter("1")
            compare(filled.count, 1)
        }
    }
}
