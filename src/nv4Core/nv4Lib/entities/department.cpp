/*
 * Fills a department from one database row, matching columns by name and not by position.
 */
#include "department.h"

void Department::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    // Times are read as 64-bit integers.
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
