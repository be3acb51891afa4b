#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include "entities/shiftamount.h"

// The cash balances that a caller declares when a general shift is opened
// or closed: one ShiftAmount per object element of the array, in order.
// Each element is {"amount": kopecks, "legal_entity_id": id}; a value that
// is missing or not a whole number counts as 0. Elements that are not
// objects are skipped. The total is summed in 64 bits.
struct CashBalance
{
    QList<ShiftAmount> amounts;
    qint64 total = 0;

    // Every amount gets a new uuid and `now` (Unix seconds) as its times;
    // shift_uuid, legal_entity_id, amount and type are marked changed.
    static CashBalance read(const QJsonArray &elements, const QString &shiftUuid, const QString &type, qint64 now);
};
