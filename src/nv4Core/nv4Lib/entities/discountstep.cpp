/*
 * Loads one step of a discount; discount_id ties it to its parent, and the steps are not sorted or
 * checked here.
 */
#include "discountstep.h"

void DiscountStep::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    discount_id = rowField(row, QStringLiteral("discount_id")).toInt();
    step = rowField(row, QStringLiteral("step")).toInt();
    percent = rowField(row, QStringLiteral("percent")).toInt();
    // Read as 64-bit, since amounts may exceed the int range.
    up_amount = rowField(row, QStringLiteral("up_amount")).toLongLong();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
}
