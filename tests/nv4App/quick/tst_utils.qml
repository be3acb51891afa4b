import QtQuick
import QtTest
import nv4App

TestCase {
    name: "Utils"

    function test_formatMoney_data() {
        return [
            { tag: "0", money: 0, text: "0,00" },
            { tag: "5", money: 5, text: "0,05" },
            { tag: "99", money: 99, text: "0,99" },
            { tag: "100", money: 100, text: "1,00" },
            { tag: "123456789", money: 123456789, text: "1 234 567,89" },
            { tag: "100000000", money: 100000000, text: "1 000 000,00" },
            { tag: "-150", money: -150, text: "-1,50" },
        ]
    }

    function test_formatMoney(data) {
        compare(Utils.formatMoney(data.money), data.text)
    }

    function test_timePeriod_data() {
        return [
            { tag: "3599 s", elapsed: 3599, text: "59:59" },
            { tag: "3600 s", elapsed: 3600, text: "01:00:00" },
            { tag: "360000 s", elapsed: 360000, text: "100:00:00" },
            { tag: "5 s", elapsed: 5, text: "00:05" },
        ]
    }

    function test_timePeriod(data) {
        const createdAt = 1700000000
        compare(Utils.getTimePeriod(createdAt, (createdAt + data.elapsed) * 1000 + 400), data.text)
        compare(Utils.getTimePeriod(String(createdAt), (createdAt + data.elapsed) * 1000), data.text)
    }

    function test_signMenu_data() {
        return [
            { tag: "with cheese", name: "С сыром", sign: "СЫ" },
            { tag: "pizza", name: "Пицца", sign: "ПИ" },
            { tag: "tea", name: "Чай с лимоном", sign: "ЧЛ" },
            { tag: "one letter", name: "Ы", sign: "Ы" },
            { tag: "blanks", name: "   ", sign: "" },
        ]
    }

    function test_signMenu(data) {
        compare(Utils.signMenu(data.name), data.sign)
    }

    function test_names() {
        compare(Utils.getFullname("Иванова", "Анна"), "Иванова А.")
        compare(Utils.getFullname("", ""), "Гость")
        compare(Utils.getFullname("Иванова", ""), "Иванова")
        compare(Utils.signByUsername("анна", "иванова"), "АИ")
        compare(Utils.signByUsername("", ""), "")
        compare(Utils.colorByUsername(""), "#009CF3")
        // "A" is 65: 65 mod 6 = 5, 65 mod 3 = 2.
        compare(Utils.colorByUsername("A"), "#FF9B53")
        compare(Utils.colorByText("A"), "#64CC64")
        compare(Utils.capitalize("борщ"), "Борщ")
        compare(Utils.getMonthName(0), "Январь")
        compare(Utils.getMonthName(12), undefined)
        compare(Utils.discountСalculation(1000, 15), 150)
        compare(Utils.fractionalCount, 2)
    }

    function test_syntaxHighlight() {
        const dark = Utils.syntaxHighlight("{\"a<\":1}", true)
        verify(dark.indexOf("&lt;") >= 0, dark)
        verify(dark.indexOf("<\"") < 0, dark)
        verify(dark.indexOf("<span style=\"color:#9cdcfe\">\"a&lt;\":</span>") >= 0, dark)
        verify(dark.indexOf("<span style=\"color:#b5cea8\">1</span>") >= 0, dark)
        const light = Utils.syntaxHighlight("{\"a<\":1}", false)
        verify(light.indexOf("color:#0499d4") >= 0, light)
        const values = Utils.syntaxHighlight({ s: "x", t: true, n: null })
        verify(values.indexOf("<span style=\"color:#ce9178\">\"x\"</span>") >= 0, values)
        verify(values.indexOf("<span style=\"color:#368cd6\">true</span>") >= 0, values)
        verify(values.indexOf("<span style=\"null\">null</span>") >= 0, values)
    }

    function test_closeShiftDialogArms() {
        Utils.isCanOpenShiftDialog = false
        Utils.closeGeneralShiftClosedDialog()
        verify(Utils.isCanOpenShiftDialog)
        compare(Utils.generalShiftDialogPtr, undefined)
    }
}
