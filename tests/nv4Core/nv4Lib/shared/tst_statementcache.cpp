/*
 * Tests that SQL run through AsyncSQLQuery::run gives the same results from kept prepared
 * statements as from fresh ones, and that the number kept stays bounded. init() gives each test a
 * new database with three rows; some tests open a second connection to the same file, to write or
 * change the schema behind the first one. StatementCache tells which texts are kept, while the raw
 * SQLite handle shows which statements are really alive. Tests that need a kept SELECT run it
 * inside a transaction first.
 */
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <sqlite3.h>

#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/sqltransaction.h"
#include "shared/statementcache.h"
#include "testsupport.h"

using testsupport::TempDatabase;

namespace {

// The variant stores the sqlite3 pointer itself, so constData() gives the address of that pointer
// and one dereference yields the handle. The connection must be open and use the SQLite driver;
// the type in the variant is not checked here.
sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Prepared statements that SQLite holds for the connection.
int liveStatements(const QSqlDatabase &db)
{
    // Passing nullptr starts at the first statement, and each later call continues from the one
    // before. The count covers the whole connection, so a QSqlQuery still alive on it counts as
    // well as the kept statements.
    int n = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(handleOf(db), nullptr); s; s = sqlite3_next_stmt(handleOf(db), s))
        ++n;
    return n;
}

// Runs `sql` on the connection; the message of its failure, or empty.
QString failureOf(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    try {
        AsyncSQLQuery::run(db, sql, values);
    } catch (const DBException &e) {
        // The separator keeps the text of a failure non-empty even if both parts are empty, so an
        // empty result means success. Since the message comes first, callers can test it with
        // startsWith().
        return e.message() + QLatin1Char('|') + e.description();
    }
    return {};
}

} // namespace

class TstStatementCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sameTextOtherValues_data();
    void sameTextOtherValues();
    void failureThenSuccess();
    void otherNumberOfValues();
    void reopenedConnection();
    void removedAndAddedAgain();
    void schemaChangedByOtherConnection_data();
    void schemaChangedByOtherConnection();
    void schemaChangedByOwnConnection();
    void droppedTableFailsAsFreshStatement();
    void noReadTransactionLeftOpen_data();
    void noReadTransactionLeftOpen();
    void boundedLeastRecentlyUsedFirst();
    void forgetDropsStatements();

private:
    QSqlDatabase otherConnection();

    std::unique_ptr<TempDatabase> m_db;
};

// Rebuilds the database before each test function, so ids 1 to 3 with n = 10, 20, 30 are the
// starting point for the numbers expected below.
void TstStatementCache::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO t (id, v, n) VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30)")));
}

