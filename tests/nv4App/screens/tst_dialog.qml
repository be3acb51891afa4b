import QtQuick
import QtTest
import nv4App

// The dialogs for `make screens`, over a sheet of the kit: which dialog is
// chosen by `screenName` ("status-error", "status-success", "shift-closed",
// "help").
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {}

    Column {
        x: 40
        y: 40
        spacing: 12
        Repeater {
            model: ["primary", "secondary", "ghost", "attention"]
            TextButton {
                required property string modelData
                type: modelData
                text: qsTr("Кнопка")
            }
        }
    }

    HelpPopup {
        id: _help
        x: 40
        y: 400
    }

    TestCase {
        name: "DialogSheet"
        when: windowShown

        function test_shot() {
            if (screenName === "status-error")
                Utils.showErrorDialog(_sheet, qsTr("Заказ не найден"), qsTr("Обновите список заказов и попробуйте ещё раз"))
            else if (screenName === "status-success")
                Utils.showDialog(_sheet, { text: qsTr("Смена открыта"), body: qsTr("Можно принимать заказы") })
            else if (screenName === "shift-closed")
                Utils.showGeneralShiftClosedDialog(_sheet)
            else
                _help.open()
            wait(800)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }
}
