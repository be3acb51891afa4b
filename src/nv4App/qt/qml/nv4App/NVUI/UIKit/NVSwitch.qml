import QtQuick
import QtQuick.Controls.Basic
import nv4App

// The kit's switch: a green or grey track with a white knob that slides.
Switch {
    id: _switch

    indicator: Rectangle {
        implicitWidth: DpiSettings.scaling(44)
        implicitHeight: DpiSettings.scaling(24)
        x: _switch.leftPadding
        y: parent.height / 2 - height / 2
        radius: DpiSettings.scaling(12)
        color: _switch.checked ? Theme.colorGreen : Theme.colorIconSecondary

        Rectangle {
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            radius: DpiSettings.scaling(10)
            color: Theme.colorIconButton
            anchors.verticalCenter: parent.verticalCenter
            x: _switch.checked ? parent.width - width - 2 : 2

            Behavior on x {
                NumberAnimation { duration: 100 }
            }
        }
    }

    contentItem: Label {
        leftPadding: _switch.indicator.width + DpiSettings.scaling(12)
        verticalAlignment: Text.AlignVCenter
        color: Theme.colorTextPrimary
        text: _switch.text
    }
}
