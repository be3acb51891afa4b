import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import nv4App

// The first page: binds the terminal to a back-office account by its
// domain ("auth_domain"). A stored domain signs in by itself once the page
// exists; success reports signed, a failure leaves its text under the form.
IPage {
    id: _page

    signal signed()
    signal secretMenuCalled()

    // False, with the field's error look, for a blank domain.
    function validate() {
        if (_domainWidget.domain.trim().length === 0) {
            _domainWidget.domainInput.isError = true
            return false
        }
        return true
    }

    function domainAuth(domain) {
        _domainWidget.isLoading = true
        _domainWidget.statusText = ""
        appCore.dispatch("auth_domain", { "domain": domain.trim() }, function (error) {
            _domainWidget.isLoading = false
            if (error) {
                _domainWidget.statusText = error
                return
            }
            _backdrop.helpPopup.close()
            _page.signed()
        })
    }

    function signIn() {
        if (validate())
            domainAuth(_domainWidget.domain)
    }

    isScrollPageVisible: false
    visibleRemoveButton: false
    keyEnterPressed: function () { _page.signIn() }

    StackView.onActivated: _backdrop.helpPopup.open()

    Component.onCompleted: {
        const domain = _domainWidget.domain.trim()
        if (domain.length > 0)
            domainAuth(domain)
    }

    LoginBackdrop {
        id: _backdrop
        countTaps: true
        onSecretMenuCalled: _page.secretMenuCalled()
    }

    Column {
        id: _right
        x: _page.width - width - DpiSettings.scaling(8)
        y: (_page.height - height) / 2
        width: DpiSettings.scaling(428)
        height: Math.min(_page.height - DpiSettings.scaling(16), DpiSettings.scaling(760))

        SwipeView {
            id: _panels
            objectName: "panels"
            width: _right.width
            height: _right.height - DpiSettings.scaling(104)
            interactive: false
            clip: true
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: _panels.width
                    height: _panels.height
                    radius: DpiSettings.scaling(8)
                }
            }

            LoginDomainWidget {
                id: _domainWidget
                objectName: "domainWidget"
                domain: appCore.qmlEnv.domain
                language: appCore.settingspage.currentLang.name !== undefined
                          ? appCore.settingspage.currentLang.name : "Русский"
                onSelectLanguageClicked: _panels.currentIndex = 1
                onSignInClicked: _page.signIn()
            }

            LanguageSelectWidget {
                id: _languageWidget
                objectName: "languageWidget"
                model: appCore.settingspage.langModel
                action: appCore.settingspage.currentLang.action !== undefined
                        ? appCore.settingspage.currentLang.action : ""
                onBackClicked: _panels.currentIndex = 0
                onLanguageSelected: language => {
                    appCore.settingspage.setLang(language)
                    _panels.currentIndex = 0
                }
            }
        }

        SupportPhoneView {
            objectName: "supportPhone"
            width: _right.width
            phone: appCore.authPage.supportPhone
            isLogoutVisible: true
            onExitClicked: Qt.quit()
        }
    }
}
