import QtQuick
import QtQuick.Controls
import nv4App

// A panel for finding equipment nearby: the switch reports the search on and
// off, a hint says what to do, and while the search is on the devices of
// `deviceModel` are listed. The view searches nothing itself.
Rectangle {
    id: _view

    property var deviceModel: null
    readonly property bool isOn: _switch.checked
    readonly property alias searchSwitch: _switch
    readonly property alias list: _list

    signal startedSearching()
    signal stoppedSearching()

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    Label {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Medium
        color: Theme.colorTextPrimary
        text: qsTr("Поиск оборудования")
    }

    NVSwitch {
        id: _switch
        objectName: "searchSwitch"
        x: _view.width - width - DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        checked: false
        onToggled: {
            if (checked)
                _view.startedSearching()
            else
                _view.stoppedSearching()
        }
    }

    Label {
        objectName: "hint"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(73)
        width: _view.width - DpiSettings.scaling(48)
        wrapMode: Text.WordWrap
        font.pixelSize: DpiSettings.scaling(14)
        color: Theme.colorTextPrimary
        text: _switch.checked
              ? qsTr("Убедитесь, что на оборудовании, которое вы хотите подключить, включен режим сопряжения  ")
              : qsTr("Включите поиск, чтобы подключить оборудование поблизости")
    }

    ListView {
        id: _list
        objectName: "deviceList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(113)
        width: _view.width - DpiSettings.scaling(48)
        height: Math.max(0, _view.height - DpiSettings.scaling(113) - DpiSettings.scaling(12))
        visible: _switch.checked
        spacing: DpiSettings.scaling(8)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: _view.deviceModel
        delegate: DeviceSearchDelegate {}
    }
}
