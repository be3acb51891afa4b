/*
 * Counts the shift's dishes in work for each department and reads every result record into a
 * screen column. The items are filtered in a subquery before they are joined to the departments,
 * so a department with no matching dish keeps its row, with three zero counts.
 */
#include "departmentrow.h"

#include <QVariant>

// Leaves itemModel null; the list model fills it in after this call.
DepartmentRow DepartmentRow::fromRecord(const QSqlRecord &record)
{
    DepartmentRow row;
    row.id = record.value(QStringLiteral("id")).toInt();
    row.name = record.value(QStringLiteral("name")).toString();
    row.color = record.value(QStringLiteral("color")).toString();
    row.pendingCount = record.value(QStringLiteral("ri_pending_count")).toInt();
    row.prepareCount = record.value(QStringLiteral("ri_prepare_count")).toInt();
    row.readyCount = record.value(QStringLiteral("ri_ready_count")).toInt();
    return row;
}

// The counts are of receipt items, not of portions: one pending item with quantity 3 adds 1 to
// ri_pending_count. Moving the item conditions into the outer WHERE would drop the departments
// without dishes.
KitchenStatement DepartmentRow::statement(const KitchenFilter &filter)
{
    // The shift's dishes are read through the shift's receipts.
    static const QString text = QStringLiteral(
        " WITH filtered_ri AS (   SELECT ri.*, r.shift_uuid    FROM receipt r   JOIN "
        "receipt_item ri ON r.uuid = ri.receipt_uuid   LEFT JOIN `order` o ON o.uuid = r.order_uuid   "
        "JOIN shift s ON s.uuid = r.shift_uuid    WHERE ri.in_work = 1      AND r.shift_uuid = ? "
        "     AND o.deleted_at IS NULL      AND ri.return_uuid IS NULL      %1 AND o.status != "
        "'given'  )  SELECT d.*, SUM( CASE WHEN ri.status = 'pending' THEN 1 ELSE 0 END ) AS "
        "ri_pending_count, SUM( CASE WHEN ri.status = 'preparing' THEN 1 ELSE 0 END ) AS "
        "ri_prepare_count, SUM( CASE WHEN ri.status = 'ready' THEN 1 ELSE 0 END ) AS "
        "ri_ready_count  FROM department d LEFT JOIN menu m ON m.department_id = d.id LEFT JOIN "
        "filtered_ri ri ON ri.menu_id = m.id  %2  GROUP BY d.id  ORDER BY d.created_at;");
    // Departments 4 and 9 give "WHERE d.id IN (?,?)"; with no ids there is no clause and all
    // departments are listed.
    const QString departments = filter.departmentIds.isEmpty()
        ? QString()
        : QStringLiteral("WHERE d.id IN (%1)").arg(filter.idPlaceholders());
    KitchenStatement statement;
    statement.sql = text.arg(filter.paidClause(), departments);
    // The shift's placeholder stands in the subquery, ahead of the department ids, so its value is
    // added first.
    statement.values << filter.shiftUuid;
    statement.values << filter.idValues();
    return statement;
}
