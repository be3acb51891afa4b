/*
 * Fetches a single modifier option by the numeric id given at construction; checking for deletion
 * is left to the caller.
 */
#include "recipechangetologic.h"

#include "logicquery.h"

namespace {
const QString kRecipeChangeTo = QStringLiteral("SELECT * from `recipe_change_to` WHERE id = ?");
} // namespace

using namespace LogicQuery;

RecipeChangeToLogic::RecipeChangeToLogic(int id)
    : m_id(id)
{
}

QFuture<RecipeChangeTo> RecipeChangeToLogic::recipeChangeTo() const
{
    return one<RecipeChangeTo>(kRecipeChangeTo, {m_id});
}