// Also runs after a failed test, so it checks whether "other" was registered at all. The second
// connection goes before m_db, because both may have the same file open.
void TstStatementCache::cleanup()
{
    if (QSqlDatabase::contains(QStringLiteral("other"))) {
        // The false keeps Qt from reopening a connection that is already closed. The temporary
        // handle ends with this statement, so none from here is in use when removeDatabase() runs.
        QSqlDatabase::database(QStringLiteral("other"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    m_db.reset();
}

// A second connection to the same file.
QSqlDatabase TstStatementCache::otherConnection()
{
    // The connection is registered under a fixed name, and adding that name again would replace
    // the earlier one, so a test calls this once. cleanup() closes and removes it.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(m_db->path());
    ThreadStorage::prepareConnection(other);
    other.open();
    ThreadStorage::applyPragmas(other);
    return other;
}

void TstStatementCache::sameTextOtherValues_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("autocommit") << false;
    QTest::newRow("in a transaction") << true;
}

// One text, run again and again with other values: each run reads the rows
// of its own values, also after a run that found nothing.
void TstStatementCache::sameTextOtherValues()
{
    QFETCH(bool, inTransaction);
    QSqlDatabase db = m_db->db();
    // Constructed for both data rows but begun for one of them; the autocommit row leaves it idle.
    SqlTransaction tx(db);
    if (inTransaction)
        tx.begin();
    const QString select = QStringLiteral("SELECT v, n FROM t WHERE id >= ? AND id <= ? ORDER BY id");
    const QString update = QStringLiteral("UPDATE t SET n = ? WHERE id = ?");
    struct Case
    {
        int from;
        int to;
        QStringList texts;
    };
    // The range 7 to 9 matches nothing and sits between two ranges that do, so values or rows left
    // over from a neighbouring run would show up in the texts.
    const QList<Case> cases{{1, 1, {"a"}}, {2, 3, {"b", "c"}}, {7, 9, {}}, {1, 3, {"a", "b", "c"}}, {3, 3, {"c"}}};
    for (const Case &c : cases) {
        const SqlResult rows = AsyncSQLQuery::run(db, select, {c.from, c.to});
        QStringList texts;
        for (const QSqlRecord &row : rows) {
            texts << row.value(QStringLiteral("v")).toString();
            QCOMPARE(row.count(), 2);
        }
        QCOMPARE(texts, c.texts);
    }
    for (int id = 1; id <= 3; ++id) {
        const SqlResult changed = AsyncSQLQuery::run(db, update, {id * 100, id});
        QCOMPARE(changed.rowsAffected, 1);
    }
    // No row has id 42. The runs before it each changed one row, so a count carried over from them
    // would give 1 instead of 0.
    QCOMPARE(AsyncSQLQuery::run(db, update, {5, 42}).rowsAffected, 0);
    // The invalid QVariant is bound as NULL. Ids 1 to 3 are taken, so SQLite gives this row 4 and
    // the next run of the same text 5; a stale lastInsertId would stay at 4.
    const SqlResult inserted =
        AsyncSQLQuery::run(db, QStringLiteral("INSERT INTO t (v, n) VALUES (?, ?)"), {QStringLiteral("d"), QVariant()});
    QCOMPARE(inserted.lastInsertId.toInt(), 4);
    const SqlResult again =
        AsyncSQLQuery::run(db, QStringLiteral("INSERT INTO t (v, n) VALUES (?, ?)"), {QStringLiteral("e"), 7});
    QCOMPARE(again.lastInsertId.toInt(), 5);
    if (inTransaction)
        tx.commit();
    // GROUP_CONCAT leaves out NULL, so the row 'd' is missing from the list and needs the separate
    // count below to prove that its NULL was stored.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(n, ',') FROM t")).toString(),
             QStringLiteral("100,200,300,7"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE v = 'd' AND n IS NULL")).toInt(), 1);
    // Writes are kept in and out of transactions, reads only in them.
    QVERIFY(StatementCache::holds(db, update));
    QCOMPARE(StatementCache::holds(db, select), inTransaction);
}

// A run that fails (a broken rule, then a syntax error) neither keeps a
// broken statement nor harms the next run of the same text.
void TstStatementCache::failureThenSuccess()
{
    QSqlDatabase db = m_db->db();
    const QString insert = QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)");
    // Id 1 exists since init(), so this breaks the primary key. Failing and succeeding runs then
    // alternate on one text, which shows that neither outcome leaks into the next.
    QVERIFY(failureOf(db, insert, {1, QStringLiteral("dup")}).contains(QStringLiteral("UNIQUE")));
    QCOMPARE(failureOf(db, insert, {10, QStringLiteral("ten")}), QString());
    QVERIFY(failureOf(db, insert, {10, QStringLiteral("again")}).contains(QStringLiteral("UNIQUE")));
    QCOMPARE(failureOf(db, insert, {11, QStringLiteral("eleven")}), QString());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(v, ',') FROM t WHERE id >= 10")).toString(),
             QStringLiteral("ten,eleven"));

    const QString broken = QStringLiteral("SELEC v FROM t WHERE id = ?");
    // The second pass would meet whatever the first had left behind for this text; both must
    // report the syntax error.
    for (int i = 0; i < 2; ++i)
        QVERIFY(failureOf(db, broken, {1}).startsWith(QStringLiteral("Синтаксическая ошибка SQL")));
    QVERIFY(!StatementCache::holds(db, broken));

    // Inside a transaction, after a failure, the transaction goes on.
    SqlTransaction tx(db);
    tx.begin();
    // SQLite undoes just the failing statement on such a conflict and leaves the transaction open,
    // so the insert of id 12 can follow.
    QVERIFY(failureOf(db, insert, {1, QStringLiteral("dup")}).contains(QStringLiteral("UNIQUE")));
    QCOMPARE(failureOf(db, insert, {12, QStringLiteral("twelve")}), QString());
    // Read before the commit: the same connection sees its own uncommitted row.
    QCOMPARE(AsyncSQLQuery::run(db, QStringLiteral("SELECT v FROM t WHERE id = ?"), {12}).scalar().toString(),
             QStringLiteral("twelve"));
    tx.commit();
    // Three rows from init() plus ids 10, 11 and 12 make six; the refused inserts added nothing.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 6);
}

// Fewer or more values than placeholders fail as before; the kept
// statement still serves the right number.
void TstStatementCache::otherNumberOfValues()
{
    QSqlDatabase db = m_db->db();
    const QString update = QStringLiteral("UPDATE t SET v = ? WHERE id = ?");
    QCOMPARE(failureOf(db, update, {QStringLiteral("x"), 1}), QString());
    QVERIFY(StatementCache::holds(db, update));
    QVERIFY(!failureOf(db, update, {QStringLiteral("y")}).isEmpty());
    QVERIFY(!failureOf(db, update, {QStringLiteral("y"), 2, 3}).isEmpty());
    QCOMPARE(failureOf(db, update, {QStringLiteral("z"), 3}), QString());
    // Row 2 still has 'b', so the run with three values, the second of them 2, wrote nothing. Row
    // 1 keeps 'x' from the first run, and row 3 has 'z' from the last.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT GROUP_CONCAT(v, ',') FROM t")).toString(),
             QStringLiteral("x,b,z"));
}

