import QtQuick
import QtQuick.Controls
import nv4App

// The terminal's settings: the list of sections on the left and the widget
// of the section chosen last on the right, each bound to the settings
// controller or a service of `appCore`. The page is kept between visits, so
// the section, its widget and the highlight stay as they were. A short
// Backspace goes back; the other keys are the window's.
IPage {
    id: _page

    property string headerTitle: qsTr("Настройки")
    // The kind of widget the content area shows: "" (none), "theme",
    // "language", "mqtt" or "search".
    property string contentKind: ""
    readonly property alias settingsWidget: _settingsWidget
    readonly property alias sectionWidget: _content.item

    signal backClicked

    // The kind of widget a section's action shows. The register and
    // printer sections show nothing yet.
    function kindOf(action) {
        switch (action) {
        case "open_theme": return "theme"
        case "open_language": return "language"
        case "open_mqtt": return "mqtt"
        case "open_search": return "search"
        default: return ""
        }
    }

    // A new widget only for another kind; leaving the search stops it.
    function openSection(action) {
        const kind = kindOf(action)
        if (kind === contentKind)
            return
        const before = contentKind
        contentKind = kind
        if (before === "search")
            appCore.settingspage.stopDeviceSearch()
    }

    isScrollPageVisible: false
    modelPopup: [
        {
            type: "kitchen",
            icon: Theme.isDark ? "qrc:/icons/chef-white.svg" : "qrc:/icons/chef-gray.svg",
            text: qsTr("Экран повара")
        },
        {
            type: "support",
            icon: Theme.isDark ? "qrc:/icons/support-white.svg" : "qrc:/icons/support-gray.svg",
            text: qsTr("Техническая поддержка")
        }
    ]
    backSpaceToClosePressed: function () { backClicked() }

    SettingsWidget {
        id: _settingsWidget
        objectName: "settingsWidget"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(88)
        width: DpiSettings.scaling(356)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)
        onClicked: action => _page.openSection(action)
    }

    Item {
        id: _contentArea
        objectName: "contentArea"
        x: DpiSettings.scaling(372)
        y: DpiSettings.scaling(88)
        width: _page.width - DpiSettings.scaling(372) - DpiSettings.scaling(8)
        height: _page.height - DpiSettings.scaling(88) - DpiSettings.scaling(8)

        Loader {
            id: _content
            objectName: "contentLoader"
            anchors.fill: parent
            sourceComponent: {
                switch (_page.contentKind) {
                case "theme": return _themeComponent
                case "language": return _languageComponent
                case "mqtt": return _mqttComponent
                case "search": return _searchComponent
                default: return null
                }
            }
        }
    }

    Component {
        id: _themeComponent
        SelectSettingsWidget {
            objectName: "themeWidget"
            model: appCore.settingspage.themeModel
            currentAction: Theme.theme
            onClicked: action => appCore.settingspage.setTheme(action)
        }
    }

    Component {
        id: _languageComponent
        SelectSettingsWidget {
            objectName: "languageWidget"
            model: appCore.settingspage.langModel
            currentAction: appCore.settingspage.currentLang.action ?? ""
            onClicked: action => appCore.settingspage.setLang(action)
        }
    }

    Component {
        id: _mqttComponent
        MqttDeviceWidget {
            objectName: "mqttWidget"
            model: appCore.localSyncDBService.deviceModel
        }
    }

    Component {
        id: _searchComponent
        DeviceSearchView {
            objectName: "searchView"
            deviceModel: appCore.settingspage.deviceSearchModel
            onStartedSearching: appCore.settingspage.startDeviceSearch()
            onStoppedSearching: appCore.settingspage.stopDeviceSearch()
        }
    }
}
