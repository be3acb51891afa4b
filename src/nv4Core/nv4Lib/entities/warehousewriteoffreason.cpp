#include "warehousewriteoffreason.h"

void WarehouseWriteoffReason::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    for_writeoff = rowField(row, QStringLiteral("for_writeoff")).toBool();
    for_receipt_item = rowField(row, QStringLiteral("for_receipt_item")).toBool();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
