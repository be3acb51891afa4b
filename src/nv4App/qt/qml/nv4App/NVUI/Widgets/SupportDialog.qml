import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The technical-support panel: slides in from the right edge over the
// blurred window and shows the terminal's details, the support telephone,
// and the guarded "Удалить все данные" and "Выйти из приложения". The
// owner sets y and binds the data; it answers openRemoveDialogClicked by
// openAnswerDialog() and runs the reset on allStopAndRemove. Escape, a
// press outside and the back arrow close it; its confirmation goes with it.
Dialog {
    id: _dialog

    property var backgroundItem: typeof _app !== "undefined" ? _app.contentItem : null
    property var networkInfo
    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    readonly property alias widget: _widget
    // Where the panel rests: 8 from the overlay's right edge.
    readonly property real restX: (parent ? parent.width : 0) - width - DpiSettings.scaling(8)

    signal openRemoveDialogClicked()
    signal allStopAndRemove()

    // It takes the keypad while open: a short Backspace closes it (its
    // confirmation, when open, takes the keys first).
    function keyEnterPressed() {
    }

    function keyBackPressed() {
        close()
    }

    function openAnswerDialog() {
        _widget.openAnswerDialog()
    }

    parent: Overlay.overlay
    width: DpiSettings.scaling(428)
    height: DpiSettings.scaling(760)
    padding: 0
    modal: true
    dim: true
    // The keypad keeps the focus while the dialog is open, so Escape is
    // taken at window level (the shortcut below) rather than by the
    // dialog's own focus.
    focus: false

    onAboutToShow: Utils.holdKeys(_dialog)
    Component.onDestruction: Utils.releaseKeys(_dialog)

    Overlay.modal: Rectangle {
        color: "#AA000000"

        FastBlur {
            z: -1
            anchors.fill: parent
            source: _dialog.backgroundItem
            radius: DpiSettings.scaling(48)
        }
    }

    background: Item {}

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: _dialog.parent ? _dialog.parent.width : 0
            to: _dialog.restX
            duration: 200
            easing.type: Easing.Linear
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "x"
            from: _dialog.restX
            to: _dialog.parent ? _dialog.parent.width : 0
            duration: 200
            easing.type: Easing.Linear
        }
    }

    // The confirmation belongs to the panel: it never outlives it.
    onAboutToHide: {
        _widget.closeAnswerDialog()
        Utils.releaseKeys(_dialog)
    }

    contentItem: SupportWidget {
        id: _widget
        objectName: "supportWidget"
        width: _dialog.width
        height: _dialog.height
        networkInfo: _dialog.networkInfo
        pointName: _dialog.pointName
        terminalName: _dialog.terminalName
        domain: _dialog.domain
        partner: _dialog.partner
        email: _dialog.email
        versioName: _dialog.versioName
        supportPhone: _dialog.supportPhone
        visibleRemoveButton: _dialog.visibleRemoveButton
        visibleExitButton: _dialog.visibleExitButton
        onBackClicked: _dialog.reject()
        onOpenRemoveDialogClicked: _dialog.openRemoveDialogClicked()
        onAllStopAndRemove: _dialog.allStopAndRemove()

        Shortcut {
            sequence: "Esc"
            enabled: _dialog.opened
            onActivated: _dialog.reject()
        }
    }
}
