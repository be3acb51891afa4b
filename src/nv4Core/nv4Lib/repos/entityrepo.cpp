/*
 * Turns inserts and the removal of an order into lists of statements and runs each list as one
 * unit. The public methods build the list, dispatch() picks the thread, and runStatements()
 * executes it there, under an AtomicScope unless the list holds a single statement. The connection
 * is fetched inside runStatements(), once the thread is settled, because Qt lets a connection be
 * used just by the thread that owns it.
 */
#include "entityrepo.h"

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSqlError>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <optional>

namespace {

// One SQL text and its bound values, in the order of its question marks.
struct Statement
{
    QString sql;
    QVariantList values;
};

// One fixed name is enough even if scopes nest, since SQLite takes the most recent savepoint of
// that name.
const QString kSavepoint = QStringLiteral("entity_repo");

// Makes a run of statements one unit: its own BEGIN IMMEDIATE transaction
// when none is open on the connection, else a savepoint inside the open one.
// Not committed, it undoes everything done since it was opened.
class AtomicScope
{
public:
    explicit AtomicScope(const QSqlDatabase &db)
        : m_db(db)
    {
        // SQLite refuses a BEGIN inside an open transaction, so a nested unit has to be a
        // savepoint.
        if (SqlTransaction::isOpen(m_db)) {
            AsyncSQLQuery::run(m_db, QStringLiteral("SAVEPOINT ") + kSavepoint);
            m_savepoint = true;
        } else {
            m_tx.emplace(m_db);
            m_tx->begin();
        }
    }

    ~AtomicScope()
    {
        // Reached without commit() when a statement threw; everything since the constructor is
        // then undone.
        if (m_done)
            return;
        if (m_savepoint) {
            try {
                AsyncSQLQuery::run(m_db, QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
                // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE
                // takes it off.
                AsyncSQLQuery::run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
            } catch (const AppException &) {
                // The caller's transaction is failing anyway; its rollback undoes the rest.
            }
        }
        // m_tx rolls back in its destructor.
    }

    void commit()
    {
        if (m_savepoint)
            AsyncSQLQuery::run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
        else
            m_tx->commit();
        // Set last, so that a commit or release that throws still leads to the undo in the
        // destructor.
        m_done = true;
    }

private:
    QSqlDatabase m_db;
    bool m_savepoint = false;
    bool m_done = false;
    // Empty in savepoint mode, where the transaction belongs to the caller and must not be ended
    // here.
    std::optional<SqlTransaction> m_tx;
};

void runStatements(const QList<Statement> &statements)
{
    QSqlDatabase db = ThreadStorage::instance()->database();
    // SQLite already applies a single statement whole or not at all, so it needs no scope.
    if (statements.size() == 1) {
        AsyncSQLQuery::run(db, statements.first().sql, statements.first().values);
        return;
    }
    AtomicScope scope(db);
    for (const Statement &s : statements)
        AsyncSQLQuery::run(db, s.sql, s.values);
    scope.commit();
}

// Runs the work on the global pool when called on the GUI thread, else at
// once on the calling thread; failures end up in the future.
QFuture<void> dispatch(const QList<Statement> &statements)
{
    auto *app = QCoreApplication::instance();
    // The list is captured by copy, since the lambda may run after the caller's list is gone. With
    // no application object the work runs on the calling thread.
    if (app && QThread::currentThread() == app->thread())
        return poolRun([statements] { runStatements(statements); });

    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    try {
        // Nothing may be thrown past this point: callers expect a failure in the future, as with
        // the pool.
        runStatements(statements);
    } catch (const QException &e) {
        promise.setException(e);
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return future;
}

QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

} // namespace

QFuture<void> EntityRepo::insertRows(const QString &table, const QStringList &columns,
                                     const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return finishedFuture();

    // A column named twice keeps its first value: bind each name once.
    QStringList names;
    // For each kept name, the index of its value in a row. Columns uuid, name, UUID give the names
    // uuid, name and the positions 0, 1; the third value is not bound.
    QList<int> positions;
    for (int i = 0; i < columns.size(); ++i) {
        // SQLite compares column names without regard to case, so "UUID" repeats "uuid".
        if (names.contains(columns.at(i), Qt::CaseInsensitive))
            continue;
        names.append(columns.at(i));
        positions.append(i);
    }

    const QString head = QStringLiteral("INSERT INTO `%1` (%2) VALUES ")
                             .arg(table, names.join(QLatin1String(", ")));
    const QString tuple = QLatin1Char('(')
                          + QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))
                          + QLatin1Char(')');
    // Ten columns give 999 / 10 = 99 rows per statement, so 250 rows become statements of 99, 99
    // and 52. The inner qMax avoids a division by zero; the outer one keeps at least one row when
    // there are more than 999 columns, as a step of 0 would never end the loop below.
    const int rowsPerStatement = qMax(1, maxBoundValuesPerStatement / qMax(1, int(names.size())));

    QList<Statement> statements;
    for (qsizetype start = 0; start < rows.size(); start += rowsPerStatement) {
        const qsizetype end = qMin(rows.size(), start + rowsPerStatement);
        Statement s;
        QStringList tuples;
        s.values.reserve((end - start) * names.size());
        for (qsizetype r = start; r < end; ++r) {
            const QVariantList &row = rows.at(r);
            // A row shorter than the column list is filled up with NULL, so the number of values
            // matches the marks.
            for (int pos : positions)
                s.values.append(pos < row.size() ? row.at(pos) : QVariant());
            tuples.append(tuple);
        }
        s.sql = head + tuples.join(QLatin1String(", ")) + QLatin1Char(';');
        statements.append(s);
    }
    return dispatch(statements);
}

QFuture<void> EntityRepo::deleteOrderWithContent(const QString &orderUuid)
{
    const QVariantList uuid{orderUuid};
    // The order runs from the innermost rows outwards, because each subquery finds its rows
    // through receipt or receipt_item. If the receipts went first, their items could no longer be
    // found and would stay behind.
    const QList<Statement> statements{
        {QStringLiteral("DELETE FROM receipt_item_recipe_change WHERE receipt_item_uuid IN(SELECT ri.uuid "
                        "FROM receipt_item ri JOIN receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?)"),
         uuid},
        {QStringLiteral("DELETE FROM receipt_item WHERE uuid IN(SELECT ri.uuid FROM receipt_item ri JOIN "
                        "receipt r ON ri.receipt_uuid = r.uuid WHERE r.order_uuid = ?)"),
         uuid},
        {QStringLiteral("DELETE FROM receipt WHERE uuid IN(SELECT r.uuid FROM receipt r WHERE r.order_uuid = ?)"),
         uuid},
        {QStringLiteral("DELETE FROM `order` WHERE uuid = ?"), uuid},
    };
    return dispatch(statements);
}
