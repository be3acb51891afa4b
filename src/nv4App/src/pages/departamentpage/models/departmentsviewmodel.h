#pragma once

#include <QHash>
#include <QVariant>

#include "departmentrow.h"
#include "filtereddepartmentitemviewmodel.h"
#include "pages/abstractviewmodel.h"
#include "pages/kitchenenv.h"
#include "sqldeparmentitemsmodel.h"

// The department columns with their dish counts, each with its dish list
// behind a status filter. Always on: the counts stay current while the
// screen is hidden; only the dish lists pause.
class DepartmentsViewModel : public AbstractViewModel<DepartmentRow>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        ColorRole,
        ItemModelRole,
        ItemPrepareCountRole,
        ItemPendingCountRole,
        ItemReadyCountRole,
    };

    template<typename Env>
    explicit DepartmentsViewModel(const Env *env, QObject *parent = nullptr)
        : DepartmentsViewModel(KitchenEnv::of(env), parent)
    {
    }
    explicit DepartmentsViewModel(KitchenEnv env, QObject *parent = nullptr);
    ~DepartmentsViewModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void templateUpdate() override;

    void childrenModelEnable();
    void childrenModelDisable();

private:
    FilteredDepartmentItemViewModel *createModel(int id);
    void clearUnusedModels(const Rows &rows);

    const KitchenEnv m_env;
    // Under the model's mutex.
    ChildModels<int, SqlDeparmentItemsModel> m_children;
    QHash<int, FilteredDepartmentItemViewModel *> m_wrappers;
};
