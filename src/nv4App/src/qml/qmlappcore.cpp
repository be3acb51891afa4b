#include "qmlappcore.h"

QmlAppCore::QmlAppCore(QObject *parent, std::shared_ptr<IMessagePresenter> presenter)
    : AppCore(parent, std::move(presenter))
    , m_qmlEnv(env())
    , m_authPage(env(), services().syncDBService, services().localSyncDBService)
    , m_departamentpage(env())
    , m_receiptitemspage(env())
    , m_orderspage(env())
    , m_recipepage(env())
    , m_settingspage(env())
{
    connect(&m_settingspage, &SettingsPage::retranslateUI, this, &QmlAppCore::retranslateUI);
}

QmlAppCore::~QmlAppCore() = default;

