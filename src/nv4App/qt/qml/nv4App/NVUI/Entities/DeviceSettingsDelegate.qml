import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import nv4App

// One settings item of a device: its title and one control chosen from the
// value's type and the item's attributes. Whatever the person enters leaves
// as bodyInputed(value); the editor writes it into the model. Values and
// messages are plain text; the two password items are never shown.
Item {
    id: _delegate

    property string title: ""
    property int titleLevel: 0
    property var fieldType
    property var fieldOptions
    property string componentType: ""
    property string error: ""
    property bool isLoading: false
    property bool isRequired: false
    property bool onlyVariants: false
    property var body
    property var additionalData
    property bool isTitle: false
    property var fileName: body

    readonly property bool hasError: error.length > 0
    readonly property bool isSecret: title === "AccessPassword" || title === "UserPassword"
    readonly property var options: fieldOptions ? fieldOptions : []
    // "check", "combo", "file", "text" or "" (no control).
    readonly property string controlKind: {
        if (isTitle)
            return ""
        if (fieldType === "bool")
            return "check"
        if (options.length > 0 || onlyVariants)
            return "combo"
        if (fieldType === "qlonglong" || fieldType === "int" || fieldType === "QString")
            return componentType === "filePicker" ? "file" : "text"
        return ""
    }
    readonly property alias titleLabel: _title
    readonly property alias control: _holder

    signal bodyInputed(var value)

    // A picked file's address as the local path the model stores:
    // "file:///srv/a%20b.json" gives "/srv/a b.json".
    function localPath(url) {
        const text = String(url)
        if (text.indexOf("file://") === 0) {
            try {
                return decodeURIComponent(text.substring(7))
            } catch (e) {
                return text.substring(7)
            }
        }
        return text
    }

    function baseName(path) {
        const text = String(path)
        const afterSlash = text.substring(text.lastIndexOf("/") + 1)
        return afterSlash.substring(afterSlash.lastIndexOf("\\") + 1)
    }

    function pickFile(url) {
        const path = localPath(url)
        fileName = baseName(path)
        bodyInputed(path)
    }

    height: Math.max(_title.height, _holder.height)

    Row {
        id: _row
        width: _delegate.width
        spacing: DpiSettings.scaling(16)

        Label {
            id: _title
            objectName: "titleLabel"
            width: DpiSettings.scaling(250)
            height: _delegate.componentType === "cameraPicker"
                    ? DpiSettings.scaling(48)
                    : Math.max(_holder.height, implicitHeight, DpiSettings.scaling(24)) - (_delegate.hasError ? 16 : 0)
            leftPadding: _delegate.titleLevel * DpiSettings.scaling(20)
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: _delegate.isTitle ? Font.Bold : Font.Normal
            color: Theme.colorTextPrimary
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: DeviceSettingFields.deviceSettingTitle(_delegate.title) + (_delegate.isRequired ? "*" : "")
        }

        Item {
            id: _holder
            objectName: "controlHolder"
            width: _delegate.width - DpiSettings.scaling(266)
            height: _loader.item ? _loader.item.height : 0
            anchors.verticalCenter: _row.verticalCenter

            Loader {
                id: _loader
                width: parent.width
                sourceComponent: {
                    switch (_delegate.controlKind) {
                    case "check": return _checkComponent
                    case "combo": return _comboComponent
                    case "file": return _fileComponent
                    case "text": return _textComponent
                    default: return null
                    }
                }
            }
        }
    }

    Component {
        id: _checkComponent

        Row {
            objectName: "checkControl"
            width: _holder.width
            spacing: DpiSettings.scaling(8)

            // The box shows the row's value and holds no state of its own.
            // It takes no keyboard focus: the keys stay the keypad's, and a
            // press is not cut short by the window taking them back (a
            // press cut short still turns the box on its release, with no
            // click). Whenever it turns, its new state is written, and the
            // box then reads the value back from the row.
            NVCheckBox {
                objectName: "checkBox"
                focusPolicy: Qt.NoFocus
                checked: _delegate.body === true
                isError: _delegate.hasError
                onToggled: {
                    const value = checked
                    checked = Qt.binding(function () { return _delegate.body === true })
                    _delegate.bodyInputed(value)
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x
                wrapMode: Text.WordWrap
                font.pixelSize: DpiSettings.scaling(12)
                color: Theme.colorRed
                textFormat: Text.PlainText
                text: _delegate.error
            }
        }
    }

    Component {
        id: _comboComponent

        Row {
            objectName: "comboControl"
            spacing: DpiSettings.scaling(12)

            Column {
                spacing: DpiSettings.scaling(4)

                NVComboBox {
                    id: _combo
                    objectName: "comboBox"
                    width: DpiSettings.scaling(300)
                    model: _delegate.options
                    backgroundColor: Theme.colorBackgroundMain
                    isError: _delegate.hasError
                    // Written once the list has closed and the pointer's
                    // click has ended: a choice may make the editor's rows
                    // anew, this box and its list with them.
                    onActivated: index => {
                        const value = _delegate.options[index]
                        Qt.callLater(function () { _delegate.bodyInputed(value) })
                    }
                    // After the kit's own start, which chooses the first entry.
                    Component.onCompleted: Qt.callLater(function () {
                        _combo.currentIndex = Qt.binding(function () {
                            return _delegate.options.indexOf(String(_delegate.body))
                        })
                    })
                }
                Label {
                    width: DpiSettings.scaling(300)
                    height: _delegate.hasError ? DpiSettings.scaling(16) : 0
                    visible: _delegate.hasError
                    elide: Text.ElideRight
                    font.pixelSize: DpiSettings.scaling(12)
                    color: Theme.colorRed
                    textFormat: Text.PlainText
                    text: _delegate.error
                }
            }
            NVWaiter {
                objectName: "waiter"
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(36)
                height: DpiSettings.scaling(36)
                visible: _delegate.isLoading
            }
        }
    }

    Component {
        id: _textComponent

        NVTextInput {
            id: _input
            // Typed over since the row's message came: the message is not
            // drawn while the person corrects the value.
            property bool typedOver: false
            objectName: "textInput"
            width: DpiSettings.scaling(300)
            fieldHeight: DpiSettings.scaling(44)
            backgroundColor: Theme.colorBackgroundMain
            text: _delegate.body === undefined || _delegate.body === null ? "" : String(_delegate.body)
            // The row's message decides, whatever was typed before it came
            // (the rows are made anew with every check of the values).
            isError: _delegate.hasError && !typedOver
            errorEndsOnEdit: false
            footerText: typedOver ? "" : _delegate.error
            echoMode: _delegate.isSecret ? TextInput.Password : TextInput.Normal
            textField.inputMethodHints: _delegate.fieldType === "int" || _delegate.fieldType === "qlonglong"
                                        ? Qt.ImhDigitsOnly : Qt.ImhNone
            onEditingFinished: _delegate.bodyInputed(text)

            Connections {
                target: _input.textField
                function onTextEdited() { _input.typedOver = true }
            }
            Connections {
                target: _delegate
                function onErrorChanged() { _input.typedOver = false }
            }
        }
    }

    Component {
        id: _fileComponent

        Row {
            objectName: "fileControl"
            spacing: DpiSettings.scaling(12)

            TextButton {
                objectName: "fileButton"
                size: "s"
                type: "system"
                text: _delegate.fileName === undefined || _delegate.fileName === null
                      || String(_delegate.fileName).length === 0 ? qsTr("Выбрать файл") : String(_delegate.fileName)
                onClicked: _fileDialog.open()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                height: _delegate.hasError ? DpiSettings.scaling(16) : 0
                visible: _delegate.hasError
                elide: Text.ElideRight
                font.pixelSize: DpiSettings.scaling(12)
                color: Theme.colorRed
                textFormat: Text.PlainText
                text: _delegate.error
            }
        }
    }

    FileDialog {
        id: _fileDialog
        objectName: "fileDialog"
        title: qsTr("Выберите файл")
        nameFilters: Array.isArray(_delegate.additionalData) ? _delegate.additionalData : []
        options: FileDialog.DontUseNativeDialog
        onAccepted: _delegate.pickFile(selectedFile)
    }
}
