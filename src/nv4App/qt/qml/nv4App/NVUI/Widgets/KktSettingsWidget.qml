import QtQuick
import QtQuick.Controls
import nv4App

// The fiscal register section: a small navigator over the register list,
// the settings editor of one register, its operator diagnostics and the
// task manager. It holds no register data; every operation leaves as a
// signal, and those that wait for an answer carry a `next` continuation
// that the receiver calls on success. Only the removal is confirmed here.
Item {
    id: _widget

    required property var devicesModel
    required property var settingsModel
    required property var taskModel
    readonly property alias stack: _stack
    readonly property alias kktsView: _kktsView
    readonly property alias settingsView: _settingsView
    readonly property alias diagnosticsView: _diagnosticsView
    readonly property alias taskManager: _taskManager
    readonly property alias removeDialog: _removeDialog

    signal addClicked()
    signal editClicked(string uuid, var next)
    signal saveClicked(bool needCheck, var next)
    signal removeClicked(string uuid)
    signal taskManagerClicked()
    signal backSettingsClicked()
    signal repeatTaskClicked(string uuid)
    signal openShiftClicked(string uuid)
    signal closeShiftClicked(string uuid)
    signal ofdDiagnosticsClicked(string uuid, var next)
    signal xReportClicked(string uuid)
    signal massOperationClicked(string uuid)
    signal syncTime(string uuid)

    // Pops back to the list from the page `page`, when it is shown.
    function leave(page) {
        if (_stack.currentItem === page)
            _stack.pop(null)
    }

    StackView {
        id: _stack
        objectName: "kktStack"
        anchors.fill: parent
        clip: true
        initialItem: _kktsView
    }

    KktsView {
        id: _kktsView
        objectName: "kktsView"
        visible: false
        model: _widget.devicesModel
        onAddClicked: {
            _widget.addClicked()
            _settingsView.title = qsTr("Добавление устройства")
            _stack.push(_settingsView)
        }
        onEditClicked: uuid => _widget.editClicked(uuid, function () {
            if (_stack.currentItem !== _kktsView)
                return
            _settingsView.title = qsTr("Редактирование устройства")
            _stack.push(_settingsView)
        })
        onRemoveClicked: (uuid, name) => {
            _removeDialog.uuid = uuid
            _removeDialog.name = name
            _removeDialog.open()
        }
        onTaskManagerClicked: {
            _widget.taskManagerClicked()
            _stack.push(_taskManager)
        }
        onOpenShiftClicked: uuid => _widget.openShiftClicked(uuid)
        onCloseShiftClicked: uuid => _widget.closeShiftClicked(uuid)
        onOfdDiagnosticsClicked: uuid => _widget.ofdDiagnosticsClicked(uuid, function (model) {
            let record
            try {
                record = JSON.parse(model)
            } catch (e) {
                return
            }
            if (record === null || typeof record !== "object" || Array.isArray(record))
                return
            if (_stack.currentItem !== _kktsView)
                return
            _diagnosticsView.load(record)
            _stack.push(_diagnosticsView)
        })
        onXReportClicked: uuid => _widget.xReportClicked(uuid)
        onMassOperationClicked: uuid => _widget.massOperationClicked(uuid)
        onSyncTime: uuid => _widget.syncTime(uuid)
    }

    DeviceSettingsView {
        id: _settingsView
        objectName: "kktSettingsView"
        model: _widget.settingsModel
        onBackClicked: {
            _widget.backSettingsClicked()
            _widget.leave(_settingsView)
        }
        onSaveClicked: needCheck => _widget.saveClicked(needCheck, function () {
            _widget.leave(_settingsView)
        })
    }

    KktsDiagnosticsView {
        id: _diagnosticsView
        objectName: "diagnosticsView"
        visible: false
        onBackClicked: _widget.leave(_diagnosticsView)
    }

    KktTaskManagerWidget {
        id: _taskManager
        objectName: "taskManager"
        visible: false
        model: _widget.taskModel
        onBackClicked: _widget.leave(_taskManager)
        onRepeatTaskClicked: uuid => _widget.repeatTaskClicked(uuid)
    }

    StatusDialog {
        id: _removeDialog
        objectName: "settingspage.status_dialog"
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
