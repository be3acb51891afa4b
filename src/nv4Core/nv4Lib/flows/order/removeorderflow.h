#pragma once

#include "flows/iflow.h"

// "remove_order": soft-deletes an empty order, its live table booking and
// that booking's table links in one transaction (the tables become free),
// stores and queues each changed row, announces the order table and clears
// the selected order. Receipts and items stay untouched: the business rule
// refuses an order that still has live items on its sale receipts.
//
// Argument: "uuid", the order ("" when missing or not a string).
// Result: [] or [message, description].
class RemoveOrderFlow : public IFlow
{
public:
    RemoveOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

    // The form of the booking rows' text times (UTC).
    static QString bookingTime(const QDateTime &utc);

private:
    QString m_uuid;
};
