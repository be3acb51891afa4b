import QtQuick
import QtTest

// `appCore` as QML sees it: the versions, the services and controllers as
// the same objects on every read.
TestCase {
    name: "AppCore"

    function test_versions() {
        compare(appCore.authPage.longVersionString, "2.0.0-174-stable")
        compare(appCore.authPage.shortVersionString, "2.0.0")
    }

    function test_objectsStayTheSame_data() {
        return ["qmlEnv", "env", "syncDBService", "localSyncDBService", "kktService", "printService",
                "authPage", "departamentpage", "receiptitemspage", "orderspage", "recipepage",
                "settingspage"].map(function (name) { return { tag: name, name: name } })
    }

    function test_objectsStayTheSame(data) {
        const first = appCore[data.name]
        verify(first !== null && first !== undefined, data.name)
        verify(first === appCore[data.name], data.name)
    }

    function test_settingsLists() {
        const themes = appCore.settingspage.themeModel
        compare(themes.length, 2)
        compare(themes[0].action, "light")
        compare(themes[1].action, "dark")
        const langs = appCore.settingspage.langModel
        compare(langs.map(function (l) { return l.name }), ["Русский", "English"])
        compare(langs.map(function (l) { return l.action }), ["ru_RU", "en_US"])
    }

    function test_sessionEnvironment() {
        // Nobody logged in: no names; the shift counts as open until the
        // environment first reports it.
        compare(appCore.qmlEnv.userFirstname, "")
        compare(appCore.qmlEnv.isGeneralShiftOpened, true)
        compare(appCore.authPage.ignoreSslErrors, false)
        compare(appCore.authPage.useHttps, true)
    }
}
