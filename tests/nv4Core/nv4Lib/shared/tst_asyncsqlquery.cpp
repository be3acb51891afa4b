/*
 * Runs SQL through AsyncSQLQuery on a temporary SQLite database and checks results, bindings,
 * failures, transactions and the connections that ThreadStorage hands out. On a worker thread a
 * statement has run by the time exec() returns; from the main thread it goes to the pool, so tests
 * there wait for the future. Each thread works on its own connection, which follows the configured
 * file when that changes. init() and cleanup() give every test function and data row a new
 * database, so row counts and ids start afresh.
 */
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/resultcolumns.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"
#include "testsupport.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

class TstAsyncSqlQuery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void workerSyntaxErrorIsFinishedDbException();
    void guiThreadRunsOnPool();
    void guiThreadFailureReachesHandler();
    void boundValuesRoundTrip_data();
    void boundValuesRoundTrip();
    void rowsAffectedAndInsertId();
    void twoStatementsFailAsWhole();
    void emptySelectSucceeds();
    void workerRollbackLeavesNoRows();
    void transactionHelper();
    void connectionsPerThread();
    void connectionEndsWithItsThread();
    void reopensOnNewFile_data();
    void reopensOnNewFile();
    void logDatabaseIsSeparate();
    void columnsReadByNameAsTheRecordDoes();

private:
    // Replaced for each test run; its path() is also the file name that the connection tests
    // expect.
    std::unique_ptr<TempDatabase> m_db;
};

void TstAsyncSqlQuery::init()
{
    m_db = std::make_unique<TempDatabase>();
    // INTEGER PRIMARY KEY makes SQLite number the rows itself, starting at 1 in an empty table.
    // rowsAffectedAndInsertId() relies on that.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)")));
}

void TstAsyncSqlQuery::cleanup()
{
    // Pool threads keep their connections; let them re-point on the next file.
    QThreadPool::globalInstance()->waitForDone();
    // Comes after the wait, so that no query on the global pool is still using the file. Tests
    // with a pool of their own have to drain it themselves.
    m_db.reset();
}

void TstAsyncSqlQuery::workerSyntaxErrorIsFinishedDbException()
{
    auto task = QtConcurrent::run([] {
        QFuture<SqlResult> f = AsyncSQLQuery::exec(QStringLiteral("SELEC 1"));
        // Read before waitForFinished(), which would make it true in any case. It shows that
        // exec() on a worker returns a future that is already finished.
        const bool finished = f.isFinished();
        QString msg;
        bool isDb = false;
        try {
            f.waitForFinished();
        } catch (const DBException &e) {
            isDb = true;
            msg = e.message();
        }
        // The QTest macros leave the enclosing function with a bare return, which does not fit a
        // lambda that returns a value. The findings are therefore passed out and checked on the
        // main thread.
        return std::make_tuple(finished, isDb, msg);
    });
    const auto [finished, isDb, msg] = task.result();
    QVERIFY(finished);
    QVERIFY(isDb);
    QCOMPARE(msg, QStringLiteral("Синтаксическая ошибка SQL"));
}

void TstAsyncSqlQuery::guiThreadRunsOnPool()
{
    // Every thread of the pool is held, so the query has to wait for one:
    // it can neither run here nor finish before its continuation is attached
    // (a continuation attached to a finished future runs at once, here).
    QThread *runner = nullptr;
    QVariant value;
    QFuture<void> done;
    {
        // The pool is released when this scope ends. Whatever needs the query to be pending,
        // attaching the continuation and checking isFinished(), has to stay inside.
        testsupport::PoolHold hold;
        QVERIFY(hold.held());
        QFuture<SqlResult> f = AsyncSQLQuery::exec(QStringLiteral("SELECT ?"), {1});
        done = chain(f).then([&](const SqlResult &r) {
            runner = QThread::currentThread();
            value = r.scalar();
        });
        QVERIFY(!f.isFinished());
    }

    // runner and value are written on a pool thread through references, so they may be read only
    // after done has finished.
    QVERIFY(waitForFinished(done));
    QCOMPARE(value.toInt(), 1);
    // Tells a continuation that never ran from one that ran on the wrong thread.
    QVERIFY(runner != nullptr);
    QVERIFY(runner != QThread::currentThread());
}

