#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include "pages/abstractviewmodel.h"
#include "recipeitemsmodel.h"
#include "recipewithrecipechangerow.h"

// The technological card of one receipt item: its modifications, then the
// items of its recipe, each with the items of its own recipe as a child
// list (one per recipe id, loaded once and shared by every row naming it).
// It refreshes only when asked for another receipt item; a request that
// arrives while a refresh is being announced runs when that one ends.
// Refreshes are announced by the change in the number of rows. Roles are
// numbered from 0.
class RecipeWithRecipeChangeModel : public AbstractViewModel<RecipeWithRecipeChangeRow>
{
    Q_OBJECT
public:
    enum Roles {
        NomenclatureNameRole = 0,
        NomenclatureIdRole,
        RecipeNameRole,
        RecipeIdRole,
        ProcessDescriptionRole,
        QuantityRole,
        RecipeItemModelRole,
    };

    explicit RecipeWithRecipeChangeModel(QObject *parent = nullptr);
    // Deletes the recipe lists it still holds.
    ~RecipeWithRecipeChangeModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void templateUpdate() override;

    // The receipt item shown.
    QString receiptItemUuid() const { return m_uuid; }

public Q_SLOTS:
    void updateByReceiptItemUuid(const QString &uuid);

private:
    // Under the model's mutex (the fill step).
    RecipeItemsModel *createModel(int recipeId);
    void clearUnusedModels(const Rows &rows);

    // The GUI thread only.
    QString m_uuid;
    QString m_queriedUuid;
    // Under the model's mutex.
    ChildModels<int, RecipeItemsModel> m_children;
};
