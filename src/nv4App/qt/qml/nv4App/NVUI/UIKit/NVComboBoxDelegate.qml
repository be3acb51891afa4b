import QtQuick
import QtQuick.Controls
import nv4App

// A row of the kit's combo box list; brand-coloured under the pointer.
ItemDelegate {
    id: _delegate

    required property int index
    property bool isCurrentIndex: false
    property color popupColor: Theme.colorBackgroundBasic

    width: ListView.view ? ListView.view.width : implicitWidth
    height: DpiSettings.scaling(48)

    background: Rectangle {
        color: _hover.hovered ? Theme.colorBrand : _delegate.popupColor
        opacity: _hover.hovered && !_delegate.isCurrentIndex ? 0.5 : 1
    }

    contentItem: Label {
        leftPadding: DpiSettings.scaling(16)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        elide: Text.ElideRight
        color: Theme.colorTextPrimary
        textFormat: Text.PlainText
        text: _delegate.text
    }

    HoverHandler {
        id: _hover
        cursorShape: Qt.PointingHandCursor
    }
}
