pragma Singleton
import QtQuick
import QtQuick.Window

// Every length of the window is a design length of a screen of ordinary
// density and passes through scaling(), which follows the screen's
// physical density from 120 dpi on.
QtObject {
    // Density of the primary screen, in dots per millimetre and per inch.
    property real pix: Screen.pixelDensity
    property real dpi: pix * 25.4
    property real dpiScale: 1.0

    // The width a component lays out on narrow screens, and the paddings
    // and side bar taken off it.
    property int parentWidth: 0
    readonly property int paddingScale: parentWidth <= 1024 ? 12 : parentWidth < 1140 ? 8 : parentWidth < 1280 ? 4 : 0
    readonly property int sideBarWidth: parentWidth <= 1024 ? 56 : parentWidth < 1140 ? 38 : parentWidth < 1280 ? 20 : 0

    function scaling(x) {
        return dpi < 120 ? x * dpiScale : x * dpi / 160
    }

    function paddingScaling(x) {
        return dpiScale * (x - paddingScale > 0 ? x - paddingScale : x)
    }

    function sideBarScaling(x) {
        return dpiScale * (x - sideBarWidth > 0 ? x - sideBarWidth : x)
    }
}
