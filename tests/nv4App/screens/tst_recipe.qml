import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The recipe page sheets for `make screens`, over the seeded test kitchen's
// dish b3 (a modified soup): "recipe-monogram" (no picture, a comment, two
// modifiers, the modifier and soup cards) and "recipe-picture" (a picture,
// no comment, scrolled down to the nine-column tables).
Rectangle {
    id: _sheet
    width: 1280
    height: 776
    color: Theme.colorBackgroundMain

    readonly property bool seeded: kitchenSeed.seed(Math.floor(Date.now() / 1000)) === 0

    Component.onCompleted: Theme.theme = Qt.binding(function () { return appCore.settingspage.currentTheme })

    NVFonts {}

    ListModel {
        id: _modifiers
        ListElement { nameRole: "Сахар"; quantityRole: 2 }
        ListElement { nameRole: "Лимон"; quantityRole: 1 }
    }

    StackView {
        id: _stack
        anchors.fill: parent
    }

    RecipePage {
        id: _page
        visible: false
        receiptItemName: "Суп(Большой)"
        receiptItemComment: screenName === "recipe-monogram" ? "Без соли, подать горячим" : ""
        receiptItemImage: screenName === "recipe-picture" ? "qrc:/icons/background.png" : ""
        recipeChangeModel: _modifiers
    }

    TestCase {
        name: "RecipeSheet"
        when: windowShown

        function test_shot() {
            verify(_sheet.seeded)
            const model = appCore.recipepage.recipeWithRecipeChangeModel
            model.updateByReceiptItemUuid("b3")
            tryVerify(function () { return model.rowCount() > 1 }, 5000)
            _stack.push(_page)
            wait(500)
            if (screenName === "recipe-picture") {
                _page.keyPlusPressed()
                wait(300)
                _page.keyPlusPressed()
            }
            wait(800)
            if (screenShot !== "")
                grabImage(_sheet.Window.window.contentItem).save(screenShot)
        }
    }
}
