#pragma once

#include "shared/resultcolumns.h"

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

// One modification applied to a dish.
struct SqlRecipeChange
{
    // The receipt item that carries the modification.
    QString uuid;
    // The goods the modification option brings in, and its recipe variant.
    QString name;
    QString recipeName;
    double quantity = 0;

    static SqlRecipeChange fromRow(const QSqlRecord &record, ResultColumns &columns);

    // The modifications of a receipt item that are not deleted.
    static KitchenStatement statement(const QString &receiptItemUuid);
    // The same for several receipt items at once: each item's rows in the
    // order statement() lists them, the item's uuid in "uuid".
    static KitchenStatement batchStatement(const QList<QString> &receiptItemUuids);
};
