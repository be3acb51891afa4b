#pragma once

#include <QFuture>

#include "entities/recipechangeto.h"

// One option of a modifier (table `recipe_change_to`), by id. Made by
// LogicService::recipeChangeTo().
class RecipeChangeToLogic
{
public:
    explicit RecipeChangeToLogic(int id);

    // The option, deleted or not; a default RecipeChangeTo when none.
    QFuture<RecipeChangeTo> recipeChangeTo() const;

private:
    int m_id;
};
