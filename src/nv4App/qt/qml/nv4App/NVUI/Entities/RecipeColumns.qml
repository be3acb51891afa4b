import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import nv4App

// One line of a recipe table: nine cells that share one column rule, so the
// titles, the item rows and the output line of a card line up. `cells` holds
// nine records {"text", "color"}; a record without a colour uses
// `textColor`.
RowLayout {
    id: _line

    property var cells: []
    property int pixelSize: DpiSettings.scaling(14)
    property int fontWeight: Font.Normal
    property color textColor: Theme.colorTextPrimary
    // Long texts wrap at words (titles, output line) or are cut at the
    // right (item rows).
    property bool wrap: true

    readonly property real cellWidth: Math.max(0, (width - DpiSettings.scaling(20) - 8 * spacing) / 9)

    spacing: DpiSettings.scaling(12)

    Repeater {
        model: _line.cells

        Label {
            required property var modelData
            required property int index

            objectName: "cell" + index
            // Nine equal shares of what the margin and the spacing leave.
            Layout.preferredWidth: _line.cellWidth
            Layout.maximumWidth: _line.cellWidth
            Layout.preferredHeight: DpiSettings.scaling(34)
            Layout.leftMargin: index === 0 ? DpiSettings.scaling(20) : 0
            horizontalAlignment: index === 0 ? Text.AlignLeft : Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            wrapMode: _line.wrap ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
            elide: _line.wrap ? Text.ElideNone : Text.ElideRight
            font.pixelSize: _line.pixelSize
            font.weight: _line.fontWeight
            color: modelData.color !== undefined ? modelData.color : _line.textColor
            text: modelData.text
        }
    }
}
