import QtQuick
import QtQuick.Controls
import nv4App

// The settings page's list of sections, in titled groups: the row clicked
// last stays highlighted (also when the groups are built again, as a
// language change does), and every click reports the row's action.
Rectangle {
    id: _widget

    property var model: [
        {
            title: qsTr("Оборудование"),
            model: [
                { text: qsTr("Кассовая техника"), action: "open_terminal",
                  image: "qrc:/icons/terminal-white.svg", backgroundImageColor: Theme.colorGreen },
                { text: qsTr("Принтеры"), action: "open_printer",
                  image: "qrc:/icons/printer-white.svg", backgroundImageColor: Theme.colorGreen },
                { text: qsTr("Поиск оборудования"), action: "open_search",
                  image: "qrc:/icons/search-white.svg", backgroundImageColor: Theme.colorGreen }
            ]
        },
        {
            title: qsTr("Дополнительно"),
            model: [
                { text: qsTr("Тема"), action: "open_theme",
                  image: "qrc:/icons/theme-icon-white.svg", backgroundImageColor: Theme.colorOrange },
                { text: qsTr("Язык"), action: "open_language",
                  image: "qrc:/icons/world-white.svg", backgroundImageColor: Theme.colorOrange }
            ]
        },
        {
            title: qsTr("Интеграции"),
            model: [
                { text: qsTr("Mqtt"), action: "open_mqtt",
                  image: "qrc:/icons/MQTT.png", backgroundImageColor: "#EAEAEA" }
            ]
        }
    ]
    property string selectedAction: ""
    readonly property alias flickable: _flick

    signal clicked(string action)

    width: DpiSettings.scaling(356)
    height: parent ? parent.height : 0
    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Flickable {
        id: _flick
        objectName: "settingsFlickable"
        x: DpiSettings.scaling(8)
        width: _widget.width - DpiSettings.scaling(16)
        height: _widget.height
        clip: true
        contentWidth: width
        contentHeight: _column.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: _column
            width: _flick.width
            topPadding: DpiSettings.scaling(12)

            Repeater {
                model: _widget.model

                Column {
                    id: _group
                    required property var modelData
                    width: _column.width
                    topPadding: DpiSettings.scaling(20)

                    Label {
                        x: DpiSettings.scaling(12)
                        height: DpiSettings.scaling(32)
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: DpiSettings.scaling(16)
                        font.weight: Font.DemiBold
                        color: Theme.colorTextPrimary
                        text: _group.modelData.title
                    }

                    Repeater {
                        model: _group.modelData.model

                        SettingDelegate {
                            required property var modelData
                            objectName: "settingRow_" + modelData.action
                            width: _group.width
                            action: modelData.action
                            image: modelData.image
                            backgroundImageColor: modelData.backgroundImageColor
                            text: modelData.text
                            isSelected: action === _widget.selectedAction
                            onClicked: action => {
                                _widget.selectedAction = action
                                _widget.clicked(action)
                            }
                        }
                    }
                }
            }
        }
    }
}
