import QtQuick
import nv4App

// A settings section's single choice: one row per {name, action} entry,
// ticked when its action is strictly equal to `currentAction`. A click
// reports clicked(action) and leaves the tick alone: it moves only when the
// owner changes `currentAction`.
Rectangle {
    id: _widget

    required property var model
    required property string currentAction

    signal clicked(string action)

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundBasic

    ListView {
        id: _list
        objectName: "optionList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        width: _widget.width - DpiSettings.scaling(48)
        height: _widget.height - y
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: _widget.model

        delegate: OptionRow {
            required property var modelData
            required property int index
            width: _list.width
            name: modelData.name
            checked: modelData.action === _widget.currentAction
            onClicked: {
                _list.currentIndex = index
                _widget.clicked(modelData.action)
            }
        }
    }
}
