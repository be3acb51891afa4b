#pragma once

#include <QString>

#include "flows/iflow.h"

// "hard_remove_order": deletes an order for good, with all its receipts
// (of any type, deleted or not), their items and the items' modifiers, and
// removes the unsent outbox rows of exactly those rows, so that nothing of
// them is uploaded later. Guarded by the business rule of order removal; the
// selected order is cleared before anything is deleted. Everything runs in
// one transaction on the worker thread's connection: the purge joins it and
// a failure rolls all of it back. Nothing is queued for the purged rows; the
// four tables are announced once the transaction has committed.
//
// Argument: "order_uuid" (a missing or non-string value reads as "").
//
// Answer: [] on success; [message, description] on failure:
// "Невозможно удалить заказ!" with the rule's refusal, or "Заказ не найден!".
class HardRemoveOrderFlow : public IFlow
{
public:
    HardRemoveOrderFlow(AppEnv *env, AppServices services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_orderUuid;
};
