import QtQuick
import QtQuick.Controls.Basic
import nv4App

// A short code typed one character at a time, one box per character. A new
// character stays readable for maskInterval, or until the next one comes,
// then shows as the mask symbol.
Row {
    id: _root
    property string password: ""
    property var model: []
    property int length: 4
    property bool isError: false
    property string maskSymbol: "\u2022"
    property int maskInterval: 500

    signal filled()

    function addLetter(letter) {
        if (password.length < length) {
            if (password.length > 0)
                model[password.length - 1].isNew = false
            password += letter
            model = model.concat([{ letter: String(letter), isNew: true }])
        }
        if (isFull())
            filled()
    }

    function popLetter() {
        if (password.length === 0)
            return
        password = password.substring(0, password.length - 1)
        model = model.slice(0, model.length - 1)
    }

    function isFull() {
        return password.length === length
    }

    function reset() {
        password = ""
        model = []
    }

    spacing: DpiSettings.scaling(16)

    Repeater {
        model: _root.length

        Label {
            id: _box
            required property int index
            // Read through the model each time, so that every announced change
            // of the model re-evaluates the text and the timer.
            readonly property bool hasEntry: index < _root.model.length
            readonly property bool isNew: hasEntry && _root.model[index].isNew

            width: DpiSettings.scaling(42)
            height: DpiSettings.scaling(58)
            color: Theme.colorTextPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(24)
            font.bold: true
            text: !hasEntry ? "" : (isNew ? _root.model[index].letter : _root.maskSymbol)

            background: Rectangle {
                radius: DpiSettings.scaling(16)
                color: Theme.colorBackgroundSecondary
                border.width: (_root.isError || (_root.password.length > 0 && _box.index === _root.password.length))
                              ? DpiSettings.scaling(1) : 0
                border.color: _root.isError ? Theme.colorRed : Theme.colorBrand
            }

            Timer {
                interval: _root.maskInterval
                running: _box.isNew
                onTriggered: {
                    _root.model[_box.index].isNew = false
                    _root.modelChanged()
                }
            }
        }
    }
}
