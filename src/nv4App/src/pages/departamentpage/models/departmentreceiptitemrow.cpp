/*
 * Builds the SQL for one department's dish list and turns each result record into a row.
 * statement() picks a merging or a one-row-per-item text by filter.groupItems, and fromRow() reads
 * either result by column name. Both texts must therefore keep every name that fromRow() asks for,
 * and both take the shift first and the department second.
 */
#include "departmentreceiptitemrow.h"

#include <QVariant>

// Works for both texts of statement() because they share their column names. A column renamed or
// dropped in one text has to change in the other and here too.
DepartmentReceiptItemRow DepartmentReceiptItemRow::fromRow(const QSqlRecord &record, ResultColumns &columns)
{
    DepartmentReceiptItemRow row;
    row.uuid = columns.value(record, QLatin1StringView("uuid")).toString();
    row.name = columns.value(record, QLatin1StringView("name")).toString();
    row.status = columns.value(record, QLatin1StringView("status")).toString();
    row.department_id = columns.value(record, QLatin1StringView("department_id")).toInt();
    row.is_paid = columns.value(record, QLatin1StringView("is_paid")).toBool();
    row.color = columns.value(record, QLatin1StringView("color")).toString();
    row.quantity = columns.value(record, QLatin1StringView("quantity")).toDouble();
    row.created_at = qint64(columns.value(record, QLatin1StringView("created_at")).toULongLong());
    row.measurement = columns.value(record, QLatin1StringView("measurement")).toString();
    row.group_quantity = columns.value(record, QLatin1StringView("group_quantity")).toDouble();
    // NULL for a dish without a recipe, which toString() turns into an empty string; the list
    // model then shows the bare dish name.
    row.recipe_name = columns.value(record, QLatin1StringView("recipe_name")).toString();
    row.is_item_deleted = columns.value(record, QLatin1StringView("is_item_deleted")).toBool();
    return row;
}

// In the merging text group_id decides what may be merged. Bulk goods, items with a changed
// recipe, the two listed system codes and non-simple specifications use their own uuid and so stay
// on separate rows; the rest use menu_id. Two simple items of menu 7 in one order, with quantities
// 1 and 2 and the same recipe, status and deletion state, give one row with group_quantity 3. If
// one of them becomes ready, they split into rows of 1 and 2. The uuid, quantity and created_at
// are not summed: they come from a single item of the group.
KitchenStatement DepartmentReceiptItemRow::statement(const KitchenFilter &filter, int departmentId)
{
    // Of the item's own columns only those the row reads are selected:
    // every selected column is carried through the grouping and the sort.
    static const QString grouped = QStringLiteral(
        "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   "
        "kpo.system_code == 33 OR n.sale_specification != 'simple') THEN ri.uuid   ELSE "
        "ri.menu_id END AS group_id, SUM(ri.quantity) AS group_quantity,  ri.uuid, ri.created_at AS "
        "created_at, ri.quantity, ri.status, o.uuid as order_uuid, m.name, ri.deleted_at IS NOT NULL AS is_item_deleted,  ri.recipe_id, "
        "d.color,  m.measurement,  m.department_id, d.name, o.is_paid,  (SELECT name FROM recipe "
        "  where id = ri.recipe_id) AS recipe_name, n.sale_specification,  (SELECT SUM(ri2.quantity) "
        "FROM `order` o2 JOIN receipt r2 ON r2.order_uuid = o2.uuid JOIN receipt_item ri2 ON "
        "ri2.receipt_uuid = r2.uuid WHERE ri2.menu_id = ri.menu_id AND o2.uuid = '')  "
        "AS total_by_menu_id, EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         "
        "WHERE rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  "
        "FROM receipt_item ri  LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` "
        "o ON r.order_uuid = o.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN "
        "nomenclature n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
        "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id  WHERE "
        "r.shift_uuid = ? AND ri.in_work = 1 AND  r.type != 'return' AND o.status != 'given' AND "
        "o.deleted_at IS NULL AND ri.return_uuid IS NULL AND m.department_id = ? %1  GROUP BY "
        "group_id, recipe_id, o.uuid, is_item_deleted, ri.status ORDER BY ri.created_at ASC;");
    // One row per receipt item. The quantity is selected a second time as group_quantity, so a
    // reader of either field gets the same number here.
    static const QString plain = QStringLiteral(
        " SELECT ri.uuid, ri.deleted_at IS NOT NULL AS is_item_deleted, ri.quantity, m.name, "
        "m.department_id, m.measurement, ri.quantity AS group_quantity, d.name,   ri.status, "
        "ri.created_at, o.is_paid, d.color, ri.created_at, recipe.name AS recipe_name  FROM "
        "receipt_item ri  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN receipt r ON "
        "ri.receipt_uuid = r.uuid  LEFT JOIN 'order' o ON r.order_uuid = o.uuid  LEFT JOIN "
        "department d ON m.department_id = d.id  LEFT JOIN recipe ON recipe.id = ri.recipe_id  "
        "WHERE d.id IS NOT NULL AND ri.in_work = 1 AND o.deleted_at IS NULL AND r.shift_uuid   = ? "
        "AND m.department_id = ? %1 AND o.status != 'given' AND ri.return_uuid IS NULL  ORDER BY "
        "ri.created_at ASC ");
    KitchenStatement statement;
    if (filter.groupItems) {
        // The paid clause holds no placeholder, so the two bound values stay the same whether or
        // not it is put in.
        statement.sql = grouped.arg(filter.paidClause());
        // Bound by position: r.shift_uuid comes before m.department_id in both texts.
        statement.values << filter.shiftUuid << departmentId;
    } else {
        statement.sql = plain.arg(filter.paidClause());
        statement.values << filter.shiftUuid << departmentId;
    }
    return statement;
}
