import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The support information view, the two option lists, the domain card and
// the PIN panel, driven by mouse clicks and their functions; the PIN page on
// a page stack, with the keypad's digits.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _supportComponent
        SupportView {
            width: 400
            height: 500
        }
    }
    Component {
        id: _selectComponent
        SelectSettingsWidget {
            width: 400
            height: 300
            model: [{ name: "Светлая", action: "light" }, { name: "Темная", action: "dark" },
                    { name: "Один", action: 1 }]
            currentAction: "dark"
        }
    }
    Component {
        id: _languageComponent
        LanguageSelectWidget {
            width: 428
            height: 656
            model: [{ name: "Русский", action: "ru_RU" }, { name: "English", action: "en_US" }]
            action: "ru_RU"
        }
    }
    Component {
        id: _domainComponent
        LoginDomainWidget {
            width: 428
            height: 656
            language: "Русский"
        }
    }
    Component {
        id: _codeComponent
        LoginCodeWidget {
            width: 428
            height: 760
        }
    }
    Component {
        id: _spyComponent
        SignalSpy {}
    }
    Component {
        id: _stackComponent
        StackView {
            width: 1280
            height: 776
        }
    }
    Component {
        id: _blockPageComponent
        BlockPage { visible: false }
    }
    Component {
        id: _otherPageComponent
        IPage { visible: false }
    }

    TestCase {
        name: "LoginWidgets"
        when: windowShown

        function spyOn(target, signalName) {
            return createTemporaryObject(_spyComponent, _case, { target: target, signalName: signalName })
        }

        function rows(list) {
            const result = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const row = list.contentItem.children[i]
                if (row.name !== undefined)
                    result.push(row)
            }
            return result.sort(function (a, b) { return a.y - b.y })
        }

        function ticked(list) {
            return rows(list).filter(function (r) { return findChild(r, "optionRadio").checked })
                             .map(function (r) { return r.name })
        }

        function test_supportViewNetworksAndButtons_data() {
            return [
                { tag: "none", remove: false, exit: false, height: 0 },
                { tag: "quit only", remove: false, exit: true, height: 40 },
                { tag: "remove only", remove: true, exit: false, height: 40 },
                { tag: "both", remove: true, exit: true, height: 92 },
            ]
        }

        function test_supportViewNetworksAndButtons(data) {
            const view = createTemporaryObject(_supportComponent, _case, {
                networkInfo: [{ name: "eth0", ip: "192.168.1.5", mask: "255.255.255.0" },
                              { name: "wlan0", ip: "10.0.0.7", mask: "255.0.0.0" }],
                visibleRemoveButton: data.remove, visibleExitButton: data.exit })
            compare(findChild(view, "networks").value, "eth0: 192.168.1.5, 255.255.255.0\nwlan0: 10.0.0.7, 255.0.0.0\n")
            const buttons = findChild(view, "buttons")
            compare(buttons.height, data.height)
            compare(buttons.y, view.height - data.height)
            compare(findChild(view, "fields").height, view.height - data.height - 12)
            const removed = spyOn(view, "removeAllClicked")
            const quit = spyOn(view, "logoutClicked")
            if (data.exit) {
                mouseClick(findChild(view, "exitButton"))
                compare(quit.count, 1)
            }
            if (data.remove) {
                mouseClick(findChild(view, "removeButton"))
                compare(removed.count, 1)
            }
            compare(removed.count + quit.count, (data.remove ? 1 : 0) + (data.exit ? 1 : 0))
        }

        function test_supportViewEmptyNetworks() {
            const view = createTemporaryObject(_supportComponent, _case, { networkInfo: [] })
            compare(findChild(view, "networks").value, "")
        }

        function test_selectTicksOnlyStrictlyEqual_data() {
            return [
                { tag: "equal", current: "dark", ticked: ["Темная"] },
                { tag: "no match", current: "blue", ticked: [] },
                { tag: "equal only after conversion", current: "1", ticked: [] },
            ]
        }

        function test_selectTicksOnlyStrictlyEqual(data) {
            const widget = createTemporaryObject(_selectComponent, _case, { currentAction: data.current })
            const list = findChild(widget, "optionList")
            tryCompare(list, "count", 3)
            compare(ticked(list), data.ticked)
        }

        function test_selectClickEmitsWithoutMovingTheTick() {
            const widget = createTemporaryObject(_selectComponent, _case)
            const list = findChild(widget, "optionList")
            tryCompare(list, "count", 3)
            const clicked = spyOn(widget, "clicked")
            mouseClick(findChild(rows(list)[0], "optionRadio"))
            compare(clicked.count, 1)
            compare(clicked.signalArguments[0][0], "light")
            compare(ticked(list), ["Темная"])
            compare(list.currentIndex, 0)
            mouseClick(findChild(rows(list)[1], "optionRadio"))
            compare(clicked.signalArguments[1][0], "dark")
            compare(ticked(list), ["Темная"])
            widget.currentAction = "light"
            compare(ticked(list), ["Светлая"])
        }

        function test_languageTicksAtOnceAndSavesOnButton() {
            const widget = createTemporaryObject(_languageComponent, _case)
            const list = findChild(widget, "languageList")
            tryCompare(list, "count", 2)
            const selected = spyOn(widget, "languageSelected")
            const back = spyOn(widget, "backClicked")
            mouseClick(findChild(rows(list)[1], "optionRadio"))
            compare(widget.action, "en_US")
            compare(ticked(list), ["English"])
            compare(selected.count, 0)
            mouseClick(findChild(widget, "backButton"))
            compare(back.count, 1)
            compare(widget.action, "en_US")
            mouseClick(findChild(widget, "saveButton"))
            compare(selected.count, 1)
            compare(selected.signalArguments[0][0], "en_US")
        }

        function test_languageEmptyModelSavesEmpty() {
            const widget = createTemporaryObject(_languageComponent, _case, { model: [], action: "" })
            mouseClick(findChild(widget, "saveButton"))
            compare(findChild(widget, "languageList").count, 0)
        }

        function test_domainClearIconAndLoading() {
            const widget = createTemporaryObject(_domainComponent, _case)
            const input = findChild(widget, "domainInput")
            const signIn = spyOn(widget, "signInClicked")
            const language = spyOn(widget, "selectLanguageClicked")
            widget.domain = "   "
            compare(input.afterIcon, "")
            widget.domain = "cafe"
            compare(input.afterIcon, "qrc:/icons/exit-white.svg")
            input.isError = true
            mouseClick(findChild(input, "afterIconArea"))
            compare(widget.domain, "")
            verify(!input.isError)
            compare(input.afterIcon, "")

            widget.domain = "cafe"
            input.isError = true
            widget.reset()
            verify(!input.isError)
            compare(widget.domain, "cafe")

            widget.isLoading = true
            verify(!input.enabled)
            verify(findChild(widget, "waiter").visible)
            mouseClick(findChild(widget, "signInButton"))
            compare(signIn.count, 0)
            mouseClick(findChild(widget, "languageRow"))
            compare(language.count, 1)
            widget.isLoading = false
            mouseClick(findChild(widget, "signInButton"))
            compare(signIn.count, 1)
        }

        function test_domainReturnInTheFieldSignsIn() {
            const widget = createTemporaryObject(_domainComponent, _case)
            const signIn = spyOn(widget, "signInClicked")
            findChild(widget, "domainInput").textField.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter, Qt.KeypadModifier)
            compare(signIn.count, 2)
        }

        function test_domainStatusBlockFollowsStatusText() {
            const widget = createTemporaryObject(_domainComponent, _case)
            const block = findChild(widget, "statusBlock")
            widget.advAuthStatusText = "<b>extra</b>"
            verify(!block.visible)
            widget.statusText = "<i>Запрос на регистрацию отправлен</i>"
            verify(block.visible)
            compare(findChild(widget, "statusText").textFormat, Text.PlainText)
        }

        function test_codeReportsEveryFullCode() {
            const widget = createTemporaryObject(_codeComponent, _case)
            const input = spyOn(widget, "input")
            for (const d of [1, 2, 3])
                widget.inputKeyboard(d)
            compare(input.count, 0)
            widget.disableNumpad()
            widget.inputKeyboard(4)
            compare(input.count, 1)
            compare(input.signalArguments[0][0], "1234")
            widget.inputKeyboard(5)
            compare(input.count, 2)
            compare(input.signalArguments[1][0], "1234")
            compare(widget.code, "1234")
            widget.enableNumpad()
            widget.clearCode()
            compare(widget.code, "")
        }

        function test_codeOnScreenKeys() {
            const widget = createTemporaryObject(_codeComponent, _case)
            const numpad = findChild(widget, "numpad")
            mouseClick(findChild(numpad, "digit7"))
            mouseClick(findChild(numpad, "digit0"))
            compare(widget.code, "70")
            widget.errorText = "Неверный код"
            verify(findChild(widget, "codeInput").isError)
            mouseClick(findChild(numpad, "deleteCell"))
            compare(widget.code, "7")
            compare(widget.errorText, "")
            verify(!findChild(widget, "codeInput").isError)
            widget.disableNumpad()
            mouseClick(findChild(numpad, "digit5"))
            compare(widget.code, "7")
        }

        // The keypad reaches the stack's current page from the start of its
        // slide: digits typed while the PIN page comes in (pushed, or popped
        // back to) stay once it is in place; the code it held before leaving
        // is gone.
        function test_pageKeepsDigitsTypedWhileItComesIn_data() {
            return [{ tag: "pushed", popped: false }, { tag: "popped back to", popped: true }]
        }
        function test_pageKeepsDigitsTypedWhileItComesIn(data) {
            const stack = createTemporaryObject(_stackComponent, _case)
            const page = createTemporaryObject(_blockPageComponent, _case)
            const other = createTemporaryObject(_otherPageComponent, _case)
            const code = findChild(page, "codeWidget")
            stack.push(other)
            tryCompare(stack, "busy", false)
            if (data.popped) {
                stack.push(page)
                tryCompare(stack, "busy", false)
                page.numpadKeyPressed(9)
                stack.push(createTemporaryObject(_otherPageComponent, _case))
                tryCompare(stack, "busy", false)
                compare(code.code, "9")
                stack.pop(page)
            } else {
                page.numpadKeyPressed(9)
                stack.push(page)
            }
            compare(stack.currentItem, page)
            verify(stack.busy)
            compare(code.code, "")
            stack.currentItem.numpadKeyPressed(1)
            stack.currentItem.numpadKeyPressed(2)
            verify(stack.busy)
            tryCompare(stack, "busy", false)
            compare(code.code, "12")
        }

        function test_codeErrorAnimationEmptiesTheCode() {
            const widget = createTemporaryObject(_codeComponent, _case)
            const otp = findChild(widget, "codeInput")
            for (const d of [9, 9, 9, 9])
                widget.inputKeyboard(d)
            widget.errorText = "Неверный код"
            widget.errorCode()
            verify(otp.isError)
            // The row shakes sideways.
            tryVerify(function () { return otp.shake > 0 }, 1000)
            wait(200)
            compare(widget.code, "9999")
            // The delete key clears the line at once; the look stays.
            widget.errorText = ""
            verify(otp.isError)
            tryCompare(widget, "code", "", 3000)
            verify(!otp.isError)
            compare(widget.errorText, "")
            compare(otp.shake, 0)
        }
    }
}
