import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 600
    height: 300

    TestCase {
        name: "TextButton"
        when: windowShown

        Component {
            id: _buttonComponent
            TextButton {}
        }

        SignalSpy {
            id: _spy
            signalName: "clicked"
        }

        function make(properties) {
            const button = createTemporaryObject(_buttonComponent, _case, properties || {})
            verify(button)
            _spy.clear()
            _spy.target = button
            return button
        }

        function test_types_data() {
            return [
                { tag: "primary", type: "primary", color: Theme.colorBrand, text: Theme.colorTextButton, border: 0 },
                { tag: "stroke", type: "stroke", color: "transparent", text: Theme.colorBrand, border: 1 },
                { tag: "attention-stroke", type: "attention-stroke", color: "transparent", text: Theme.colorRed, border: 1 },
                { tag: "secondary", type: "secondary", color: Theme.colorGreen, text: Theme.colorTextButton, border: 0 },
                { tag: "no state", type: "", color: Theme.colorBrand, text: Theme.colorTextButton, border: 0 },
                { tag: "unknown", type: "bogus", color: Theme.colorBrand, text: Theme.colorTextButton, border: 0 },
            ]
        }

        function test_types(data) {
            const button = make({ type: data.type })
            verify(Qt.colorEqual(button.color, data.color), button.color)
            verify(Qt.colorEqual(button.textColor, data.text), button.textColor)
            compare(button.border.width, data.border)
            // Leaving a state restores the declared values.
            button.type = "primary"
            compare(button.border.width, 0)
        }

        function test_sizes_data() {
            return [
                { tag: "l", size: "l", height: 56, iconSize: 24 },
                { tag: "m", size: "m", height: 48, iconSize: 20 },
                { tag: "s", size: "s", height: 40, iconSize: 18 },
                { tag: "xs", size: "xs", height: 32, iconSize: 16 },
                { tag: "unknown", size: "huge", height: 0, iconSize: 24 },
            ]
        }

        function test_sizes(data) {
            const button = make({ size: data.size })
            compare(button.height, DpiSettings.scaling(data.height))
            compare(button.iconSize, DpiSettings.scaling(data.iconSize))
            compare(button.radius, DpiSettings.scaling(12))
        }

        function test_icons_data() {
            return [
                { tag: "none", before: "", after: "", icons: 0 },
                { tag: "before", before: "qrc:/icons/lock-white.svg", after: "", icons: 1 },
                { tag: "both", before: "qrc:/icons/lock-white.svg", after: "qrc:/icons/lock-white.svg", icons: 2 },
            ]
        }

        function test_icons(data) {
            const plain = make({ text: "Готово" })
            const button = make({ text: "Готово", beforeIcon: data.before, afterIcon: data.after })
            compare(button.contentWidth, plain.contentWidth + data.icons * (button.iconSize + button.spacing))
            compare(button.width, button.contentWidth)
        }

        // The secondary text stands at the right end, 16 in; a button
        // without one has none.
        function test_afterText() {
            const plain = make({ text: "Готово" })
            compare(findChild(plain, "afterText"), null)
            const button = make({ text: "Готово", afterText: "12" })
            button.width = 300
            const after = findChild(button, "afterText")
            compare(after.text, "12")
            compare(after.mapToItem(button, after.width, 0).x, 300 - DpiSettings.scaling(16))
            compare(after.height, button.height)
            button.afterText = ""
            tryVerify(function () { return findChild(button, "afterText") === null })
        }

        function test_click() {
            const button = make({ text: "Готово" })
            verify(!button.activeFocus)
            mouseClick(button)
            compare(_spy.count, 1)
            verify(button.activeFocus)
        }

        function test_disabledEmitsNothing() {
            const button = make({ enabled: false })
            mouseClick(button)
            compare(_spy.count, 0)
            verify(Qt.colorEqual(button.color, Theme.colorBackgroundAdditive))
        }

        function test_releasedOutsideEmitsNothing() {
            const button = make({ text: "Готово" })
            mousePress(button, 5, 5)
            verify(Qt.colorEqual(button.color, Theme.colorBrandDark))
            mouseMove(button, button.width + 50, button.height + 50)
            verify(Qt.colorEqual(button.color, Theme.colorBrand))
            mouseRelease(button, button.width + 50, button.height + 50)
            compare(_spy.count, 0)
        }
    }
}
