/*
 * Builds the SQL that reads the dish lines of orders and turns each record of the result into a
 * row. Two base texts, one merging like dishes and one listing them singly, serve both
 * statement(), for one order, and batchStatement(), for many. The batch texts are cut from the
 * base texts by replacing exact fragments, so a change of wording or spacing in a base text has to
 * be repeated in the fragments. Values are bound by position and must be appended in the order of
 * the question marks.
 */
#include "sqlorderitem.h"

#include <QVariant>

// Columns are found by name, so both base texts must select each name read here. The caller passes
// one ResultColumns for all records of a result. recipeChangeModel stays null until the list model
// sets it.
SqlOrderItem SqlOrderItem::fromRow(const QSqlRecord &record, ResultColumns &columns)
{
    SqlOrderItem row;
    row.uuid = columns.value(record, QLatin1StringView("uuid")).toString();
    row.quantity = columns.value(record, QLatin1StringView("quantity")).toDouble();
    // The plain text selects ri.quantity under this name too, so both quantities are filled in
    // either mode.
    row.groupQuantity = columns.value(record, QLatin1StringView("group_quantity")).toDouble();
    row.createdAt = columns.value(record, QLatin1StringView("created_at")).toLongLong();
    row.name = columns.value(record, QLatin1StringView("name")).toString();
    row.color = columns.value(record, QLatin1StringView("color")).toString();
    row.status = columns.value(record, QLatin1StringView("status")).toString();
    row.measurement = columns.value(record, QLatin1StringView("measurement")).toString();
    row.recipeName = columns.value(record, QLatin1StringView("recipe_name")).toString();
    row.comment = columns.value(record, QLatin1StringView("comment")).toString();
    row.isItemDeleted = columns.value(record, QLatin1StringView("is_item_deleted")).toBool();
    return row;
}

namespace {

// The order's dish lines, like dishes merged; %1 the department clause.
const QString &orderItemsGrouped()
{
    // Of the item's own columns only those the row reads are selected:
    // every selected column is carried through the grouping and the sort.
    static const QString grouped = QStringLiteral(
        "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   "
        "kpo.system_code == 33 OR n.sale_specification != 'simple') THEN ri.uuid   ELSE "
        "ri.menu_id END AS group_id, SUM(ri.quantity) AS group_quantity,  ri.uuid, ri.created_at AS "
        "created_at, ri.quantity, ri.status, ri.comment, o.uuid as order_uuid, m.name, ri.deleted_at IS NOT NULL AS is_item_deleted,  ri.recipe_id, "
        "d.color,  m.measurement, recipe.name AS recipe_name,  (SELECT name FROM recipe   where id "
        "= ri.recipe_id) AS recipe_name, n.sale_specification,  (SELECT SUM(ri2.quantity) FROM "
        "`order` o2 JOIN receipt r2 ON r2.order_uuid = o2.uuid JOIN receipt_item ri2 ON "
        "ri2.receipt_uuid = r2.uuid  WHERE ri2.menu_id = ri.menu_id AND o2.uuid = ?)  AS "
        "total_by_menu_id,  EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         "
        "WHERE rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  "
        "FROM receipt_item ri LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o "
        "ON r.order_uuid = o.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN nomenclature "
        "n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
        "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id LEFT "
        "JOIN recipe ON ri.recipe_id = recipe.id  WHERE o.uuid = ? AND ri.return_uuid IS NULL AND "
        "ri.in_work = 1 AND r.type != 'return' %1 GROUP BY group_id, recipe_id, ri.status, "
        "is_item_deleted ORDER BY created_at ASC;");
    // Items of a menu entry share group_id unless a CASE condition gives them their own uuid. Two
    // items of menu 7 with quantities 1 and 2 and the same recipe, status and deleted flag become
    // one line with group_quantity 3. Its uuid, quantity and comment are not aggregated: SQLite
    // takes them from a single item of the group.
    return grouped;
}

// The order's dishes one by one; %1 the department clause.
const QString &orderItemsPlain()
{
    static const QString plain = QStringLiteral(
        "SELECT ri.uuid, ri.deleted_at IS NOT NULL AS is_item_deleted, ri.quantity, ri.comment, "
        "ri.quantity AS group_quantity, ri.created_at, ri.status, m.name, m.measurement, d.color, "
        "recipe.name AS recipe_name FROM   receipt_item ri  LEFT JOIN receipt r ON "
        "ri.receipt_uuid = r.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN department d "
        "ON m.department_id = d.id LEFT JOIN recipe ON ri.recipe_id = recipe.id  WHERE ri.in_work "
        "= 1 AND r.order_uuid = ? %1 AND ri.return_uuid IS NULL  ORDER BY ri.created_at ASC;");
    return plain;
}

QString orderItemsDepartments(const KitchenFilter &filter)
{
    // With no departments the clause is empty and %1 vanishes, so dishes of every department pass.
    // Otherwise idPlaceholders() must give as many question marks as idValues() gives values.
    return filter.departmentIds.isEmpty() ? QString()
                                          : QStringLiteral("AND d.id IN (%1)").arg(filter.idPlaceholders());
}

// Replaces a part that the statement holds exactly once.
QString orderItemsReplaced(QString text, const QString &from, const QString &to)
{
    // The count guards against base texts that have drifted from the fragments. Where asserts are
    // compiled out, a fragment that is not found leaves the text unchanged.
    Q_ASSERT(text.count(from) == 1);
    return text.replace(from, to);
}

} // namespace