void TstAsyncSqlQuery::guiThreadFailureReachesHandler()
{
    QString msg;
    // When the query fails, then() is skipped and the exception travels on to onFailed(). The
    // result tells the paths apart: 0 from then(), -1 from the handler.
    auto f = chain(AsyncSQLQuery::exec(QStringLiteral("SELEC 1")))
                 .then([](const SqlResult &) { return 0; })
                 .onFailed([&](const AppException &e) {
                     msg = e.message();
                     return -1;
                 });
    QVERIFY(waitForFinished(f));
    QCOMPARE(f.result(), -1);
    QCOMPARE(msg, QStringLiteral("Синтаксическая ошибка SQL"));
}

void TstAsyncSqlQuery::boundValuesRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    // The rows hold characters that would change the statement if the text were pasted into it:
    // quotes, %1 as used by QString::arg(), and SQL placeholders. As bound values they must stay
    // plain text.
    QTest::newRow("quote and placeholders") << QStringLiteral("O'Neil %1 %2");
    QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE t; --");
    QTest::newRow("question mark") << QStringLiteral("? ?1 :name");
    QTest::newRow("unicode") << QStringLiteral("без лука, it's");
}

void TstAsyncSqlQuery::boundValuesRoundTrip()
{
    QFETCH(QString, text);
    auto ins = AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {text});
    QVERIFY(waitForFinished(ins));
    // The value is bound a second time for the comparison, so the row is found only if both
    // bindings carry the same text.
    auto sel = AsyncSQLQuery::exec(QStringLiteral("SELECT v FROM t WHERE v = ?"), {text});
    QVERIFY(waitForFinished(sel));
    QCOMPARE(sel.result().size(), 1);
    QCOMPARE(sel.result().scalar().toString(), text);
    // Counted through the test's own database object. For the "injection" row this also shows that
    // table t still exists.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
}

void TstAsyncSqlQuery::rowsAffectedAndInsertId()
{
    // On a worker the statements run one after the other on one connection, so the ids, the update
    // and the count follow from each other.
    auto r = QtConcurrent::run([] {
        SqlResult a = AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v, n) VALUES (?, ?)"),
                                          {QStringLiteral("a"), 5}).result();
        // An invalid QVariant is bound as NULL, which makes this the one row that the IS NULL
        // count finds.
        SqlResult b = AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v, n) VALUES (?, ?)"),
                                          {QVariant(), 6}).result();
        SqlResult u = AsyncSQLQuery::exec(QStringLiteral("UPDATE t SET n = n + 1")).result();
        SqlResult nulls = AsyncSQLQuery::exec(QStringLiteral("SELECT COUNT(*) FROM t WHERE v IS NULL")).result();
        return std::make_tuple(a.lastInsertId.toLongLong(), b.lastInsertId.toLongLong(),
                               u.rowsAffected, nulls.scalar().toInt());
    }).result();
    QCOMPARE(std::get<0>(r), 1);
    QCOMPARE(std::get<1>(r), 2);
    // The UPDATE has no WHERE clause, so it touches both inserted rows.
    QCOMPARE(std::get<2>(r), 2);
    QCOMPARE(std::get<3>(r), 1);
}

void TstAsyncSqlQuery::twoStatementsFailAsWhole()
{
    // Qt's SQLite driver refuses a text with more than one statement while preparing it, so not
    // even the first INSERT is carried out and the count stays 0.
    auto f = AsyncSQLQuery::exec(
        QStringLiteral("INSERT INTO t (v) VALUES ('a'); INSERT INTO t (v) VALUES ('b')"));
    waitForFinished(f);
    bool failed = false;
    try {
        // The future has finished by now; this call is here to rethrow the stored exception.
        f.waitForFinished();
    } catch (const DBException &) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}

void TstAsyncSqlQuery::emptySelectSucceeds()
{
    auto f = AsyncSQLQuery::exec(QStringLiteral("SELECT v FROM t WHERE id = ?"), {42});
    QVERIFY(waitForFinished(f));
    QVERIFY(f.result().isEmpty());
    // With no rows, scalar() gives an invalid QVariant instead of failing, so callers can ask for
    // it without checking isEmpty() first.
    QVERIFY(!f.result().scalar().isValid());
}

