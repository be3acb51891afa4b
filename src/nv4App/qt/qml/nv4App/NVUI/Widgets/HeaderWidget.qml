import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import nv4App

// The bar across the top of the kitchen screens: the logo (five quick taps
// call the service menu), the tab bar of the three kitchen pages with their
// counts or a back button with the page's title, a status badge, the
// current page's paging, the user card with its menu, the lock and the
// connection button with its popup. It keeps no state of the program: the
// window binds its inputs, handles its signals and drives the menu and the
// tab bar from the keypad through its functions.
Item {
    id: _header

    required property string firstname
    required property string lastname
    required property string post
    property bool httpIsConnected: false
    required property bool localSyncIsEnabled
    required property string typeLocalSync
    required property bool localSyncIsConnected
    required property var localDeviceModel
    property string statusTitle: ""
    property string statusColor: ""
    property string title: ""
    readonly property alias popupConnect: _connectPopup
    property var modelPopup: []
    required property int currentPage
    required property int allPages
    required property bool isScrollPageVisible
    required property bool isCanScrollPrev
    required property bool isCanScrollNext
    property bool isGeneralShiftOpened: true
    // The menu goes before the header when the window is destroyed.
    readonly property bool isPopupOpened: _userMenu ? _userMenu.visible : false
    property int departamentsCount: 0
    property int ordersCount: 0
    property int receiptItemsCount: 0
    property bool isNeedBloor: false
    property var toolBarModel: makeToolBarModel()

    readonly property alias toolBar: _toolBar
    readonly property alias userMenu: _userMenu
    readonly property alias badge: _badge

    signal blockClicked()
    signal secretMenuCalled()
    signal backClicked()
    signal prevClicked()
    signal nextClicked()
    signal toolBarClicked(var itemType)
    signal settingsClicked()
    signal supportClicked()
    signal kitchenClicked()
    signal popupOpen()

    function makeToolBarModel() {
        const open = isGeneralShiftOpened
        return [
            { name: qsTr("Цеха"), number: open ? departamentsCount : 0, type: "departments" },
            { name: qsTr("Заказы"), number: open ? ordersCount : 0, type: "orders" },
            { name: qsTr("Блюда"), number: open ? receiptItemsCount : 0, type: "receipt_items" }
        ]
    }

    // A new list of tabs; the tab bar then falls back to its first tab,
    // which the current-index handler puts back to the remembered one.
    function rebuildToolBar() {
        _toolBar.isModelChanged = true
        toolBarModel = makeToolBarModel()
    }

    function openPopup() {
        _userMenu.open()
    }

    function closePopup() {
        _userMenu.close()
    }

    function nextPopupType() {
        _userMenu.next()
    }

    function keyEnterPressed() {
        _userMenu.keyEnterPressed()
    }

    function moveNVToolBar() {
        _toolBar.moveCurrentIndex()
    }

    // The first tab, without a signal. The remembered tab follows, so that
    // a later rebuild of the tabs does not bring back a tab of the page
    // that was on screen before the lock.
    function resetToolBar() {
        _toolBar.lastSavedIndex = 0
        _toolBar.currentIndex = 0
    }

    function choosePopupEntry(type) {
        _userMenu.close()
        if (type === "settings")
            settingsClicked()
        else if (type === "support")
            supportClicked()
        else if (type === "kitchen")
            kitchenClicked()
    }

    onIsGeneralShiftOpenedChanged: rebuildToolBar()
    onDepartamentsCountChanged: if (isGeneralShiftOpened) rebuildToolBar()
    onOrdersCountChanged: if (isGeneralShiftOpened) rebuildToolBar()
    onReceiptItemsCountChanged: if (isGeneralShiftOpened) rebuildToolBar()

    height: DpiSettings.scaling(64)

    RowLayout {
        id: _row
        anchors.fill: parent
        spacing: DpiSettings.scaling(2)

        Rectangle {
            id: _titleBar
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.minimumWidth: DpiSettings.scaling(460)
            Layout.fillHeight: true
            color: Theme.colorBackgroundBasic
            radius: DpiSettings.scaling(12)

            Row {
                x: DpiSettings.scaling(12)
                height: parent.height
                spacing: DpiSettings.scaling(12)

                Item {
                    width: DpiSettings.scaling(40)
                    height: parent.height

                    Image {
                        objectName: "logo"
                        y: DpiSettings.scaling(12)
                        width: DpiSettings.scaling(40)
                        height: DpiSettings.scaling(40)
                        source: "qrc:/icons/logo/nv-logo.svg"

                        NVClickCounter {
                            objectName: "logoTaps"
                            onTriggered: _header.secretMenuCalled()
                        }
                    }
                }

                // As wide as the bar leaves beside the logo and the status
                // badge, so that the title elides only when out of room.
                Row {
                    objectName: "backGroup"
                    width: Math.max(DpiSettings.scaling(252),
                                    _titleBar.width - DpiSettings.scaling(64)
                                    - (_badge.visible ? _badge.width + DpiSettings.scaling(40) : DpiSettings.scaling(12)))
                    height: DpiSettings.scaling(64)
                    spacing: DpiSettings.scaling(12)
                    visible: !_header.isScrollPageVisible

                    ImageButton {
                        objectName: "backButton"
                        anchors.verticalCenter: parent.verticalCenter
                        size: "xs"
                        type: "primary"
                        source: Theme.isDark ? "qrc:/icons/arrow-back-white.svg" : "qrc:/icons/arrow-back-gray.svg"
                        onClicked: _header.backClicked()
                    }

                    Label {
                        objectName: "title"
                        height: parent.height
                        width: parent.width - DpiSettings.scaling(44)
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.colorTextPrimary
                        font.pixelSize: DpiSettings.scaling(18)
                        font.weight: Font.DemiBold
                        font.bold: true
                        text: _header.title
                    }
                }

                Item {
                    width: DpiSettings.scaling(386)
                    height: parent.height
                    visible: _header.isScrollPageVisible

                    NVToolBar {
                        id: _toolBar
                        objectName: "toolBar"
                        y: DpiSettings.scaling(12)
                        width: DpiSettings.scaling(386)
                        height: DpiSettings.scaling(40)
                        model: _header.toolBarModel

                        onClicked: index => {
                            lastSavedIndex = index
                            if (index >= 0 && index < _header.toolBarModel.length)
                                _header.toolBarClicked(_header.toolBarModel[index].type)
                        }
                        onCurrentIndexChanged: {
                            if (!isModelChanged)
                                return
                            isModelChanged = false
                            currentIndex = lastSavedIndex
                        }
                    }
                }
            }

            NVBadge {
                id: _badge
                objectName: "statusBadge"
                anchors.right: parent.right
                anchors.rightMargin: DpiSettings.scaling(28)
                anchors.verticalCenter: parent.verticalCenter
                size: "l"
                text: _header.statusTitle
                visible: _header.statusTitle !== ""
                onVisibleChanged: color = _header.statusColor
                onTextChanged: color = _header.statusColor
            }

            Row {
                objectName: "pagingGroup"
                anchors.right: parent.right
                anchors.rightMargin: DpiSettings.scaling(12)
                y: DpiSettings.scaling(16)
                width: DpiSettings.scaling(129)
                height: DpiSettings.scaling(32)
                spacing: DpiSettings.scaling(8)
                visible: _header.isScrollPageVisible

                ImageButton {
                    objectName: "prevButton"
                    size: "xs"
                    // The disabled arrow keeps its own grey in the light theme.
                    tintInLightTheme: enabled
                    enabledColor: Theme.colorBackgroundMain
                    disabledColor: Theme.colorBackgroundMain
                    pressedColor: Theme.colorBackgroundSecondary
                    enabled: _header.isCanScrollPrev
                    source: enabled ? "qrc:/icons/arrow-back-white.svg" : "qrc:/icons/arrow-back-disabled.svg"
                    onClicked: _header.prevClicked()
                }

                Label {
                    objectName: "pageLabel"
                    width: DpiSettings.scaling(49)
                    height: DpiSettings.scaling(32)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: DpiSettings.scaling(12)
                    font.weight: Font.Normal
                    color: Theme.colorTextSecondary
                    text: qsTr("стр %1/%2").arg(_header.currentPage).arg(_header.allPages)
                }

                ImageButton {
                    objectName: "nextButton"
                    size: "xs"
                    // The disabled arrow keeps its own grey in the light theme.
                    tintInLightTheme: enabled
                    enabledColor: Theme.colorBackgroundMain
                    disabledColor: Theme.colorBackgroundMain
                    pressedColor: Theme.colorBackgroundSecondary
                    enabled: _header.isCanScrollNext
                    source: enabled ? "qrc:/icons/arrow-to-white.svg" : "qrc:/icons/arrow-to-disabled.svg"
                    onClicked: _header.nextClicked()
                }
            }
        }

        UserProfile {
            id: _user
            objectName: "userProfile"
            Layout.minimumWidth: DpiSettings.scaling(100)
            Layout.preferredWidth: DpiSettings.scaling(274)
            Layout.maximumWidth: DpiSettings.scaling(274)
            Layout.fillHeight: true
            firstname: _header.firstname
            lastname: _header.lastname
            post: _header.post
            onClicked: _header.openPopup()

            NVPopup {
                id: _userMenu
                objectName: "userMenu"
                y: _user.height
                model: _header.modelPopup
                onClicked: type => _header.choosePopupEntry(type)
                onOpened: _header.popupOpen()
            }
        }

        ImageButton {
            objectName: "lockButton"
            Layout.minimumWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            size: "xl"
            tintInLightTheme: false
            source: "qrc:/icons/lock-blue.svg"
            onClicked: _header.blockClicked()
        }

        NVStatusConnect {
            id: _connect
            objectName: "statusConnect"
            Layout.minimumWidth: DpiSettings.scaling(64)
            Layout.preferredHeight: DpiSettings.scaling(64)
            httpConnected: _header.httpIsConnected
            localSyncIsEnabled: _header.localSyncIsEnabled
            localSyncIsConnected: _header.localSyncIsConnected
            onClicked: _connectPopup.open()

            StatusConnectPopup {
                id: _connectPopup
                objectName: "connectPopup"
                y: _connect.height
                httpConnected: _header.httpIsConnected
                localSyncIsEnabled: _header.localSyncIsEnabled
                typeLocalSync: _header.typeLocalSync
                localSyncIsConnected: _header.localSyncIsConnected
                localDeviceModel: _header.localDeviceModel
            }
        }
    }

    FastBlur {
        objectName: "blur"
        anchors.fill: _row
        source: _row
        radius: DpiSettings.scaling(24)
        visible: _header.isNeedBloor
    }
}
