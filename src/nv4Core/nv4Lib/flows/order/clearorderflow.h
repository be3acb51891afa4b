#pragma once

#include "flows/iflow.h"

// "clear_order": empties an order without removing it, in one transaction:
// the live items of its sale receipts are marked deleted with the write-off
// reason (and leave work), those receipts are marked deleted with their
// receipt discount zeroed, and the volume each of the order's keg actions
// drew is given back to its keg while the action is marked deleted. Every
// changed row is stored and queued; the tables are announced after commit.
//
// Arguments: "uuid" (the order) and "reason_uuid" (the write-off reason),
// each "" when missing or not a string. The order must be editable by the
// business rules; an empty or unknown uuid is refused.
// Result: [] or [message, description].
class ClearOrderFlow : public IFlow
{
public:
    ClearOrderFlow(AppEnv *env, const AppServices &services, QJsonObject args);

    QFuture<QList<QJSValue>> run() override;

private:
    QString m_uuid;
    QString m_reasonUuid;
};
