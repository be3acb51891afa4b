import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The kit's combo box: a rounded field with a turning arrow and a rounded,
// shadowed list that scrolls beyond `popupHeight`.
//
// It opens by pointer and by keys. While the box has the keyboard focus:
// with the list open, the arrows move through it, Enter picks, Escape and
// Backspace close it unchanged, and no key reaches the page behind; closed,
// Enter, Space or an arrow opens it, and Escape or Backspace gives the keys
// back to the window. A list worked by pointer alone gives the keys back
// when it closes, so that the keypad goes on working the page.
ComboBox {
    id: _combo

    property string source: "qrc:/icons/arrow-down-gray.svg"
    property color backgroundColor: Theme.colorBackgroundSecondary
    property double popupHeight: DpiSettings.scaling(260)
    property bool isError: false
    // Marks the kit's combo boxes for the window: they keep the keys they
    // take, like a text field.
    readonly property bool keepsKeys: true

    // The list was opened by keys (it keeps them when it closes).
    property bool _openedByKeys: false
    // A key whose press opened nothing yet: the list opens on its release,
    // so that the release does not pick at once.
    property int _openOnRelease: 0

    function _openByKeys() {
        _openedByKeys = true
        popup.open()
    }

    // Gives the keyboard focus back to the window's keys.
    function releaseKeys() {
        if (activeFocus)
            focus = false
    }

    width: DpiSettings.scaling(289)
    height: DpiSettings.scaling(48)
    opacity: enabled ? 1 : 0.5
    Component.onCompleted: currentIndex = 0

    Keys.onPressed: event => {
        const key = event.key
        if (popup.visible) {
            // The keys have taken over the list: it keeps them when it
            // closes. Arrows, Enter and Escape are the kit's own; Backspace
            // closes on its release; every other key stops here.
            _openedByKeys = true
            const kits = key === Qt.Key_Up || key === Qt.Key_Down || key === Qt.Key_Enter
                       || key === Qt.Key_Return || key === Qt.Key_Escape || key === Qt.Key_PageUp
                       || key === Qt.Key_PageDown || key === Qt.Key_Home || key === Qt.Key_End
            event.accepted = !kits
            return
        }
        if (key === Qt.Key_Up || key === Qt.Key_Down) {
            _openByKeys()
            event.accepted = true
        } else if (key === Qt.Key_Enter || key === Qt.Key_Return || key === Qt.Key_Escape
                   || key === Qt.Key_Backspace) {
            _openOnRelease = event.isAutoRepeat ? 0 : key
            event.accepted = true
        } else if (key === Qt.Key_Space) {
            _openedByKeys = true
        }
    }
    Keys.onReleased: event => {
        const key = event.key
        if (popup.visible) {
            if (key === Qt.Key_Backspace) {
                popup.close()
                event.accepted = true
            }
            return
        }
        if (key !== _openOnRelease || event.isAutoRepeat)
            return
        _openOnRelease = 0
        event.accepted = true
        if (key === Qt.Key_Escape || key === Qt.Key_Backspace)
            releaseKeys()
        else
            _openByKeys()
    }


    indicator: Image {
        x: _combo.width - DpiSettings.scaling(27)
        y: _combo.height / 2 - height / 2
        width: DpiSettings.scaling(20)
        height: DpiSettings.scaling(20)
        mipmap: true
        autoTransform: true
        antialiasing: true
        source: _combo.source
        rotation: _combo.down ? 180 : 0

        Behavior on rotation {
            NumberAnimation { duration: 150 }
        }
    }

    background: Rectangle {
        radius: DpiSettings.scaling(8)
        color: _combo.backgroundColor
        border.color: Theme.colorRed
        border.width: _combo.isError ? 1 : 0
    }

    contentItem: Label {
        width: DpiSettings.scaling(233)
        height: _combo.height
        padding: DpiSettings.scaling(12)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        elide: Text.ElideRight
        color: Theme.colorTextPrimary
        textFormat: Text.PlainText
        text: _combo.displayText
    }

    delegate: NVComboBoxDelegate {
        required property var model
        width: _combo.width
        isCurrentIndex: _combo.currentIndex === index
        isHighlighted: _combo.highlightedIndex === index
        text: _combo.textRole ? model[_combo.textRole] : model.modelData
    }

    popup: Popup {
        y: _combo.height + DpiSettings.scaling(4)
        width: _combo.width
        padding: 0
        height: contentItem.implicitHeight
        closePolicy: Popup.CloseOnPressOutsideParent
        onClosed: {
            // Once the pointer's release is delivered.
            if (!_combo._openedByKeys)
                Qt.callLater(Utils.keysGivenBack)
            _combo._openedByKeys = false
        }

        background: Rectangle {
            radius: DpiSettings.scaling(8)
            color: Theme.colorBackgroundSecondary
            layer.enabled: true
            layer.effect: DropShadow {
                radius: 8
                samples: 17
                color: "#80000000"
                horizontalOffset: 0
                verticalOffset: 0
            }
        }

        contentItem: ListView {
            width: _combo.width
            implicitHeight: Math.min(contentHeight + spacing, _combo.popupHeight)
            clip: true
            model: _combo.delegateModel
            currentIndex: _combo.highlightedIndex
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: _combo.width
                    height: _combo.popup.height
                    radius: DpiSettings.scaling(8)
                }
            }

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
    }
}
