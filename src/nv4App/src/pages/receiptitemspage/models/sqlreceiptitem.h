#pragma once

#include "shared/resultcolumns.h"

#include <QSqlRecord>
#include <QString>

#include "pages/kitchenfilter.h"

class SqlRecipeChangeModel;

// One dish card of the dish screen: a receipt item in work and not ready,
// or like items of one order merged with their quantities summed.
struct SqlReceiptItem
{
    QString uuid;
    QString receiptUuid;
    int menuId = 0;
    qint64 createdAt = 0;
    qint64 orderCreatedAt = 0;
    QString comment;
    QString menuName;
    QString menuImage;
    QString menuIcon;
    QString recipeName;
    QString orderNumber;
    QString tableName;
    QString hallName;
    QString userFirstName;
    QString userLastName;
    double quantity = 0;
    double groupQuantity = 0;
    QString measurement;
    QString status;
    bool hasRecipe = false;
    bool isItemDeleted = false;
    // The card's modification list; set by the list model, not owned.
    SqlRecipeChangeModel *recipeChangeModel = nullptr;

    static SqlReceiptItem fromRow(const QSqlRecord &record, ResultColumns &columns);

    // The shift's dishes in work that are not ready, oldest first; grouped
    // when the terminal merges like dishes.
    static KitchenStatement statement(const KitchenFilter &filter);
};
