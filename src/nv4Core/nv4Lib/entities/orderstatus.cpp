/*
 * Loads one order status from a row, with both its name and its title.
 */
#include "orderstatus.h"

void OrderStatus::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    title = rowField(row, QStringLiteral("title")).toString();
    color = rowField(row, QStringLiteral("color")).toString();
    // Inactive statuses are loaded too; leaving them out is up to the caller.
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
}
