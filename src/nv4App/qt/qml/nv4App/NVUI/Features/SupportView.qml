import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import nv4App

// The support information: domain, point and terminal, partner, e-mail,
// version and network addresses in a scrolling column, with the optional
// buttons "Удалить все данные" and "Выйти из приложения" fixed under it.
// It shows what it is given and reports the buttons.
Item {
    id: _view

    property string domain: ""
    property string pointName: ""
    property string terminalName: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property var networkInfo
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    // One line "name: ip, mask" per entry, each ending in a line break.
    readonly property string networkText: {
        let text = ""
        const entries = networkInfo ? networkInfo : []
        for (let i = 0; i < entries.length; ++i)
            text += entries[i].name + ": " + entries[i].ip + ", " + entries[i].mask + "\n"
        return text
    }

    signal removeAllClicked()
    signal logoutClicked()

    Flickable {
        objectName: "fields"
        width: _view.width
        height: _view.height - _buttons.height - DpiSettings.scaling(12)
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: _fields.height

        ColumnLayout {
            id: _fields
            width: _view.width
            spacing: DpiSettings.scaling(12)

            NVTitleValueText {
                title: qsTr("Домен")
                value: _view.domain
            }

            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(_point.height, _terminal.height)

                NVTitleValueText {
                    id: _point
                    width: parent.width / 2
                    title: qsTr("Имя точки")
                    value: _view.pointName
                }
                NVTitleValueText {
                    id: _terminal
                    x: parent.width / 2
                    width: parent.width / 2
                    title: qsTr("Название терминала")
                    value: _view.terminalName
                }
            }

            NVTitleValueText {
                title: qsTr("Партнёр")
                value: _view.partner
            }

            NVTitleValueText {
                title: qsTr("E-mail")
                value: _view.email
            }

            NVTitleValueText {
                title: qsTr("Версия приложения")
                value: _view.versioName
            }

            NVTitleValueText {
                objectName: "networks"
                Layout.fillWidth: true
                clip: true
                title: qsTr("Сети")
                value: _view.networkText
            }
        }
    }

    Column {
        id: _buttons
        objectName: "buttons"
        width: _view.width
        y: _view.height - height
        spacing: DpiSettings.scaling(12)

        TextButton {
            objectName: "removeButton"
            width: _buttons.width
            visible: _view.visibleRemoveButton
            size: "s"
            type: "attention"
            beforeIcon: "qrc:/icons/trash-white.svg"
            text: qsTr("Удалить все данные")
            onClicked: _view.removeAllClicked()
        }

        TextButton {
            objectName: "exitButton"
            width: _buttons.width
            visible: _view.visibleExitButton
            size: "s"
            type: "attention-stroke"
            beforeIcon: "qrc:/icons/logout-red.svg"
            text: qsTr("Выйти из приложения")
            onClicked: _view.logoutClicked()
        }
    }
}