void TstAsyncSqlQuery::workerRollbackLeavesNoRows()
{
    QtConcurrent::run([] {
        // This is the connection that exec() uses on the same thread, which is why the rollback
        // takes the INSERT with it. From the main thread the INSERT would run on a pool thread's
        // connection, outside this transaction.
        QSqlDatabase db = ThreadStorage::instance()->database();
        db.transaction();
        AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {QStringLiteral("x")});
        db.rollback();
    }).waitForFinished();
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}

void TstAsyncSqlQuery::transactionHelper()
{
    auto result = QtConcurrent::run([] {
        QStringList seen;
        {
            SqlTransaction tx;
            // Constructing the helper does not open a transaction, only begin() does: the expected
            // states are closed, open and, after commit(), closed again.
            seen << (SqlTransaction::isOpen(tx.database()) ? "open" : "closed");
            tx.begin();
            seen << (SqlTransaction::isOpen(tx.database()) ? "open" : "closed");
            AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v) VALUES ('dropped')"));
            // no commit: rolled back on scope exit
        }
        {
            SqlTransaction tx;
            tx.begin();
            AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v) VALUES ('kept')"));
            tx.commit();
            seen << (SqlTransaction::isOpen(tx.database()) ? "open" : "closed");
        }
        return seen;
    }).result();
    QCOMPARE(result, QStringList({"closed", "open", "closed"}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(v, ',') FROM t")).toString(),
             QStringLiteral("kept"));

    // A second writer waits for BEGIN IMMEDIATE instead of failing.
    QSqlDatabase gui = m_db->db();
    QVERIFY(gui.transaction());
    // SQLite's plain BEGIN takes no write lock; this INSERT does. It has to come before the worker
    // starts, or the worker would find nothing to wait for.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO t (v) VALUES ('gui')")));
    auto other = QtConcurrent::run([] {
        SqlTransaction tx;
        tx.begin();
        AsyncSQLQuery::exec(QStringLiteral("INSERT INTO t (v) VALUES ('worker')"));
        tx.commit();
        return true;
    });
    // Gives the worker time to reach begin(). It must still be waiting there when the lock is
    // released by the commit below.
    QThread::msleep(150);
    QVERIFY(!other.isFinished());
    QVERIFY(gui.commit());
    // result() would rethrow if begin() had failed instead of waiting.
    QVERIFY(other.result());
    // The three rows are 'kept', 'gui' and 'worker'.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 3);
}

void TstAsyncSqlQuery::connectionsPerThread()
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QSemaphore both;
    auto name = [&both] {
        QSqlDatabase db = ThreadStorage::instance()->database();
        const QString first = db.connectionName();
        const QString again = ThreadStorage::instance()->database().connectionName();
        // Each task adds one permit, and acquire(2) succeeds only once both have done so. Without
        // this meeting point one thread could run both tasks, and the two names would be equal.
        both.release();
        both.acquire(2); // keep the thread until the other one has its connection
        // The first task to get through has taken both permits; it puts them back, or the second
        // would wait forever.
        both.release(2);
        return QStringList{first, again, db.databaseName()};
    };
    auto a = QtConcurrent::run(&pool, name);
    auto b = QtConcurrent::run(&pool, name);
    const QStringList ra = a.result();
    const QStringList rb = b.result();
    QCOMPARE(ra[0], ra[1]);
    QCOMPARE(rb[0], rb[1]);
    QVERIFY(ra[0] != rb[0]);
    QCOMPARE(ra[2], m_db->path());
    QCOMPARE(rb[2], m_db->path());
    // The main thread uses Qt's default connection, so hasDatabase() stays false there even after
    // database() has been called.
    QVERIFY(!ThreadStorage::instance()->hasDatabase());
    ThreadStorage::instance()->database();
    QVERIFY(!ThreadStorage::instance()->hasDatabase());
    QCOMPARE(ThreadStorage::instance()->database().connectionName(),
             QLatin1String(QSqlDatabase::defaultConnection));
}