// A connection closed and opened again: its statements are prepared anew.
void TstStatementCache::reopenedConnection()
{
    QSqlDatabase db = m_db->db();
    const QString update = QStringLiteral("UPDATE t SET n = n + ? WHERE id = ?");
    AsyncSQLQuery::run(db, update, {1, 1});
    QVERIFY(StatementCache::holds(db, update));
    // A statement prepared before the close belongs to the old SQLite handle and cannot run on the
    // one that open() creates.
    db.close();
    QVERIFY(db.open());
    QCOMPARE(AsyncSQLQuery::run(db, update, {1, 1}).rowsAffected, 1);
    SqlTransaction tx(db);
    tx.begin();
    // n starts at 10 and each of the two updates adds 1, one before and one after the reopening,
    // which gives 12.
    QCOMPARE(AsyncSQLQuery::run(db, QStringLiteral("SELECT n FROM t WHERE id = ?"), {1}).scalar().toInt(), 12);
    tx.commit();
}

// A connection removed and added again under the same name, on another file.
void TstStatementCache::removedAndAddedAgain()
{
    const QString select = QStringLiteral("SELECT COUNT(*) FROM t WHERE n > ?");
    {
        // The inner block ends the life of this handle and of tx before removeDatabase(), which
        // expects that no QSqlDatabase copy of the connection is still in use.
        QSqlDatabase other = otherConnection();
        SqlTransaction tx(other);
        tx.begin();
        QCOMPARE(AsyncSQLQuery::run(other, select, {0}).scalar().toInt(), 3);
        tx.commit();
        QVERIFY(StatementCache::holds(other, select));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    QTemporaryDir dir;
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(dir.filePath(QStringLiteral("second.db")));
    QVERIFY(other.open());
    // Name and text both match the earlier connection, so a lookup by these two alone would find a
    // statement of the removed one.
    QVERIFY(!StatementCache::holds(other, select));
    AsyncSQLQuery::run(other, QStringLiteral("CREATE TABLE t (n INTEGER)"));
    AsyncSQLQuery::run(other, QStringLiteral("INSERT INTO t VALUES (?)"), {5});
    SqlTransaction tx(other);
    tx.begin();
    // The new file has one row with n above 0, the first file had three, so the count tells which
    // database was really read.
    QCOMPARE(AsyncSQLQuery::run(other, select, {0}).scalar().toInt(), 1);
    tx.commit();
}

void TstStatementCache::schemaChangedByOtherConnection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("columns");
    QTest::newRow("columns added") << QStringLiteral("ALTER TABLE t ADD COLUMN extra1 TEXT DEFAULT 'x';"
                                                     "ALTER TABLE t ADD COLUMN extra2 INTEGER DEFAULT 7;"
                                                     "ALTER TABLE t ADD COLUMN extra3 TEXT")
                                   << 6;
    QTest::newRow("index created") << QStringLiteral("CREATE INDEX t_n ON t (n)") << 3;
    QTest::newRow("table created") << QStringLiteral("CREATE TABLE u (x)") << 3;
    QTest::newRow("table rebuilt narrower") << QStringLiteral("CREATE TABLE t2 (id INTEGER PRIMARY KEY, v TEXT);"
                                                              "INSERT INTO t2 SELECT id, v FROM t;"
                                                              "DROP TABLE t;"
                                                              "ALTER TABLE t2 RENAME TO t")
                                            << 2;
}

