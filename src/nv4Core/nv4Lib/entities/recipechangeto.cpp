/*
 * Loads one modifier option from a row; recipe_change_id leads to its RecipeChange, and a
 * ReceiptItemRecipeChange refers to the option by recipe_change_to_id.
 */
#include "recipechangeto.h"

void RecipeChangeTo::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    recipe_change_id = rowField(row, QStringLiteral("recipe_change_id")).toInt();
    nomenclature_recipe_id = rowField(row, QStringLiteral("nomenclature_recipe_id")).toInt();
    nomenclature_id = rowField(row, QStringLiteral("nomenclature_id")).toInt();
    // A fraction such as 0.5 survives here, while the two step limits below are whole numbers;
    // NULL gives 0 in all three.
    step_quantity = rowField(row, QStringLiteral("step_quantity")).toDouble();
    step_max = rowField(row, QStringLiteral("step_max")).toInt();
    step_min = rowField(row, QStringLiteral("step_min")).toInt();
    is_sub_free = rowField(row, QStringLiteral("is_sub_free")).toBool();
    price = rowField(row, QStringLiteral("price")).toLongLong();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
