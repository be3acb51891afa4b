/*
 * Declares a list model tied to one recipe id for its whole life, so showing another recipe takes
 * another object.
 */
#pragma once

#include <QHash>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "recipeitemrow.h"

// The items of one recipe, loaded once by the constructor and never
// reloaded. Roles are numbered from 0.
class RecipeItemsModel : public AbstractViewModel<RecipeItemRow>
{
    Q_OBJECT
public:
    // The values 0 to 9 coincide with Qt's built-in roles: asking for Qt::DisplayRole, which is 0,
    // returns the item's name.
    enum Roles {
        NomenclatureNameRole = 0,
        PrepareDescriptionRole,
        QuantityWriteoffRole,
        QuantityGrossRole,
        QuantityNetRole,
        ColdPercentRole,
        HotPercentRole,
        QuantityRole,
        MinQuantityInRole,
        StepQuantityInRole,
    };

    explicit RecipeItemsModel(int recipeId, QObject *parent = nullptr);
    ~RecipeItemsModel() override;

    int recipeId() const { return m_recipeId; }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private Q_SLOTS:
    void templateUpdate() override;

private:
    const int m_recipeId;
};
