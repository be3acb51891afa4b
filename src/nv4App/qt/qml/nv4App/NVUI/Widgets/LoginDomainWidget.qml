import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The card in which the cook types the account's domain. A view only: it
// reports signInClicked (the button, or Enter/Return in the field) and
// selectLanguageClicked (the language row); the page checks the domain,
// signs in and fills the status texts, which show as plain text.
Rectangle {
    id: _widget

    property alias domain: _input.text
    property alias statusText: _status.text
    property alias advAuthStatusText: _advStatus.text
    property alias domainInput: _input
    property bool isLoading: false
    property string language: ""

    signal signInClicked()
    signal selectLanguageClicked()

    // Clears the field's error look; the text stays.
    function reset() {
        _input.isError = false
    }

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Column {
        id: _column
        x: (_widget.width - width) / 2
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(20)

        Label {
            width: _column.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
            text: qsTr("Введите данные для входа")
        }

        Item {
            width: 1
            height: 1
        }

        NVTextInput {
            id: _input
            objectName: "domainInput"
            width: _column.width
            enabled: !_widget.isLoading
            beforeIcon: "qrc:/icons/home-gray.svg"
            placeholderText: qsTr("Домен")
            backgroundColor: Theme.colorBackgroundSecondary
            footerText: qsTr("Обязательное поле")
            afterIcon: isEmpty ? "" : "qrc:/icons/exit-white.svg"
            onAfterIconClicked: reset()
            Component.onCompleted: textField.accepted.connect(_widget.signInClicked)
        }

        Item {
            width: 1
            height: DpiSettings.scaling(1)
        }

        TextButton {
            objectName: "signInButton"
            width: _column.width
            type: "primary"
            size: "l"
            enabled: !_widget.isLoading
            text: qsTr("Войти")
            onClicked: _widget.signInClicked()
        }

        Item {
            width: 1
            height: 1
        }

        NVWaiter {
            objectName: "waiter"
            width: DpiSettings.scaling(60)
            height: DpiSettings.scaling(60)
            anchors.horizontalCenter: parent.horizontalCenter
            visible: _widget.isLoading
        }

        Column {
            objectName: "statusBlock"
            width: _column.width
            spacing: DpiSettings.scaling(12)
            visible: _status.text.length > 0

            Label {
                id: _status
                objectName: "statusText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorRed
            }

            Label {
                id: _advStatus
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextSecondary
            }
        }
    }

    Rectangle {
        id: _languageRow
        objectName: "languageRow"
        x: DpiSettings.scaling(24)
        y: _widget.height - height - DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(48)
        radius: DpiSettings.scaling(8)
        color: Theme.colorBackgroundSecondary

        Row {
            x: DpiSettings.scaling(12)
            width: _languageRow.width - DpiSettings.scaling(24)
            height: _languageRow.height
            spacing: DpiSettings.scaling(8)

            Image {
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/icons/globe-gray.svg"
            }

            Label {
                objectName: "languageLabel"
                width: parent.width - DpiSettings.scaling(54)
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextPrimary
                text: _widget.language
            }

            Item {
                width: DpiSettings.scaling(20)
                height: DpiSettings.scaling(20)
                anchors.verticalCenter: parent.verticalCenter

                Image {
                    id: _arrow
                    anchors.fill: parent
                    source: "qrc:/icons/arrow-forward-white.svg"
                }
                ColorOverlay {
                    anchors.fill: _arrow
                    source: _arrow
                    color: Theme.colorIconPrimary
                    visible: !Theme.isDark
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: _widget.selectLanguageClicked()
        }
    }
}
