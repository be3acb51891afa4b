import QtQuick
import QtQuick.Controls
import QtTest
import nv4App

// The settings page in the program's own window (Main) for `make screens`,
// pushed from the user menu over the kitchen as the keypad does:
// "settings-start" (no section yet), "settings-theme" (the theme list),
// "settings-language-en" (the language list after "English"),
// "settings-terminals" (three terminals heard 3, 15 and 40 s ago),
// "settings-search" (a printer, scales and a device of unknown kind found;
// nothing probes the networks: the finds are reported through the
// searcher) and "settings-support" (the support dialog over the page).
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
        name: "SettingsSheet"
        when: windowShown

        function clickRow(action) {
            const row = findChild(find("settingsPage"), "settingRow_" + action)
            verify(row, action)
            row.clicked(action)
        }

        function test_shot() {
            compare(kitchenSeed.seed(Math.floor(Date.now() / 1000)), 0)
            appCore.qmlEnv.userFirstname = "Анна"
            appCore.qmlEnv.userLastname = "Петрова"
            appCore.qmlEnv.userRoleName = qsTr("Повар")
            appCore.qmlEnv.isOnline = true
            if (screenName === "settings-terminals")
                verify(settingsSeed.seedTerminals())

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
            // "*", "/" twice and Enter: "Настройки".
            hotKeys.keyAsteriskPressed()
            hotKeys.keySlashPressed()
            hotKeys.keySlashPressed()
            hotKeys.keyEnterPressed()
            tryVerify(function () { return stack.depth === 5 && !stack.busy }, 5000)
            const page = find("settingsPage")
            compare(stack.currentItem, page)

            if (screenName === "settings-theme") {
                clickRow("open_theme")
            } else if (screenName === "settings-language-en") {
                clickRow("open_language")
                appCore.settingspage.setLang("en_US")
            } else if (screenName === "settings-terminals") {
                clickRow("open_mqtt")
            } else if (screenName === "settings-search") {
                clickRow("open_search")
                settingsSeed.withoutNetworks()
                const view = page.sectionWidget
                view.searchSwitch.checked = true
                view.startedSearching()
                settingsSeed.reportFinds()
            } else if (screenName === "settings-support") {
                clickRow("open_theme")
                hotKeys.keyAsteriskPressed()
                hotKeys.keySlashPressed()
                hotKeys.keySlashPressed()
                hotKeys.keyEnterPressed()
                tryVerify(function () { return find("supportDialog").opened }, 5000)
            }
            wait(1600)
            if (screenShot !== "")
                grabImage(_sheet.window.contentItem.parent).save(screenShot)
            if (screenName === "settings-language-en")
                appCore.settingspage.setLang("ru_RU")
            appCore.settingspage.stopDeviceSearch()
            // Its popups go first, as when the program ends.
            windowCloser.close(_sheet.window)
        }
    }
}
