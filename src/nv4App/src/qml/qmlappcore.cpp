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
    connect(&m_receiptitemspage, &ReceiptItemsPage::effectPlayed, this, &QmlAppCore::clearNewItem);
}

QmlAppCore::~QmlAppCore() = default;

void QmlAppCore::clearNewItem()
{
    // exchange() emits the flag's changed() only when it was set.
    env()->newItem.exchange(false);
}
