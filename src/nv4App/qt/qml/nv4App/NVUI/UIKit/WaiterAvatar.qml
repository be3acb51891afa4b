import QtQuick
import QtQuick.Controls
import nv4App

// A round avatar with a person's initials on a colour chosen by the name.
Rectangle {
    required property string firstname
    required property string lastname
    property double fontSize: DpiSettings.scaling(18)

    width: DpiSettings.scaling(40)
    height: DpiSettings.scaling(40)
    radius: DpiSettings.scaling(20)
    color: Utils.colorByUsername(firstname + " " + lastname)

    Label {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: fontSize
        color: Theme.colorTextButton
        textFormat: Text.PlainText
        text: Utils.signByUsername(firstname, lastname)
    }
}
