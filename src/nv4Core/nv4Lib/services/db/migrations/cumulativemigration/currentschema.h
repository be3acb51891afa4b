#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The current schema of the main database: the 64 tables in the order in
// which they are created, each with its column definitions and constraint.
namespace CurrentSchema {

struct Table
{
    const char *name;
    const char *definition;
};

const QList<Table> &tables();
QStringList tableNames();

// "CREATE TABLE IF NOT EXISTS <name> (<definition>)" for a table of the
// current schema, created under the name `as` when one is given (a table
// being rebuilt); plain CREATE TABLE when ifNotExists is false.
QString createStatement(const QString &table, const QString &as = QString(),
                        bool ifNotExists = true);

} // namespace CurrentSchema
