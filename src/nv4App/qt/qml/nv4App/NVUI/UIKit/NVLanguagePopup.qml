import QtQuick
import QtQuick.Controls.Basic
import nv4App

// The short list of letter layouts opened from the keyboard's globe key.
Popup {
    id: _popup
    required property var model

    signal clicked(string code)

    width: DpiSettings.scaling(150)
    height: Math.min(width, _list.height)
    modal: false
    dim: false
    padding: 0
    closePolicy: Popup.CloseOnPressOutsideParent

    background: Rectangle {
        radius: 8
        color: "#353535"
    }

    contentItem: Flickable {
        contentWidth: width
        contentHeight: _list.height
        interactive: _list.height > _popup.height
        clip: true

        Column {
            id: _list
            width: _popup.width

            Repeater {
                model: _popup.model

                Label {
                    required property var modelData
                    width: _list.width
                    height: DpiSettings.scaling(25)
                    leftInset: DpiSettings.scaling(8)
                    leftPadding: DpiSettings.scaling(8)
                    verticalAlignment: Text.AlignVCenter
                    text: modelData.title
                    color: _entryArea.pressed ? "#4389CB" : "#FFFFFF"

                    MouseArea {
                        id: _entryArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: _popup.clicked(modelData.code)
                    }
                }
            }
        }
    }
}
