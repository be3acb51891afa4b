/*
 * Builds the amount rows and their sum in one pass, so the total matches the rows returned;
 * storing them is left to the caller.
 */
#include "cashbalance.h"

#include <QJsonObject>
#include <QJsonValue>

#include "flows/flowbodysupport.h"

CashBalance CashBalance::read(const QJsonArray &elements, const QString &shiftUuid, const QString &type, qint64 now)
{
    CashBalance balance;
    // For [{"amount": 5000}, 7, {"amount": 1500}] the 7 is skipped, two rows are returned and the
    // total is 6500.
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        ShiftAmount amount;
        amount.uuid = FlowBody::newUuid();
        amount.set_shift_uuid(shiftUuid);
        amount.set_legal_entity_id(object.value(QStringLiteral("legal_entity_id")).toInt(0));
        amount.set_amount(object.value(QStringLiteral("amount")).toInteger(0));
        amount.set_type(type);
        amount.created_at = now;
        amount.updated_at = now;
        balance.total += amount.amount;
        balance.amounts.append(amount);
    }
    return balance;
}
