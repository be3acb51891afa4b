import QtQuick
import QtQuick.Controls
import nv4App

// The technological card of one dish: its picture or monogram and name,
// the dish's comment and modifiers, then one recipe card per recipe of the
// dish (its modifiers' first). Plus and minus scroll, a short Backspace goes
// back.
IPage {
    id: _page

    property string headerTitle: qsTr("Технологическая карта")
    property url receiptItemImage: ""
    property string receiptItemName: ""
    property string receiptItemComment: ""
    property var recipeChangeModel: []

    readonly property alias flickable: _flick
    readonly property real maxContentY: Math.max(0, _flick.contentHeight - _flick.height)

    signal backClicked

    isScrollPageVisible: false
    keyPlusPressed: function () {
        _flick.contentY = Math.min(_flick.contentY + 100, maxContentY)
    }
    keyMinusPressed: function () {
        _flick.contentY = Math.max(_flick.contentY - 100, 0)
    }
    backSpaceToClosePressed: function () { backClicked() }

    StackView.onActivating: _flick.contentY = 0

    Rectangle {
        objectName: "panel"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(16)
        height: _page.height - DpiSettings.scaling(88)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundBasic

        Flickable {
            id: _flick
            objectName: "recipeFlickable"
            x: DpiSettings.scaling(20)
            y: DpiSettings.scaling(20)
            width: parent.width - DpiSettings.scaling(40)
            height: parent.height
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: _column.y + _column.height + DpiSettings.scaling(140)

            Behavior on contentY {
                enabled: !_flick.moving
                NumberAnimation { duration: 150 }
            }

            Row {
                width: _flick.width
                height: DpiSettings.scaling(80)
                spacing: DpiSettings.scaling(12)

                Item {
                    width: DpiSettings.scaling(120)
                    height: DpiSettings.scaling(80)

                    Image {
                        objectName: "picture"
                        anchors.fill: parent
                        fillMode: Image.Stretch
                        source: _page.receiptItemImage
                        visible: _page.receiptItemImage.toString().length > 0
                    }

                    Label {
                        objectName: "monogram"
                        anchors.fill: parent
                        visible: _page.receiptItemImage.toString().length === 0
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        font.pixelSize: DpiSettings.scaling(70)
                        font.weight: Font.Bold
                        color: Utils.colorByText(_page.receiptItemName)
                        text: Utils.signMenu(_page.receiptItemName)
                    }
                }

                Label {
                    objectName: "name"
                    width: parent.width - DpiSettings.scaling(12)
                    height: DpiSettings.scaling(80)
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: DpiSettings.scaling(20)
                    font.weight: Font.DemiBold
                    color: Theme.colorTextPrimary
                    text: _page.receiptItemName
                }
            }

            Column {
                id: _column
                y: DpiSettings.scaling(96)
                width: _flick.width
                spacing: DpiSettings.scaling(16)

                Column {
                    width: parent.width
                    spacing: DpiSettings.scaling(12)
                    visible: _page.receiptItemComment.length > 0 || _chips.count > 0

                    Row {
                        id: _comment
                        objectName: "commentLine"
                        height: DpiSettings.scaling(20)
                        spacing: DpiSettings.scaling(8)
                        visible: _page.receiptItemComment.length > 0

                        Label {
                            id: _commentTitle
                            // At least the layout's width, wider when the font needs it.
                            width: Math.max(DpiSettings.scaling(111), implicitWidth)
                            font.pixelSize: DpiSettings.scaling(16)
                            font.weight: Font.DemiBold
                            color: Theme.colorTextPrimary
                            text: qsTr("Комментарий:")
                        }

                        Label {
                            objectName: "comment"
                            width: _column.width - _commentTitle.width - _comment.spacing
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: DpiSettings.scaling(16)
                            font.weight: Font.Normal
                            color: Theme.colorTextSecondary
                            text: _page.receiptItemComment
                        }
                    }

                    NVDivider {
                        objectName: "commentDivider"
                        width: parent.width
                        visible: _comment.visible
                    }

                    Row {
                        id: _modifiers
                        objectName: "modifierLine"
                        width: parent.width
                        height: DpiSettings.scaling(20)
                        spacing: DpiSettings.scaling(8)
                        visible: _chips.count > 0

                        Label {
                            id: _modifiersTitle
                            width: Math.max(DpiSettings.scaling(124), implicitWidth)
                            height: parent.height
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(16)
                            font.weight: Font.DemiBold
                            color: Theme.colorTextPrimary
                            text: qsTr("Модификаторы:")
                        }

                        ListView {
                            id: _chips
                            objectName: "modifierChips"
                            width: parent.width - _modifiersTitle.width - parent.spacing
                            height: parent.height
                            orientation: ListView.Horizontal
                            spacing: DpiSettings.scaling(4)
                            clip: true
                            highlightRangeMode: ListView.StrictlyEnforceRange
                            preferredHighlightBegin: 0
                            preferredHighlightEnd: 0
                            interactive: false
                            model: _page.recipeChangeModel

                            delegate: ModifierChip {
                                required property var model
                                modifierName: model.nameRole
                                modifierQuantity: model.quantityRole
                            }
                        }
                    }

                    NVDivider {
                        objectName: "modifierDivider"
                        width: parent.width
                        visible: _modifiers.visible
                    }
                }

                Repeater {
                    id: _cards
                    objectName: "recipeCards"
                    model: appCore.recipepage.recipeWithRecipeChangeModel

                    ReceiptItemRecipe {
                        required property var model

                        width: _column.width
                        recipename: model.recipeNameRole ?? ""
                        nomenclature: model.nomenclatureNameRole ?? ""
                        preparingDescription: model.processDescriptionRole ?? ""
                        itemsModel: model.recipeItemModelRole
                        quantity: model.quantityRole ?? 0
                    }
                }
            }
        }
    }
}
