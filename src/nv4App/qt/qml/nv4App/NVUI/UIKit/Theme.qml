pragma Singleton
import QtQuick

// The palette of the whole window: 48 colour roles, 15 of which differ
// between the dark and the light theme. Writing `theme` switches at once;
// a name that is neither "dark" nor "light" leaves the 15 switching roles
// without a colour.
QtObject {
    id: _theme

    property alias theme: _stateGroup.state
    readonly property bool isDark: theme === "dark"

    property color colorTextPrimary
    property color colorTextSecondary
    property color colorTextDisable
    property color colorTextButton: "#FFFFFF"
    property color colorTextDark: "#252525"
    property color colorTextCaption: "#9DA4AE"
    property color colorBackgroundMain
    property color colorBackgroundPrimary
    property color colorBackgroundSecondary
    property color colorBackgroundAdditive
    property color colorBackgroundFieldComment
    property color colorBackgroundCardPay
    property color colorBackgroundBasic
    property color colorBackgroundBurger
    property color colorBackgroundLight: "#9DA4AE"
    property color colorIconPrimary
    property color colorIconSecondary: "#9DA4AE"
    property color colorIconSubsidiary
    property color colorIconButton: "#FFFFFF"
    property color colorIconDisable: "#717171"
    property color colorDivider
    property color colorStrokeDark
    property color colorStrokeLight: "#9DA4AE"
    property color colorSelected: "#1A009CF3"
    property color colorBrand: "#009CF3"
    property color colorBrandDark: "#0579BA"
    property color colorBrandNeutral: "#35B6FF"
    property color colorBrandLight: "#8CD6FF"
    property color colorBrandLigher: "#CAECFF"
    property color colorBrandLightest: "#E3F5FF"
    property color colorGreen: "#64CC64"
    property color colorGreenDark: "#31AC31"
    property color colorGreenNeutral: "#7AD67A"
    property color colorGreenLight: "#BBECBB"
    property color colorGreenLigher: "#D8F5D8"
    property color colorGreenLightest: "#EFFCEF"
    property color colorRed: "#EC4D74"
    property color colorRedDark: "#B6002D"
    property color colorRedNeutral: "#E40038"
    property color colorRedLight: "#FF9DB6"
    property color colorRedLigher: "#FFE0E8"
    property color colorRedLightest: "#FFECF0"
    property color colorOrange: "#F36E0E"
    property color colorOrangeDark: "#C55300"
    property color colorOrangeNeutral: "#E05E00"
    property color colorOrangeLight: "#FF9B53"
    property color colorOrangeLigher: "#FAE3D2"
    property color colorOrangeLightest: "#FFEDDF"

    // The relative luminance of a colour (0 black to 1 white), as the
    // contrast ratio of the accessibility guidelines defines it.
    function luminance(value) {
        const c = Qt.color(String(value))
        const linear = function (channel) {
            return channel <= 0.03928 ? channel / 12.92 : Math.pow((channel + 0.055) / 1.055, 2.4)
        }
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }

    // The contrast ratio of two colours, 1 to 21.
    function contrast(first, second) {
        const a = luminance(first)
        const b = luminance(second)
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
    }

    // The text colour for a label on `background`: white or colorTextDark,
    // whichever contrasts more with it (a department's own colour can be
    // anything from yellow to deep blue).
    function textOn(background) {
        return contrast(colorTextButton, background) > contrast(colorTextDark, background) ? colorTextButton
                                                                                           : colorTextDark
    }

    default readonly property StateGroup stateGroup: StateGroup {
        id: _stateGroup
        state: "dark"
        states: [
            State {
                name: "dark"
                PropertyChanges {
                    target: _theme
                    colorTextPrimary: "#FFFFFF"
                    colorTextSecondary: "#9DA4AE"
                    colorTextDisable: "#717171"
                    colorBackgroundMain: "#1D1D1D"
                    colorBackgroundPrimary: "#1D1D1D"
                    colorBackgroundSecondary: "#252525"
                    colorBackgroundAdditive: "#404040"
                    colorBackgroundFieldComment: "#1D1D1D"
                    colorBackgroundCardPay: "#353535"
                    colorBackgroundBasic: "#252525"
                    colorBackgroundBurger: "#404040"
                    colorIconPrimary: "#FFFFFF"
                    colorIconSubsidiary: "#717171"
                    colorDivider: "#1D1D1D"
                    colorStrokeDark: "#404040"
                }
            },
            State {
                name: "light"
                PropertyChanges {
                    target: _theme
                    colorTextPrimary: "#404040"
                    colorTextSecondary: "#404040"
                    colorTextDisable: "#9DA4AE"
                    colorBackgroundMain: "#F2F2F2"
                    colorBackgroundPrimary: "#FFFFFF"
                    colorBackgroundSecondary: "#F2F2F2"
                    colorBackgroundAdditive: "#F2F2F2"
                    colorBackgroundFieldComment: "#EBEDF4"
                    colorBackgroundCardPay: "#EBEDF4"
                    colorBackgroundBasic: "#FFFFFF"
                    colorBackgroundBurger: "#FFFFFF"
                    colorIconPrimary: "#404040"
                    colorIconSubsidiary: "#9DA4AE"
                    colorDivider: "#EBEDF4"
                    colorStrokeDark: "#EBEDF4"
                }
            }
        ]
    }
}
