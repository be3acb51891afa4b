#pragma once

#include <QFuture>

#include "entities/recipe.h"

// One recipe, by id. Made by LogicService::recipe().
class RecipeLogic
{
public:
    explicit RecipeLogic(int id);

    // The recipe (the first row when several carry the id), deleted or
    // inactive ones included; a default Recipe when none.
    QFuture<Recipe> recipe() const;

private:
    int m_id;
};
