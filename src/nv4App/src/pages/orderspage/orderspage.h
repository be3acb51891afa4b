#pragma once

#include "pages/ipage.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"

// Controller of the orders screen: the order cards, their number, and
// whether orders may be marked packaged and given.
class OrdersPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(SqlOrdersViewModel *ordersViewModel READ ordersViewModel CONSTANT FINAL)
    Q_PROPERTY(int allOrdersValue READ allOrdersValue NOTIFY allOrdersValueChanged FINAL)
    Q_PROPERTY(bool isEnabledPackaged READ isEnabledPackaged NOTIFY isEnabledPackagedChanged FINAL)
    Q_PROPERTY(bool isEnabledGiven READ isEnabledGiven NOTIFY isEnabledGivenChanged FINAL)
public:
    template<typename Env>
    explicit OrdersPage(const Env *env, QObject *parent = nullptr)
        : OrdersPage(sessionOf(env), KitchenEnv::of(env), parent)
    {
    }
    ~OrdersPage() override;

    SqlOrdersViewModel *ordersViewModel();
    int allOrdersValue() const;
    bool isEnabledPackaged() const;
    bool isEnabledGiven() const;

public Q_SLOTS:
    // Only the dish lists pause while the screen is hidden.
    void enabled() override;
    void disabled() override;

Q_SIGNALS:
    void allOrdersValueChanged();

protected:
Q_SIGNALS:
    void isEnabledPackagedChanged();
    void isEnabledGivenChanged();

private:
    OrdersPage(const AppEnv *session, KitchenEnv env, QObject *parent);

    const KitchenEnv m_kitchen;
    SqlOrdersViewModel m_ordersViewModel;
};
