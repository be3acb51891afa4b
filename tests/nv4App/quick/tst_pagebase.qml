import QtQuick
import QtTest
import nv4App

// TestCase itself is not drawn: the objects under test live in this item.
Item {
    id: _case
    width: 1280
    height: 776

    TestCase {
        name: "PageBase"
        when: windowShown

        Component {
            id: _pageComponent
            IPage {}
        }
        Component {
            id: _toolTipsComponent
            ToolTips {
                width: 1280
                height: 776
            }
        }

        function cleanup() {
            Theme.theme = "dark"
        }

        function test_pageIgnoresEveryKey() {
            const page = createTemporaryObject(_pageComponent, _case)
            const functions = ["keyPlusPressed", "keyMinusPressed", "keyZeroPressed", "keyCommaPressed",
                               "keyEnterPressed", "backSpaceToClosePressed", "next", "prev", "showToolTips",
                               "hideToolTips", "scrollUp", "scrollDown"]
            for (const name of functions)
                compare(page[name](), undefined, name)
            compare(page.numpadKeyPressed(5), undefined)
            compare(page.selectedIndex, -1)
            compare(page.selectedItem, null)
            verify(page.isScrollPageVisible)
            compare(page.modelPopup.map(function (e) { return e.type }), ["support", "settings"])
            compare(page.modelPopup[0].icon, "qrc:/icons/support-white.svg")
            Theme.theme = "light"
            compare(page.modelPopup[0].icon, "qrc:/icons/support-gray.svg")
            compare(page.modelPopup[1].icon, "qrc:/icons/settings-gray.svg")
        }

        function hints(toolTips) {
            const result = {}
            for (const name of ["popup", "prev", "next", "toolBar", "user", "lock"]) {
                for (let i = 0; i < toolTips.data.length; ++i)
                    if (toolTips.data[i].objectName === name + "ToolTip")
                        result[name] = toolTips.data[i]
            }
            return result
        }

        function openOnes(toolTips) {
            const h = hints(toolTips)
            return Object.keys(h).filter(function (k) { return h[k].visible }).sort()
        }

        function test_showAndHide_data() {
            return [
                { tag: "without tool bar", toolBar: false, shown: ["lock", "next", "prev", "user"] },
                { tag: "with tool bar", toolBar: true, shown: ["lock", "next", "prev", "toolBar", "user"] },
            ]
        }

        function test_showAndHide(data) {
            const toolTips = createTemporaryObject(_toolTipsComponent, _case, { isShowToolBarToolTip: data.toolBar })
            toolTips.showToolTips()
            tryCompare(hints(toolTips).lock, "visible", true)
            compare(openOnes(toolTips), data.shown)
            toolTips.showHeaderWidgetPopupToolTip()
            tryCompare(hints(toolTips).popup, "visible", true)
            toolTips.hideToolTips()
            tryVerify(function () { return openOnes(toolTips).length === 0 })
        }

        function test_toolBarHintOutsideTheSet() {
            const toolTips = createTemporaryObject(_toolTipsComponent, _case, { isShowToolBarToolTip: true })
            toolTips.showToolTips()
            tryCompare(hints(toolTips).toolBar, "visible", true)
            toolTips.isShowToolBarToolTip = false
            toolTips.hideToolTips()
            tryCompare(hints(toolTips).lock, "visible", false)
            verify(hints(toolTips).toolBar.visible)
            toolTips.hideToolBarToolTip()
            tryCompare(hints(toolTips).toolBar, "visible", false)
        }

        function test_positions() {
            const toolTips = createTemporaryObject(_toolTipsComponent, _case, { isShowToolBarToolTip: true })
            toolTips.showToolTips()
            toolTips.showHeaderWidgetPopupToolTip()
            const h = hints(toolTips)
            tryCompare(h.popup, "visible", true)
            compare(h.lock.x, 1280 - h.lock.width - DpiSettings.scaling(94))
            compare(h.popup.width, DpiSettings.scaling(69))
            compare(h.toolBar.x, DpiSettings.scaling(130))
        }
    }
}
