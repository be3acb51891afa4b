import QtQuick
import QtQuick.Controls
import nv4App

// Marks something new: a small dot ("dot") or a bubble with a number ("99+"
// above 99). Shows nothing while `points` is 0 or below.
Loader {
    id: _dot

    property string type: "label"
    property int points: 0
    property color color: Theme.colorRed

    visible: points > 0
    sourceComponent: type === "dot" ? _dotComponent : _labelComponent

    Component {
        id: _labelComponent

        Label {
            leftPadding: DpiSettings.scaling(5)
            bottomPadding: DpiSettings.scaling(5)
            topPadding: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(10)
            font.weight: Font.DemiBold
            color: Theme.colorTextButton
            text: _dot.points > 99 ? qsTr("99+") : String(_dot.points)

            background: Rectangle {
                width: parent.contentWidth + DpiSettings.scaling(10)
                height: parent.contentHeight + DpiSettings.scaling(2)
                radius: height / 2
                color: _dot.color
                border.width: DpiSettings.scaling(1)
                border.color: Theme.colorTextButton
            }
        }
    }

    Component {
        id: _dotComponent

        Rectangle {
            x: 1
            y: DpiSettings.scaling(2)
            width: DpiSettings.scaling(6)
            height: DpiSettings.scaling(6)
            radius: height / 2
            color: _dot.color
        }
    }
}
