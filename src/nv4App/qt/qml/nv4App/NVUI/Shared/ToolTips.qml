import QtQuick
import nv4App

// The window-wide key hints over the header's buttons, shown while the cook
// holds Backspace. Sized to the whole window: positions are window
// coordinates.
Item {
    id: _toolTips

    // The tool-bar hint belongs to the full set (paged kitchen pages).
    property bool isShowToolBarToolTip: false

    function showToolTips() {
        _next.open()
        _prev.open()
        _user.open()
        _lock.open()
        if (isShowToolBarToolTip)
            _toolBar.open()
    }

    function hideToolTips() {
        _next.close()
        _prev.close()
        _user.close()
        _lock.close()
        _popup.close()
        if (isShowToolBarToolTip)
            _toolBar.close()
    }

    function showHeaderWidgetPopupToolTip() { _popup.open() }
    function hideHeaderWidgetPopupToolTip() { _popup.close() }
    function showNextToolTip() { _next.open() }
    function hideNextToolTip() { _next.close() }
    function showPrevToolTip() { _prev.open() }
    function hidePrevButnToolTip() { _prev.close() }
    function showToolBarToolTip() { _toolBar.open() }
    function hideToolBarToolTip() { _toolBar.close() }

    NVToolTip {
        id: _popup
        objectName: "popupToolTip"
        toolTipText: "/ - Enter"
        width: DpiSettings.scaling(69)
        x: _toolTips.width - width - DpiSettings.scaling(258)
        y: DpiSettings.scaling(65)
    }
    NVToolTip {
        id: _prev
        objectName: "prevToolTip"
        toolTipText: "-"
        x: _toolTips.width - width - DpiSettings.scaling(529)
        y: DpiSettings.scaling(4)
    }
    NVToolTip {
        id: _next
        objectName: "nextToolTip"
        toolTipText: "+"
        x: _toolTips.width - width - DpiSettings.scaling(432)
        y: DpiSettings.scaling(4)
    }
    NVToolTip {
        id: _toolBar
        objectName: "toolBarToolTip"
        toolTipText: "/"
        x: DpiSettings.scaling(130)
        y: DpiSettings.scaling(4)
    }
    NVToolTip {
        id: _user
        objectName: "userToolTip"
        toolTipText: "*"
        x: _toolTips.width - width - DpiSettings.scaling(152)
        y: DpiSettings.scaling(4)
    }
    NVToolTip {
        id: _lock
        objectName: "lockToolTip"
        toolTipText: "0"
        x: _toolTips.width - width - DpiSettings.scaling(94)
        y: DpiSettings.scaling(4)
    }
}
