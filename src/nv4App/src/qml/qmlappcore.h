#pragma once

#include <QObject>

#include "appcore/envvariable.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/receiptitemspage/receiptitemspage.h"
#include "pages/recipepage/recipepage.h"

// The object the QML user interface sees as `appCore`: the kitchen screens'
// controllers over the session environment, and the clearing of the
// new-dish flag once the dish page has played its sound.
class QmlAppCore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DepartamentPage *departamentpage READ departamentpage CONSTANT FINAL)
    Q_PROPERTY(ReceiptItemsPage *receiptitemspage READ receiptitemspage CONSTANT FINAL)
    Q_PROPERTY(OrdersPage *orderspage READ orderspage CONSTANT FINAL)
    Q_PROPERTY(RecipePage *recipepage READ recipepage CONSTANT FINAL)
public:
    template<typename Env>
    explicit QmlAppCore(Env *env, QObject *parent = nullptr)
        : QObject(parent)
        , m_newItem(&env->newItem)
        , m_departamentpage(env)
        , m_receiptitemspage(env)
        , m_orderspage(env)
        , m_recipepage(IPageSession::of(env))
    {
        connect(&m_receiptitemspage, &ReceiptItemsPage::effectPlayed, this, &QmlAppCore::clearNewItem);
    }
    ~QmlAppCore() override;

    DepartamentPage *departamentpage() { return &m_departamentpage; }
    ReceiptItemsPage *receiptitemspage() { return &m_receiptitemspage; }
    OrdersPage *orderspage() { return &m_orderspage; }
    RecipePage *recipepage() { return &m_recipepage; }

Q_SIGNALS:
    void retranslateUI();

private:
    // Clears the flag when it is set, in one step with the test, and
    // announces it; a raise that comes later stays for the next sound.
    void clearNewItem();

    // The environment's type when it is the session environment.
    struct IPageSession
    {
        template<typename Env>
        static const AppEnv *of(const Env *env)
        {
            if constexpr (std::is_same_v<std::remove_cv_t<Env>, AppEnv>)
                return env;
            else
                return nullptr;
        }
    };

    EnvVariable<bool> *m_newItem;
    DepartamentPage m_departamentpage;
    ReceiptItemsPage m_receiptitemspage;
    OrdersPage m_orderspage;
    RecipePage m_recipepage;
};
