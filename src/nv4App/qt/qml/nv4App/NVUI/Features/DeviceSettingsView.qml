import QtQuick
import QtQuick.Controls
import nv4App

// The settings of one device to add or edit: the rows of a settings-tree
// model under three tabs of depth, a back arrow and the two save buttons.
// Every input is written straight into the model's row; the view calls no
// service.
Item {
    id: _view

    required property var model
    property bool visibleTestButton: true
    property alias title: _heading.text
    readonly property alias tabBar: _tabs
    readonly property alias rows: _rows

    signal saveClicked(bool needCheck)
    signal backClicked()

    // Each opening starts on "Базовые".
    function resetTabs() {
        _tabs.currentIndex = 0
    }

    // Whether a row shows a validation message.
    function hasErrors() {
        for (let i = 0; i < _rows.count; ++i) {
            const row = _rows.itemAt(i)
            if (row && row.hasError)
                return true
        }
        return false
    }

    visible: false
    onVisibleChanged: resetTabs()

    Rectangle {
        id: _card
        width: _view.width
        height: _view.height - DpiSettings.scaling(104)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundBasic

        Row {
            id: _headingRow
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            spacing: DpiSettings.scaling(12)

            ImageButton {
                objectName: "settingsBack"
                anchors.verticalCenter: parent.verticalCenter
                size: "xs"
                source: Theme.isDark ? "qrc:/icons/arrow-back-white.svg" : "qrc:/icons/arrow-back-gray.svg"
                enabledColor: Theme.colorBackgroundPrimary
                pressedColor: Theme.colorBackgroundPrimary
                onClicked: _view.backClicked()
            }
            Label {
                id: _heading
                objectName: "heading"
                height: _headingRow.height
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: qsTr("Редактирование устройства")
            }
        }

        Flickable {
            id: _flick
            objectName: "settingsFlick"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(80)
            width: _card.width - DpiSettings.scaling(48)
            height: Math.max(0, _card.height - DpiSettings.scaling(80))
            leftMargin: DpiSettings.scaling(8)
            rightMargin: DpiSettings.scaling(8)
            bottomMargin: DpiSettings.scaling(16)
            clip: true
            contentWidth: width - DpiSettings.scaling(16)
            contentHeight: _column.height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: _column
                width: _flick.contentWidth
                spacing: DpiSettings.scaling(16)

                TabBar {
                    id: _tabs
                    objectName: "levelTabs"
                    spacing: DpiSettings.scaling(16)
                    background: Item {}

                    Repeater {
                        model: [qsTr("Базовые"), qsTr("Расширенные"), qsTr("Экспертные")]

                        NVTabButton {
                            required property string modelData
                            required property int index
                            objectName: "levelTab" + index
                            isCurrent: _tabs.currentIndex === index
                            text: modelData
                            onClicked: {
                                _tabs.currentIndex = index
                                if (_view.model)
                                    _view.model.minUsefulLevel = index
                            }
                        }
                    }
                }

                Repeater {
                    id: _rows
                    model: _view.model

                    DeviceSettingsDelegate {
                        required property var model
                        objectName: "settingRow"
                        width: _column.width
                        title: model.name
                        titleLevel: model.level
                        fieldType: model.dataType
                        fieldOptions: model.options
                        componentType: model.widgetType
                        error: model.errorText
                        isLoading: model.isLoading
                        isRequired: model.isRequired
                        onlyVariants: model.onlyVariants
                        body: model.value
                        additionalData: model.additionalData
                        isTitle: model.isTitle
                        onBodyInputed: value => model.value = value
                    }
                }
            }
        }
    }

    Footer {
        y: _view.height - DpiSettings.scaling(104)
        width: _view.width
        height: DpiSettings.scaling(104)
        color: Theme.colorBackgroundBasic

        Row {
            anchors.right: parent.right
            anchors.rightMargin: DpiSettings.scaling(20)
            anchors.verticalCenter: parent.verticalCenter
            spacing: DpiSettings.scaling(16)

            TextButton {
                objectName: "saveCheckButton"
                size: "l"
                type: "primary"
                visible: _view.visibleTestButton
                text: qsTr("Сохранить и проверить")
                onClicked: _view.saveClicked(true)
            }
            TextButton {
                objectName: "settingspage.button_save"
                size: "l"
                type: "secondary"
                text: qsTr("Сохранить")
                onClicked: _view.saveClicked(false)
            }
        }
    }
}
