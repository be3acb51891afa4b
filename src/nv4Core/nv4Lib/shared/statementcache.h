#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlQuery;
struct sqlite3;

// The statements a thread has prepared on its connections, kept for the
// next run of the same SQL text: preparing the wide statements of the
// records (the dish's INSERT has some 45 columns) costs about as much as
// running them.
//
// Each thread keeps its own statements per connection name (a connection
// and its queries never leave their thread), at most `capacity` per
// connection; the least recently used one goes first. A kept statement is
// reset after each run (no read transaction or lock stays open) and gets
// every value bound again, by position, on the next.
//
// A statement is kept only where reusing it cannot differ from preparing it
// afresh:
// - the run binds as many values as the statement has placeholders (any
//   other count runs as a statement of its own, with its own error);
// - a statement that returns columns is reused only inside a transaction
//   open on the connection, after a probe of the schema in the same
//   transaction: when anything has changed the schema since (this
//   connection or another one), every kept statement of the connection is
//   dropped and prepared again. SQLite would otherwise prepare it again
//   itself while running it, with the columns of the new schema, which the
//   Qt driver does not expect (its row buffer has the old width). Outside
//   a transaction such a statement is prepared afresh for each run;
// - a statement that failed is dropped; when it failed because the schema
//   changed under it, it runs once more prepared afresh, so that it fails
//   (or succeeds) as a fresh statement would;
// - a connection closed, reopened or removed since loses its statements.
class StatementCache
{
public:
    // Statements kept per connection and thread.
    static constexpr int capacity = 64;

    // Reads the results of the executed statement before it is reset.
    using Reader = std::function<void(QSqlQuery &)>;

    // Prepares (or reuses) `sql` on `db`, binds `values` by position and
    // executes it, on the calling thread; `read` gets the executed query.
    // On failure returns false with the error of the failing step in
    // `error`: prepare's own when the text cannot be prepared.
    static bool run(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                    const Reader &read, QSqlError *error);

    // The SQLite connection under `db`, or null when it is not an open
    // SQLite connection.
    static sqlite3 *connectionHandle(const QSqlDatabase &db);

    // Drops the calling thread's statements of the named connection; call
    // before the connection is closed or pointed at another file.
    static void forget(const QString &connectionName);

    // How many statements the calling thread keeps for the connection, and
    // whether one of them is `sql`.
    static int size(const QSqlDatabase &db);
    static bool holds(const QSqlDatabase &db, const QString &sql);
};
