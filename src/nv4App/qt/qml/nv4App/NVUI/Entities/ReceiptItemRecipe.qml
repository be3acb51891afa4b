import QtQuick
import QtQuick.Controls
import nv4App

// One recipe of a dish's technological card: the product and its recipe's
// name, the table of the recipe's items with the product's output under the
// "Выход" column, and the production description.
Rectangle {
    id: _card

    property string nomenclature: ""
    property string recipename: ""
    property var itemsModel: null
    property real quantity: 0
    property string preparingDescription: ""
    property var headerTitles: [
        qsTr("Название"), qsTr("Количество"), qsTr("Брутто"), qsTr("Нетто"), qsTr("Выход"),
        qsTr("Потери\n(хол. обработка)"), qsTr("Потери\n(гор. обработка)"), qsTr("Минимальное производство"),
        qsTr("Шаг доп. производства")
    ]
    property var forQtyModel: [qsTr("Выход"), "", "", "", Utils.shortNumber(quantity), "", "", "", ""]

    readonly property bool hasItems: _items.count > 0

    function cellsOf(texts) {
        return texts.map(function (text) { return { "text": text } })
    }

    width: parent ? parent.width : 0
    height: _content.height + DpiSettings.scaling(24)
    color: "transparent"
    radius: DpiSettings.scaling(8)
    border.width: 1
    border.color: Theme.colorStrokeDark

    Column {
        id: _content
        y: DpiSettings.scaling(12)
        width: _card.width
        spacing: DpiSettings.scaling(30)

        Column {
            width: parent.width
            spacing: DpiSettings.scaling(10)

            Label {
                objectName: "title"
                x: DpiSettings.scaling(8)
                width: parent.width - x
                height: DpiSettings.scaling(20)
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.DemiBold
                color: Theme.colorTextPrimary
                text: _card.recipename.length > 0 ? "%1 (%2)".arg(_card.nomenclature).arg(_card.recipename)
                                                  : _card.nomenclature
            }

            Column {
                objectName: "tableTitles"
                width: parent.width
                spacing: DpiSettings.scaling(6)
                visible: _card.hasItems

                RecipeColumns {
                    objectName: "titleCells"
                    width: parent.width
                    cells: _card.cellsOf(_card.headerTitles)
                    fontWeight: Font.DemiBold
                    textColor: Theme.colorTextSecondary
                }

                NVDivider {
                    width: parent.width
                }
            }

            Column {
                width: parent.width
                spacing: DpiSettings.scaling(8)

                Repeater {
                    id: _items
                    objectName: "itemRows"
                    model: _card.itemsModel

                    RecipeItemDelegate {
                        required property var model

                        width: _card.width
                        height: implicitHeight
                        name: model.nomenclatureNameRole ?? ""
                        quantity: model.quantityRole ?? 0
                        brutto: model.quantityGrossRole ?? 0
                        netto: model.quantityNetRole ?? 0
                        quantityWrite: model.quantityWriteoffRole ?? 0
                        defaultColdPercent: model.coldPercentRole ?? 0
                        defaultHotPercent: model.hotPercentRole ?? 0
                        minQtyIn: model.minQuantityInRole ?? 0
                        stepQtyIn: model.stepQuantityInRole ?? 0
                        preparingDescription: model.prepareDescriptionRole ?? ""
                    }
                }

                RecipeColumns {
                    objectName: "outputCells"
                    width: parent.width
                    visible: _card.hasItems
                    cells: _card.cellsOf(_card.forQtyModel)
                    fontWeight: Font.DemiBold
                }
            }
        }

        Column {
            objectName: "description"
            x: DpiSettings.scaling(8)
            width: parent.width - x
            spacing: DpiSettings.scaling(8)
            visible: _card.preparingDescription.length > 0

            Label {
                height: DpiSettings.scaling(20)
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextSecondary
                text: qsTr("Описание производства:")
            }

            Label {
                objectName: "descriptionText"
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextPrimary
                text: _card.preparingDescription
            }
        }
    }
}
