#pragma once

#include "shared/resultcolumns.h"

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

// One dish line of a department column: one receipt item, or like items of
// one order merged with their quantities summed.
struct DepartmentReceiptItemRow
{
    QString uuid;
    QString name;
    QString status;
    int department_id = 0;
    bool is_paid = false;
    double quantity = 0;
    QString color;
    qint64 created_at = 0;
    QString measurement;
    double group_quantity = 0;
    QString recipe_name;
    bool is_item_deleted = false;

    // The first column of a name where the result has two (the menu
    // item's "name" before the department's).
    static DepartmentReceiptItemRow fromRow(const QSqlRecord &record, ResultColumns &columns);

    // The department's dishes in work in the shift, oldest first; grouped
    // when the terminal merges like dishes.
    static KitchenStatement statement(const KitchenFilter &filter, int departmentId);
};
