#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/recipechange.h"

// Modifier definitions (table `recipe_change`). Made by
// LogicService::recipeChange(), bound to a modifier uuid; byId() and
// listChangeId() do not read it.
class RecipeChangeLogic
{
public:
    explicit RecipeChangeLogic(const QString &uuid);

    // The modifier with that id; a default RecipeChange when none.
    QFuture<RecipeChange> byId(int id) const;
    // The modifier with the bound uuid; a default RecipeChange when none.
    QFuture<RecipeChange> recipeChange() const;
    // The ids of every modifier of type "change", deleted and inactive ones
    // included.
    QFuture<QList<int>> listChangeId() const;

private:
    QString m_uuid;
};
