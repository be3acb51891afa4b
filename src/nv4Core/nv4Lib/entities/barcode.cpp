/*
 * Fills a barcode record from a query row by column name; a column missing from the row resets its
 * field to 0 or empty.
 */
#include "barcode.h"

void Barcode::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    menu_id = rowField(row, QStringLiteral("menu_id")).toInt();
    barcode = rowField(row, QStringLiteral("barcode")).toByteArray();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
