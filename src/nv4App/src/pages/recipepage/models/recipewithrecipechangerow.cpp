/*
 * Reads the card of a receipt item as one result made of two parts: the modifications applied to
 * it and the items of its recipe. Both parts fill the same fields, so the rest of the code need
 * not tell them apart.
 */
#include "recipewithrecipechangerow.h"

#include <QVariant>

RecipeWithRecipeChangeRow RecipeWithRecipeChangeRow::fromRow(const QSqlRecord &record)
{
    RecipeWithRecipeChangeRow row;
    row.nomenclatureName = record.value(QStringLiteral("name")).toString();
    row.nomenclatureId = record.value(QStringLiteral("nomenclature_id")).toInt();
    row.recipeName = record.value(QStringLiteral("recipe_name")).toString();
    // NULL when no recipe is found, which gives 0, the id for which RecipeItemsModel loads
    // nothing.
    row.recipeId = record.value(QStringLiteral("recipe_id")).toInt();
    row.prepareDescription = record.value(QStringLiteral("prepare_description")).toString();
    row.quantity = record.value(QStringLiteral("exit_qty")).toDouble();
    return row;
}

// Column names come from the first SELECT and the second is matched by position, so both must list
// their columns in the same order. UNION merges rows equal in all columns: a modification whose
// recipe has three items with the same description appears once. source_order puts modifications
// (1) before recipe items (2).
KitchenStatement RecipeWithRecipeChangeRow::statement(const QString &receiptItemUuid)
{
    // Deleted modifications are left out, as on the dish cards.
    static const QString text = QStringLiteral(
        " SELECT 1 AS source_order, n.name, n.id AS nomenclature_id, r.name AS recipe_name, "
        "ritem.prepare_description, r.id AS recipe_id, rirc.quantity AS exit_qty  FROM "
        "receipt_item_recipe_change rirc  JOIN recipe_change_to rct ON rct.id = "
        "rirc.recipe_change_to_id  JOIN nomenclature n ON n.id = rct.nomenclature_id  LEFT JOIN "
        "recipe r ON rct.nomenclature_recipe_id = r.id  LEFT JOIN recipe_item ritem ON "
        "ritem.recipe_id = r.id  WHERE rirc.receipt_item_uuid = ? AND rirc.deleted_at IS NULL AND "
        "n.deleted_at IS NULL  UNION   SELECT 2 AS source_order, n.name, n.id, (SELECT r.name FROM "
        "recipe r WHERE  r.nomenclature_id = n.id) AS recipe_id, ritem.prepare_description,  "
        "(SELECT r.id FROM recipe r WHERE r.nomenclature_id = n.id) AS recipe_id, ritem.quantity "
        "AS exit_qty  FROM receipt_item ri   JOIN recipe r ON ri.recipe_id = r.id  JOIN "
        "recipe_item ritem ON ritem.recipe_id = r.id  JOIN nomenclature n ON "
        "ritem.nomenclature_id = n.id  WHERE ri.uuid = ? AND n.deleted_at IS NULL  ORDER BY "
        "source_order");
    // Each half of the UNION has its own placeholder, hence the uuid twice.
    return KitchenStatement{text, {receiptItemUuid, receiptItemUuid}};
}
