import QtQuick

// Loads the window's typeface into the application's fonts; `onest` is its
// family name ("Onest"). The heavier faces of the family load with it, so
// that medium, semi-bold and bold texts are drawn in their own faces.
Item {
    readonly property string onest: _loader.name

    FontLoader {
        id: _loader
        source: "qrc:/fonts/Onest/Onest.ttf"
    }
    FontLoader {
        source: "qrc:/fonts/Onest/Onest-Medium.ttf"
    }
    FontLoader {
        source: "qrc:/fonts/Onest/Onest-SemiBold.ttf"
    }
    FontLoader {
        source: "qrc:/fonts/Onest/Onest-Bold.ttf"
    }
}
