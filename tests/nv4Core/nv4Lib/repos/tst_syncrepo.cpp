/*
 * Runs SyncRepo against a temporary SQLite database and checks what ends up in the two outbox
 * tables, sync and http_sync. Each test gets its own database from init(). A call under test
 * returns a future, outcome() turns that future into text that is empty on success, and the table
 * is then read back with column(), count() or outboxRows(). The calls are made from the main
 * thread, except in the test that runs them on a worker inside a transaction. Tests with a _data
 * partner run once for each row it adds.
 */
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/shift.h"
#include "outboxtestsupport.h"
#include "repos/syncrepo.h"
#include "services/db/lookupindexes.h"
#include "shared/sqltransaction.h"
#include "sqlitewritefaults.h"

using namespace outboxtest;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Builds n rows whose uuid, entity and body all follow the index: with prefix "r", row 0 is r-0
// for entity e-0 with body {"i":0}. Expected values elsewhere are worked out from this numbering,
// so a change here shifts them too. Only the uuid carries the prefix, so two lists with different
// prefixes still share entity uuids.
QList<Sync> rowsNamed(const QString &prefix, int n, const QString &name = QStringLiteral("order"))
{
    QList<Sync> list;
    for (int i = 0; i < n; ++i)
        list << row(QStringLiteral("%1-%2").arg(prefix).arg(i), QStringLiteral("e-%1").arg(i), name,
                    {{"i", i}}, false, 5, 1000 + i);
    return list;
}

// Every receipt made here points at the same order and shift and differs only by uuid, which is
// enough to tell the queued rows apart.
Receipt receipt(const QString &uuid)
{
    Receipt r;
    r.set_uuid(uuid);
    r.set_order_uuid("o-1");
    r.set_shift_uuid("s-1");
    r.set_type(Receipt::TYPE_FULL);
    r.set_total_amount(12345);
    return r;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after every data row, so no test may count on rows left by another.
class TstSyncRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyListsRunNothing_data();
    void emptyListsRunNothing();
    void insertAddsRowsInListOrder_data();
    void insertAddsRowsInListOrder();
    void bodyTextReadsBackUnchanged();
    void repeatedUuidIsAdded();
    void longListsAreWholeOrNothing_data();
    void longListsAreWholeOrNothing();
    void insertFailureReachesTheFuture();
    void sentMarksTouchOnlyUnsentRows_data();
    void sentMarksTouchOnlyUnsentRows();
    void sentMarksOfLongLists();
    void deleteOrderContentRemovesOnlyNamedUnsentRows();
    void confirmedAndRemovedRowsAreFoundWithoutReadingTheWaitingOutbox();
    void workerCallsJoinTheCallersTransaction();
    void guiThreadCallsFinishLater();
    void perRecordFormsQueueFullJson();

private:
    // Made in init() and dropped in cleanup(). It has to outlive the work a test starts on the
    // thread pool.
    std::unique_ptr<TempDatabase> m_db;
};

// Qt Test calls this once, ahead of the first init(), so the read counter is in place before a
// test database is opened.
void TstSyncRepo::initTestCase()
{
    // Pass-through, so that reads from the disk can be counted.
    sqlitewritefaults::install();
}

void TstSyncRepo::init()
{
    m_db = std::make_unique<TempDatabase>();
    // Only the two outbox tables are made, without the lookup indexes; the test that measures
    // reads adds those itself. If this check fails, Qt Test skips the test function.
    QVERIFY(createTables(m_db->db(), {"sync", "http_sync"}));
}

