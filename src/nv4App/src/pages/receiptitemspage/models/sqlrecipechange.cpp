/*
 * Reads the modifications of dishes, either for one receipt item or for many in a single
 * statement. Both statements select the same four columns, so fromRow() serves the results of
 * either; a column changed in one text has to change in the other and in fromRow().
 */
#include "sqlrecipechange.h"

#include <QVariant>

// The caller passes the same `columns` for all records of one result. A NULL name becomes an empty
// string and a NULL quantity becomes 0.
SqlRecipeChange SqlRecipeChange::fromRow(const QSqlRecord &record, ResultColumns &columns)
{
    SqlRecipeChange row;
    row.uuid = columns.value(record, QLatin1StringView("uuid")).toString();
    row.name = columns.value(record, QLatin1StringView("name")).toString();
    row.recipeName = columns.value(record, QLatin1StringView("recipe_name")).toString();
    row.quantity = columns.value(record, QLatin1StringView("quantity")).toDouble();
    return row;
}

KitchenStatement SqlRecipeChange::statement(const QString &receiptItemUuid)
{
    // The names come from subselects, so a missing nomenclature row gives a NULL name instead of
    // dropping the modification here.
    static const QString text = QStringLiteral(
        " SELECT ri.uuid, (SELECT name FROM nomenclature n WHERE rct.nomenclature_id = n.id) AS "
        "name,  (SELECT name FROM recipe WHERE id = rct.nomenclature_recipe_id) AS recipe_name, "
        "rirc.quantity  FROM receipt_item ri  JOIN receipt_item_recipe_change rirc  ON "
        "rirc.receipt_item_uuid = ri.uuid  JOIN recipe_change_to rct  ON rirc.recipe_change_to_id "
        "= rct.id  WHERE ri.uuid = ? AND rirc.deleted_at IS NULL ");
    return KitchenStatement{text, {receiptItemUuid}};
}

KitchenStatement SqlRecipeChange::batchStatement(const QList<QString> &receiptItemUuids)
{
    // json_each() unpacks one bound JSON array, so the text stays the same for any number of
    // uuids. Rows of different dishes may interleave in rowid order, which is why each carries its
    // uuid.
    static const QString text = QStringLiteral(
        " SELECT ri.uuid, (SELECT name FROM nomenclature n WHERE rct.nomenclature_id = n.id) AS "
        "name,  (SELECT name FROM recipe WHERE id = rct.nomenclature_recipe_id) AS recipe_name, "
        "rirc.quantity  FROM receipt_item ri  JOIN receipt_item_recipe_change rirc  ON "
        "rirc.receipt_item_uuid = ri.uuid  JOIN recipe_change_to rct  ON rirc.recipe_change_to_id "
        "= rct.id  WHERE ri.uuid IN (SELECT value FROM json_each(?)) AND rirc.deleted_at IS NULL "
        " ORDER BY rirc.rowid ");
    return KitchenStatement{text, {KitchenBatch::jsonList(receiptItemUuids)}};
}
