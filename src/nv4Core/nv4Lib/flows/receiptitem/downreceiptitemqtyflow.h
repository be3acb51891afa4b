#pragma once

#include <QJsonArray>

#include "flows/receiptitem/ichangereceiptitem.h"

// "down_receipt_item_qty": lowers a line of piece goods to a number of
// units. The surplus unit rows are marked deleted with a warehouse
// write-off reason, units not yet in work first; the order's discounts are
// spread anew, the receipt is marked deleted when no live item is left on
// it, and the changes are written and queued in one transaction. Lines of
// bulk menu items are refused.
//
// Arguments: "reason_uuid", "qty" (the number of units to remain),
// "uuids_array" (the line's unit rows). Answers [] on success, [message,
// description] on failure.
class DownReceiptItemQtyFlow : public IChangeReceiptItem
{
public:
    DownReceiptItemQtyFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // Up to `count` rows, those not in work first (each pass in row order),
    // as copies marked deleted at `timestamp`, out of work, with the reason.
    QList<ReceiptItem> collectItemsToDelete(const QList<ReceiptItem> &rows, int count, qint64 timestamp) const;

private:
    void body();

    QString m_reasonUuid;
    double m_quantity = 0;
    QJsonArray m_uuids;
};
