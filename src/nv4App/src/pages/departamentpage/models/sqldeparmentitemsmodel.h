/*
 * Declares the dish list model of a single department. The department and the environment are
 * fixed at construction, and the rows come from the statement that templateUpdate() runs.
 */
#pragma once

#include <QHash>
#include <QVariant>

#include "departmentreceiptitemrow.h"
#include "pages/abstractviewmodel.h"
#include "pages/kitchenenv.h"

// The dishes of one department column.
class SqlDeparmentItemsModel : public AbstractViewModel<DepartmentReceiptItemRow>
{
    Q_OBJECT
public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles.
    enum Roles {
        UuidRole = Qt::UserRole + 1,
        MenuNameRole,
        StatusRole,
        DepartmentIdRole,
        IsPaidRole,
        DepartmentColorRole,
        QuantityRole,
        CreatedAtRole,
        MeasurementRole,
        IsItemDeletedRole,
    };

    // Accepts any environment type that KitchenEnv::of() can wrap and hands over to the
    // constructor below.
    template<typename Env>
    SqlDeparmentItemsModel(int departmentId, const Env *env, QObject *parent = nullptr)
        : SqlDeparmentItemsModel(departmentId, KitchenEnv::of(env), parent)
    {
    }
    SqlDeparmentItemsModel(int departmentId, KitchenEnv env, QObject *parent = nullptr);
    ~SqlDeparmentItemsModel() override;

    int departmentId() const { return m_departmentId; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void templateUpdate() override;

private:
    // Holds pointers into the environment, which must therefore outlive this model.
    const KitchenEnv m_env;
    const int m_departmentId;
};
