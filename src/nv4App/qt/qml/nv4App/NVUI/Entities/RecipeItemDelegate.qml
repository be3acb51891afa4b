import QtQuick
import QtQuick.Controls
import nv4App

// One item of a recipe table: its quantities and losses (in red) and, under
// them, the item's own preparation note; a row without a note ends with a
// divider.
Item {
    id: _row

    property string name: ""
    property real quantity: 0
    property real brutto: 0
    property real netto: 0
    property real quantityWrite: 0
    property real defaultColdPercent: 0
    property real defaultHotPercent: 0
    property real minQtyIn: 0
    property real stepQtyIn: 0
    property string preparingDescription: ""
    property bool isShowStroke: preparingDescription.length === 0

    readonly property var model: [
        { "text": name, "color": Theme.colorTextPrimary },
        { "text": Utils.shortNumber(quantity), "color": Theme.colorTextPrimary },
        { "text": Utils.shortNumber(brutto), "color": Theme.colorTextPrimary },
        { "text": Utils.shortNumber(netto), "color": Theme.colorTextPrimary },
        { "text": Utils.shortNumber(quantityWrite), "color": Theme.colorTextPrimary },
        { "text": "%1%".arg(Utils.shortNumber(defaultColdPercent)), "color": Theme.colorRed },
        { "text": "%1%".arg(Utils.shortNumber(defaultHotPercent)), "color": Theme.colorRed },
        { "text": Utils.shortNumber(minQtyIn), "color": Theme.colorTextPrimary },
        { "text": Utils.shortNumber(stepQtyIn), "color": Theme.colorTextPrimary }
    ]

    implicitHeight: _content.implicitHeight

    Column {
        id: _content
        width: _row.width
        spacing: _row.preparingDescription.length > 0 ? DpiSettings.scaling(12) : 0

        RecipeColumns {
            objectName: "cells"
            width: parent.width
            height: DpiSettings.scaling(34)
            cells: _row.model
            wrap: false
        }

        Item {
            objectName: "note"
            width: parent.width
            height: _note.implicitHeight + DpiSettings.scaling(16)
            visible: _row.preparingDescription.length > 0

            Label {
                id: _note
                x: DpiSettings.scaling(12)
                y: DpiSettings.scaling(8)
                width: parent.width - x
                textFormat: Text.PlainText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: DpiSettings.scaling(16)
                color: Theme.colorTextPrimary
                text: _row.preparingDescription
            }
        }

        NVDivider {
            objectName: "divider"
            width: parent.width
            visible: _row.isShowStroke
        }
    }
}
