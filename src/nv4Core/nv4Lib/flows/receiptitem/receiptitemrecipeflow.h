#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "entities/recipechangeto.h"
#include "flows/receiptitem/ichangereceiptitem.h"

// "change_receipt_item_recipe": replaces the modifiers of one receipt item
// by the set the caller sends (options with a quantity and a price, and
// removed ingredients). Rows still wanted are kept, changed quantities
// updated, new entries created and rows no longer sent marked deleted; the
// item is repriced and taken out of work, the order's discounts are spread
// anew and what changed is written and queued in one transaction. Sending
// the stored set again changes nothing.
//
// Arguments: "receipt_item_uuid", "mod_items" ({"modItems": [...]}).
// Answers [] on success (also when nothing changed), [message,
// description] on failure.
class ReceiptItemRecipeFlow : public IChangeReceiptItem
{
public:
    ReceiptItemRecipeFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The first row of the option (by recipe_change_to_id); an empty row
    // when there is none.
    ReceiptItemRecipeChange checkQuantityExistRecipeChange(RecipeChangeTo &option,
                                                           QList<ReceiptItemRecipeChange> &rows);
    // The first row that removes this ingredient (by nomenclature and
    // recipe uuid); an empty row when there is none.
    ReceiptItemRecipeChange checkExistRemovedRecipeChange(const QString &nomenclatureUuid,
                                                          const QString &recipeUuid,
                                                          QList<ReceiptItemRecipeChange> &rows);
    // The stored rows without a counterpart among the new rows, as copies
    // marked deleted now.
    QList<ReceiptItemRecipeChange> unCheckedListRecipe(QList<ReceiptItemRecipeChange> &newRows,
                                                       QList<ReceiptItemRecipeChange> &storedRows);

private:
    // Answers whether anything was written.
    bool body();

    QString receiptItemUuid;
    QJsonObject modItemsArgs;
    QList<int> changeTypeIds;
};
