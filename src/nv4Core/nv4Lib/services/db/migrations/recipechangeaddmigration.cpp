#include "recipechangeaddmigration.h"

#include "services/db/migrationsteps.h"

using namespace MigrationSteps;

QString RecipeChangeAddMigration::name() const
{
    return QStringLiteral("RecipeChangeAddMigration");
}

bool RecipeChangeAddMigration::up(const QSqlDatabase &db)
{
    return MigrationSteps::up(db, name(),
        {
            addColumn("receipt_item_recipe_change", "removed_nomenclature_uuid TEXT"),
            addColumn("receipt_item_recipe_change", "removed_nomenclature_recipe_uuid TEXT"),
            addColumn("receipt_item_recipe_change", "is_removed BOOLEAN DEFAULT 0"),
            addColumn("receipt_item_recipe_change", "step_quantity NUMERIC"),
            addColumn("recipe_item", "can_remove BOOLEAN DEFAULT 0"),
            addColumn("recipe_item", "nomenclature_recipe_id INTEGER"),
            addColumn("recipe_change", "max_steps INTEGER"),
        },
        NV_MIGRATION_SOURCE);
}

bool RecipeChangeAddMigration::down(const QSqlDatabase &db)
{
    return MigrationSteps::down(db, name(),
        {
            dropColumn("receipt_item_recipe_change", "removed_nomenclature_uuid"),
            dropColumn("receipt_item_recipe_change", "removed_nomenclature_recipe_uuid"),
            dropColumn("receipt_item_recipe_change", "is_removed"),
            dropColumn("receipt_item_recipe_change", "step_quantity"),
            dropColumn("recipe_item", "can_remove"),
            dropColumn("recipe_item", "nomenclature_recipe_id"),
            dropColumn("recipe_change", "max_steps"),
        },
        NV_MIGRATION_SOURCE);
}
