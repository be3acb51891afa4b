import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// Who is signed in, in the header: avatar (a round picture, or the initials
// on a colour made from the name), full name and role, and an arrow that
// invites a click. A click anywhere is reported with clicked(mouse).
Rectangle {
    id: _card

    required property string firstname
    required property string lastname
    required property string post
    property string avatar: ""

    readonly property string fullName: firstname + " " + lastname

    signal clicked(var mouse)

    width: DpiSettings.scaling(274)
    height: DpiSettings.scaling(64)
    color: Theme.colorBackgroundBasic
    radius: DpiSettings.scaling(12)

    Row {
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        spacing: DpiSettings.scaling(12)

        Item {
            width: DpiSettings.scaling(40)
            height: DpiSettings.scaling(40)

            Image {
                id: _picture
                objectName: "avatarPicture"
                anchors.fill: parent
                source: _card.avatar
                fillMode: Image.PreserveAspectCrop
                visible: _card.avatar !== ""
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: _picture.width
                        height: _picture.height
                        radius: width / 2
                    }
                }
            }

            WaiterAvatar {
                objectName: "avatarInitials"
                visible: _card.avatar === ""
                firstname: _card.firstname
                lastname: _card.lastname
            }
        }

        Column {
            objectName: "nameColumn"
            spacing: DpiSettings.scaling(2)
            visible: _name.implicitWidth < _card.width

            Label {
                id: _name
                objectName: "nameLabel"
                width: DpiSettings.scaling(162)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(14)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _card.fullName
            }

            Label {
                objectName: "postLabel"
                width: DpiSettings.scaling(162)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(12)
                color: Theme.colorTextSecondary
                text: _card.post
            }
        }
    }

    Image {
        objectName: "arrow"
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        anchors.right: parent.right
        anchors.rightMargin: DpiSettings.scaling(12)
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/icons/arrow-down-blue.svg"
    }

    MouseArea {
        objectName: "clickArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => _card.clicked(mouse)
    }
}
