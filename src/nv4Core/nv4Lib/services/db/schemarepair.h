#pragma once

#include <QSqlDatabase>
#include <QStringList>

// Brings back columns that a database can lack although its history says
// otherwise. Position 7 of the history records the same name as position 5,
// so a database that recorded that name before position 7 existed never
// received the four `menu` columns of position 7.
namespace SchemaRepair {

// The columns of `menu` that the repair adds when they are missing.
QStringList menuColumns();

// Adds the missing columns; returns false when a statement fails. Records no
// migration name and changes nothing on a complete database.
bool addMissingMenuColumns(const QSqlDatabase &db, QStringList *added = nullptr);

} // namespace SchemaRepair
