#pragma once

#include <QFuture>
#include <QString>

#include "entities/receiptitemstatusat.h"

// The status-time records of dishes (table `receipt_item_status_at`). Made by
// LogicService::receiptItemStatusAt(); each method runs one statement
// (logicquery.h).
class ReceiptItemStatusAtlLogic
{
public:
    explicit ReceiptItemStatusAtlLogic(const QString &uuid);

    // The record whose uuid is the bound text, deleted or not; a default
    // record (isValid() false) when none.
    QFuture<ReceiptItemStatusAt> itemStatusAt() const;
    // The newest live record (not deleted) of the receipt item whose uuid is
    // the bound text: the record that the dish's next status step completes.
    // Newest by created_at, then by the order of writing; a default record
    // when the item has none.
    QFuture<ReceiptItemStatusAt> lastByReceiptItem() const;

private:
    QString m_uuid;
};
