import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 600
    height: 200

    TestCase {
        name: "NVToolBar"
        when: windowShown

        Component {
            id: _barComponent
            NVToolBar {
                width: DpiSettings.scaling(386)
                model: [{ name: "Цеха", number: 3 }, { name: "Заказы", number: 0 }, { name: "Блюда", number: 12 }]
            }
        }

        Component {
            id: _spyComponent
            SignalSpy {
                signalName: "clicked"
            }
        }

        function make() {
            const bar = createTemporaryObject(_barComponent, _case)
            verify(bar)
            const spy = createTemporaryObject(_spyComponent, _case, { target: bar })
            return [bar, spy]
        }

        function test_tabsShareTheWidth() {
            const [bar, spy] = make()
            compare(bar.currentIndex, 0)
            const list = bar.contentItem
            tryCompare(list, "count", 3)
            for (let i = 0; i < 3; ++i)
                compare(list.itemAtIndex(i).implicitWidth, bar.width / 3)
        }

        function test_moveCurrentIndexWraps() {
            const [bar, spy] = make()
            bar.moveCurrentIndex()
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 1)
            bar.moveCurrentIndex()
            compare(spy.signalArguments[1][0], 2)
            bar.moveCurrentIndex()
            compare(spy.count, 4)
            compare(spy.signalArguments[2][0], -1)
            compare(spy.signalArguments[3][0], 0)
            compare(bar.currentIndex, 0)
        }

        function test_clickChoosesTheTab() {
            const [bar, spy] = make()
            const second = bar.contentItem.itemAtIndex(1)
            mouseClick(second)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], 1)
            compare(bar.currentIndex, 1)
            mouseClick(second)
            compare(spy.count, 2)
            compare(spy.signalArguments[1][0], 1)
        }

        function test_newModelResetsTheTab() {
            const [bar, spy] = make()
            bar.currentIndex = 2
            bar.model = [{ name: "a", number: 1 }, { name: "b", number: 2 }, { name: "c", number: 3 }]
            compare(bar.currentIndex, 0)
            compare(spy.count, 0)
        }
    }
}
