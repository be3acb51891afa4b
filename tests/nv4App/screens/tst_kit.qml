import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The kit sheet for `make screens`: the UI kit's components and their
// states on one 1280x776 sheet, in the theme of the settings store. Saves a
// picture to `screenShot` when the runner is given one.
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {
        id: _fonts
    }

    Column {
        x: 16
        y: 16
        spacing: 6

        Repeater {
            model: ["primary", "secondary", "ghost", "stroke", "clear-white", "clear", "attention", "warning",
                    "attention-stroke", "system"]

            Row {
                required property string modelData
                spacing: 8

                Repeater {
                    model: ["l", "m", "s", "xs"]

                    TextButton {
                        required property string modelData
                        anchors.verticalCenter: parent.verticalCenter
                        type: parent.modelData
                        size: modelData
                        text: parent.modelData
                        beforeIcon: modelData === "l" ? "qrc:/icons/lock-white.svg" : ""
                    }
                }

                TextButton {
                    anchors.verticalCenter: parent.verticalCenter
                    type: parent.modelData
                    size: "xs"
                    enabled: false
                    text: qsTr("выкл")
                }
            }
        }
    }

    Column {
        x: 700
        y: 16
        spacing: 14

        Row {
            spacing: 10
            ImageButton { size: "xl"; source: "qrc:/icons/lock-white.svg"; points: 3; pointsType: "label" }
            ImageButton { size: "l"; type: "primary"; source: "qrc:/icons/support-white.svg"; points: 120; pointsType: "label" }
            ImageButton { size: "m"; type: "primary-blue"; imageWidth: 24; imageHeight: 24; source: "qrc:/icons/settings-white.svg"; points: 1 }
            ImageButton { size: "s"; type: "clear"; source: "qrc:/icons/close-white.svg" }
            ImageButton { size: "xs"; type: "stroke-blue"; source: "qrc:/icons/lock-white.svg" }
            NVWaiter { width: 48; height: 48 }
        }

        Row {
            spacing: 8
            NVBadge { type: "secondary"; text: qsTr("Подключено") }
            NVBadge { type: "attention"; text: qsTr("Нет связи"); size: "m" }
            NVBadge { type: "system"; text: "system"; size: "m" }
            NVBadge { type: "info"; text: "info"; size: "s" }
            WaiterAvatar { firstname: "Анна"; lastname: "Иванова" }
        }

        NVToolBar {
            width: 386
            model: [{ name: qsTr("Цеха"), number: 3 }, { name: qsTr("Заказы"), number: 12 },
                    { name: qsTr("Блюда"), number: 0 }]
            currentIndex: 1
        }

        Row {
            spacing: 16
            NVSwitch { text: "HTTPS"; checked: true }
            NVSwitch { text: "SSL" }
            NVCheckBox { text: qsTr("Печать"); checked: true }
            NVCheckBox { text: qsTr("Ошибка"); checked: true; isError: true }
        }

        Row {
            spacing: 16
            NVRadioButton { width: 140; text: "Русский"; checked: true }
            NVRadioButton { width: 140; text: "English"; mirror: true }
            NVTitleValueText { title: qsTr("Терминал"); value: "Кухня 1" }
        }

        Row {
            spacing: 16
            NVTabButton { text: qsTr("Основные"); isCurrent: true }
            NVTabButton { text: qsTr("Дополнительные"); isCurrent: false }
        }

        Item {
            width: 560
            height: 200

            NVComboBox {
                id: _combo
                model: ["Отладка", "Информация", "Предупреждение", "Ошибка"]
            }

            Item {
                x: 300
                width: 1
                height: 1

                NVPopup {
                    id: _popup
                    y: 0
                    x: 0
                    dim: false
                    model: _page.modelPopup.map(function (entry, i) {
                        return { type: entry.type, icon: entry.icon, text: entry.text, points: i }
                    })
                    selected: 1
                }
            }
        }

        NVDivider {
            width: 560
        }
    }

    IPage {
        id: _page
        visible: false
    }

    ToolTips {
        id: _toolTips
        anchors.fill: parent
        isShowToolBarToolTip: true
    }

    TestCase {
        name: "KitSheet"
        when: windowShown

        function test_shot() {
            _combo.popup.open()
            _popup.open()
            _toolTips.showToolTips()
            _toolTips.showHeaderWidgetPopupToolTip()
            wait(800)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }
}
