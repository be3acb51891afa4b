import QtQuick
import QtQuick.Controls
import nv4App

// The login page's language card: a click ticks a language at once (kept in
// `action`); only the save button reports it, as languageSelected(action).
// Going back keeps the pending choice.
Rectangle {
    id: _widget

    property string action: ""
    property var model: []

    signal backClicked()
    signal languageSelected(string language)

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Row {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        height: DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(12)

        ImageButton {
            objectName: "backButton"
            size: "xs"
            source: "qrc:/icons/arrow-back-white.svg"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: _widget.backClicked()
        }

        Label {
            height: DpiSettings.scaling(32)
            anchors.verticalCenter: parent.verticalCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
            text: qsTr("Выбор языка")
        }
    }

    ListView {
        id: _list
        objectName: "languageList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(92)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(460)
        clip: true
        currentIndex: -1
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: _widget.model

        delegate: OptionRow {
            required property var modelData
            width: _list.width
            name: modelData.name
            checked: modelData.action === _widget.action
            onClicked: _widget.action = modelData.action
        }
    }

    TextButton {
        objectName: "saveButton"
        x: DpiSettings.scaling(24)
        y: _widget.height - height - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        type: "secondary"
        size: "l"
        text: qsTr("Сохранить")
        onClicked: _widget.languageSelected(_widget.action)
    }
}
