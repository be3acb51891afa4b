import QtQuick
import QtQuick.Controls
import nv4App

// One printer as a card: name, kind, edit and delete; expandable when it
// offers an action (the cash drawer) or info lines. Printer texts are plain
// text.
Item {
    id: _delegate

    required property string uuid
    required property string name
    required property string type
    required property string jsonData
    required property var actions
    required property var info

    property bool isFullShow: false
    readonly property bool hasCashdrawer: !!actions && actions.cashdrawer === true
    readonly property bool isAvailableFull: (!!info && info.length > 0) || hasCashdrawer
    readonly property int shortHeight: DpiSettings.scaling(44)

    signal editClicked()
    signal removeClicked()
    signal actionClicked(string type)

    function kindText(kind) {
        switch (kind) {
        case "kkt": return qsTr("ККТ")
        case "pos": return qsTr("ESC/POS")
        case "zpl": return qsTr("ZLP")
        case "system": return qsTr("Системный принтер")
        default: return kind
        }
    }

    height: isFullShow ? shortHeight + _body.height : shortHeight
    clip: true

    Behavior on height {
        NumberAnimation {}
    }

    MouseArea {
        objectName: "headerArea"
        width: _delegate.width
        height: _delegate.shortHeight
        visible: _delegate.isAvailableFull
        enabled: _delegate.isAvailableFull
        cursorShape: Qt.PointingHandCursor
        onClicked: _delegate.isFullShow = !_delegate.isFullShow
    }

    Row {
        x: DpiSettings.scaling(8)
        height: _delegate.shortHeight
        spacing: DpiSettings.scaling(8)

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            source: "qrc:/icons/printer-gray.svg"
        }
        Label {
            objectName: "nameText"
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
            textFormat: Text.PlainText
            text: _delegate.name
        }
    }

    Row {
        x: _delegate.width - width - DpiSettings.scaling(8)
        height: _delegate.shortHeight
        spacing: DpiSettings.scaling(8)

        NVBadge {
            objectName: "kindBadge"
            anchors.verticalCenter: parent.verticalCenter
            size: "m"
            text: _delegate.kindText(_delegate.type)
        }
        Item {
            width: DpiSettings.scaling(16)
            height: 1
        }
        ImageButton {
            objectName: "editButton"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: Theme.isDark ? "qrc:/icons/pen-white.svg" : "qrc:/icons/pen-gray.svg"
            onClicked: _delegate.editClicked()
        }
        ImageButton {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: Theme.isDark ? "qrc:/icons/trash-white.svg" : "qrc:/icons/trash-gray.svg"
            onClicked: _delegate.removeClicked()
        }
        Item {
            width: DpiSettings.scaling(32)
            height: _delegate.shortHeight

            Image {
                objectName: "expander"
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(24)
                height: DpiSettings.scaling(24)
                source: "qrc:/icons/arrow-down-blue.svg"
                mipmap: true
                smooth: true
                antialiasing: true
                visible: _delegate.isAvailableFull
                rotation: _delegate.isFullShow ? 180 : 0

                Behavior on rotation {
                    NumberAnimation { duration: 150 }
                }
            }
        }
    }

    Column {
        id: _body
        x: DpiSettings.scaling(8)
        y: _delegate.shortHeight
        width: _delegate.width - DpiSettings.scaling(16)

        Item {
            width: 1
            height: DpiSettings.scaling(8)
        }
        Row {
            spacing: DpiSettings.scaling(8)

            TextButton {
                objectName: "cashdrawerButton"
                size: "xs"
                type: "secondary"
                visible: _delegate.hasCashdrawer
                text: qsTr("Открыть денежный ящик")
                onClicked: _delegate.actionClicked("cashdrawer")
            }
        }
        Repeater {
            model: _delegate.info

            Column {
                required property var modelData
                width: _body.width

                Item {
                    width: parent.width
                    height: Math.max(_infoKey.implicitHeight, _infoValue.implicitHeight) + DpiSettings.scaling(24)

                    Label {
                        id: _infoKey
                        y: DpiSettings.scaling(12)
                        width: DpiSettings.scaling(400)
                        font.pixelSize: DpiSettings.scaling(14)
                        color: Theme.colorTextSecondary
                        textFormat: Text.PlainText
                        text: modelData.key
                    }
                    Label {
                        id: _infoValue
                        x: DpiSettings.scaling(400)
                        width: parent.width - x
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: DpiSettings.scaling(14)
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        color: modelData.colorText ? modelData.colorText : Theme.colorTextPrimary
                        text: modelData.value
                    }
                }
                NVDivider {
                    width: parent.width
                }
            }
        }
        Item {
            width: 1
            height: DpiSettings.scaling(8)
        }
    }

    NVDivider {
        y: _delegate.shortHeight - 1
        width: _delegate.width
    }
}
