import QtQuick

// Loads the window's typeface into the application's fonts; `onest` is its
// family name ("Onest").
Item {
    readonly property string onest: _loader.name

    FontLoader {
        id: _loader
        source: "qrc:/fonts/Onest/Onest.ttf"
    }
}
