/*
 * Looks up modifier definitions by numeric id or by the bound uuid, and lists the ids of one type.
 * No statement here filters on deletion, so a caller that needs live modifiers must check that
 * itself.
 */
#include "recipechangelogic.h"

#include "logicquery.h"

namespace {
const QString kById = QStringLiteral("SELECT * from `recipe_change` WHERE id = ?");
const QString kRecipeChange = QStringLiteral("SELECT * from `recipe_change` WHERE uuid = ?");
const QString kListChangeId = QStringLiteral("SELECT id FROM 'recipe_change' WHERE type = 'change'");
} // namespace

using namespace LogicQuery;

RecipeChangeLogic::RecipeChangeLogic(const QString &uuid)
    : m_uuid(uuid)
{
}

QFuture<RecipeChange> RecipeChangeLogic::byId(int id) const
{
    return one<RecipeChange>(kById, {id});
}

QFuture<RecipeChange> RecipeChangeLogic::recipeChange() const
{
    return one<RecipeChange>(kRecipeChange, {m_uuid});
}

QFuture<QList<int>> RecipeChangeLogic::listChangeId() const
{
    return column<int>(kListChangeId, {}, QStringLiteral("id"));
}
