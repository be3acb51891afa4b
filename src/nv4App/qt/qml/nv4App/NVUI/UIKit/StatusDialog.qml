import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// A modal message: a success or error icon, a title, a body and the footer's
// buttons over the blurred window. The buttons only emit accepted() and
// rejected(); whoever opened the dialog closes or destroys it. Title and
// body are plain text: they carry messages from the server and devices.
// While open it takes the keypad: Enter presses the accept button (when it
// is shown and enabled), a short Backspace the cancel button, or the accept
// button when it is the only one.
Dialog {
    id: _dialog

    property var backgroundItem: typeof _app !== "undefined" ? _app.contentItem : null
    property string text: ""
    property string body: ""
    property string acceptText: qsTr("Продолжить")
    property bool visibleCancel: true
    property bool enableAccept: true
    property bool visibleFooter: true
    property bool isError: false

    function keyEnterPressed() {
        if (visibleFooter && enableAccept)
            accepted()
    }

    function keyBackPressed() {
        if (!visibleFooter)
            return
        if (visibleCancel)
            rejected()
        else if (enableAccept)
            accepted()
    }

    function show(title, body, isError = true) {
        _dialog.text = title
        _dialog.body = body
        _dialog.isError = isError
        open()
    }

    parent: Overlay.overlay
    // Centred by position, which follows the height that the texts give it
    // (centring by anchors kept the top at the middle of the window).
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
    width: Math.min(DpiSettings.scaling(384), (parent ? parent.width : 0) - DpiSettings.scaling(16))
    height: _content.implicitHeight
    padding: 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose

    onAboutToShow: Utils.holdKeys(_dialog)
    onAboutToHide: Utils.releaseKeys(_dialog)
    Component.onDestruction: Utils.releaseKeys(_dialog)

    Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            z: -1
            anchors.fill: parent
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
        }
    }

    background: Item {}

    contentItem: Column {
        id: _content
        width: _dialog.width

        Rectangle {
            width: _dialog.width
            height: _texts.height + DpiSettings.scaling(48)
            radius: DpiSettings.scaling(12)
            color: Theme.colorBackgroundPrimary

            Column {
                id: _texts
                x: DpiSettings.scaling(24)
                y: DpiSettings.scaling(24)
                width: parent.width - DpiSettings.scaling(48)
                spacing: DpiSettings.scaling(10)

                Image {
                    objectName: "icon"
                    width: DpiSettings.scaling(32)
                    height: DpiSettings.scaling(32)
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: _dialog.isError ? "qrc:/icons/attention-red.svg" : "qrc:/icons/attention-green.svg"
                }

                Item {
                    width: 1
                    height: 1
                }

                Label {
                    objectName: "title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(18)
                    font.bold: true
                    color: Theme.colorTextPrimary
                    textFormat: Text.PlainText
                    text: _dialog.text
                }

                Label {
                    objectName: "body"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextPrimary
                    textFormat: Text.PlainText
                    text: _dialog.body
                }
            }
        }

        DialogFooter {
            objectName: "footer"
            visible: _dialog.visibleFooter
            acceptText: _dialog.acceptText
            enableAccept: _dialog.enableAccept
            visibleReject: _dialog.visibleCancel
            fullWidthAccept: !_dialog.visibleCancel
            onAccepted: _dialog.accepted()
            onRejected: _dialog.rejected()
        }
    }
}
