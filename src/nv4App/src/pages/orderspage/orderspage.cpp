#include "orderspage.h"

#include "appcore/appenv.h"

OrdersPage::OrdersPage(const AppEnv *env, QObject *parent)
    : IPage(env, parent)
    , m_ordersViewModel(env)
{
    connect(&m_ordersViewModel, &QAbstractItemModel::rowsInserted, this, &OrdersPage::allOrdersValueChanged);
    connect(&m_ordersViewModel, &QAbstractItemModel::rowsRemoved, this, &OrdersPage::allOrdersValueChanged);
    connect(&m_ordersViewModel, &QAbstractItemModel::modelReset, this, &OrdersPage::allOrdersValueChanged);
    connect(&m_env->terminalConfig, &PrivateEnvVariable::changed, this, &OrdersPage::isEnabledGivenChanged);
    connect(&m_env->terminalConfig, &PrivateEnvVariable::changed, this,
            &OrdersPage::isEnabledPackagedChanged);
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
    return m_env->terminalConfig.value().is_packaged;
}

bool OrdersPage::isEnabledGiven() const
{
    return m_env->terminalConfig.value().is_given;
}

void OrdersPage::enabled()
{
    m_ordersViewModel.childrenModelEnable();
}

void OrdersPage::disabled()
{
    m_ordersViewModel.childrenModelDisable();
}
