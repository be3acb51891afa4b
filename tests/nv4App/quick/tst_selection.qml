import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 600
    height: 600

    TestCase {
        name: "Selection"
        when: windowShown

        Component {
            id: _radioComponent
            NVRadioButton {
                width: 300
                height: 40
                text: "Русский"
            }
        }
        Component {
            id: _switchComponent
            NVSwitch {
                text: "HTTPS"
            }
        }
        Component {
            id: _checkComponent
            NVCheckBox {
                text: "Печать"
            }
        }
        Component {
            id: _comboComponent
            NVComboBox {}
        }
        Component {
            id: _tabComponent
            NVTabButton {
                text: "Основные"
                isCurrent: false
            }
        }
        Component {
            id: _spyComponent
            SignalSpy {}
        }

        function test_radioLeavesCheckedToItsOwner() {
            const radio = createTemporaryObject(_radioComponent, _case)
            const clicked = createTemporaryObject(_spyComponent, _case, { target: radio, signalName: "clicked" })
            mouseClick(radio)
            compare(clicked.count, 1)
            verify(!radio.checked)
            radio.checked = true
            mouseClick(radio)
            compare(clicked.count, 2)
            verify(radio.checked)
            compare(radio.indicator.x, radio.width - radio.indicator.width)
            radio.mirror = true
            compare(radio.indicator.x, 0)
            verify(radio.contentItem.leftPadding > 0)
            compare(radio.contentItem.rightPadding, 0)
        }

        function test_switchToggles() {
            const sw = createTemporaryObject(_switchComponent, _case)
            verify(Qt.colorEqual(sw.indicator.color, Theme.colorIconSecondary))
            mouseClick(sw)
            verify(sw.checked)
            verify(Qt.colorEqual(sw.indicator.color, Theme.colorGreen))
            const knob = sw.indicator.children[0]
            tryCompare(knob, "x", sw.indicator.width - knob.width - 2)
        }

        function test_checkBoxError() {
            const box = createTemporaryObject(_checkComponent, _case, { isError: true })
            verify(Qt.colorEqual(box.indicator.color, "transparent"))
            mouseClick(box)
            verify(box.checked)
            verify(Qt.colorEqual(box.indicator.color, Theme.colorRed))
            box.isError = false
            verify(Qt.colorEqual(box.indicator.color, Theme.colorBrand))
        }

        function test_comboScrollsFromSixRows_data() {
            return [
                { tag: "five rows", rows: 5, scrolls: false },
                { tag: "six rows", rows: 6, scrolls: true },
            ]
        }

        function test_comboScrollsFromSixRows(data) {
            const rows = []
            for (let i = 0; i < data.rows; ++i)
                rows.push("Вариант " + i)
            const combo = createTemporaryObject(_comboComponent, _case, { model: rows })
            compare(combo.currentIndex, 0)
            compare(combo.displayText, "Вариант 0")
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            const list = combo.popup.contentItem
            tryVerify(function () { return list.contentHeight >= data.rows * DpiSettings.scaling(48) })
            compare(list.height < list.contentHeight, data.scrolls)
            compare(list.itemAtIndex(1).text, "Вариант 1")
            combo.popup.close()
            combo.enabled = false
            compare(combo.opacity, 0.5)
        }

        function test_tabUnderlineFollowsIsCurrent() {
            const tab = createTemporaryObject(_tabComponent, _case)
            const underline = tab.background.children[0]
            tab.checked = true
            verify(Qt.colorEqual(underline.color, Theme.colorStrokeLight))
            tab.isCurrent = true
            verify(Qt.colorEqual(underline.color, Theme.colorBrand))
            tab.checked = false
            verify(Qt.colorEqual(underline.color, Theme.colorBrand))
        }
    }
}
