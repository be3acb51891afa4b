#include "table.h"

void Table::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    hall_uuid = rowField(row, QStringLiteral("hall_uuid")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    x = rowField(row, QStringLiteral("x")).toDouble();
    y = rowField(row, QStringLiteral("y")).toDouble();
    width = rowField(row, QStringLiteral("width")).toDouble();
    height = rowField(row, QStringLiteral("height")).toDouble();
    shape = rowField(row, QStringLiteral("shape")).toString();
    max_guests = rowField(row, QStringLiteral("max_guests")).toInt();
}
