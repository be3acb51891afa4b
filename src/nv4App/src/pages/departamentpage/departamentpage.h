#pragma once

#include "pages/departamentpage/models/departmentsviewmodel.h"
#include "pages/ipage.h"

// Controller of the department screen: the department columns and their
// number.
class DepartamentPage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(DepartmentsViewModel *departmentsViewModel READ departmentsViewModel CONSTANT FINAL)
    Q_PROPERTY(int allDepartamentsCount READ allDepartamentsCount NOTIFY allDepartamentsCountChanged FINAL)
public:
    template<typename Env>
    explicit DepartamentPage(const Env *env, QObject *parent = nullptr)
        : DepartamentPage(sessionOf(env), KitchenEnv::of(env), parent)
    {
    }
    ~DepartamentPage() override;

    DepartmentsViewModel *departmentsViewModel();
    int allDepartamentsCount() const;

public Q_SLOTS:
    // Only the dish lists pause while the screen is hidden.
    void enabled() override;
    void disabled() override;

Q_SIGNALS:
    void allDepartamentsCountChanged();

private:
    DepartamentPage(const AppEnv *session, KitchenEnv env, QObject *parent);

    DepartmentsViewModel m_departmentsViewModel;
};
