/*
 * Reads a cash category from a row, with its place in the hierarchy and its permissions.
 */
#include "financecategory.h"

void FinanceCategory::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    parent_id = rowField(row, QStringLiteral("parent_id")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    // For a text value, toBool gives false on empty, "0" or "false" and true on anything else.
    is_active = rowField(row, QStringLiteral("is_active")).toBool();
    // The three permissions are independent, so a category may allow several.
    allow_replenishment = rowField(row, QStringLiteral("allow_replenishment")).toBool();
    allow_expense = rowField(row, QStringLiteral("allow_expense")).toBool();
    allow_transfer = rowField(row, QStringLiteral("allow_transfer")).toBool();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
