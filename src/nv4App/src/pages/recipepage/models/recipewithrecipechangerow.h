#pragma once

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

class RecipeItemsModel;

// One component of a dish's technological card: a modification applied to
// the receipt item, or an item of the dish's recipe.
struct RecipeWithRecipeChangeRow
{
    QString nomenclatureName;
    QString recipeName;
    QString prepareDescription;
    int nomenclatureId = 0;
    int recipeId = 0;
    double quantity = 0;
    // The items of the component's recipe; set by the list model, not owned.
    RecipeItemsModel *recipeItemModel = nullptr;

    static RecipeWithRecipeChangeRow fromRow(const QSqlRecord &record);

    // The receipt item's live modifications first, then its recipe's items.
    static KitchenStatement statement(const QString &receiptItemUuid);
};
