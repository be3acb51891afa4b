import QtQuick
import QtQuick.Controls.Basic
import nv4App

// A multi-line text area with an optional header.
Column {
    id: _root
    property color headerTextColor: Theme.colorTextSecondary
    property string headerText: ""
    property double areaHeight: DpiSettings.scaling(232)
    property color areaColor: Theme.colorBackgroundSecondary
    property color areaTextColor: Theme.colorTextSecondary
    property string placeholderText: ""
    property alias text: _area.text
    property alias textArea: _area
    property alias headerLabel: _header

    function clearArea() {
        _area.clear()
    }

    width: DpiSettings.scaling(289)
    spacing: 0

    Label {
        id: _header
        width: _root.width
        height: _root.headerText.trim().length === 0 ? 0 : DpiSettings.scaling(24)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        elide: Text.ElideMiddle
        color: _root.headerTextColor
        text: _root.headerText
    }

    TextArea {
        id: _area
        width: _root.width
        height: _root.areaHeight
        color: _root.areaTextColor
        wrapMode: TextEdit.Wrap
        font.pixelSize: DpiSettings.scaling(14)
        placeholderText: _root.placeholderText
        placeholderTextColor: Theme.colorTextSecondary
        selectionColor: Qt.rgba(Theme.colorBrand.r, Theme.colorBrand.g, Theme.colorBrand.b, 0.2)
        selectedTextColor: Theme.colorTextPrimary
        background: Rectangle {
            radius: DpiSettings.scaling(12)
            color: _root.areaColor
        }
    }
}