void TstSyncRepo::cleanup()
{
    // Work still running on the pool may be using the database, so it has to end before the file
    // is taken away.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstSyncRepo::emptyListsRunNothing_data()
{
    // Some of the calls return QFuture<void> and others QFuture<int>. The latter are converted, so
    // that one column type can hold them all. The lambda runs only when the test invokes it, after
    // init() has made the database.
    QTest::addColumn<std::function<QFuture<void>()>>("call");
    using F = std::function<QFuture<void>()>;
    QTest::newRow("insert") << F([] { return SyncRepo::insert({}); });
    QTest::newRow("insertHttpSync") << F([] { return SyncRepo::insertHttpSync({}); });
    QTest::newRow("synced") << F([] { return QFuture<void>(SyncRepo::synced({})); });
    QTest::newRow("httpSynced") << F([] { return QFuture<void>(SyncRepo::httpSynced({})); });
    QTest::newRow("deleteOrderWithContentSyncs")
        << F([] { return QFuture<void>(SyncRepo::deleteOrderWithContentSyncs({})); });
    // insertReceipt also accepts a single pointer, so the list type is spelled out; bare braces
    // could be taken for a null pointer.
    QTest::newRow("insertReceipt list") << F([] { return SyncRepo::insertReceipt(QList<Receipt *>()); });
    QTest::newRow("insertShift") << F([] { return SyncRepo::insertShift({}); });
    QTest::newRow("insertReceiptItem") << F([] { return SyncRepo::insertReceiptItem({}); });
}

void TstSyncRepo::emptyListsRunNothing()
{
    QFETCH(std::function<QFuture<void>()>, call);
    // One unsent row in each table gives a stray update or delete something to hit. The snapshot
    // below reads "a0|b0", and a mark or a removal would change it.
    QVERIFY(exec("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) VALUES ('a', 'e', 'order', '{}', 0)"));
    QVERIFY(exec("INSERT INTO http_sync (uuid, entity_uuid, name, body, is_sync) VALUES ('b', 'e', 'doc', '{}', 0)"));
    const QString before = column("sync", "uuid || is_sync").join(',') + '|' + column("http_sync", "uuid || is_sync").join(',');

    // On the GUI thread too the future is finished at once: nothing is run.
    QFuture<void> f = call();
    QVERIFY(f.isFinished());
    QCOMPARE(outcome(f), QString());
    QCOMPARE(column("sync", "uuid || is_sync").join(',') + '|' + column("http_sync", "uuid || is_sync").join(','),
             before);
}

void TstSyncRepo::insertAddsRowsInListOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("sync") << "sync";
    QTest::newRow("http_sync") << "http_sync";
}

void TstSyncRepo::insertAddsRowsInListOrder()
{
    QFETCH(QString, table);
    // The three rows are made to differ in flag, sign and size, so that a value bound to the wrong
    // row or column shows up.
    QList<Sync> list = rowsNamed("r", 3);
    list[1].is_sync = true;
    list[2].updated_by = -7;
    // This value does not fit in 32 bits, so it comes back unchanged only if it is carried as a
    // 64-bit number all the way.
    list[2].updated_at = 4102444800123;

    QCOMPARE(outcome(table == "sync" ? SyncRepo::insert(list) : SyncRepo::insertHttpSync(list)), QString());

    const QList<Sync> stored = outboxRows(table);
    QCOMPARE(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The id is given by the table, counting from 1 in a new database. Expecting i + 1
        // therefore checks the list order as well: the row at index 0 must have id 1.
        Sync expected = list.at(i);
        expected.id = quint64(i + 1);
        QVERIFY2(sameRow(stored.at(i), expected), qPrintable(QJsonDocument(stored.at(i).toJson()).toJson()));
    }
    // The flag and the numbers are stored as numbers, also in http_sync.
    QCOMPARE(column(table, "typeof(is_sync) || ':' || is_sync"),
             (QStringList{"integer:0", "integer:1", "integer:0"}));
    QCOMPARE(column(table, "typeof(updated_by)"), (QStringList{"integer", "integer", "integer"}));
    QCOMPARE(column(table, "body", "id = 1"), QStringList{"{\"i\":0}"});
    // The other table is untouched.
    QCOMPARE(count(table == "sync" ? "http_sync" : "sync"), 0);
}

