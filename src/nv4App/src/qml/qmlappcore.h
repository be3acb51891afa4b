#pragma once

#include <QTranslator>

#include <memory>

#include "appcore/appcore.h"
#include "pages/authpage/authpage.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/receiptitemspage/receiptitemspage.h"
#include "pages/recipepage/recipepage.h"
#include "pages/settingspage/settingspage.h"
#include "qml/qmlappenv.h"

class IMessagePresenter;

// The object the QML user interface sees as `appCore`, its one way into the
// core: the application core with QML's view of the session, four of the
// core's services and one controller per screen, all published as constant
// pointers. It relays the settings controller's request to translate the
// window again, and clears the environment's new-item flag once the dish
// screen has played the new-dish sound.
class QmlAppCore : public AppCore
{
    Q_OBJECT
    Q_PROPERTY(QmlAppEnv *qmlEnv READ qmlEnv CONSTANT FINAL)
    Q_PROPERTY(AppEnv *env READ env CONSTANT FINAL)
    Q_PROPERTY(BackSyncDBService *syncDBService READ syncDBService CONSTANT FINAL)
    Q_PROPERTY(LocalSyncDBService *localSyncDBService READ localSyncDBService CONSTANT FINAL)
    Q_PROPERTY(KktService *kktService READ kktService CONSTANT FINAL)
    Q_PROPERTY(Printing::PrintService *printService READ printService CONSTANT FINAL)
    Q_PROPERTY(AuthPage *authPage READ authPage CONSTANT FINAL)
    Q_PROPERTY(DepartamentPage *departamentpage READ departamentpage CONSTANT FINAL)
    Q_PROPERTY(ReceiptItemsPage *receiptitemspage READ receiptitemspage CONSTANT FINAL)
    Q_PROPERTY(OrdersPage *orderspage READ orderspage CONSTANT FINAL)
    Q_PROPERTY(RecipePage *recipepage READ recipepage CONSTANT FINAL)
    Q_PROPERTY(SettingsPage *settingspage READ settingspage CONSTANT FINAL)
public:
    // A presenter, when given, replaces the message box of the core's start
    // (see AppCore).
    explicit QmlAppCore(QObject *parent = nullptr, std::shared_ptr<IMessagePresenter> presenter = nullptr);
    ~QmlAppCore() override;

    QmlAppEnv *qmlEnv() { return &m_qmlEnv; }
    BackSyncDBService *syncDBService() const { return services().syncDBService; }
    LocalSyncDBService *localSyncDBService() const { return services().localSyncDBService; }
    KktService *kktService() const { return services().kktService; }
    Printing::PrintService *printService() const { return services().printService; }
    AuthPage *authPage() { return &m_authPage; }
    DepartamentPage *departamentpage() { return &m_departamentpage; }
    ReceiptItemsPage *receiptitemspage() { return &m_receiptitemspage; }
    OrdersPage *orderspage() { return &m_orderspage; }
    RecipePage *recipepage() { return &m_recipepage; }
    SettingsPage *settingspage() { return &m_settingspage; }

Q_SIGNALS:
    // After every change of language.
    void retranslateUI();

private:
    // The saved language is installed (`startLanguage`) before the core
    // builds its services, whose editors and lists make texts in C++; the
    // settings controller takes the language over when it is built.
    QmlAppCore(std::unique_ptr<QTranslator> startLanguage, QObject *parent,
               std::shared_ptr<IMessagePresenter> presenter);

    // Built in this order (the settings controller last: it installs the
    // saved language) and destroyed in the reverse order, before the core.
    QmlAppEnv m_qmlEnv;
    AuthPage m_authPage;
    DepartamentPage m_departamentpage;
    ReceiptItemsPage m_receiptitemspage;
    OrdersPage m_orderspage;
    RecipePage m_recipepage;
    SettingsPage m_settingspage;
};
