/*
 * Loads one line of a recipe from a row, with recipe_id naming the recipe it belongs to; NULL
 * columns turn into zero, false or empty text without an error.
 */
#include "recipeitem.h"

void RecipeItem::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    recipe_id = rowField(row, QStringLiteral("recipe_id")).toInt();
    nomenclature_id = rowField(row, QStringLiteral("nomenclature_id")).toInt();
    nomenclature_recipe_id = rowField(row, QStringLiteral("nomenclature_recipe_id")).toInt();
    // The quantities and percents are read as doubles to keep fractions, so compare computed
    // values with a tolerance.
    quantity_writeoff = rowField(row, QStringLiteral("quantity_writeoff")).toDouble();
    quantity_gross = rowField(row, QStringLiteral("quantity_gross")).toDouble();
    quantity_net = rowField(row, QStringLiteral("quantity_net")).toDouble();
    cold_percent = rowField(row, QStringLiteral("cold_percent")).toDouble();
    hot_percent = rowField(row, QStringLiteral("hot_percent")).toDouble();
    quantity = rowField(row, QStringLiteral("quantity")).toDouble();
    // NULL reads as false, so a line with no value here counts as one that cannot be removed; the
    // same goes for can_modified.
    can_remove = rowField(row, QStringLiteral("can_remove")).toBool();
    can_modified = rowField(row, QStringLiteral("can_modified")).toBool();
    // A NULL limit becomes 0 and looks the same as a stored 0, for the maximum as well.
    min_quantity = rowField(row, QStringLiteral("min_quantity")).toDouble();
    max_quantity = rowField(row, QStringLiteral("max_quantity")).toDouble();
    prepare_description = rowField(row, QStringLiteral("prepare_description")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
