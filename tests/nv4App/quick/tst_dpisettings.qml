import QtQuick
import QtTest
import nv4App

// Lengths follow the screen's density from 120 dpi on; the narrow-screen
// paddings follow the laid-out width.
TestCase {
    name: "DpiSettings"

    property real screenDpi

    function initTestCase() {
        screenDpi = DpiSettings.dpi
    }

    function cleanup() {
        DpiSettings.dpi = screenDpi
        DpiSettings.parentWidth = 0
    }

    function test_density() {
        verify(DpiSettings.dpi > 0)
        compare(DpiSettings.dpi, DpiSettings.pix * 25.4)
    }

    function test_scaling_data() {
        return [
            { tag: "119 dpi", dpi: 119, length: 100, scaled: 100 },
            { tag: "120 dpi", dpi: 120, length: 100, scaled: 75 },
            { tag: "160 dpi", dpi: 160, length: 100, scaled: 100 },
            { tag: "192 dpi", dpi: 192, length: 100, scaled: 120 },
            { tag: "240 dpi", dpi: 240, length: 100, scaled: 150 },
            { tag: "not rounded", dpi: 120, length: 3, scaled: 2.25 },
        ]
    }

    function test_scaling(data) {
        DpiSettings.dpi = data.dpi
        compare(DpiSettings.scaling(data.length), data.scaled)
    }

    function test_paddings_data() {
        return [
            { tag: "1024", width: 1024, padding: 12, sideBar: 56 },
            { tag: "1025", width: 1025, padding: 8, sideBar: 38 },
            { tag: "1139", width: 1139, padding: 8, sideBar: 38 },
            { tag: "1140", width: 1140, padding: 4, sideBar: 20 },
            { tag: "1279", width: 1279, padding: 4, sideBar: 20 },
            { tag: "1280", width: 1280, padding: 0, sideBar: 0 },
        ]
    }

    function test_paddings(data) {
        DpiSettings.parentWidth = data.width
        compare(DpiSettings.paddingScale, data.padding)
        compare(DpiSettings.sideBarWidth, data.sideBar)
    }

    function test_paddingScaling() {
        compare(DpiSettings.paddingScaling(10), 10)
        compare(DpiSettings.paddingScaling(20), 8)
        compare(DpiSettings.sideBarScaling(60), 4)
        compare(DpiSettings.sideBarScaling(50), 50)
    }
}
