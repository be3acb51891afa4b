import QtQuick
import QtTest
import nv4App

// The palette: 15 roles switch between the dark and the light set, the
// others stay; an unknown theme name activates neither set.
TestCase {
    name: "Theme"

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_palettes_data() {
        return [
            { tag: "text primary", role: "colorTextPrimary", dark: "#FFFFFF", light: "#404040" },
            { tag: "text secondary", role: "colorTextSecondary", dark: "#9DA4AE", light: "#404040" },
            { tag: "text disable", role: "colorTextDisable", dark: "#717171", light: "#9DA4AE" },
            { tag: "background main", role: "colorBackgroundMain", dark: "#1D1D1D", light: "#F2F2F2" },
            { tag: "background primary", role: "colorBackgroundPrimary", dark: "#1D1D1D", light: "#FFFFFF" },
            { tag: "background secondary", role: "colorBackgroundSecondary", dark: "#252525", light: "#F2F2F2" },
            { tag: "background additive", role: "colorBackgroundAdditive", dark: "#404040", light: "#F2F2F2" },
            { tag: "field comment", role: "colorBackgroundFieldComment", dark: "#1D1D1D", light: "#EBEDF4" },
            { tag: "card pay", role: "colorBackgroundCardPay", dark: "#353535", light: "#EBEDF4" },
            { tag: "background basic", role: "colorBackgroundBasic", dark: "#252525", light: "#FFFFFF" },
            { tag: "background burger", role: "colorBackgroundBurger", dark: "#404040", light: "#FFFFFF" },
            { tag: "icon primary", role: "colorIconPrimary", dark: "#FFFFFF", light: "#404040" },
            { tag: "icon subsidiary", role: "colorIconSubsidiary", dark: "#717171", light: "#9DA4AE" },
            { tag: "divider", role: "colorDivider", dark: "#1D1D1D", light: "#EBEDF4" },
            { tag: "stroke dark", role: "colorStrokeDark", dark: "#404040", light: "#EBEDF4" },
            { tag: "fixed brand", role: "colorBrand", dark: "#009CF3", light: "#009CF3" },
            { tag: "fixed selected", role: "colorSelected", dark: "#1A009CF3", light: "#1A009CF3" },
            { tag: "fixed background light", role: "colorBackgroundLight", dark: "#9DA4AE", light: "#9DA4AE" },
            { tag: "fixed orange lightest", role: "colorOrangeLightest", dark: "#FFEDDF", light: "#FFEDDF" },
        ]
    }

    function test_palettes(data) {
        compare(Theme.theme, "dark")
        verify(Theme.isDark)
        verify(Qt.colorEqual(Theme[data.role], data.dark), Theme[data.role] + " in dark")
        Theme.theme = "light"
        verify(!Theme.isDark)
        verify(Qt.colorEqual(Theme[data.role], data.light), Theme[data.role] + " in light")
        Theme.theme = "dark"
        verify(Qt.colorEqual(Theme[data.role], data.dark), Theme[data.role] + " back in dark")
    }

    function test_unknownTheme() {
        Theme.theme = "bogus"
        verify(!Theme.isDark)
        // The switching roles have no colour; the fixed ones keep theirs.
        verify(!Qt.colorEqual(Theme.colorTextPrimary, "#FFFFFF"))
        verify(!Qt.colorEqual(Theme.colorTextPrimary, "#404040"))
        verify(Qt.colorEqual(Theme.colorBrand, "#009CF3"))
        Theme.theme = "light"
        verify(Qt.colorEqual(Theme.colorTextPrimary, "#404040"))
    }

    function test_textOn_data() {
        return [
            { tag: "blue", background: "#0000FF", text: "#FFFFFF" },
            { tag: "red", background: "#FF0000", text: "#FFFFFF" },
            { tag: "brand", background: "#009CF3", text: "#252525" },
            { tag: "green", background: "#64CC64", text: "#252525" },
            { tag: "yellow", background: "#FFFF00", text: "#252525" },
            { tag: "black", background: "#000000", text: "#FFFFFF" },
            { tag: "a colour value", background: Qt.rgba(0, 0, 1, 1), text: "#FFFFFF" },
        ]
    }

    // Department names read on their colour: white or the dark text,
    // whichever contrasts more.
    function test_textOn(data) {
        verify(Qt.colorEqual(Theme.textOn(data.background), data.text), String(Theme.textOn(data.background)))
        verify(Theme.contrast(Theme.textOn(data.background), data.background) >= 3.5)
    }
}
