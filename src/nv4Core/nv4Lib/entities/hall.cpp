/*
 * Takes a hall's number, uuid and name from one row.
 */
#include "hall.h"

void Hall::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
}
