import QtQuick

// An invisible tap area over its parent that reports `clickCountRequired`
// taps, each within `maxClickInterval` ms of the one before, with
// triggered(). A longer pause starts the count again.
MouseArea {
    id: _counter

    property int clickCount: 0
    property int clickCountRequired: 5
    property int maxClickInterval: 1000

    signal triggered

    anchors.fill: parent

    onClicked: {
        clickCount += 1
        if (clickCount >= clickCountRequired) {
            clickCount = 0
            _timer.stop()
            triggered()
        }
        _timer.restart()
    }

    Timer {
        id: _timer
        interval: _counter.maxClickInterval
        repeat: false
        running: false
        onTriggered: {
            _counter.clickCount = 0
            stop()
        }
    }
}
