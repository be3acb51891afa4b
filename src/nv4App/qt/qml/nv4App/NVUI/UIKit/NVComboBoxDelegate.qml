import QtQuick
import QtQuick.Controls
import nv4App

// A row of the kit's combo box list; brand-coloured under the pointer and
// where the keys have moved to.
ItemDelegate {
    id: _delegate

    required property int index
    property bool isCurrentIndex: false
    // The keys' place in the list.
    property bool isHighlighted: false
    property color popupColor: Theme.colorBackgroundBasic
    readonly property bool isMarked: _hover.hovered || isHighlighted

    width: ListView.view ? ListView.view.width : implicitWidth
    height: DpiSettings.scaling(48)

    background: Rectangle {
        color: _delegate.isMarked ? Theme.colorBrand : _delegate.popupColor
        opacity: _delegate.isMarked && !_delegate.isCurrentIndex ? 0.5 : 1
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
