import QtQuick
import QtQuick.Controls
import QtQuick.Window
import nv4App

ApplicationWindow {
    id: _app

    // The keypad tool tips are on screen.
    property bool isToolTipsOpened: false

    width: 1280
    height: 776
    visible: true
    title: qsTr("NEVTORA KITCHEN V4")
    visibility: appCore.qmlEnv.isFullscreen ? Window.FullScreen : Window.AutomaticVisibility

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    StackView {
        id: _stack
        anchors.fill: parent
    }

    Component.onCompleted: {
        Theme.theme = Qt.binding(function () {
            return appCore.settingspage.currentTheme
        })
        appCore.setWindowSize(width, height, DpiSettings.dpi, Screen.orientation)
    }
}
