/*
 * Builds the query for the dish cards of a shift and turns its records into rows. The filter picks
 * between a text that merges like dishes of an order and one that lists each item, and both take
 * the same two clauses and the same values in the same order. Both must also select all the
 * columns that fromRow() looks up by name, so a field added there needs a column in each text.
 */
#include "sqlreceiptitem.h"

#include <QVariant>

// The caller keeps one ResultColumns for a whole result and passes it with each record.
// recipeChangeModel is not read from the record and stays null here.
SqlReceiptItem SqlReceiptItem::fromRow(const QSqlRecord &record, ResultColumns &columns)
{
    SqlReceiptItem row;
    row.uuid = columns.value(record, QLatin1StringView("uuid")).toString();
    row.receiptUuid = columns.value(record, QLatin1StringView("receipt_uuid")).toString();
    row.menuId = columns.value(record, QLatin1StringView("menu_id")).toInt();
    // Read as unsigned and then cast to the signed field; a NULL time becomes 0.
    row.createdAt = qint64(columns.value(record, QLatin1StringView("created_at")).toULongLong());
    // The mixed case of this name follows the alias used in both texts.
    row.orderCreatedAt = qint64(columns.value(record, QLatin1StringView("order_createdAt")).toULongLong());
    row.comment = columns.value(record, QLatin1StringView("comment")).toString();
    row.menuName = columns.value(record, QLatin1StringView("name")).toString();
    row.menuImage = columns.value(record, QLatin1StringView("image")).toString();
    row.menuIcon = columns.value(record, QLatin1StringView("icon")).toString();
    row.recipeName = columns.value(record, QLatin1StringView("recipe_name")).toString();
    row.orderNumber = columns.value(record, QLatin1StringView("order_number")).toString();
    row.tableName = columns.value(record, QLatin1StringView("table_name")).toString();
    row.hallName = columns.value(record, QLatin1StringView("hall_name")).toString();
    row.userFirstName = columns.value(record, QLatin1StringView("user_firstname")).toString();
    row.userLastName = columns.value(record, QLatin1StringView("user_lastname")).toString();
    row.quantity = columns.value(record, QLatin1StringView("quantity")).toDouble();
    // In the plain text this is the item's own quantity again, so a reader of the row need not
    // know which text ran.
    row.groupQuantity = columns.value(record, QLatin1StringView("group_quantity")).toDouble();
    row.measurement = columns.value(record, QLatin1StringView("measurement")).toString();
    row.status = columns.value(record, QLatin1StringView("status")).toString();
    // A NULL recipe_id converts to 0 and counts as no recipe; an id of 5 gives true.
    row.hasRecipe = columns.value(record, QLatin1StringView("recipe_id")).toInt() != 0;
    row.isItemDeleted = columns.value(record, QLatin1StringView("is_item_deleted")).toBool();
    return row;
}

KitchenStatement SqlReceiptItem::statement(const KitchenFilter &filter)
{
    // Of the item's own columns only those the row reads are selected:
    // every selected column is carried through the grouping and the sort.
    static const QString grouped = QStringLiteral(
        "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   "
        "kpo.system_code == 33 OR n.sale_specification != 'simple') THEN ri.uuid   ELSE "
        "ri.menu_id END AS group_id, SUM(ri.quantity) AS group_quantity,  ri.uuid, ri.receipt_uuid, "
        "ri.menu_id, ri.created_at AS created_at, ri.comment, ri.quantity, ri.status, o.uuid as "
        "order_uuid, m.name,  ri.recipe_id, ri.deleted_at IS NOT NULL AS is_item_deleted,  "
        "d.color,  m.measurement, m.image, m.icon,  o.number AS order_number,  o.created_at AS "
        "order_createdAt,  t.name AS table_name, h.name AS hall_name, u.firstname AS "
        "user_firstname,  u.lastname AS user_lastname,  (SELECT name FROM recipe   where id = "
        "ri.recipe_id) AS recipe_name, n.sale_specification,  (SELECT SUM(ri2.quantity) FROM `order` o2 JOIN receipt r2 ON r2.order_uuid = o2.uuid "
        "JOIN receipt_item ri2 ON ri2.receipt_uuid = r2.uuid WHERE ri2.menu_id = ri.menu_id AND o2.uuid = '')  AS "
        "total_by_menu_id, EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         "
        "WHERE rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  "
        "FROM receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` "
        "o ON r.order_uuid = o.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN "
        "nomenclature n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
        "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id  LEFT "
        "JOIN 'table' t ON o.table_uuid = t.uuid  LEFT JOIN hall h ON t.hall_uuid = h.uuid  LEFT "
        "JOIN user_general u ON o.created_by = u.id  LEFT JOIN recipe ON recipe.id = ri.recipe_id "
        " WHERE r.shift_uuid = ? AND ri.return_uuid IS NULL AND o.deleted_at IS NULL AND o.status "
        "!= 'given' AND ri.in_work = 1 AND  r.type != 'return' AND ri.status != 'ready' %1 %2  "
        "GROUP BY group_id, recipe_id, o.uuid, is_item_deleted, ri.status ORDER BY created_at "
        "ASC;");
    // No merging happens in this text. Its menu_id comes from the joined menu row, so an item
    // whose menu row is absent has NULL here, which fromRow() turns into 0. In the grouped text
    // the key includes o.uuid: quantities 1 and 1.5 of one simple dish in an order, alike in
    // recipe, status and deleted flag, give a card of 2.5, while the same dish in another order
    // keeps its own card.
    static const QString plain = QStringLiteral(
        " SELECT ri.uuid, ri.deleted_at IS NOT NULL AS is_item_deleted, ri.receipt_uuid, "
        "ri.created_at, ri.comment, ri.quantity, ri.quantity AS group_quantity, ri.status, "
        "ri.recipe_id, recipe.name AS recipe_name, m.id AS menu_id, m.name, m.measurement, "
        "m.image, m.icon,   o.number AS order_number, o.created_at AS order_createdAt, t.name AS "
        "  table_name, h.name AS hall_name, u.firstname AS user_firstname, u.lastname AS   "
        "user_lastname  FROM receipt_item ri  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN "
        "department d ON m.department_id = d.id  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  "
        "LEFT JOIN 'order' o ON r.order_uuid = o.uuid  LEFT JOIN 'table' t ON o.table_uuid = "
        "t.uuid  LEFT JOIN hall h ON t.hall_uuid = h.uuid  LEFT JOIN user_general u ON "
        "o.created_by = u.id  LEFT JOIN recipe ON recipe.id = ri.recipe_id  WHERE r.shift_uuid = ? "
        "AND ri.in_work = 1 AND ri.status != 'ready' AND o.deleted_at IS NULL AND o.status != "
        "'given' %1 %2 AND ri.return_uuid IS NULL  ORDER BY ri.created_at ASC;");
    // Once departments are chosen, a dish without a department drops out as well, because NULL IN
    // (...) is not true. With none chosen the clause is empty and such dishes stay.
    const QString departments = filter.departmentIds.isEmpty()
        ? QString()
        : QStringLiteral("AND d.id IN (%1)").arg(filter.idPlaceholders());
    KitchenStatement statement;
    // %1 takes the paid clause and %2 the departments, both in one arg() call, so text inserted
    // for the first is not searched for the second.
    statement.sql = (filter.groupItems ? grouped : plain).arg(filter.paidClause(), departments);
    // The shift has the first question mark in both texts and the department ids come after it.
    // Nothing is bound in between, so paidClause() must not bring a placeholder of its own.
    statement.values << filter.shiftUuid;
    statement.values << filter.idValues();
    return statement;
}
