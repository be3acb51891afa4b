#pragma once

#include "shared/resultcolumns.h"

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

class SqlOrderItemsModel;

// One order card of the orders screen.
struct SqlOrder
{
    QString uuid;
    QString number;
    qint64 createdAt = 0;
    QString tableName;
    QString hallName;
    QString userFirstName;
    QString userLastName;
    QString status;
    QString comment;
    // The order's listed dish rows that are not deleted, and those of them
    // that are ready (all departments).
    int itemCount = 0;
    int itemReadyCount = 0;
    // The order's dish list; set by the list model, not owned.
    SqlOrderItemsModel *itemModel = nullptr;

    static SqlOrder fromRow(const QSqlRecord &record, ResultColumns &columns);

    // The shift's orders with dishes in work, oldest first.
    static KitchenStatement statement(const KitchenFilter &filter);
    // The same without the given orders, which the orders screen never
    // lists: its rows are those of statement() whose status is not "given",
    // and the shift's closed orders are not counted up at every refresh.
    static KitchenStatement listStatement(const KitchenFilter &filter);
};
