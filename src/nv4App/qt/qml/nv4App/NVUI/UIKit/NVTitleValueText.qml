import QtQuick
import QtQuick.Controls
import nv4App

// A caption with a colon over a value. The value is plain text: it shows
// data from the server and the terminal.
Column {
    required property string title
    required property string value
    property int valuePixelSize: DpiSettings.scaling(16)
    property int titlePixelSize: DpiSettings.scaling(14)
    property int valueWeight: Font.Medium
    property int titleWeight: Font.Normal

    spacing: DpiSettings.scaling(4)

    Label {
        font.pixelSize: titlePixelSize
        font.weight: titleWeight
        color: Theme.colorTextSecondary
        textFormat: Text.PlainText
        text: qsTr("%1:").arg(title)
    }

    Label {
        font.pixelSize: valuePixelSize
        font.weight: valueWeight
        color: Theme.colorTextPrimary
        textFormat: Text.PlainText
        text: value
    }
}
