/*
 * Reads one payment object kind from a row.
 */
#include "kktpaymentobject.h"

void KktPaymentObject::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    // The conversion from text drops leading zeros: "04" becomes 4, so the original spelling
    // cannot be rebuilt from the field.
    system_code = rowField(row, QStringLiteral("system_code")).toInt();
    system_name = rowField(row, QStringLiteral("system_name")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
}