// A kept statement that reads every column, after another connection has
// changed the schema: it reads the columns of the new schema.
void TstStatementCache::schemaChangedByOtherConnection()
{
    QFETCH(QString, change);
    QFETCH(int, columns);
    QSqlDatabase db = m_db->db();
    const QString select = QStringLiteral("SELECT * FROM t WHERE id = ?");
    {
        SqlTransaction tx(db);
        tx.begin();
        // The columns are id, v and n. The read sits in a transaction so that the statement is
        // kept and is already prepared when the schema changes.
        QCOMPARE(AsyncSQLQuery::run(db, select, {2}).at(0).count(), 3);
        tx.commit();
    }
    QVERIFY(StatementCache::holds(db, select));

    QSqlDatabase other = otherConnection();
    // The SQLite driver runs one statement per exec(), so the change is cut at its semicolons. The
    // texts in the data rows have none at the end or inside a literal, which would produce a
    // broken piece.
    for (const QString &statement : change.split(QLatin1Char(';'))) {
        QSqlQuery q(other);
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    }

    // The first round meets the changed schema with the old statement kept; the second shows that
    // what is kept after that also reads the new columns.
    for (int round = 0; round < 2; ++round) {
        SqlTransaction tx(db);
        tx.begin();
        const SqlResult rows = AsyncSQLQuery::run(db, select, {2});
        tx.commit();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).count(), columns);
        QCOMPARE(rows.at(0).value(QStringLiteral("v")).toString(), QStringLiteral("b"));
        // Six columns occur just in the "columns added" row: three old and three new. Row 2 was
        // stored before the change, so it reads the declared defaults 'x' and 7, and NULL where
        // none was declared.
        if (columns == 6) {
            QCOMPARE(rows.at(0).value(QStringLiteral("extra1")).toString(), QStringLiteral("x"));
            QCOMPARE(rows.at(0).value(QStringLiteral("extra2")).toInt(), 7);
            QVERIFY(rows.at(0).value(QStringLiteral("extra3")).isNull());
        }
    }
}

// The connection's own change of the schema inside its transaction.
void TstStatementCache::schemaChangedByOwnConnection()
{
    QSqlDatabase db = m_db->db();
    const QString select = QStringLiteral("SELECT * FROM t WHERE id = ?");
    SqlTransaction tx(db);
    tx.begin();
    QCOMPARE(AsyncSQLQuery::run(db, select, {1}).at(0).count(), 3);
    // SQLite allows schema changes inside a transaction, so the select that was prepared against
    // three columns must return four in the same transaction, without a commit between.
    AsyncSQLQuery::run(db, QStringLiteral("ALTER TABLE t ADD COLUMN note TEXT DEFAULT 'new'"));
    const SqlResult rows = AsyncSQLQuery::run(db, select, {1});
    QCOMPARE(rows.at(0).count(), 4);
    QCOMPARE(rows.at(0).value(QStringLiteral("note")).toString(), QStringLiteral("new"));
    tx.commit();
}

// A kept write whose table another connection has dropped fails with the
// error of a freshly prepared statement (prepare's own), and runs again
// once the table is back.
void TstStatementCache::droppedTableFailsAsFreshStatement()
{
    QSqlDatabase db = m_db->db();
    const QString insert = QStringLiteral("INSERT INTO t (v) VALUES (?)");
    AsyncSQLQuery::run(db, insert, {QStringLiteral("kept")});
    QVERIFY(StatementCache::holds(db, insert));

    QSqlDatabase other = otherConnection();
    QSqlQuery(other).exec(QStringLiteral("DROP TABLE t"));
    // The trailing space makes this a different text from insert, so it cannot use the kept
    // statement and yields the error of a new one. The comparison below then covers both message
    // and description.
    const QString fresh = failureOf(db, QStringLiteral("INSERT INTO t (v) VALUES (?) "), {QStringLiteral("x")});
    QVERIFY(fresh.contains(QStringLiteral("no such table")));
    QCOMPARE(failureOf(db, insert, {QStringLiteral("x")}), fresh);

    QSqlQuery(other).exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)"));
    QCOMPARE(failureOf(db, insert, {QStringLiteral("back")}), QString());
    // The new table starts empty, so 'back' is its one row; neither 'kept' nor the refused 'x' can
    // appear.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT v FROM t")).toString(), QStringLiteral("back"));
}

void TstStatementCache::noReadTransactionLeftOpen_data()
{
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("autocommit") << false;
    QTest::newRow("committed transaction") << true;
}

