import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import nv4App

// A pad of large round keys that only reports presses; its owner decides
// what a digit, the comma or the delete key does.
GridLayout {
    id: _numpad
    property bool enableDeleted: true
    property bool enableComma: true

    signal numpadClicked(int num)
    signal commaClicked()
    signal deleteClicked()

    rows: 4
    columns: 3
    rowSpacing: DpiSettings.scaling(24)
    columnSpacing: DpiSettings.scaling(24)
    clip: true

    Repeater {
        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]

        Rectangle {
            id: _digit
            required property string modelData
            objectName: "digit" + modelData
            Layout.preferredWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            radius: width / 2
            border.width: 1
            border.color: _digitArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary
            color: _digitArea.pressed ? Theme.colorBrand : "transparent"
            Behavior on color {
                ColorAnimation { duration: 100 }
            }

            Label {
                anchors.centerIn: parent
                font.pixelSize: DpiSettings.scaling(24)
                color: _digitArea.pressed ? Theme.colorTextButton : Theme.colorTextPrimary
                text: _digit.modelData
            }

            MouseArea {
                id: _digitArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _numpad.numpadClicked(parseInt(_digit.modelData))
            }
        }
    }

    Item {
        objectName: "commaCell"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)

        Label {
            anchors.fill: parent
            visible: _numpad.enableComma
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
            text: ","
            background: Rectangle {
                width: DpiSettings.scaling(64)
                height: DpiSettings.scaling(64)
                radius: width / 2
                border.width: 1
                border.color: _commaArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary
                color: "transparent"
            }

            MouseArea {
                id: _commaArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: _numpad.commaClicked()
            }
        }
    }

    Rectangle {
        objectName: "digit0"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)
        radius: width / 2
        border.width: 1
        border.color: _zeroArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary
        color: "transparent"

        Label {
            anchors.centerIn: parent
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
            text: "0"
        }

        MouseArea {
            id: _zeroArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _numpad.numpadClicked(0)
        }
    }

    Item {
        objectName: "deleteCell"
        Layout.preferredWidth: DpiSettings.scaling(64)
        Layout.preferredHeight: DpiSettings.scaling(64)
        visible: _numpad.enableDeleted
        enabled: _numpad.enableDeleted

        Image {
            id: _deleteImage
            anchors.centerIn: parent
            source: "qrc:/icons/delete-grey.svg"
        }

        ColorOverlay {
            anchors.fill: _deleteImage
            source: _deleteImage
            color: Theme.colorTextPrimary
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _numpad.deleteClicked()
        }
    }
}
