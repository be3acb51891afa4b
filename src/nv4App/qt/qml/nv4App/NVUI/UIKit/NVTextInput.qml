import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import nv4App

// A single-line field with an optional header, leading and trailing icons
// (or a trailing text), an error state and a red footer message. Any change
// of the text ends the error state, unless errorEndsOnEdit is false: then
// isError is left as it was given (a binding stays one), for a field whose
// error is a message of its own source that ends when the source says so.
Column {
    id: _root
    property color headerTextColor: Theme.colorTextSecondary
    property string headerText: ""
    property string footerText: ""
    property bool isError: false
    property bool errorEndsOnEdit: true
    property double fieldHeight: DpiSettings.scaling(56)
    property double fieldRadius: DpiSettings.scaling(8)
    property color backgroundColor: Theme.colorBackgroundBasic
    property string inputMask: ""
    property string beforeIcon: ""
    property string afterIcon: ""
    property string afterText: ""
    property string placeholderText: ""
    property alias echoMode: _field.echoMode
    property alias text: _field.text
    readonly property bool isEmpty: _field.text.trim().length === 0
    property alias textField: _field
    property alias headerLabel: _header
    property var beforeComponent: _beforeIconComponent

    signal beforeIconClicked()
    signal afterIconClicked()
    signal editingFinished()

    function reset() {
        _field.clear()
    }

    width: DpiSettings.scaling(289)
    spacing: DpiSettings.scaling(4)

    Label {
        id: _header
        width: _root.width
        height: _root.headerText.trim().length === 0 ? 0 : DpiSettings.scaling(24)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(14)
        elide: Text.ElideMiddle
        color: _root.headerTextColor
        text: _root.headerText
    }

    TextField {
        id: _field
        width: _root.width
        height: _root.fieldHeight
        leftPadding: _root.beforeIcon.length > 0 ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        rightPadding: (_root.afterIcon.length > 0 || _root.afterText.length > 0) ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        inputMask: _root.inputMask
        color: Theme.colorTextPrimary
        placeholderText: _root.placeholderText
        placeholderTextColor: Theme.colorTextPrimary
        selectionColor: Qt.rgba(Theme.colorBrand.r, Theme.colorBrand.g, Theme.colorBrand.b, 0.2)
        selectedTextColor: Theme.colorTextPrimary
        cursorDelegate: NVCursor {
            isError: _root.isError
        }

        onTextChanged: {
            if (_root.errorEndsOnEdit)
                _root.isError = false
        }
        onEditingFinished: _root.editingFinished()

        background: Rectangle {
            width: _root.width
            radius: _root.fieldRadius
            color: _root.backgroundColor
            border.width: (_root.isError || _field.activeFocus) ? 1 : 0
            border.color: _root.isError ? Theme.colorRed : Theme.colorBrand
        }

        Loader {
            id: _beforeSlot
            x: DpiSettings.scaling(12)
            y: (_field.height - height) / 2
            sourceComponent: _root.beforeComponent !== _beforeIconComponent
                             ? _root.beforeComponent
                             : (_root.beforeIcon.length > 0 ? _beforeIconComponent : null)
        }

        Loader {
            id: _afterSlot
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            x: _root.width - width - DpiSettings.scaling(12)
            y: (_field.height - height) / 2
            sourceComponent: _root.afterText.length > 0 ? _afterTextComponent : _afterIconComponent
        }
    }

    Label {
        id: _footer
        objectName: "footerLabel"
        width: _root.width
        height: _root.isError ? DpiSettings.scaling(16) : 0
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(12)
        elide: Text.ElideRight
        visible: _root.footerText.length > 0
        color: Theme.colorRed
        text: _root.footerText
    }

    Component {
        id: _beforeIconComponent
        Item {
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            Image {
                id: _beforeImage
                anchors.fill: parent
                source: _root.beforeIcon
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _root.beforeIconClicked()
                }
            }
            ColorOverlay {
                anchors.fill: _beforeImage
                source: _beforeImage
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: _afterIconComponent
        Item {
            Image {
                id: _afterImage
                source: _root.afterIcon
                MouseArea {
                    objectName: "afterIconArea"
                    width: _afterImage.width
                    height: _afterImage.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: _root.afterIconClicked()
                }
            }
            // Over the image itself: stretched to the slot it would show the
            // icon twice, misaligned, in the light theme.
            ColorOverlay {
                anchors.fill: _afterImage
                source: _afterImage
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: _afterTextComponent
        Label {
            objectName: "afterTextLabel"
            color: Theme.colorTextPrimary
            text: _root.afterText
        }
    }
}
