import QtQuick
import QtTest
import nv4App

// The window's typeface comes from the resources as the family "Onest".
TestCase {
    name: "NVFonts"

    NVFonts {
        id: _fonts
    }

    function test_family() {
        tryCompare(_fonts, "onest", "Onest")
    }
}
