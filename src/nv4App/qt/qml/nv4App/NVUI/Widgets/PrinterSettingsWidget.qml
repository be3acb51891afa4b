import QtQuick
import QtQuick.Controls
import nv4App

// The printer section: a small navigator over the printer list and the
// settings editor of one printer. It holds no printer data; every operation
// leaves as a signal, edit and save with a `next` continuation that the
// receiver calls on success. Only the removal is confirmed here.
Item {
    id: _widget

    required property var devicesModel
    required property var settingsModel
    readonly property alias stack: _stack
    readonly property alias printersView: _printersView
    readonly property alias settingsView: _settingsView
    readonly property alias removeDialog: _removeDialog

    signal addClicked()
    signal editClicked(string uuid, var next)
    signal saveClicked(bool needCheck, var next)
    signal removeClicked(string uuid)
    signal actionClicked(string uuid, string type, var next)

    function leaveEditor() {
        if (_stack.currentItem === _settingsView)
            _stack.pop(null)
    }

    StackView {
        id: _stack
        objectName: "printerStack"
        anchors.fill: parent
        clip: true
        initialItem: _printersView
    }

    PrintersView {
        id: _printersView
        objectName: "printersView"
        visible: false
        model: _widget.devicesModel
        onAddClicked: {
            _widget.addClicked()
            _settingsView.title = qsTr("Добавление устройства")
            _stack.push(_settingsView)
        }
        onEditClicked: uuid => _widget.editClicked(uuid, function () {
            if (_stack.currentItem !== _printersView)
                return
            _settingsView.title = qsTr("Редактирование устройства")
            _stack.push(_settingsView)
        })
        onRemoveClicked: (uuid, name) => {
            _removeDialog.uuid = uuid
            _removeDialog.name = name
            _removeDialog.open()
        }
        onActionClicked: (uuid, type) => _widget.actionClicked(uuid, type, function (err) {
            if (err)
                Utils.showErrorDialog(_widget, qsTr("Ошибка!"), "")
        })
    }

    DeviceSettingsView {
        id: _settingsView
        objectName: "printerSettingsView"
        model: _widget.settingsModel
        onBackClicked: _widget.leaveEditor()
        onSaveClicked: needCheck => _widget.saveClicked(needCheck, function () { _widget.leaveEditor() })
    }

    StatusDialog {
        id: _removeDialog
        objectName: "printerRemoveDialog"
        property string uuid: ""
        property string name: ""
        isError: true
        text: qsTr("Вы действительно хотите удалить %1?").arg(name)
        acceptText: qsTr("Удалить")
        onAccepted: {
            close()
            _widget.removeClicked(uuid)
        }
        onRejected: close()
    }
}