void TstSyncRepo::bodyTextReadsBackUnchanged()
{
    // The text holds what breaks SQL put together as a string: place markers such as %1, which
    // QString::arg would replace, and a quote and bracket that would end a literal early. The
    // nested object carries the same kind of text one level down.
    const QJsonObject body{{"comment", "O'Neil %1 %2 \"quoted\" '); DROP TABLE sync; --"},
                           {"price", 1500},
                           {"nested", QJsonObject{{"text", "%3 ''"}}}};
    QCOMPARE(outcome(SyncRepo::insert({row("r-1", "e-1", "receipt_item", body)})), QString());
    QCOMPARE(outcome(SyncRepo::insertHttpSync({row("r-2", "e-2", "doc", body)})), QString());
    QCOMPARE(outboxRows("sync").first().body, body);
    QCOMPARE(outboxRows("http_sync").first().body, body);
    // Reading a count of 1 also shows that the sync table still exists after the text that names
    // it was stored.
    QCOMPARE(count("sync"), 1);
}

void TstSyncRepo::repeatedUuidIsAdded()
{
    // The uuid is not a unique key of the outbox: the second insert neither fails nor replaces the
    // first row, and both stay under ids 1 and 2.
    QCOMPARE(outcome(SyncRepo::insert({row("r-1", "e-1", "order")})), QString());
    QCOMPARE(outcome(SyncRepo::insert({row("r-1", "e-1", "order", {{"b", 2}})})), QString());
    QCOMPARE(column("sync", "id || ':' || uuid"), (QStringList{"1:r-1", "2:r-1"}));
}

void TstSyncRepo::longListsAreWholeOrNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("breakLast");
    QTest::newRow("1000 rows") << 1000 << false;
    // The bad row comes last, so 999 good rows stand before it in the list, and none of them may
    // remain.
    QTest::newRow("1000 rows, last one bad") << 1000 << true;
}

void TstSyncRepo::longListsAreWholeOrNothing()
{
    QFETCH(int, size);
    QFETCH(bool, breakLast);
    QList<Sync> list = rowsNamed("r", size);
    if (breakLast)
        list.last().name = QString();  // NULL name: refused by the table

    const QString result = outcome(SyncRepo::insert(list));
    if (breakLast) {
        QVERIFY2(result.startsWith("DBException"), qPrintable(result));
        QCOMPARE(count("sync"), 0);
    } else {
        QCOMPARE(result, QString());
        QCOMPARE(count("sync"), size);
        // Checks both ends of the list: id 1 belongs to r-0 and id 1000 to r-999, so the order
        // holds over the whole length.
        QCOMPARE(column("sync", "uuid", "id IN (1, 1000)"), (QStringList{"r-0", "r-999"}));
    }
}

void TstSyncRepo::insertFailureReachesTheFuture()
{
    // With its table gone the insert has to fail. The error must come back through the future and
    // name the table, and the rows must not land in sync instead.
    QVERIFY(exec("DROP TABLE http_sync"));
    const QString result = outcome(SyncRepo::insertHttpSync(rowsNamed("r", 3)));
    QVERIFY2(result.startsWith("DBException") && result.contains("http_sync"), qPrintable(result));
    QCOMPARE(count("sync"), 0);
}

void TstSyncRepo::sentMarksTouchOnlyUnsentRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("uuids");
    // The number of rows changed, which can be lower than the number of uuids passed.
    QTest::addColumn<int>("marked");
    QTest::addColumn<QStringList>("sentAfter");

    // Rows r-0 .. r-4; r-3 was sent before.
    for (const QString table : {"sync", "http_sync"}) {
        QTest::addRow("%s: two unsent", qPrintable(table))
            << table << QStringList{"r-0", "r-2"} << 2 << QStringList{"r-0", "r-2", "r-3"};
        QTest::addRow("%s: one unknown uuid", qPrintable(table))
            << table << QStringList{"r-1", "nope"} << 1 << QStringList{"r-1", "r-3"};
        // r-3 already carries the mark, so it is not counted again: two uuids, one row changed.
        QTest::addRow("%s: one already sent", qPrintable(table))
            << table << QStringList{"r-3", "r-4"} << 1 << QStringList{"r-3", "r-4"};
        // A uuid given twice still stands for one row, so the result is 1 and not 2.
        QTest::addRow("%s: a uuid twice", qPrintable(table))
            << table << QStringList{"r-4", "r-4"} << 1 << QStringList{"r-3", "r-4"};
        // Pasted into the statement as text, this uuid would make the condition true for every
        // row. Handled as a value it matches none, so 0 rows are marked and only r-3 stays sent.
        QTest::addRow("%s: quote in a uuid", qPrintable(table))
            << table << QStringList{"r-0') OR ('1'='1"} << 0 << QStringList{"r-3"};
    }
}

