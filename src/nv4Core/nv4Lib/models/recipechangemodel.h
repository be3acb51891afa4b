#pragma once

#include <QHash>

#include "entities/recipechange.h"
#include "models/entitymodel.h"

// The rows of the modifier model with their two indexes, built together:
// the uuid and the id of each record give the row of the last record that
// carries it (an empty uuid is one key like any other).
struct RecipeChangeRows
{
    QList<RecipeChange> list;
    QHash<QString, int> byUuid;
    QHash<int, int> byId;

    void append(const RecipeChange &change)
    {
        const int row = int(list.size());
        byUuid.insert(change.uuid, row);
        byId.insert(change.id, row);
        list.append(change);
    }
};

// Every row of `recipe_change` (the modifiers, soft-deleted ones included),
// in ascending id order, with lookups by id and by uuid.
class RecipeChangeModel : public EntityListModel<RecipeChange, RecipeChangeRows>
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        UuidRole,
        PriceRole,
        NameRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    explicit RecipeChangeModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Copies through the indexes; a default record when the key is unknown.
    RecipeChange byId(int id) const;
    RecipeChange byUuid(QString uuid) const;
    // The row of the first record with this id, or -1.
    int indexOf(const int &id) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes every soft-deleted modifier.
    VoidFuture removeOldEntity(int day = 0) override;
};
