#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/kegaction.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"

// Questions about one receipt item (a dish or goods line): the item, the
// return line of a sold item, items by a list of uuids, its keg action and
// modifiers, whether a marking
// code is on a sold item that still counts, and the item's nomenclature id.
// Made by LogicService::receiptItem(); each method runs one statement
// (logicquery.h).
class ReceiptItemLogic
{
public:
    explicit ReceiptItemLogic(const QString &uuid);

    // The item with the bound uuid, deleted or not.
    QFuture<ReceiptItem> item() const;
    // The return line that takes back the sold item `soldItemUuid`, deleted
    // or not; the bound uuid is not used.
    QFuture<ReceiptItem> byReturnItem(const QString &soldItemUuid) const;
    // The items whose uuid is in the list, deleted or not, in the order of
    // the database; an empty list finds only an item whose uuid is empty.
    // The bound uuid is not used.
    QFuture<QList<ReceiptItem>> listByUuids(const QList<QString> &uuids) const;
    // The keg operation recorded for the item (the first row when several),
    // deleted or not; a default KegAction when none.
    QFuture<KegAction> kegAction() const;
    // The live modifiers of the item.
    QFuture<QList<ReceiptItemRecipeChange>> receiptItemRecipeChanges() const;
    // True when a live sold item (no return line itself, not taken back by a
    // live return line) carries exactly this marking code.
    QFuture<bool> isContainsCode(const QString &markcode) const;
    // The nomenclature id of the item's menu row; 0 when there is none.
    QFuture<int> nomenclatureId() const;

private:
    QString m_uuid;
};