void TstSyncRepo::sentMarksTouchOnlyUnsentRows()
{
    QFETCH(QString, table);
    QFETCH(QStringList, uuids);
    QFETCH(int, marked);
    QFETCH(QStringList, sentAfter);

    QList<Sync> list = rowsNamed("r", 5);
    list[3].is_sync = true;
    // Both tables get the same rows, so a mark made in the wrong table would find its uuid there
    // and be caught by the last check.
    QCOMPARE(outcome(SyncRepo::insert(list)), QString());
    QCOMPARE(outcome(SyncRepo::insertHttpSync(list)), QString());

    QFuture<int> f = table == "sync" ? SyncRepo::synced(uuids) : SyncRepo::httpSynced(uuids);
    QCOMPARE(outcome(f), QString());
    QCOMPARE(f.result(), marked);
    QCOMPARE(column(table, "uuid", "is_sync = 1"), sentAfter);
    // The other table keeps its marks.
    QCOMPARE(column(table == "sync" ? "http_sync" : "sync", "uuid", "is_sync = 1"), QStringList{"r-3"});
}

void TstSyncRepo::sentMarksOfLongLists()
{
    // The result has to cover the whole list, however many statements it takes. Of 2500 rows the
    // first 2400 are named, which leaves r-2400 to r-2499, 100 rows, unsent.
    const QList<Sync> list = rowsNamed("r", 2500);
    QCOMPARE(outcome(SyncRepo::insert(list)), QString());
    QStringList uuids;
    for (int i = 0; i < 2400; ++i)
        uuids << list.at(i).uuid;
    QFuture<int> f = SyncRepo::synced(uuids);
    QCOMPARE(outcome(f), QString());
    QCOMPARE(f.result(), 2400);
    QCOMPARE(count("sync", "is_sync = 0"), 100);
}

void TstSyncRepo::deleteOrderContentRemovesOnlyNamedUnsentRows()
{
    // The order o-1 with receipt r-1, item i-1 and modifier m-1 is being
    // removed; o-2 is another order.
    const QList<Sync> rows{
        row("s-1", "o-1", "order"),
        row("s-2", "r-1", "receipt"),
        row("s-3", "i-1", "receipt_item"),
        row("s-4", "m-1", "receipt_item_recipe_change"),
        row("s-5", "i-1", "receipt_item", {}, true),         // sent: kept
        row("s-6", "o-2", "order"),                          // another order: kept
        row("s-7", "i-1", "receipt_item_status_at"),         // another table: kept
        row("s-8", "o-1", "table_booking"),                  // another table: kept
        row("s-9", "r-1", "receipt"),                        // second change: removed
    };
    QCOMPARE(outcome(SyncRepo::insert(rows)), QString());
    QCOMPARE(outcome(SyncRepo::insertHttpSync({row("h-1", "o-1", "order")})), QString());

    // The list mixes the uuids of the order and of its content. A row goes only if its entity is
    // named, its name is one of the kinds removed and it is unsent: s-1 to s-4 and s-9, five in
    // all. s-7 shares i-1 with s-3 and stays because of its name.
    QFuture<int> f = SyncRepo::deleteOrderWithContentSyncs({"o-1", "r-1", "i-1", "m-1"});
    QCOMPARE(outcome(f), QString());
    QCOMPARE(f.result(), 5);
    QCOMPARE(column("sync", "uuid"), (QStringList{"s-5", "s-6", "s-7", "s-8"}));
    // The row in http_sync names the same order o-1 and is unsent, yet it stays, because the
    // removal works on sync alone.
    QCOMPARE(count("http_sync"), 1);
}