// Pool threads end (an idle one after its expiry time); their connections
// go with them, the main and the log one.
void TstAsyncSqlQuery::connectionEndsWithItsThread()
{
    QSqlDatabase logDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logreg"));
    logDb.setDatabaseName(QFileInfo(m_db->path()).dir().filePath(QStringLiteral("logs.db")));
    ThreadStorage::instance()->setLogDatabase(logDb);
    // Taken after "logreg" was added, so that this entry is in both lists and only the connections
    // of the pool threads could make a difference.
    const QStringList before = QSqlDatabase::connectionNames();
    QStringList names;
    {
        // The pool is destroyed at the end of this scope, which ends its threads. The check that
        // the connections are gone is therefore made after it.
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        QList<QFuture<QStringList>> runs;
        for (int i = 0; i < 3; ++i) {
            runs << QtConcurrent::run(&pool, [] {
                const QString main = ThreadStorage::instance()->database().connectionName();
                const QString log = ThreadStorage::instance()->logDatabase().connectionName();
                QThread::msleep(50); // three threads at once
                return QStringList{main, log};
            });
        }
        for (QFuture<QStringList> &f : runs) {
            QVERIFY(waitForFinished(f));
            names << f.result();
        }
        // Checked while the pool still exists: finishing a task must not close the connections,
        // only the end of the thread does.
        for (const QString &name : names)
            QVERIFY2(QSqlDatabase::contains(name), qPrintable(name));
        pool.waitForDone();
    }
    // Three threads with a main and a log connection each give 3 * 2 = 6 different names.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 6);
    for (const QString &name : names)
        QVERIFY2(!QSqlDatabase::contains(name), qPrintable(name));
    const QStringList after = QSqlDatabase::connectionNames();
    QCOMPARE(QSet<QString>(after.cbegin(), after.cend()), QSet<QString>(before.cbegin(), before.cend()));
    // The handle is cleared first, because Qt warns that a connection is still in use if it is
    // removed while a QSqlDatabase refers to it.
    logDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("logreg"));
}

void TstAsyncSqlQuery::reopensOnNewFile_data()
{
    QTest::addColumn<bool>("log");
    QTest::newRow("main database") << false;
    QTest::newRow("log database") << true;
}

void TstAsyncSqlQuery::reopensOnNewFile()
{
    QFETCH(bool, log);
    QThreadPool pool;
    // One thread that never expires (-1) runs all the tasks, so both readings come from the same
    // thread. With a new thread for the second one, nothing would have to be re-pointed.
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    auto file = [log] {
        QSqlDatabase db = log ? ThreadStorage::instance()->logDatabase() : ThreadStorage::instance()->database();
        return std::make_pair(db.connectionName(), db.databaseName());
    };
    // Poll instead of result(): a waiting thread may otherwise run a task
    // that has not started yet itself.
    auto onPool = [&pool, &file] {
        auto f = QtConcurrent::run(&pool, file);
        waitForFinished(f);
        return f.result();
    };
    auto point = [log](const QSqlDatabase &db) {
        if (log)
            ThreadStorage::instance()->setLogDatabase(db);
        else
            ThreadStorage::instance()->setDatabase(db);
    };
    QTemporaryDir other;
    QSqlDatabase first = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first"));
    first.setDatabaseName(other.filePath(QStringLiteral("first.db")));
    first.setHostName(QStringLiteral("nevtora"));
    point(first);
    const auto before = onPool();
    QCOMPARE(before.second, other.filePath(QStringLiteral("first.db")));
    QSqlDatabase tmp = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tmp"));
    tmp.setDatabaseName(other.filePath(QStringLiteral("other.db")));
    tmp.setHostName(QStringLiteral("nevtora"));
    point(tmp);
    const auto after = onPool();
    // The thread keeps its connection name while the file behind it changes from first.db to
    // other.db.
    QCOMPARE(after.first, before.first);
    QCOMPARE(after.second, other.filePath(QStringLiteral("other.db")));
    ThreadStorage::instance()->setDatabase(m_db->db());
    // In the main database row this moves the pool thread back to the test's own file before the
    // temporary directory is removed.
    onPool();
    pool.waitForDone();
    first = QSqlDatabase();
    tmp = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("first"));
    QSqlDatabase::removeDatabase(QStringLiteral("tmp"));
}

