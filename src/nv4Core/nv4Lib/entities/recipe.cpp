/*
 * Loads a recipe variant from a row, reading columns by name and overwriting every field, so a
 * Recipe filled a second time keeps no old values.
 */
#include "recipe.h"

void Recipe::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    nomenclature_id = rowField(row, QStringLiteral("nomenclature_id")).toInt();
    recipe_size_id = rowField(row, QStringLiteral("recipe_size_id")).toInt();
    is_default = rowField(row, QStringLiteral("is_default")).toBool();
    name = rowField(row, QStringLiteral("name")).toString();
    price = rowField(row, QStringLiteral("price")).toLongLong();
    quantity = rowField(row, QStringLiteral("quantity")).toDouble();
    // active_from and active_to are doubles, unlike the 64-bit times below. A NULL becomes 0, so a
    // missing bound cannot be told from a stored 0.
    active_from = rowField(row, QStringLiteral("active_from")).toDouble();
    active_to = rowField(row, QStringLiteral("active_to")).toDouble();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    // isValid() tests the id only, so a recipe with a deletion time still passes it.
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
    quantity_in = rowField(row, QStringLiteral("quantity_in")).toDouble();
    min_quantity_in = rowField(row, QStringLiteral("min_quantity_in")).toDouble();
    step_quantity_in = rowField(row, QStringLiteral("step_quantity_in")).toDouble();
    process_description = rowField(row, QStringLiteral("process_description")).toString();
}
