import QtQuick
import QtQuick.Controls.Basic
import nv4App

// The kit's radio button: a ring with a dot at the right edge (the left
// with `mirror`). A click only emits clicked(): the owner decides `checked`.
RadioButton {
    id: _radio

    property color textColor: Theme.colorTextPrimary
    property color checkedColor: Theme.colorGreen
    property color uncheckedColor: Theme.colorStrokeLight
    property bool mirror: false

    indicator: Rectangle {
        implicitWidth: DpiSettings.scaling(18)
        implicitHeight: DpiSettings.scaling(18)
        x: _radio.mirror ? 0 : _radio.width - width
        y: _radio.height / 2 - height / 2
        radius: DpiSettings.scaling(9)
        color: "transparent"
        border.width: 1
        border.color: _radio.checked ? _radio.checkedColor : _radio.uncheckedColor

        Rectangle {
            width: DpiSettings.scaling(9)
            height: DpiSettings.scaling(9)
            radius: DpiSettings.scaling(5)
            anchors.centerIn: parent
            color: _radio.checkedColor
            visible: _radio.checked
        }
    }

    contentItem: Label {
        rightPadding: _radio.mirror ? 0 : _radio.indicator.width + _radio.spacing
        leftPadding: _radio.mirror ? _radio.indicator.width + _radio.spacing : 0
        verticalAlignment: Text.AlignVCenter
        font: _radio.font
        elide: Text.ElideRight
        color: _radio.textColor
        textFormat: Text.PlainText
        text: _radio.text
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: _radio.clicked()
    }
}
