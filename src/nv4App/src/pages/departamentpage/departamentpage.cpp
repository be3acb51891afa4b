/*
 * Exposes the list of department columns and its row count to QML, and passes the screen's showing
 * and hiding on to the dish lists beneath it.
 */
#include "departamentpage.h"

DepartamentPage::DepartamentPage(const AppEnv *session, KitchenEnv env, QObject *parent)
    : IPage(session, parent)
    , m_departmentsViewModel(std::move(env))
{
    // Each of these signals is sent after the new rows are in place, so a handler reading the
    // count gets the new number.
    connect(&m_departmentsViewModel, &QAbstractItemModel::rowsInserted, this,
            &DepartamentPage::allDepartamentsCountChanged);
    connect(&m_departmentsViewModel, &QAbstractItemModel::rowsRemoved, this,
            &DepartamentPage::allDepartamentsCountChanged);
    // The list changes by resets: the header's count follows them too.
    connect(&m_departmentsViewModel, &QAbstractItemModel::modelReset, this,
            &DepartamentPage::allDepartamentsCountChanged);
}

DepartamentPage::~DepartamentPage() = default;

DepartmentsViewModel *DepartamentPage::departmentsViewModel()
{
    // Points to a member, so the address stays the same for the page's life, as the constant
    // property requires.
    return &m_departmentsViewModel;
}

int DepartamentPage::allDepartamentsCount() const
{
    return m_departmentsViewModel.rowCount();
}

void DepartamentPage::enabled()
{
    m_departmentsViewModel.childrenModelEnable();
}

void DepartamentPage::disabled()
{
    m_departmentsViewModel.childrenModelDisable();
}
