#include "sqlorderitem.h"

#include <QVariant>

SqlOrderItem SqlOrderItem::fromRow(const QSqlRecord &record)
{
    SqlOrderItem row;
    row.uuid = record.value(QStringLiteral("uuid")).toString();
    row.quantity = record.value(QStringLiteral("quantity")).toDouble();
    row.groupQuantity = record.value(QStringLiteral("group_quantity")).toDouble();
    row.createdAt = record.value(QStringLiteral("created_at")).toLongLong();
    row.name = record.value(QStringLiteral("name")).toString();
    row.color = record.value(QStringLiteral("color")).toString();
    row.status = record.value(QStringLiteral("status")).toString();
    row.measurement = record.value(QStringLiteral("measurement")).toString();
    row.recipeName = record.value(QStringLiteral("recipe_name")).toString();
    row.comment = record.value(QStringLiteral("comment")).toString();
    row.isItemDeleted = record.value(QStringLiteral("is_item_deleted")).toBool();
    return row;
}

KitchenStatement SqlOrderItem::statement(const KitchenFilter &filter, const QString &orderUuid)
{
    static const QString grouped = QStringLiteral(
        "SELECT  CASE WHEN (m.is_bulk OR ri.is_recipe_change OR kpo.system_code == 31 OR   "
        "kpo.system_code == 33 OR n.sale_specification != 'simple') THEN ri.uuid   ELSE "
        "ri.menu_id END AS group_id, SUM(ri.quantity) AS group_quantity,  ri.*, o.uuid as "
        "order_uuid, m.name, ri.deleted_at IS NOT NULL AS is_item_deleted,  ri.recipe_id, "
        "d.color,  m.measurement, recipe.name AS recipe_name,  (SELECT name FROM recipe   where id "
        "= ri.recipe_id) AS recipe_name, n.sale_specification,  (SELECT SUM(quantity) FROM "
        "receipt_item ri2 LEFT JOIN receipt r2 ON  ri2.receipt_uuid = r2.uuid LEFT JOIN `order` o2 "
        "ON r2.order_uuid = o2.uuid  WHERE ri2.menu_id = ri.menu_id AND o2.uuid = ?)  AS "
        "total_by_menu_id,  EXISTS (     SELECT 1 FROM receipt_item_recipe_change rir         "
        "WHERE rir.receipt_item_uuid = ri.uuid AND rir.deleted_at IS NULL     ) AS is_have_mod  "
        "FROM receipt_item ri LEFT JOIN receipt r ON ri.receipt_uuid = r.uuid  LEFT JOIN `order` o "
        "ON r.order_uuid = o.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN nomenclature "
        "n ON m.nomenclature_id = n.id  LEFT JOIN kkt_payment_object kpo ON "
        "m.kkt_payment_object_id = kpo.id  LEFT JOIN department d ON m.department_id = d.id LEFT "
        "JOIN recipe ON ri.recipe_id = recipe.id  WHERE o.uuid = ? AND ri.return_uuid IS NULL AND "
        "ri.in_work = 1 AND r.type != 'return' %1 GROUP BY group_id, recipe_id, ri.status, "
        "is_item_deleted ORDER BY created_at ASC;");
    static const QString plain = QStringLiteral(
        "SELECT ri.uuid, ri.deleted_at IS NOT NULL AS is_item_deleted, ri.quantity, ri.comment, "
        "ri.quantity AS group_quantity, ri.created_at, ri.status, m.name, m.measurement, d.color, "
        "recipe.name AS recipe_name FROM   receipt_item ri  LEFT JOIN receipt r ON "
        "ri.receipt_uuid = r.uuid  LEFT JOIN menu m ON ri.menu_id = m.id  LEFT JOIN department d "
        "ON m.department_id = d.id LEFT JOIN recipe ON ri.recipe_id = recipe.id  WHERE ri.in_work "
        "= 1 AND r.order_uuid = ? %1 AND ri.return_uuid IS NULL  ORDER BY ri.created_at ASC;");
    const QString departments = filter.departmentIds.isEmpty()
        ? QString()
        : QStringLiteral("AND d.id IN (%1)").arg(filter.idPlaceholders());
    KitchenStatement statement;
    if (filter.groupItems) {
        statement.sql = grouped.arg(departments);
        statement.values << orderUuid << orderUuid;
    } else {
        statement.sql = plain.arg(departments);
        statement.values << orderUuid;
    }
    statement.values << filter.idValues();
    return statement;
}
