#pragma once

#include "pages/ipage.h"
#include "pages/recipepage/models/recipewithrecipechangemodel.h"

// Controller of the recipe screen: the technological card of the dish that
// QML shows, through recipeWithRecipeChangeModel.updateByReceiptItemUuid().
class RecipePage : public IPage
{
    Q_OBJECT
    Q_PROPERTY(RecipeWithRecipeChangeModel *recipeWithRecipeChangeModel READ
                   recipeWithRecipeChangeModel CONSTANT FINAL)
public:
    explicit RecipePage(const AppEnv *env, QObject *parent = nullptr);
    ~RecipePage() override;

    RecipeWithRecipeChangeModel *recipeWithRecipeChangeModel();

public Q_SLOTS:
    // The card refreshes only when asked for another dish.
    void enabled() override;
    void disabled() override;

private:
    RecipeWithRecipeChangeModel m_recipeWithRecipeChangeModel;
};
