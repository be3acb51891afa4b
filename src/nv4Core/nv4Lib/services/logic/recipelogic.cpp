/*
 * Fetches a single recipe row by the numeric id given at construction, whatever its state.
 */
#include "recipelogic.h"

#include "logicquery.h"

namespace {
const QString kRecipe = QStringLiteral(" SELECT r.*  FROM recipe r  WHERE r.id = ?");
} // namespace

using namespace LogicQuery;

RecipeLogic::RecipeLogic(int id)
    : m_id(id)
{
}

QFuture<Recipe> RecipeLogic::recipe() const
{
    return one<Recipe>(kRecipe, {m_id});
}
