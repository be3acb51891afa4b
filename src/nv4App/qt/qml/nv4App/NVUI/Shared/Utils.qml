pragma Singleton
import QtQuick

// Small script helpers that several screens share: money and time texts,
// colours and initials from names, highlighted JSON, and the status and
// general-shift dialogs, created on demand under a given parent.
QtObject {
    id: _utils

    // Loaded by file, not by type: the dialogs use the module's other
    // types, and a type reference here would make the module depend on
    // itself through this singleton.
    readonly property Component dialogComponent: Qt.createComponent("../UIKit/StatusDialog.qml")
    readonly property Component generalShiftDialogComponent: Qt.createComponent("../UIKit/GeneralShiftClosedDialog.qml")

    // Armed once the window may show the general-shift dialog.
    property bool isCanOpenShiftDialog: false
    // The general-shift dialog now shown; undefined when none.
    property var generalShiftDialogPtr: undefined
    readonly property int fractionalCount: 2

    // The one clock of the kitchen cards' running times: every card moves
    // its time on the same tick, so that the window draws one frame a
    // second for all of them rather than one for each card, each on a
    // second of its own.
    property int clockTick: 0
    readonly property Timer clock: Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: ++_utils.clockTick
    }
    // The dialogs and popups that take the keypad while they are open, the
    // newest last: keys go to the newest alone (see HotKeys).
    property var keyPopups: []

    // Kopecks as money text: 123456789 -> "1 234 567,89", -150 -> "-1,50".
    function formatMoney(money) {
        const negative = money < 0
        const value = Math.abs(money)
        const fraction = value % 100
        let fractionText = String(fraction)
        if (fraction < 10)
            fractionText = "0" + fractionText
        else if (fractionText.length !== 2)
            fractionText = fractionText + "0"
        return (negative ? "-" : "") + groupDigits((value - fraction) / 100) + "," + fractionText
    }

    // A whole number with its digits in groups of three: 1234567 ->
    // "1 234 567", 999 -> "999".
    function groupDigits(number) {
        const whole = String(number)
        let grouped = ""
        for (let i = 0; i < whole.length; ++i) {
            const fromRight = whole.length - i
            if (i > 0 && fromRight % 3 === 0)
                grouped += " "
            grouped += whole[i]
        }
        return grouped
    }

    // The part of `total` that a discount of `discount` per cent takes.
    function discountСalculation(total, discount) {
        return Math.floor(total / 100 * discount)
    }

    function capitalize(string) {
        const text = String(string)
        return text.charAt(0).toUpperCase() + text.slice(1)
    }

    // Time since `createdAt` (Unix seconds) as "mm:ss", or "hh:mm:ss" from
    // an hour on. `now` (milliseconds) defaults to the clock.
    function getTimePeriod(createdAt, now) {
        const current = now === undefined ? Date.now() : now
        const elapsed = Math.floor((current - Number(createdAt) * 1000) / 1000)
        const hours = Math.floor(elapsed / 3600)
        const minutes = Math.floor((elapsed % 3600) / 60)
        const seconds = elapsed % 60
        const two = function (n) { return n < 10 ? "0" + n : String(n) }
        return hours > 0 ? two(hours) + ":" + two(minutes) + ":" + two(seconds) : two(minutes) + ":" + two(seconds)
    }

    function getTime(val) {
        if (val === "00:00")
            return "00:00"
        return new Date(Number(val) * 1000).toLocaleTimeString(Qt.locale(), Locale.ShortFormat)
    }

    // A quantity in its shortest decimal form: 2, 0.5, 0.25.
    function shortNumber(value) {
        const number = Number(value)
        return isFinite(number) ? String(Math.round(number * 1000000) / 1000000) : "0"
    }

    function getMonthName(index) {
        const months = [qsTr("Январь"), qsTr("Февраль"), qsTr("Март"), qsTr("Апрель"), qsTr("Май"), qsTr("Июнь"),
                        qsTr("Июль"), qsTr("Август"), qsTr("Сентябрь"), qsTr("Октябрь"), qsTr("Ноябрь"),
                        qsTr("Декабрь")]
        return months[index]
    }

    // "Иванова А."; the translation of "Гость" for no name at all.
    function getFullname(lastname, firstname) {
        let text = lastname ? String(lastname) : ""
        if (firstname && String(firstname).length > 0)
            text += " " + String(firstname).charAt(0) + "."
        return text.length > 0 ? text : qsTr("Гость")
    }

    function codeUnitSum(text) {
        const string = String(text)
        let sum = 0
        for (let i = 0; i < string.length; ++i)
            sum += string.charCodeAt(i)
        return sum
    }

    function colorByText(text) {
        const colors = ["#009CF3", "#F36E0E", "#64CC64"]
        return colors[codeUnitSum(text) % 3]
    }

    function colorByUsername(username) {
        const colors = ["#009CF3", "#F36E0E", "#64CC64", "#FF9DB6", "#EC4D74", "#FF9B53"]
        return colors[codeUnitSum(username) % 6]
    }

    // Upper-case initials, first name first; an empty name adds nothing.
    function signByUsername(firstname, lastname) {
        const first = firstname ? String(firstname).charAt(0).toUpperCase() : ""
        const last = lastname ? String(lastname).charAt(0).toUpperCase() : ""
        return first + last
    }

    // Two letters for a dish: "С сыром" -> "СЫ", "Чай с лимоном" -> "ЧЛ".
    function signMenu(dishName) {
        const prepositions = ["С", "И", "НА", "В", "ПО", "ДЛЯ", "ИЗ", "БЕЗ"]
        const words = String(dishName).toUpperCase().split(/\s+/).filter(function (word) {
            return word.length > 0 && prepositions.indexOf(word) < 0
        })
        if (words.length === 0)
            return ""
        if (words.length === 1)
            return words[0].substring(0, 2)
        return words[0].charAt(0) + words[words.length - 1].charAt(0)
    }

    // Rich text of JSON with coloured tokens; the text is escaped first, so
    // the only markup is the spans added here.
    function syntaxHighlight(json, isDarkTheme) {
        const dark = isDarkTheme === undefined ? true : isDarkTheme
        let text = typeof json === "string" ? json : JSON.stringify(json, undefined, 2)
        text = text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        const token = /("(\\u[a-zA-Z0-9]{4}|\\[^u]|[^\\"])*"(\s*:)?|\b(true|false|null)\b|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?)/g
        return text.replace(token, function (match) {
            let style = dark ? "color:#b5cea8" : "color:#09869e"
            if (/^"/.test(match)) {
                if (/:$/.test(match))
                    style = dark ? "color:#9cdcfe" : "color:#0499d4"
                else
                    style = dark ? "color:#ce9178" : "color:#d38c15"
            } else if (/true|false/.test(match)) {
                style = dark ? "color:#368cd6" : "color:#0000ff"
            } else if (/null/.test(match)) {
                style = "null"
            }
            return "<span style=\"" + style + "\">" + match + "</span>"
        })
    }

    // Closes a dialog and destroys it once it has closed: a popup destroyed
    // while open leaves its modal dimmer over the window, which then takes
    // every click.
    function closeAndDestroy(dialog) {
        dialog.closed.connect(function () { dialog.destroy() })
        dialog.close()
    }

    // A status dialog over `parent` with `params` as its properties;
    // acceptance calls `callback`, then either answer destroys the dialog.
    function showDialog(parent, params, callback) {
        params.backgroundItem = parent
        const dialog = dialogComponent.createObject(parent, params)
        if (callback)
            dialog.accepted.connect(callback)
        dialog.accepted.connect(function () { closeAndDestroy(dialog) })
        dialog.rejected.connect(function () { closeAndDestroy(dialog) })
        dialog.open()
        return dialog
    }

    function statusDialog(parent, title, message, isError, onAccepted) {
        const dialog = dialogComponent.createObject(parent, {
            text: title,
            body: message === null || message === undefined ? "" : message,
            visibleCancel: false,
            backgroundItem: parent,
            isError: isError
        })
        dialog.accepted.connect(function () {
            onAccepted()
            closeAndDestroy(dialog)
        })
        dialog.rejected.connect(function () { closeAndDestroy(dialog) })
        dialog.open()
        return dialog
    }

    // An error dialog with one accept button; an undefined message gives
    // an empty body.
    function showErrorDialog(parent, title, message) {
        return statusDialog(parent, title, message, true, function () {})
    }

    function showSuccessDialog(parent, title, message, cb) {
        return statusDialog(parent, title, message, false, cb ? cb : function () {})
    }

    // Shows the dialog that the general shift is not open and remembers it.
    function showGeneralShiftClosedDialog(parent) {
        generalShiftDialogPtr = generalShiftDialogComponent.createObject(parent, { backgroundItem: parent })
        generalShiftDialogPtr.open()
        return generalShiftDialogPtr
    }

    // A command callback: enables `item` again and shows an error, if any.
    function callback(item) {
        return function (err, body) {
            item.enabled = true
            if (err)
                showErrorDialog(item, err, body)
        }
    }

    // `popup` takes the keypad from now on (it is about to show): it has
    // keyEnterPressed() and keyBackPressed().
    function holdKeys(popup) {
        if (keyPopups.indexOf(popup) < 0)
            keyPopups = keyPopups.concat([popup])
    }

    // `popup` gives the keypad back (it hides or goes).
    function releaseKeys(popup) {
        if (keyPopups.indexOf(popup) >= 0)
            keyPopups = keyPopups.filter(function (p) { return p !== popup })
    }

    // A control worked by pointer alone (a combo box whose list closed)
    // hands the keypad its keys back; the window takes them.
    signal keysGivenBack()

    // The popup that takes the keys now, or null.
    function keyPopup() {
        return keyPopups.length > 0 ? keyPopups[keyPopups.length - 1] : null
    }

    // Removes the general-shift dialog, if one is shown, and arms the flag.
    function closeGeneralShiftClosedDialog() {
        if (generalShiftDialogPtr !== undefined) {
            generalShiftDialogPtr.destroy()
            generalShiftDialogPtr = undefined
        }
        isCanOpenShiftDialog = true
    }

    // The on-screen keyboards' delete: removes the one character before
    // `position` in the text item (a selection does not count) and leaves the
    // item's cursor where that character was. Nothing happens at the start.
    function removeBeforeCursor(textInput, position) {
        if (position === 0)
            return
        const text = textInput.text
        if (position === text.length)
            textInput.text = text.substring(0, position - 1)
        else
            textInput.text = text.substring(0, position - 1) + text.substring(position)
        textInput.cursorPosition = position - 1
    }
}
