import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 400
    height: 400

    TestCase {
        name: "Indicators"
        when: windowShown

        Component {
            id: _badgeComponent
            NVBadge {}
        }
        Component {
            id: _dotComponent
            NVNotifyDot {}
        }
        Component {
            id: _counterComponent
            Item {
                width: 100
                height: 100
                property alias counter: _counter
                NVClickCounter {
                    id: _counter
                }
            }
        }
        Component {
            id: _avatarComponent
            WaiterAvatar {}
        }
        Component {
            id: _titleValueComponent
            NVTitleValueText {}
        }
        Component {
            id: _waiterComponent
            NVWaiter {}
        }

        function test_badgeTypes_data() {
            return [
                { tag: "secondary", type: "secondary", color: Theme.colorGreen },
                { tag: "attention", type: "attention", color: Theme.colorRed },
                { tag: "selected", type: "selected", color: Theme.colorSelected },
                { tag: "info", type: "info", color: Theme.colorBrand },
            ]
        }

        function test_badgeTypes(data) {
            const badge = createTemporaryObject(_badgeComponent, _case, { type: data.type, text: "<b>x</b>" })
            verify(Qt.colorEqual(badge.color, data.color), badge.color)
            compare(badge.height, DpiSettings.scaling(32))
            compare(badge.radius, badge.height / 2)
            badge.view = "m"
            compare(badge.size, "m")
            compare(badge.height, DpiSettings.scaling(24))
        }

        function test_notifyDot_data() {
            return [
                { tag: "zero", points: 0, visible: false, text: "" },
                { tag: "negative", points: -1, visible: false, text: "" },
                { tag: "99", points: 99, visible: true, text: "99" },
                { tag: "100", points: 100, visible: true, text: "99+" },
            ]
        }

        function test_notifyDot(data) {
            const dot = createTemporaryObject(_dotComponent, _case, { points: data.points })
            compare(dot.visible, data.visible)
            if (data.visible)
                compare(dot.item.text, data.text)
            dot.type = "dot"
            verify(dot.item.text === undefined)
        }

        // Five taps within the interval trigger once; a pause restarts the
        // count; a sixth tap starts a new series.
        function test_clickCounter() {
            const holder = createTemporaryObject(_counterComponent, _case)
            const counter = holder.counter
            counter.maxClickInterval = 400
            const spy = createTemporaryObject(_spyComponent, _case, { target: counter, signalName: "triggered" })
            for (let i = 0; i < 5; ++i)
                mouseClick(holder)
            compare(spy.count, 1)
            compare(counter.clickCount, 0)
            mouseClick(holder)
            compare(counter.clickCount, 1)
            // A pause longer than the interval.
            tryCompare(counter, "clickCount", 0, 5000)
            for (let i = 0; i < 4; ++i)
                mouseClick(holder)
            wait(600)
            compare(counter.clickCount, 0)
            mouseClick(holder)
            compare(spy.count, 1)
        }

        Component {
            id: _spyComponent
            SignalSpy {}
        }

        function test_avatar() {
            const avatar = createTemporaryObject(_avatarComponent, _case, { firstname: "анна", lastname: "иванова" })
            compare(avatar.children[0].text, "АИ")
            compare(String(avatar.color), String(Qt.color(Utils.colorByUsername("анна иванова"))))
            const single = createTemporaryObject(_avatarComponent, _case, { firstname: "Анна", lastname: "" })
            compare(single.children[0].text, "А")
        }

        function test_titleValue() {
            const text = createTemporaryObject(_titleValueComponent, _case, { title: "Точка", value: "<b>x</b>" })
            compare(text.children[0].text, "Точка:")
            compare(text.children[1].text, "<b>x</b>")
            compare(text.children[1].textFormat, Text.PlainText)
        }

        function test_waiterRunsWhileVisible() {
            const waiter = createTemporaryObject(_waiterComponent, _case)
            tryVerify(function () { return waiter.angle > 0 })
            waiter.visible = false
            const stopped = waiter.angle
            wait(100)
            compare(waiter.angle, stopped)
        }
    }
}