void TstAsyncSqlQuery::logDatabaseIsSeparate()
{
    QSqlDatabase logDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logreg"));
    logDb.setDatabaseName(QFileInfo(m_db->path()).dir().filePath(QStringLiteral("logs.db")));
    logDb.setHostName(QStringLiteral("nevtora"));
    ThreadStorage::instance()->setLogDatabase(logDb);

    const QString guiLog = ThreadStorage::instance()->logDatabase().connectionName();
    // The main thread's log connection has a name of its own, unlike its main connection, which is
    // Qt's default one.
    QVERIFY(guiLog.startsWith(QStringLiteral("log-")));
    QVERIFY(guiLog != QLatin1String(QSqlDatabase::defaultConnection));

    auto f = QtConcurrent::run([] {
        // Waiting on the future also rethrows a failure, so a broken step ends the task here and
        // surfaces at f.result().
        AsyncSQLQuery::logExec(QStringLiteral("CREATE TABLE IF NOT EXISTS l (x TEXT)")).waitForFinished();
        AsyncSQLQuery::logExec(QStringLiteral("INSERT INTO l VALUES (?)"), {QStringLiteral("a")}).waitForFinished();
        return AsyncSQLQuery::logExec(QStringLiteral("SELECT COUNT(*) FROM l")).result().scalar().toInt();
    });
    QCOMPARE(f.result(), 1);
    // The main database knows nothing of the log table.
    QVERIFY(!m_db->db().tables().contains(QStringLiteral("l")));
    logDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("logreg"));
}

// Reading by name through the kept positions gives what the record gives,
// whatever order the names are asked in, for a name listed twice (the first
// column), in another case, and for a name the statement does not list.
void TstAsyncSqlQuery::columnsReadByNameAsTheRecordDoes()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO t (id, v, n) VALUES (1, 'a', 10), (2, 'b', 20), (3, NULL, 30)")));
    // run() takes the connection as an argument and returns the SqlResult directly, with no future
    // to wait for.
    const SqlResult result = AsyncSQLQuery::run(
        ThreadStorage::instance()->database(),
        QStringLiteral("SELECT t.*, n * 2 AS doubled, v AS id FROM t ORDER BY id"));
    QCOMPARE(result.size(), 3);
    // One object serves all the rows, so positions kept from one row are used again when the next
    // asks in another order.
    ResultColumns columns;
    // Indexed by row number, so there must be at least as many orders as rows; the size check
    // above guards the index. "N" tests another letter case, "missing" a name that is not there.
    const QList<QLatin1StringView> orders[] = {
        {QLatin1StringView("id"), QLatin1StringView("v"), QLatin1StringView("n"), QLatin1StringView("doubled")},
        {QLatin1StringView("doubled"), QLatin1StringView("id"), QLatin1StringView("N"), QLatin1StringView("v")},
        {QLatin1StringView("v"), QLatin1StringView("missing"), QLatin1StringView("id")},
    };
    for (qsizetype row = 0; row < result.size(); ++row) {
        const QSqlRecord &record = result.at(row);
        for (QLatin1StringView name : orders[row]) {
            // QSqlRecord is the yardstick: it ignores case, takes the first of equal names and
            // gives an invalid QVariant for an unknown one.
            const QVariant expected = record.value(QString(name));
            QCOMPARE(columns.value(record, name), expected);
        }
    }
    // Fixed values back up the comparison with the record. In the third row the first id is 3,
    // while the second holds the NULL of v and would read as 0.
    QCOMPARE(columns.value(result.at(2), QLatin1StringView("id")).toInt(), 3);
    QVERIFY(columns.value(result.at(2), QLatin1StringView("v")).isNull());
    QCOMPARE(columns.value(result.at(1), QLatin1StringView("N")).toInt(), 20);
}

QTEST_GUILESS_MAIN(TstAsyncSqlQuery)
#include "tst_asyncsqlquery.moc"
