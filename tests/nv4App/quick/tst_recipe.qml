import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The recipe card, its table rows and the recipe page over the real recipe
// model of the test kitchen.
Item {
    id: _case
    width: 1280
    height: 776

    Component {
        id: _cardComponent
        ReceiptItemRecipe {}
    }

    Component {
        id: _boxComponent
        Item {}
    }

    Component {
        id: _itemsComponent
        ListModel {
            ListElement {
                nomenclatureNameRole: "Вода"; quantityRole: 2; quantityGrossRole: 0.25; quantityNetRole: 0.2
                quantityWriteoffRole: 0.3; coldPercentRole: 15; hotPercentRole: 2.5; minQuantityInRole: 1
                stepQuantityInRole: 0.5; prepareDescriptionRole: "Кипятить"
            }
            ListElement {
                nomenclatureNameRole: "Соль"; quantityRole: 0.01; quantityGrossRole: 0.01; quantityNetRole: 0.01
                quantityWriteoffRole: 0.01; coldPercentRole: 0; hotPercentRole: 0; minQuantityInRole: 0
                stepQuantityInRole: 0; prepareDescriptionRole: ""
            }
        }
    }

    Component {
        id: _modifiersComponent
        ListModel {
            ListElement { nameRole: "Сахар"; quantityRole: 2 }
            ListElement { nameRole: "Лимон"; quantityRole: 1 }
        }
    }

    Component {
        id: _stackComponent
        StackView { width: 1280; height: 776 }
    }

    Component {
        id: _pageComponent
        RecipePage { visible: false }
    }

    Component {
        id: _otherComponent
        IPage { visible: false }
    }

    SignalSpy { id: _backSpy; signalName: "backClicked" }

    TestCase {
        name: "Recipe"
        when: windowShown

        function cellTexts(line) {
            const texts = []
            for (let i = 0; i < 9; ++i)
                texts.push(findChild(line, "cell" + i).text)
            return texts
        }

        function centreX(item) {
            return item.mapToItem(_case, item.width / 2, 0).x
        }

        function test_cardWithoutItems() {
            const card = createTemporaryObject(_cardComponent, _case, { width: 900, nomenclature: "Сахар" })
            compare(findChild(card, "title").text, "Сахар")
            verify(!findChild(card, "tableTitles").visible)
            verify(!findChild(card, "outputCells").visible)
            verify(!findChild(card, "description").visible)
            card.preparingDescription = "Смешать\nНагреть"
            verify(findChild(card, "description").visible)
            compare(findChild(card, "descriptionText").lineCount, 2)
        }

        function test_cardTitleAndTable() {
            const items = createTemporaryObject(_itemsComponent, _case)
            const card = createTemporaryObject(_cardComponent, _case,
                                               { width: 900, nomenclature: "Суп", recipename: "Большой",
                                                 itemsModel: items, quantity: 1.5 })
            compare(findChild(card, "title").text, "Суп (Большой)")
            verify(findChild(card, "tableTitles").visible)
            const rows = findChild(card, "itemRows")
            compare(rows.count, 2)
            compare(cellTexts(findChild(rows.itemAt(0), "cells")),
                    ["Вода", "2", "0.25", "0.2", "0.3", "15%", "2.5%", "1", "0.5"])
            const cold = findChild(findChild(rows.itemAt(0), "cells"), "cell5")
            compare(Qt.colorEqual(cold.color, Theme.colorRed), true)
            verify(Qt.colorEqual(findChild(findChild(rows.itemAt(0), "cells"), "cell4").color,
                                 Theme.colorTextPrimary))
            // A row with a note: the note and no divider; without: the divider.
            verify(findChild(rows.itemAt(0), "note").visible)
            verify(!findChild(rows.itemAt(0), "divider").visible)
            verify(!findChild(rows.itemAt(1), "note").visible)
            verify(findChild(rows.itemAt(1), "divider").visible)
            compare(cellTexts(findChild(card, "outputCells")), ["Выход", "", "", "", "1.5", "", "", "", ""])
        }

        function test_outputUnderItsTitle_data() {
            return [{ tag: "narrow", width: 640 }, { tag: "medium", width: 1000 }, { tag: "wide", width: 1600 }]
        }

        function test_outputUnderItsTitle(data) {
            const items = createTemporaryObject(_itemsComponent, _case)
            const box = createTemporaryObject(_boxComponent, _case, { width: data.width })
            const card = createTemporaryObject(_cardComponent, box,
                                               { nomenclature: "Суп", itemsModel: items, quantity: 3 })
            compare(card.width, data.width)
            const title = findChild(findChild(card, "titleCells"), "cell4")
            const output = findChild(findChild(card, "outputCells"), "cell4")
            compare(title.text, "Выход")
            compare(output.text, "3")
            fuzzyCompare(centreX(output), centreX(title), 0.5)
            const row = findChild(findChild(card, "itemRows").itemAt(0), "cells")
            tryVerify(function () { return Math.abs(centreX(findChild(row, "cell4")) - centreX(title)) < 0.5 })
        }

        function makePage() {
            const stack = createTemporaryObject(_stackComponent, _case)
            const other = createTemporaryObject(_otherComponent, _case)
            const page = createTemporaryObject(_pageComponent, _case)
            stack.push(other)
            return { "stack": stack, "page": page, "other": other }
        }

        function test_pageHeaderAndPicture() {
            const view = makePage()
            const page = view.page
            compare(page.headerTitle, "Технологическая карта")
            verify(!page.isScrollPageVisible)
            page.receiptItemName = "Чай с лимоном"
            view.stack.push(page)
            const monogram = findChild(page, "monogram")
            verify(monogram.visible)
            verify(!findChild(page, "picture").visible)
            compare(monogram.text, "ЧЛ")
            verify(Qt.colorEqual(monogram.color, Utils.colorByText("Чай с лимоном")))
            page.receiptItemImage = "qrc:/icons/support-white.svg"
            verify(findChild(page, "picture").visible)
            verify(!monogram.visible)
        }

        function test_pageCommentAndModifiers() {
            const view = makePage()
            const page = view.page
            view.stack.push(page)
            verify(!findChild(page, "commentLine").visible)
            verify(!findChild(page, "commentDivider").visible)
            verify(!findChild(page, "modifierLine").visible)
            verify(!findChild(page, "modifierDivider").visible)
            page.receiptItemComment = "Без сахара"
            page.recipeChangeModel = createTemporaryObject(_modifiersComponent, _case)
            verify(findChild(page, "commentLine").visible)
            verify(findChild(page, "commentDivider").visible)
            compare(findChild(page, "comment").text, "Без сахара")
            tryVerify(function () { return findChild(page, "modifierLine").visible })
            compare(findChild(page, "modifierChips").count, 2)
            // Without the comment the modifier line moves up.
            tryVerify(function () { return findChild(page, "modifierLine").y > 0 })
            const withComment = findChild(page, "modifierLine").y
            page.receiptItemComment = ""
            tryVerify(function () { return findChild(page, "modifierLine").y < withComment })
        }

        function test_pageCardsAndScrolling() {
            compare(kitchenSeed.seed(), 0)
            const model = appCore.recipepage.recipeWithRecipeChangeModel
            model.updateByReceiptItemUuid("b3")
            tryVerify(function () { return model.rowCount() > 2 }, 5000)
            const view = makePage()
            const page = view.page
            page.receiptItemName = "Суп"
            view.stack.push(page)
            const cards = findChild(page, "recipeCards")
            compare(cards.count, model.rowCount())
            for (let i = 0; i < cards.count; ++i)
                compare(cards.itemAt(i).nomenclature, model.data(model.index(i, 0), 0))
            const flick = page.flickable
            tryVerify(function () { return page.maxContentY > 100 }, 3000)
            // Minus at the top stays at the top.
            page.keyMinusPressed()
            compare(flick.contentY, 0)
            page.keyPlusPressed()
            tryCompare(flick, "contentY", 100)
            page.keyMinusPressed()
            tryCompare(flick, "contentY", 0)
            // Plus steps by 100 down to the end and stays there.
            let expected = 0
            while (expected < page.maxContentY) {
                expected = Math.min(expected + 100, page.maxContentY)
                page.keyPlusPressed()
                tryCompare(flick, "contentY", expected)
            }
            page.keyPlusPressed()
            wait(200)
            compare(flick.contentY, page.maxContentY)
            // Opening again starts at the top.
            view.stack.pop()
            view.stack.push(page)
            tryCompare(flick, "contentY", 0)
            _backSpy.target = page
            _backSpy.clear()
            page.backSpaceToClosePressed()
            compare(_backSpy.count, 1)
        }

        function test_shortContentDoesNotScroll() {
            const view = makePage()
            const page = view.page
            const model = appCore.recipepage.recipeWithRecipeChangeModel
            model.updateByReceiptItemUuid("no-such-item")
            tryVerify(function () { return model.rowCount() === 0 }, 5000)
            view.stack.push(page)
            // The pushed page takes its size and lays out its cards first.
            tryCompare(page, "maxContentY", 0)
            page.keyPlusPressed()
            wait(200)
            compare(page.flickable.contentY, 0)
        }
    }
}
