import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 300
    height: 300

    TestCase {
        name: "ImageButton"
        when: windowShown

        Component {
            id: _buttonComponent
            ImageButton {
                source: "qrc:/icons/lock-white.svg"
            }
        }

        SignalSpy {
            id: _spy
            signalName: "clicked"
        }

        function cleanup() {
            Theme.theme = "dark"
        }

        function make(properties) {
            const button = createTemporaryObject(_buttonComponent, _case, properties || {})
            verify(button)
            _spy.clear()
            _spy.target = button
            return button
        }

        function test_sizes_data() {
            return [
                { tag: "m without image size", size: "m", side: 48, icon: 0 },
                { tag: "xl", size: "xl", side: 64, icon: 24 },
                { tag: "l", size: "l", side: 56, icon: 24 },
                { tag: "s", size: "s", side: 40, icon: 20 },
                { tag: "xxs", size: "xxs", side: 20, icon: 20 },
            ]
        }

        function test_sizes(data) {
            const button = make({ size: data.size })
            compare(button.width, DpiSettings.scaling(data.side))
            compare(button.height, DpiSettings.scaling(data.side))
            compare(button.imageWidth, DpiSettings.scaling(data.icon))
            compare(button.imageHeight, DpiSettings.scaling(data.icon))
        }

        function test_stateIconSizeWins() {
            const button = make({ size: "xl", imageWidth: 40, imageHeight: 40 })
            compare(button.imageWidth, DpiSettings.scaling(24))
        }

        function test_types_data() {
            return [
                { tag: "no type", type: "", color: Theme.colorBackgroundBasic },
                { tag: "attention", type: "attention", color: Theme.colorBackgroundBasic },
                { tag: "primary-blue", type: "primary-blue", color: Theme.colorBrand },
                { tag: "clear", type: "clear", color: "transparent" },
            ]
        }

        function test_types(data) {
            const button = make({ type: data.type })
            verify(Qt.colorEqual(button.color, data.color), button.color)
        }

        function test_lightThemeTint() {
            const button = make({ size: "xl" })
            const overlay = findTint(button)
            verify(overlay)
            verify(!overlay.visible)
            Theme.theme = "light"
            verify(overlay.visible)
            verify(Qt.colorEqual(overlay.color, Theme.colorIconPrimary))
            verify(Qt.colorEqual(overlay.color, "#404040"))
        }

        function findTint(button) {
            const frame = button.children[0]
            for (let i = 0; i < frame.children.length; ++i)
                if (frame.children[i].color !== undefined && frame.children[i].source !== undefined
                        && frame.children[i].cached !== undefined)
                    return frame.children[i]
            return null
        }

        function test_click() {
            const button = make({ size: "xl" })
            mouseClick(button)
            compare(_spy.count, 1)
            verify(!button.activeFocus)
            button.enabled = false
            mouseClick(button)
            compare(_spy.count, 1)
        }
    }
}
