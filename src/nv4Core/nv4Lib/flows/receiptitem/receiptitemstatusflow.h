#pragma once

#include <QString>

#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "flows/iflow.h"

// "receipt_item_status": moves a dish one step along its kitchen status,
// "pending" -> "preparing" -> "ready", and stamps the moment in the dish's
// status-time record. Under the grouping rule every other live dish of the
// same receipt with the same menu position and the same status moves with
// it. All reads and writes of one command are one transaction on the worker
// thread; the changed items and records are upserted and queued in the
// outbox, and "receipt_item" and "receipt_item_status_at" are announced
// once it has committed.
//
// Arguments: "uuid" (the selected item), "receipt_uuid" (its receipt),
// "menu_id" (the menu position); a missing key or a value of another type
// reads as "" or 0.
//
// Answer: [] on success; [message] on failure (a uuid that names no receipt
// item is refused with "Позиция не найдена"). Nothing of a failed command
// stays stored or queued.
class ReceiptItemStatusFlow : public IFlow
{
public:
    ReceiptItemStatusFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The step of one dish, by the terminal's clock read once at its start
    // (now): "pending" becomes "preparing" and `record` (a default record)
    // is filled as the dish's new status-time record, stamped now;
    // "preparing" becomes "ready" and `record` becomes the dish's newest
    // live record with `ready_at` set to now (it stays invalid when the
    // dish has none); any other status changes neither. The dish and a
    // changed record are stamped changeStamp(their stored updated_at, now).
    // Its lookup runs on the calling thread's connection; a failed lookup
    // throws.
    void updateItemStatus(ReceiptItem &item, ReceiptItemStatusAt &record) const;

private:
    // The flow's work inside its transaction: the dish (or its group) one
    // status further, with its status-time record, stored and queued.
    void apply();

    QString m_uuid;
    QString m_receiptUuid;
    int m_menuId = 0;
};
