/*
 * Connects the order cards to the screen: it forwards changes in the model and the terminal
 * settings as property notifications, and pauses or resumes the dish lists with the page.
 */
#include "orderspage.h"

OrdersPage::OrdersPage(const AppEnv *session, KitchenEnv env, QObject *parent)
    : IPage(session, parent)
    , m_kitchen(env)
    , m_ordersViewModel(std::move(env))
{
    connect(&m_ordersViewModel, &QAbstractItemModel::rowsInserted, this, &OrdersPage::allOrdersValueChanged);
    connect(&m_ordersViewModel, &QAbstractItemModel::rowsRemoved, this, &OrdersPage::allOrdersValueChanged);
    connect(&m_ordersViewModel, &QAbstractItemModel::modelReset, this, &OrdersPage::allOrdersValueChanged);
    // One signal covers all terminal settings, so both flags are announced even if neither
    // changed.
    connect(m_kitchen.terminal(), &PrivateEnvVariable::changed, this, &OrdersPage::isEnabledGivenChanged);
    connect(m_kitchen.terminal(), &PrivateEnvVariable::changed, this, &OrdersPage::isEnabledPackagedChanged);
}

OrdersPage::~OrdersPage() = default;

SqlOrdersViewModel *OrdersPage::ordersViewModel()
{
    return &m_ordersViewModel;
}

int OrdersPage::allOrdersValue() const
{
    return m_ordersViewModel.rowCount();
}

bool OrdersPage::isEnabledPackaged() const
{
    return m_kitchen.terminalConfig().is_packaged;
}

bool OrdersPage::isEnabledGiven() const
{
    return m_kitchen.terminalConfig().is_given;
}

void OrdersPage::enabled()
{
    m_ordersViewModel.childrenModelEnable();
}

void OrdersPage::disabled()
{
    m_ordersViewModel.childrenModelDisable();
}
