#pragma once

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

class FilteredDepartmentItemViewModel;

// One column of the department screen: a department with the number of its
// dishes in each kitchen status.
struct DepartmentRow
{
    int id = 0;
    QString name;
    QString color;
    int pendingCount = 0;
    int prepareCount = 0;
    int readyCount = 0;
    // The department's filtered dish list; set by the list model, not owned.
    FilteredDepartmentItemViewModel *itemModel = nullptr;

    // The columns "id", "name", "color", "ri_pending_count",
    // "ri_prepare_count" and "ri_ready_count" of a result row.
    static DepartmentRow fromRecord(const QSqlRecord &record);

    // Every department (or the terminal's), ordered by creation, with the
    // counts of their dishes in work in the shift.
    static KitchenStatement statement(const KitchenFilter &filter);
};
