/*
 * Builds the SQL for the order cards and reads each record into a card. statement() covers the
 * shift's orders with dishes in work, and listStatement() derives the screen's narrower query by
 * editing that text, so the two share their columns and bound values.
 */
#include "sqlorder.h"

#include <QVariant>

// Reads by the aliases set in statement(), such as table_name and ri_count. The itemModel pointer
// stays null here.
SqlOrder SqlOrder::fromRow(const QSqlRecord &record, ResultColumns &columns)
{
    SqlOrder row;
    row.uuid = columns.value(record, QLatin1StringView("uuid")).toString();
    row.number = columns.value(record, QLatin1StringView("number")).toString();
    row.createdAt = columns.value(record, QLatin1StringView("created_at")).toLongLong();
    row.tableName = columns.value(record, QLatin1StringView("table_name")).toString();
    row.hallName = columns.value(record, QLatin1StringView("hall_name")).toString();
    row.userFirstName = columns.value(record, QLatin1StringView("user_firstname")).toString();
    row.userLastName = columns.value(record, QLatin1StringView("user_lastname")).toString();
    row.status = columns.value(record, QLatin1StringView("status")).toString();
    row.comment = columns.value(record, QLatin1StringView("comment")).toString();
    row.itemCount = columns.value(record, QLatin1StringView("ri_count")).toInt();
    row.itemReadyCount = columns.value(record, QLatin1StringView("ri_ready_count")).toInt();
    return row;
}

KitchenStatement SqlOrder::statement(const KitchenFilter &filter)
{
    // The order's dishes in work of the given departments, read through the
    // order's receipts.
    static const QString departments = QStringLiteral(
        " SELECT COUNT(*) FROM receipt r2  JOIN receipt_item ri2 ON ri2.receipt_uuid = "
        "r2.uuid  LEFT JOIN menu m ON "
        "ri2.menu_id = m.id  LEFT JOIN department d ON m.department_id = d.id  WHERE r2.order_uuid = "
        "o.uuid AND d.id IN (%1) AND  ri2.in_work = 1 ");
    // Deleted dishes are left out of the counts but not out of the joined rows. Three dishes in
    // work, one deleted and one of the others ready, give ri_count 2 and ri_ready_count 1. An
    // order whose dishes in work are all deleted is still listed, with a count of 0.
    static const QString text = QStringLiteral(
        " SELECT   o.uuid, o.number, o.created_at, o.status, o.comment, t.name AS table_name,   "
        "h.name AS hall_name, u.firstname AS user_firstname,   u.lastname AS user_lastname, "
        "COUNT(CASE WHEN ri.deleted_at IS NULL THEN ri.uuid ELSE NULL END) AS ri_count,   "
        "SUM(CASE WHEN ri.status = 'ready' AND ri.deleted_at IS NULL THEN 1 ELSE 0 END) AS "
        "ri_ready_count  FROM 'order' o  LEFT JOIN receipt r ON r.order_uuid = o.uuid  LEFT JOIN "
        "receipt_item ri ON ri.receipt_uuid = r.uuid  LEFT JOIN 'table' t ON o.table_uuid = "
        "t.uuid  LEFT JOIN hall h ON t.hall_uuid = h.uuid  LEFT JOIN user_general u ON "
        "o.created_by = u.id  WHERE ri.in_work = 1 AND ri.return_uuid IS NULL AND  o.deleted_at IS "
        "NULL AND o.shift_uuid = ? %1 %2 GROUP BY o.uuid  ORDER BY o.created_at ASC ");
    // Keeps an order when at least one of its dishes in work belongs to the terminal's
    // departments. It only selects orders: the two counts still cover the dishes of all
    // departments.
    const QString departmentClause = filter.departmentIds.isEmpty()
        ? QString()
        : QStringLiteral("AND (%1) > 0 ").arg(departments.arg(filter.idPlaceholders()));
    KitchenStatement statement;
    statement.sql = text.arg(filter.paidClause(), departmentClause);
    // The shift's placeholder comes before the department clause in the text, so its value must
    // come before the ids.
    statement.values << filter.shiftUuid;
    statement.values << filter.idValues();
    return statement;
}

KitchenStatement SqlOrder::listStatement(const KitchenFilter &filter)
{
    KitchenStatement listed = statement(filter);
    static const QString shift = QStringLiteral("o.shift_uuid = ?");
    // The edit below depends on this exact wording, and replace() would change every match. A
    // reworded condition in statement() would leave the given orders in; the check catches that in
    // debug builds only, as Q_ASSERT is compiled out of release ones.
    Q_ASSERT(listed.sql.count(shift) == 1);
    // The new text keeps the single placeholder, so the values already bound still fit. IS NOT
    // also keeps an order whose status is NULL, which != would drop.
    listed.sql.replace(shift, QStringLiteral("o.shift_uuid = ? AND o.status IS NOT 'given'"));
    return listed;
}
