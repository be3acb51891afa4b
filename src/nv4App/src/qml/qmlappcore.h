#pragma once

#include <memory>

#include "appcore/appcore.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/receiptitemspage/receiptitemspage.h"
#include "pages/recipepage/recipepage.h"

class IMessagePresenter;

// The object the QML user interface sees as `appCore`: the application core
// with the kitchen screens' controllers over its session environment. Once
// the dish screen has played the new-dish sound, the core clears the
// environment's new-item flag.
class QmlAppCore : public AppCore
{
    Q_OBJECT
    Q_PROPERTY(DepartamentPage *departamentpage READ departamentpage CONSTANT FINAL)
    Q_PROPERTY(ReceiptItemsPage *receiptitemspage READ receiptitemspage CONSTANT FINAL)
    Q_PROPERTY(OrdersPage *orderspage READ orderspage CONSTANT FINAL)
    Q_PROPERTY(RecipePage *recipepage READ recipepage CONSTANT FINAL)
public:
    // A presenter, when given, replaces the message box of the core's start
    // (see AppCore).
    explicit QmlAppCore(QObject *parent = nullptr, std::shared_ptr<IMessagePresenter> presenter = nullptr);
    ~QmlAppCore() override;

    DepartamentPage *departamentpage() { return &m_departamentpage; }
    ReceiptItemsPage *receiptitemspage() { return &m_receiptitemspage; }
    OrdersPage *orderspage() { return &m_orderspage; }
    RecipePage *recipepage() { return &m_recipepage; }

Q_SIGNALS:
    void retranslateUI();

private:
    // Clears the flag when it is set, in one step with the test, and
    // announces it; a raise that comes after that step stays for the next
    // sound.
    void clearNewItem();

    DepartamentPage m_departamentpage;
    ReceiptItemsPage m_receiptitemspage;
    OrdersPage m_orderspage;
    RecipePage m_recipepage;
};
