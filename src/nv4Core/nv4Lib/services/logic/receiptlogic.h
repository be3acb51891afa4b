#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "entities/legalentity.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"

// Questions about one receipt: the receipt of an order for a legal entity
// and taxation, its items, payments, totals and flags, its order, legal
// entity and menu rows. Made by LogicService::receipt(); each method runs
// one statement (logicquery.h). "Live" rows are those whose deleted_at is
// NULL.
class ReceiptLogic
{
public:
    explicit ReceiptLogic(const QString &uuid);

    // The receipt of that order, legal entity and taxation, whatever its
    // type, payment or deletion (the first row when several); the bound
    // uuid is not used.
    QFuture<Receipt> search(const QString &orderUuid, const QString &legalEntityUuid,
                            const QString &taxation) const;
    // The receipt with the bound uuid, deleted or not.
    QFuture<Receipt> receipt() const;
    // The live items of the bound receipt (which must exist).
    QFuture<QList<ReceiptItem>> items() const;
    // The live items of that menu id and, unless recipeId is 0, that recipe
    // id; newest first.
    QFuture<QList<ReceiptItem>> groupsItems(int menuId, int recipeId) const;
    // The number of live items of that menu id that are in work.
    QFuture<int> countInWork(int menuId) const;
    // The sum of the live items' totals in kopecks; 0 when none.
    QFuture<qint64> totalItems() const;
    // The live payments of the bound receipt (which must exist).
    QFuture<QList<ReceiptPayment>> listPayment() const;
    // The newest fiscal record of the receipt (which must exist) by
    // created_at; a default ReceiptFiscal when none.
    QFuture<ReceiptFiscal> receiptFiscal() const;
    // True when a live item of the receipt has the EGAIS status "blocked".
    QFuture<bool> hasBlockItems() const;
    // True when an item, deleted or not, sells strong alcohol.
    QFuture<bool> needEgais() const;
    // True when the receipt holds a live item whose uuid is not one of
    // `uuids` (plain uuid texts).
    QFuture<bool> existItem(const QList<QString> &uuids) const;
    // The receipt's order, deleted or not.
    QFuture<Order> order() const;
    // The receipt's legal entity, deleted or not.
    QFuture<LegalEntity> legalEntity() const;
    // One menu row per item of the receipt (deleted items included) whose
    // menu_id names a menu row.
    QFuture<QList<Menu>> menus() const;

private:
    QString m_uuid;
};
