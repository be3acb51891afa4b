/*
 * Fills a payment type from a database row, column by column; a NULL id reads as 0, and isValid()
 * then answers false.
 */
#include "paymenttype.h"

void PaymentType::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    type = rowField(row, QStringLiteral("type")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    // NULL reads as false here, although a PaymentType built without a row starts out active.
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    is_fiscal = rowField(row, QStringLiteral("is_fiscal")).toBool();
    icon = rowField(row, QStringLiteral("icon")).toString();
    image = rowField(row, QStringLiteral("image")).toString();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