KitchenStatement SqlOrderItem::statement(const KitchenFilter &filter, const QString &orderUuid)
{
    const QString departments = orderItemsDepartments(filter);
    KitchenStatement statement;
    if (filter.groupItems) {
        statement.sql = orderItemsGrouped().arg(departments);
        // The uuid is bound twice: first for the total_by_menu_id subquery, which stands in the
        // select list, then for the WHERE clause. The department ids follow, as %1 comes after
        // both.
        statement.values << orderUuid << orderUuid;
    } else {
        statement.sql = orderItemsPlain().arg(departments);
        statement.values << orderUuid;
    }
    statement.values << filter.idValues();
    return statement;
}

KitchenStatement SqlOrderItem::batchStatement(const KitchenFilter &filter, const QList<QString> &orderUuids)
{
    // The lines of each order merge within the order only, as in
    // statement().
    static const QString grouped = [] {
        // The whole list of orders is bound as one JSON value, so the text has the same
        // placeholders for one order or fifty and can be built once.
        QString text = orderItemsReplaced(orderItemsGrouped(), QStringLiteral("WHERE o.uuid = ?"),
                                          QStringLiteral("WHERE o.uuid IN (SELECT value FROM json_each(?))"));
        // The subquery now takes the order from the outer row, which leaves the list as the only
        // value to bind before the department ids.
        text = orderItemsReplaced(text, QStringLiteral("AND o2.uuid = ?)"), QStringLiteral("AND o2.uuid = o.uuid)"));
        // Read from the listed orders to their dishes.
        text = orderItemsReplaced(text,
                                  QStringLiteral("FROM receipt_item ri LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  "
                                                 "LEFT JOIN `order` o ON r.order_uuid = o.uuid"),
                                  QStringLiteral("FROM `order` o JOIN receipt r ON r.order_uuid = o.uuid JOIN "
                                                 "receipt_item ri ON ri.receipt_uuid = r.uuid"));
        // Without o.uuid in the key, one item of menu 7 in each of two orders would merge into a
        // single line of 2 instead of two lines of 1.
        return orderItemsReplaced(text, QStringLiteral("GROUP BY group_id"),
                                  QStringLiteral("GROUP BY o.uuid, group_id"));
    }();
    static const QString plain = [] {
        QString text = orderItemsReplaced(orderItemsPlain(), QStringLiteral("r.order_uuid = ?"),
                                                QStringLiteral("r.order_uuid IN (SELECT value FROM json_each(?))"));
        // The inner join drops no line that the LEFT JOIN kept: the condition on r.order_uuid
        // already rejects items without a receipt.
        text = orderItemsReplaced(text, QStringLiteral("FROM   receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid"),
                                  QStringLiteral("FROM receipt r JOIN receipt_item ri ON ri.receipt_uuid = r.uuid"));
        // The plain base text does not select the order's uuid, which the caller needs to split
        // the result by order. The grouped one already does.
        return orderItemsReplaced(text, QStringLiteral("SELECT ri.uuid,"),
                                  QStringLiteral("SELECT r.order_uuid, ri.uuid,"));
    }();
    KitchenStatement statement;
    // The cached texts still hold %1, as the departments may differ from call to call; arg()
    // returns a filled copy.
    statement.sql = (filter.groupItems ? grouped : plain).arg(orderItemsDepartments(filter));
    statement.values << KitchenBatch::jsonList(orderUuids);
    statement.values << filter.idValues();
    return statement;
}
