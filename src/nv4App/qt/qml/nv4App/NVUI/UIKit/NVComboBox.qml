import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The kit's combo box: a rounded field with a turning arrow and a rounded,
// shadowed list that scrolls beyond `popupHeight`.
ComboBox {
    id: _combo

    property string source: "qrc:/icons/arrow-down-gray.svg"
    property color backgroundColor: Theme.colorBackgroundSecondary
    property double popupHeight: DpiSettings.scaling(260)
    property bool isError: false

    width: DpiSettings.scaling(289)
    height: DpiSettings.scaling(48)
    opacity: enabled ? 1 : 0.5
    Component.onCompleted: currentIndex = 0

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
        text: _combo.textRole ? model[_combo.textRole] : model.modelData
    }

    popup: Popup {
        y: _combo.height + DpiSettings.scaling(4)
        width: _combo.width
        padding: 0
        height: contentItem.implicitHeight
        closePolicy: Popup.CloseOnPressOutsideParent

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
