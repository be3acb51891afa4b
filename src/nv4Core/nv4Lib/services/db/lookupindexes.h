#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The secondary indexes of the program's own lookups (a receipt's dishes, a
// dish's status-time records, the shift's receipts and orders, the unsent
// outbox rows, ...). The schema itself has none; they are made at every
// start after the migrations, each in a transaction of its own, and are
// not migrations. An index changes how fast a statement runs, never what it
// returns.
namespace LookupIndexes {

struct Index
{
    QString name;
    QString table;
    QStringList columns;
};

// Every index, in the order they are made.
const QList<Index> &all();

// Makes every missing index (CREATE INDEX IF NOT EXISTS), one transaction
// each. Returns false (logged) when one of them fails; the others are still
// made. A table that does not exist is skipped.
bool create(const QSqlDatabase &db);

// Drops every index of the list that exists (for comparisons of results).
bool drop(const QSqlDatabase &db);

} // namespace LookupIndexes
