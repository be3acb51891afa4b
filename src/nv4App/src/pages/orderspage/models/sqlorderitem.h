#pragma once

#include "shared/resultcolumns.h"

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

class SqlRecipeChangeModel;

// One dish line of an order card: one dish row, or like dishes of the
// order in the same state merged with their quantities summed.
struct SqlOrderItem
{
    QString uuid;
    double quantity = 0;
    double groupQuantity = 0;
    qint64 createdAt = 0;
    QString name;
    QString color;
    QString status;
    QString measurement;
    QString recipeName;
    QString comment;
    bool isItemDeleted = false;
    // The dish's modification list; set by the list model, not owned.
    SqlRecipeChangeModel *recipeChangeModel = nullptr;

    static SqlOrderItem fromRow(const QSqlRecord &record, ResultColumns &columns);

    // The order's dishes in work (of the terminal's departments), oldest
    // first; grouped when the terminal merges like dishes.
    static KitchenStatement statement(const KitchenFilter &filter, const QString &orderUuid);
    // The same for several orders at once: each order's lines in the order
    // statement() lists them, the order's uuid in "order_uuid".
    static KitchenStatement batchStatement(const KitchenFilter &filter, const QList<QString> &orderUuids);
};
