#pragma once

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

// One item of a recipe, with the recipe's minimum production and step of
// additional production. Quantities are as stored.
struct RecipeItemRow
{
    QString name;
    QString prepare_description;
    double quantity_writeoff = 0;
    double quantity_gross = 0;
    double quantity_net = 0;
    double cold_percent = 0;
    double hot_percent = 0;
    double quantity = 0;
    double min_quantity_in = 0;
    double step_quantity_in = 0;

    static RecipeItemRow fromRow(const QSqlRecord &record);

    // The items of a recipe with their nomenclature names.
    static KitchenStatement statement(int recipeId);
};
