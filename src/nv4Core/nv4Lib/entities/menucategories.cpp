/*
 * Reads one category node; the tree itself is not built here, as the node only carries its
 * parent's id.
 */
#include "menucategories.h"

void MenuCategories::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toInt();
    uuid = rowField(row, QStringLiteral("uuid")).toString();
    parent_id = rowField(row, QStringLiteral("parent_id")).toInt();
    name = rowField(row, QStringLiteral("name")).toString();
    image = rowField(row, QStringLiteral("image")).toString();
    icon = rowField(row, QStringLiteral("icon")).toString();
    icon_color = rowField(row, QStringLiteral("icon_color")).toString();
    background_color = rowField(row, QStringLiteral("background_color")).toString();
    // The number matters for ordering: as integers 9 comes before 10, while as text "10" would
    // sort before "9".
    sort_position = rowField(row, QStringLiteral("sort_position")).toInt();
    created_at = rowField(row, QStringLiteral("created_at")).toLongLong();
    updated_at = rowField(row, QStringLiteral("updated_at")).toLongLong();
    deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
}
