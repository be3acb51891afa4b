#pragma once

#include <QHash>
#include <QList>

#include "entities/department.h"
#include "models/entitymodel.h"

// The rows of the department model with an index from department id to
// row, in which the last row with an id wins (rows whose id is NULL read
// as id 0).
struct DepartmentRows
{
    QList<Department> list;
    QHash<int, qsizetype> byId;

    void append(const Department &department)
    {
        byId.insert(department.id, list.size());
        list.append(department);
    }
};

// The kitchen departments, every row of table `department` (soft-deleted
// ones included) in the order the database returns them. The printer
// editor walks them by position.
class DepartmentModel : public EntityListModel<Department, DepartmentRows>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NameRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
    };

    explicit DepartmentModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The department the index names; a default Department when none.
    Department byId(int id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted departments that no menu row names.
    VoidFuture removeOldEntity(int day = 0) override;
};
