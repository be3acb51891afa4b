#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "entities/menu.h"
#include "entities/nomenclature.h"
#include "flows/receiptitem/ichangereceiptitem.h"

class MenuModel;
class RecipeModel;
class RecipeChangeModel;
class RecipeChangeToModel;

// "create_receipt_item": adds one line (one receipt item) for a menu item to
// the selected order, on the order's sale receipt for the menu item's legal
// entity and taxation (found, revived or created). The line is priced (menu
// or free price plus the recipe's price), gets its modifiers with their cost
// spread over the unit price, takes the keg's marking data and draws its
// volume from the keg for a draught product, and the order's discounts are
// spread anew. Everything is written and queued in one transaction.
//
// Arguments: "id" (menu id), "qty", "is_mod", "markcode", "recipe_id",
// "mod_items" ({"modItems": [...]}), "keg_uuid", "free_price" (kopecks),
// "receipt_item_uuid" (a new uuid when absent). Answers [false] on success,
// [message, description] on failure.
class CreateReceiptItemFlow : public IChangeReceiptItem
{
public:
    CreateReceiptItemFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // A new "full" receipt of the selected order, written and queued.
    Receipt createReceipt(const QString &taxation, const QString &legalEntityUuid);
    // The new line, after it and everything the discount spread changed
    // have been written and queued.
    ReceiptItem createItem(const QString &receiptUuid, const Menu &menu, const Nomenclature &nomenclature);
    // The line's modifier rows; spreads their cost over the item's price and
    // total.
    QList<ReceiptItemRecipeChange> onModifier(ReceiptItem &item);

private:
    void body();
    // The order's sale receipt for the legal entity and taxation: a live one
    // first, else a deleted one; an empty receipt when there is none.
    Receipt findFullReceipt(const QString &orderUuid, const QString &legalEntityUuid,
                            const QString &taxation) const;

    int m_menuId = 0;
    bool m_isMod = false;
    QString m_markcode;
    double m_quantity = 0;
    int m_recipeId = 0;
    QJsonObject m_modItems;
    QString m_kegUuid;
    qint64 m_freePrice = 0;
    QString m_receiptItemUuid;
    QString m_rrStatus;
    QString m_rrDescription;

    MenuModel *m_menuModel = nullptr;
    RecipeModel *m_recipeModel = nullptr;
    RecipeChangeModel *m_recipeChangeModel = nullptr;
    RecipeChangeToModel *m_recipeChangeToModel = nullptr;
};
