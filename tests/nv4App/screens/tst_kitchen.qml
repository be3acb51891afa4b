import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The kitchen pages in the program's own window (Main) for `make screens`,
// over the seeded test kitchen, driven through the window's hot keys as the
// keypad would: "kitchen-departments" (three columns, one picked, key hints
// after a Backspace hold), "kitchen-dishes" (the 3×3 grid, a card picked),
// "kitchen-orders" (pack and hand-out buttons, a dish cursor),
// "kitchen-menu" (the user menu open, an entry highlighted),
// "kitchen-connect" (the connection popup open) and "kitchen-shift-closed"
// (the notice of a closed general shift over a blurred header). A busy
// evening: "kitchen-hundreds" and "kitchen-thousands" (the departments
// page with three- and four-digit counts in the header's and the columns'
// tabs), the same in English ("-en"), and "kitchen-hints-en" (the dishes
// page in English with its key hints).
Item {
    id: _sheet
    width: 1280
    height: 776

    property var window: null

    NVFonts {}

    function find(name) {
        return _case.findChild(window, name) || _case.findChild(window.contentItem, name)
    }

    TestCase {
        id: _case
        name: "KitchenSheet"
        when: windowShown

        function test_shot() {
            compare(kitchenSeed.seed(Math.floor(Date.now() / 1000)), 0)
            verify(kitchenSeed.dressForScreens())
            appCore.qmlEnv.userFirstname = "Анна"
            appCore.qmlEnv.userLastname = "Петрова"
            appCore.qmlEnv.userRoleName = qsTr("Повар")
            appCore.qmlEnv.isOnline = true
            if (screenName === "kitchen-shift-closed")
                appCore.qmlEnv.isGeneralShiftOpened = false
            if (screenName.startsWith("kitchen-hundreds"))
                verify(kitchenSeed.crowd(150))
            else if (screenName.startsWith("kitchen-thousands"))
                verify(kitchenSeed.crowd(1100))
            const english = screenName.endsWith("-en")
            if (english)
                appCore.settingspage.setLang("en_US")

            const component = Qt.createComponent("qrc:/nv4App/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            _sheet.window = component.createObject(null)
            verify(_sheet.window)
            wait(500)
            const stack = find("stack")
            const hotKeys = find("hotKeys")
            const blockPage = find("blockPage")
            stack.push(find("loadPage"), {}, StackView.Immediate)
            stack.push(blockPage, {}, StackView.Immediate)
            blockPage.userSigned()
            tryVerify(function () { return stack.depth === 4 && !stack.busy }, 5000)
            for (const name of ["authPage", "loadPage", "blockPage"]) {
                const help = findChild(find(name), "helpPopup")
                if (help)
                    help.close()
            }
            tryVerify(function () { return appCore.receiptitemspage.allReceiptItemsCount > 0 }, 5000)
            wait(500)

            if (screenName === "kitchen-departments") {
                hotKeys.numpadNumberKeyPressed(2)
                hotKeys.backSpacePressed()
            } else if (screenName.startsWith("kitchen-hundreds") || screenName.startsWith("kitchen-thousands")) {
                // Every department's column with its counts; the second
                // picked, on its "preparing" tab.
                tryVerify(function () { return appCore.receiptitemspage.allReceiptItemsCount > 100 }, 20000)
                hotKeys.numpadNumberKeyPressed(2)
                hotKeys.keyCommaPressed()
            } else if (screenName === "kitchen-hints-en") {
                hotKeys.keySlashPressed()
                hotKeys.keySlashPressed()
                tryVerify(function () { return !stack.busy })
                wait(300)
                hotKeys.numpadNumberKeyPressed(8)
                hotKeys.backSpacePressed()
            } else if (screenName === "kitchen-dishes") {
                hotKeys.keySlashPressed()
                hotKeys.keySlashPressed()
                tryVerify(function () { return !stack.busy })
                wait(300)
                hotKeys.numpadNumberKeyPressed(8)
            } else if (screenName === "kitchen-orders") {
                hotKeys.keySlashPressed()
                tryVerify(function () { return !stack.busy })
                wait(300)
                hotKeys.numpadNumberKeyPressed(1)
                hotKeys.keyPlusPressed()
                hotKeys.keyPlusPressed()
            } else if (screenName === "kitchen-menu") {
                hotKeys.keyAsteriskPressed()
                hotKeys.keySlashPressed()
            } else if (screenName === "kitchen-connect") {
                find("headerWidget").popupConnect.open()
            }
            wait(1200)
            if (screenShot !== "")
                grabImage(_sheet.window.contentItem.parent).save(screenShot)
            if (english)
                appCore.settingspage.setLang("ru_RU")
            // Its popups go first, as when the program ends.
            windowCloser.close(_sheet.window)
        }
    }
}
