#pragma once

#include <QList>

#include "entities/menucategories.h"
#include "models/entitymodel.h"

// The menu categories that lead to something on the menu: not deleted, and
// either named by a menu row or parent of a category that is not deleted;
// ordered by sort position. Categories form a tree through parent_id.
class MenuCategoriesModel : public EntityListModel<MenuCategories>
{
    Q_OBJECT
public:
    enum Roles {
        MenuIdRole = Qt::UserRole + 1,
        MenuUuidRole,
        ParentIdRole,
        NameRole,
        ImageRole,
        IconRole,
        IconColorRole,
        BackgroundColorRole,
        SortPositionRole,
        CreatedAtRole,
        UpdatedAtRole,
        DeletedAtRole,
    };

    explicit MenuCategoriesModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The first category with this id; a default record when none.
    MenuCategories byId(int id) const;
    // The parent of the first category with this id; 0 when none.
    int parentIdById(int id) const;
    // The ids below `id` found in one pass over the list: each row whose
    // parent is `id` or an id found earlier in the pass.
    QList<int> childIds(int id) const;
    // Every category whose parent is `parentId`, in list order.
    QList<MenuCategories> byParentId(int parentId) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the soft-deleted categories that no menu row names.
    VoidFuture removeOldEntity(int day = 0) override;
};
