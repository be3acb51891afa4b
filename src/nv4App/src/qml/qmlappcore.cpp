#include "qmlappcore.h"

QmlAppCore::QmlAppCore(QObject *parent, std::shared_ptr<IMessagePresenter> presenter)
    : QmlAppCore(SettingsPage::installSavedLanguage(), parent, std::move(presenter))
{
}

QmlAppCore::QmlAppCore(std::unique_ptr<QTranslator> startLanguage, QObject *parent,
                       std::shared_ptr<IMessagePresenter> presenter)
    : AppCore(parent, std::move(presenter))
    , m_qmlEnv(env())
    , m_authPage(env(), services().syncDBService, services().localSyncDBService)
    , m_departamentpage(env())
    , m_receiptitemspage(env())
    , m_orderspage(env())
    , m_recipepage(env())
    , m_settingspage(env())
{
    // The settings controller holds the saved language now.
    startLanguage.reset();
    // The texts made in C++ first, then the window's.
    connect(&m_settingspage, &SettingsPage::retranslateUI, this, &AppCore::retranslate);
    connect(&m_settingspage, &SettingsPage::retranslateUI, this, &QmlAppCore::retranslateUI);
}

QmlAppCore::~QmlAppCore() = default;

