import QtQuick
import nv4App

// The bottom bar of a dialog: cancel at the left, accept at the right (or
// across the bar when there is no cancel button).
Footer {
    id: _footer

    property bool visibleAccept: true
    property bool visibleReject: true
    property bool fullWidthAccept: !visibleReject
    property string acceptText: qsTr("Продолжить")
    property string rejectText: qsTr("Отмена")
    property bool enableAccept: true
    property string buttonSize: "s"

    signal accepted
    signal rejected

    y: parent ? parent.height - height : 0
    height: DpiSettings.scaling(72)
    color: Theme.colorBackgroundSecondary

    TextButton {
        id: _reject
        objectName: "rejectButton"
        x: DpiSettings.scaling(24)
        anchors.verticalCenter: parent.verticalCenter
        visible: _footer.visibleReject
        size: _footer.buttonSize
        type: "clear-white"
        text: _footer.rejectText
        onClicked: _footer.rejected()
    }

    TextButton {
        id: _accept
        objectName: "acceptButton"
        x: _footer.width - width - DpiSettings.scaling(24)
        anchors.verticalCenter: parent.verticalCenter
        width: !_footer.visibleReject && _footer.fullWidthAccept ? _footer.width - DpiSettings.scaling(48) : contentWidth
        visible: _footer.visibleAccept
        enabled: _footer.enableAccept
        size: _footer.buttonSize
        type: "secondary"
        text: _footer.acceptText
        onClicked: _footer.accepted()
    }
}
