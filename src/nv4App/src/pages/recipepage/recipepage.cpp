#include "recipepage.h"

RecipePage::RecipePage(const AppEnv *env, QObject *parent)
    : IPage(env, parent)
{
}

RecipePage::~RecipePage() = default;

RecipeWithRecipeChangeModel *RecipePage::recipeWithRecipeChangeModel()
{
    return &m_recipeWithRecipeChangeModel;
}

void RecipePage::enabled() {}

void RecipePage::disabled() {}
