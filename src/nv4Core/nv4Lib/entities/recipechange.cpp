/*
 * Loads a modifier from a row; its options are separate RecipeChangeTo records that point back by
 * recipe_change_id and are not loaded here.
 */
#include "recipechange.h"

void RecipeChange::fromRow(const QSqlRecord &row)
{
    // Modifiers are told apart by this id; the uuid may repeat, so a map keyed by uuid could merge
    // different rows.
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    recipe_change_group_id = rowField(row, QStringLiteral("recipe_change_group_id")).toInt();
    nomenclature_recipe_id = rowField(row, QStringLiteral("nomenclature_recipe_id")).toInt();
    nomenclature_id = rowField(row, QStringLiteral("nomenclature_id")).toInt();
    is_required = rowField(row, QStringLiteral("is_required")).toBool();
    is_multiple = rowField(row, QStringLiteral("is_multiple")).toBool();
    // NULL reads as 0, the same as a stored 0.
    max_steps = rowField(row, QStringLiteral("max_steps")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    type = rowField(row, QStringLiteral("type")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