// A large outbox waiting for the server (away for a long time), more than
// SQLite's page cache holds: confirming a batch of it, or removing an
// order's waiting rows, reads the rows named, not every row waiting.
void TstSyncRepo::confirmedAndRemovedRowsAreFoundWithoutReadingTheWaitingOutbox()
{
    // init() leaves the indexes out, and without them the calls below would have to search the
    // whole table.
    QVERIFY(LookupIndexes::create(m_db->db()));
    constexpr int waiting = 3000;
    // 3000 bodies of 4000 characters make about 12 MB of text, so the table cannot sit in the
    // cache as a whole and a full search has to go to the disk.
    const QString filler(4000, QLatin1Char('w'));
    QList<Sync> rows;
    for (int i = 0; i < waiting; ++i)
        rows << row(QStringLiteral("w-%1").arg(i), QStringLiteral("e-%1").arg(i),
                    i % 2 ? QStringLiteral("receipt_item") : QStringLiteral("order"), {{"comment", filler}});
    QCOMPARE(outcome(SyncRepo::insert(rows)), QString());

    // Counting is started again before each of the two calls, and reads() is taken once the future
    // has finished, so each figure belongs to one call.
    sqlitewritefaults::countReads("point.db");
    QFuture<int> confirmed = SyncRepo::synced({"w-10", "w-11", "w-12", "w-13"});
    QCOMPARE(outcome(confirmed), QString());
    const qint64 confirmReads = sqlitewritefaults::reads();
    sqlitewritefaults::countReads("point.db");
    // Even numbers are orders and odd ones receipt items, so e-20 and e-21 cover both kinds. e-10
    // belongs to w-10, which has just been confirmed.
    QFuture<int> removed = SyncRepo::deleteOrderWithContentSyncs({"e-20", "e-21", "e-10"});
    QCOMPARE(outcome(removed), QString());
    const qint64 removeReads = sqlitewritefaults::reads();
    sqlitewritefaults::countReads(QByteArray());

    QCOMPARE(confirmed.result(), 4);
    // e-10 was confirmed: it stays.
    QCOMPARE(removed.result(), 2);
    // Four rows confirmed and two removed leave 3000 - 6 = 2994 waiting.
    QCOMPARE(count("sync", "is_sync = 0"), waiting - 6);
    // The limit is 3000 / 30 = 100 reads, far below one read for each waiting row.
    QVERIFY2(confirmReads < waiting / 30, qPrintable(QString::number(confirmReads)));
    QVERIFY2(removeReads < waiting / 30, qPrintable(QString::number(removeReads)));
}

void TstSyncRepo::workerCallsJoinTheCallersTransaction()
{
    // The lambda hands its findings back as a tuple, because QVERIFY and QCOMPARE leave a failing
    // function with a plain return and so belong in the test function itself.
    const auto [finished, inside, after, failedAtReturn] = onWorker([] {
        SqlTransaction tx;
        tx.begin();
        QFuture<void> f = SyncRepo::insert(rowsNamed("r", 3));
        const bool finished = f.isFinished();
        QFuture<int> marked = SyncRepo::synced({"r-0"});
        // Two findings share one number: the unsent rows plus ten times the rows marked. With r-0
        // marked out of three rows that is 2 + 10 * 1 = 12.
        const int inside = here("SELECT COUNT(*) FROM sync WHERE is_sync = 0").scalar().toInt()
                           + 10 * marked.result();
        // The rollback must take the three rows with it. Had insert() or synced() committed on its
        // own, the count after it would not be 0.
        tx.rollback();
        const int after = here("SELECT COUNT(*) FROM sync").scalar().toInt();
        // The null name is refused by the table. On a worker the call still returns normally, and
        // the error waits in a future that is already finished.
        QFuture<void> bad = SyncRepo::insert({row("x", "e", QString())});
        return std::make_tuple(finished, inside, after, bad.isFinished() && !outcome(bad).isEmpty());
    });
    QVERIFY(finished);
    QCOMPARE(inside, 2 + 10);
    QCOMPARE(after, 0);
    QVERIFY(failedAtReturn);
}

