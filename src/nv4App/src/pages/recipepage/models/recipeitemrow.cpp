/*
 * Turns the items of one recipe into rows: statement() selects them by recipe id and fromRow()
 * picks the values out by column name.
 */
#include "recipeitemrow.h"

#include <QVariant>

RecipeItemRow RecipeItemRow::fromRow(const QSqlRecord &record)
{
    RecipeItemRow row;
    row.name = record.value(QStringLiteral("name")).toString();
    row.prepare_description = record.value(QStringLiteral("prepare_description")).toString();
    row.quantity_writeoff = record.value(QStringLiteral("quantity_writeoff")).toDouble();
    row.quantity_gross = record.value(QStringLiteral("quantity_gross")).toDouble();
    row.quantity_net = record.value(QStringLiteral("quantity_net")).toDouble();
    row.cold_percent = record.value(QStringLiteral("cold_percent")).toDouble();
    row.hot_percent = record.value(QStringLiteral("hot_percent")).toDouble();
    row.quantity = record.value(QStringLiteral("quantity")).toDouble();
    row.min_quantity_in = record.value(QStringLiteral("min_quantity_in")).toDouble();
    row.step_quantity_in = record.value(QStringLiteral("step_quantity_in")).toDouble();
    return row;
}

KitchenStatement RecipeItemRow::statement(int recipeId)
{
    // n.name stands before ri.* because a lookup by name takes the first match. An item without a
    // nomenclature row stays, with an empty name; a recipe without items yields no rows, since the
    // condition is on ri. The minimum and step repeat on every row.
    static const QString text = QStringLiteral(
        " SELECT n.name, ri.*, r.min_quantity_in, r.step_quantity_in FROM recipe r  LEFT JOIN "
        "recipe_item ri ON ri.recipe_id = r.id  LEFT JOIN nomenclature n ON ri.nomenclature_id = "
        "n.id  WHERE ri.recipe_id = ?; ");
    return KitchenStatement{text, {recipeId}};
}