// After a read (of more rows than one, some left for the reader), another
// connection can write and then checkpoint the whole log and truncate it:
// no statement of this connection still holds a snapshot.
void TstStatementCache::noReadTransactionLeftOpen()
{
    QFETCH(bool, inTransaction);
    QSqlDatabase db = m_db->db();
    QSqlDatabase other = otherConnection();
    const QString select = QStringLiteral("SELECT v FROM t WHERE id >= ? ORDER BY id");
    for (int round = 0; round < 3; ++round) {
        {
            SqlTransaction tx(db);
            if (inTransaction)
                tx.begin();
            // Each round ends with the other connection adding one row, so this connection must
            // read 3, 4 and then 5 rows. A snapshot held from an earlier round would show too few.
            QCOMPARE(AsyncSQLQuery::run(db, select, {1}).size(), 3 + round);
            if (inTransaction)
                tx.commit();
        }
        QCOMPARE(StatementCache::holds(db, select), inTransaction);
        // A statement is busy when it has been stepped but has neither reached its end nor been
        // reset. In that state it keeps a read transaction open, even in autocommit.
        for (sqlite3_stmt *s = sqlite3_next_stmt(handleOf(db), nullptr); s; s = sqlite3_next_stmt(handleOf(db), s))
            QVERIFY(!sqlite3_stmt_busy(s));

        QSqlQuery write(other);
        QVERIFY(write.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(write.exec(QStringLiteral("INSERT INTO t (v) VALUES ('w')")));
        QVERIFY(write.exec(QStringLiteral("COMMIT")));
        QSqlQuery checkpoint(other);
        QVERIFY(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        QVERIFY(checkpoint.next());
        // The first column of the checkpoint's row is 1 when a reader or writer kept it from
        // finishing.
        QCOMPARE(checkpoint.value(0).toInt(), 0);  // not busy
        checkpoint.finish();
    }
}

// At most `capacity` statements per connection; the least recently used
// one leaves first, and SQLite holds no more statements than are kept.
void TstStatementCache::boundedLeastRecentlyUsedFirst()
{
    QSqlDatabase db = m_db->db();
    const int capacity = StatementCache::capacity;
    // The id is written into the text rather than bound, so each i gives a separate statement. Ids
    // without a row are fine here: the update changes nothing but is still prepared.
    auto text = [](int i) { return QStringLiteral("UPDATE t SET n = ? WHERE id = %1").arg(i); };
    const int before = liveStatements(db);
    for (int i = 0; i < capacity; ++i)
        AsyncSQLQuery::run(db, text(i), {i});
    QCOMPARE(StatementCache::size(db), capacity);
    // The first one is used again: the second is now the oldest.
    AsyncSQLQuery::run(db, text(0), {0});
    for (int i = capacity; i < capacity + 10; ++i)
        AsyncSQLQuery::run(db, text(i), {i});
    QCOMPARE(StatementCache::size(db), capacity);
    QVERIFY(StatementCache::holds(db, text(0)));
    // After the loop above, ten new texts have pushed out ten old ones. Text 0 was refreshed, so 1
    // to 10 leave, and 0 together with 11 to capacity + 9 makes exactly capacity.
    for (int i = 1; i <= 10; ++i)
        QVERIFY2(!StatementCache::holds(db, text(i)), qPrintable(text(i)));
    for (int i = 11; i < capacity + 10; ++i)
        QVERIFY2(StatementCache::holds(db, text(i)), qPrintable(text(i)));
    // The kept statements and the schema probe, nothing else.
    QVERIFY(liveStatements(db) <= before + capacity + 1);
    // The lower bound shows that the kept entries stand for live statements and not just for
    // remembered texts.
    QVERIFY(liveStatements(db) >= capacity);
}

void TstStatementCache::forgetDropsStatements()
{
    QSqlDatabase db = m_db->db();
    const QString update = QStringLiteral("UPDATE t SET n = ? WHERE id = ?");
    AsyncSQLQuery::run(db, update, {1, 1});
    // Makes the zero below meaningful: there is at least one live statement to drop.
    QVERIFY(liveStatements(db) >= 1);
    StatementCache::forget(db.connectionName());
    QCOMPARE(StatementCache::size(db), 0);
    // Zero for the whole connection means that helper statements such as the schema probe are gone
    // too, not just the kept texts.
    QCOMPARE(liveStatements(db), 0);
    // The connection itself stays open, so the same text is simply prepared again.
    QCOMPARE(AsyncSQLQuery::run(db, update, {2, 1}).rowsAffected, 1);
}

QTEST_GUILESS_MAIN(TstStatementCache)
#include "tst_statementcache.moc"