void TstSyncRepo::guiThreadCallsFinishLater()
{
    QFuture<void> f = SyncRepo::insert(rowsNamed("r", 2));
    QCOMPARE(outcome(f), QString());
    // The insert has been waited for above, so r-1 is there to be marked. In the last check "r-00"
    // is r-0 with flag 0, and "r-11" is r-1 with flag 1.
    QFuture<int> m = SyncRepo::synced({"r-1"});
    QCOMPARE(outcome(m), QString());
    QCOMPARE(m.result(), 1);
    QCOMPARE(column("sync", "uuid || is_sync"), (QStringList{"r-00", "r-11"}));
}

void TstSyncRepo::perRecordFormsQueueFullJson()
{
    Receipt one = receipt("rc-1");
    Receipt two = receipt("rc-2");
    Receipt three = receipt("rc-3");
    Shift shift;
    shift.set_uuid("sh-1");
    shift.set_type("general");
    ReceiptItem item;
    item.set_uuid("it-1");
    item.set_receipt_uuid("rc-1");
    item.set_comment("O'Neil %1");
    ReceiptFiscal fiscal;
    fiscal.set_uuid("fi-1");
    fiscal.set_receipt_uuid("rc-1");
    fiscal.set_type(ReceiptFiscal::TYPE_SELL);
    fiscal.set_kkt_doc_sign("12'34");

    // Each call is waited for before the next one starts. That fixes ids 1 to 6 in the order of
    // the lists below, and the local records passed by pointer stay alive while they are in use.
    QCOMPARE(outcome(SyncRepo::insertReceipt(&one)), QString());
    QCOMPARE(outcome(SyncRepo::insertReceipt(QList<Receipt *>{&two, &three})), QString());
    QCOMPARE(outcome(SyncRepo::insertShift({&shift})), QString());
    QCOMPARE(outcome(SyncRepo::insertReceiptItem({&item})), QString());
    QCOMPARE(outcome(SyncRepo::insertReceiptFiscal(&fiscal)), QString());

    const QList<Sync> stored = outboxRows();
    QCOMPARE(stored.size(), 6);
    // Bodies are compared as parsed objects, so indentation plays no part here; the text form is
    // checked separately at the end.
    const QList<QJsonObject> bodies{one.toJson(),   two.toJson(),  three.toJson(),
                                    shift.toJson(), item.toJson(), fiscal.toJson()};
    const QStringList entities{"rc-1", "rc-2", "rc-3", "sh-1", "it-1", "fi-1"};
    const QStringList names{"receipt", "receipt", "receipt", "shift", "receipt_item", "receipt_fiscal"};
    QSet<QString> uuids;
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i).entity_uuid, entities.at(i));
        QCOMPARE(stored.at(i).name, names.at(i));
        QCOMPARE(stored.at(i).body, bodies.at(i));
        QCOMPARE(stored.at(i).is_sync, false);
        // A uuid written with hyphens and without braces has 36 characters; with braces it would
        // have 38.
        QCOMPARE(stored.at(i).uuid.size(), 36);
        // The stamp is in seconds. The test allows a minute either way, since the clock moves on
        // between the insert and this check.
        QVERIFY(qAbs(stored.at(i).updated_at - QDateTime::currentSecsSinceEpoch()) < 60);
        uuids.insert(stored.at(i).uuid);
    }
    QCOMPARE(uuids.size(), 6);
    // The single forms keep the indented text, the list forms the compact one.
    QVERIFY(column("sync", "body", "id = 1").first().contains('\n'));
    QVERIFY(column("sync", "body", "id = 6").first().contains('\n'));
    QVERIFY(!column("sync", "body", "id = 2").first().contains('\n'));
}

// The main function made here sets up a QCoreApplication without a GUI. As the class is declared
// in a .cpp file, its moc code has to be included below.
QTEST_GUILESS_MAIN(TstSyncRepo)
#include "tst_syncrepo.moc"
