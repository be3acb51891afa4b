.pragma library

// The service menu's access code: four decimal digits that change with the
// local calendar day. Nothing stores it; the menu works it out from the
// date at the moment it checks a code.
function forDate(date) {
    const day = date.getDate()
    const month = date.getMonth() + 1
    const year = date.getFullYear()
    const value = (day * 373 + month * 1009 + year * 7) % 10000
    return ("000" + value).slice(-4)
}
