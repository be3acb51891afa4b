/*
 * Tests how EntityRepo stores entities and deletes an order with its content, on a temporary
 * SQLite database made anew for each test and data row. Called from the main thread, the repo
 * returns a future and stores on a pool thread. Called from a pool thread, it finishes before
 * returning and works inside a transaction the caller has open there. Both ways, a list or a purge
 * must take effect whole or not at all. entitytest::outcome() gives an empty text on success and
 * one starting with "DBException" on failure.
 */
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "entities/chzlog.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptpayment.h"
#include "entitytestsupport.h"
#include "repos/entityrepo.h"
#include "schemafixture.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Gives an order with its shift and times set and the other fields as constructed. Tests that need
// unset fields build an Order directly.
Order order(const QString &uuid)
{
    Order o;
    o.set_uuid(uuid);
    o.set_shift_uuid("s-1");
    o.set_created_at(100);
    o.set_updated_at(100);
    return o;
}

// Passing QString() as orderUuid gives a receipt that breaks a NOT NULL column, which the failure
// tests use. created_at is left unset on purpose of columnNamedTwiceKeepsFirstValue().
Receipt receipt(const QString &uuid, const QString &orderUuid)
{
    Receipt r;
    r.set_uuid(uuid);
    r.set_shift_uuid("s-1");
    r.set_order_uuid(orderUuid);
    r.set_type(Receipt::TYPE_FULL);
    return r;
}

// The fixed price makes sums easy to check: n items add up to 1500 * n. An item with a null
// receipt uuid is refused by the database.
ReceiptItem item(const QString &uuid, const QString &receiptUuid)
{
    ReceiptItem i;
    i.set_uuid(uuid);
    i.set_receipt_uuid(receiptUuid);
    i.set_quantity(1);
    i.set_price(1500);
    return i;
}

// Runs a statement on the calling thread's own connection and gives the
// first value.
QVariant scalarHere(const QString &sql)
{
    // Uncommitted rows are visible on the connection that wrote them, so the transaction tests
    // must read here and not through m_db, which belongs to the main thread.
    return AsyncSQLQuery::run(ThreadStorage::instance()->database(), sql).scalar();
}

// Runs the work on a pool thread and waits without letting it run inline.
template<typename F>
auto onWorker(F work)
{
    auto f = QtConcurrent::run(QThreadPool::globalInstance(), work);
    // result() comes after this wait because QFuture's own waiting may take a task that has not
    // started and run it on the waiting thread. The work would then not be on a pool thread at
    // all.
    waitForFinished(f, 30000);
    return f.result();
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each. The helpers
// below stand outside the slots so that they are not run.
class TstEntityRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void emptyListIsFinishedAndStoresNothing();
    void upsertReplacesTheWholeRow();
    void listWithOneKeyTwiceKeepsTheLater();
    void listBreakingNotNullStoresNothing();
    void longListsAreWholeOrNothing_data();
    void longListsAreWholeOrNothing();
    void repeatedReqIdIsRefused();
    void columnNamedTwiceKeepsFirstValue();
    void valuesAreBound();
    void guiThreadCallReturnsBeforeStoring();
    void workerInsertJoinsCallersTransaction();
    void workerFailedListKeepsCallersEarlierWork();

    void purgeRemovesOrderWithContent();
    void purgeBindsItsUuid();
    void purgeOfOrderWithoutReceipts();
    void purgeFailureLeavesEverything();
    void purgeOnWorkerJoinsCallersTransaction();

private:
    void seedTwoOrders();
    int count(const QString &table) const;

    std::unique_ptr<TempDatabase> m_db;
};

void TstEntityRepo::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(schemafixture::createTables(m_db->db(), {"order", "receipt", "receipt_item", "receipt_item_recipe_change",
                                                     "receipt_payment", "chz_logs"}));
}

void TstEntityRepo::cleanup()
{
    // A task still running in the pool could use the database, so the pool must be idle before
    // m_db is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

int TstEntityRepo::count(const QString &table) const
{
    // The backticks are needed because order is an SQL keyword.
    return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
}

void TstEntityRepo::emptyListIsFinishedAndStoresNothing()
{
    const QFuture<void> f = EntityRepo::insert(QList<Order>());
    // Checked before anything waits: with nothing to store, the future must be finished on return,
    // and as a success rather than a cancelled one.
    QVERIFY(f.isFinished());
    QVERIFY(!f.isCanceled());
    QCOMPARE(entitytest::outcome(f), QString());
    QCOMPARE(count("order"), 0);
}

void TstEntityRepo::upsertReplacesTheWholeRow()
{
    Order first = order("o-1");
    first.set_comment("window seat");
    first.set_number("7");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(first)), QString());

    // Built without order(), so comment, number and shift_uuid are unset. An insert with a stored
    // uuid replaces the row instead of merging into it, so the values of the first order must turn
    // to NULL.
    Order second;
    second.set_uuid("o-1");
    second.set_status("packaged");
    second.set_updated_at(200);
    QCOMPARE(entitytest::outcome(EntityRepo::insert(second)), QString());

    QCOMPARE(count("order"), 1);
    const QSqlRecord row = entitytest::rows("SELECT * FROM `order`").first();
    QCOMPARE(row.value("status").toString(), QStringLiteral("packaged"));
    QVERIFY(row.isNull("comment"));
    QVERIFY(row.isNull("number"));
    QVERIFY(row.isNull("shift_uuid"));
    QCOMPARE(row.value("updated_at").toLongLong(), 200);
}

void TstEntityRepo::listWithOneKeyTwiceKeepsTheLater()
{
    Order a = order("o-1");
    a.set_number("first");
    Order b = order("o-1");
    b.set_number("second");
    QCOMPARE(entitytest::outcome(EntityRepo::insert(QList<Order>{a, b})), QString());
    QCOMPARE(count("order"), 1);
    // One uuid twice in a list is no error. The rows take effect in list order, so the later one
    // replaces the earlier.
    QCOMPARE(m_db->scalar("SELECT number FROM `order`").toString(), QStringLiteral("second"));
}

void TstEntityRepo::listBreakingNotNullStoresNothing()
{
    // Only r-2 lacks its order uuid, yet the valid receipts before and after it must not be stored
    // either.
    QList<Receipt> list{receipt("r-1", "o-1"), receipt("r-2", QString()), receipt("r-3", "o-1")};
    const QString result = entitytest::outcome(EntityRepo::insert(list));
    QVERIFY2(result.startsWith("DBException") && result.contains("NOT NULL"), qPrintable(result));
    QCOMPARE(count("receipt"), 0);
}

void TstEntityRepo::longListsAreWholeOrNothing_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("lastBreaks");

    // A receipt item has 40 values: 24 items fit in one statement.
    QTest::newRow("one statement") << 20 << false;
    // At 24 items a statement, 500 items take 21 statements, the last with 20 items.
    QTest::newRow("many statements") << 500 << false;
    QTest::newRow("many statements, last breaks") << 500 << true;
}

void TstEntityRepo::longListsAreWholeOrNothing()
{
    QFETCH(int, size);
    QFETCH(bool, lastBreaks);

    QList<ReceiptItem> items;
    for (int i = 0; i < size; ++i)
        items.append(item(QStringLiteral("ri-%1").arg(i), "r-1"));
    // Breaking the very last item means the earlier statements have already run when the failure
    // comes. The empty table then shows that their rows were undone as well.
    if (lastBreaks)
        items.last().set_receipt_uuid(QString());

    const QString result = entitytest::outcome(EntityRepo::insert(items));
    if (lastBreaks) {
        QVERIFY2(result.startsWith("DBException"), qPrintable(result));
        QCOMPARE(count("receipt_item"), 0);
    } else {
        QCOMPARE(result, QString());
        QCOMPARE(count("receipt_item"), size);
        // The sum also catches rows stored with wrong values: 20 items give 30000 and 500 give
        // 750000. The LL suffix gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(m_db->scalar("SELECT SUM(price) FROM receipt_item").toLongLong(), 1500LL * size);
    }
    // Nothing stays open on the connection that ran it.
    QVERIFY(!SqlTransaction::isOpen(m_db->db()));
}

// Unlike an order, a log entry is not replaced when its key comes again. The second insert fails
// on the UNIQUE rule and the first entry keeps its code.
void TstEntityRepo::repeatedReqIdIsRefused()
{
    QCOMPARE(entitytest::outcome(EntityRepo::insert(ChzLog("req-1", 10LL, "code-a", "i", "v"))), QString());
    const QString result = entitytest::outcome(EntityRepo::insert(ChzLog("req-1", 20LL, "code-b", "i", "v")));
    QVERIFY2(result.startsWith("DBException") && result.contains("UNIQUE"), qPrintable(result));
    QCOMPARE(count("chz_logs"), 1);
    QCOMPARE(m_db->scalar("SELECT code FROM chz_logs").toString(), QStringLiteral("code-a"));
}

void TstEntityRepo::columnNamedTwiceKeepsFirstValue()
{
    // The receipt's own created_at (0, so NULL) comes first, the trailing 0 second.
    QCOMPARE(entitytest::outcome(EntityRepo::insert(receipt("r-1", "o-1"))), QString());
    // typeof tells NULL from 0, which would look alike once read as a number. Had the trailing 0
    // won, this would be "integer".
    QCOMPARE(m_db->scalar("SELECT typeof(created_at) FROM receipt").toString(), QStringLiteral("null"));

    // The same rule without an entity: number is named twice in the column list, and "first" must
    // be the value stored.
    QCOMPARE(entitytest::outcome(EntityRepo::insertRows(
                 "order", {"uuid", "number", "number"}, {{"o-9", "first", "second"}})),
             QString());
    QCOMPARE(m_db->scalar("SELECT number FROM `order` WHERE uuid = 'o-9'").toString(), QStringLiteral("first"));
}

void TstEntityRepo::valuesAreBound()
{
    // Each text would upset a statement built by pasting or by QString::arg: a quote, a %1 mark,
    // an end of statement, and question marks that look like placeholders. They go in as one list,
    // so a miscounted placeholder would also shift the values of other orders.
    const QStringList texts{"O'Brien", "50%1 off ?", "x'); DROP TABLE `order`; --", "?, ?, ?"};
    QList<Order> orders;
    for (int i = 0; i < texts.size(); ++i) {
        Order o = order(QStringLiteral("o-%1").arg(i));
        o.set_comment(texts.at(i));
        orders.append(o);
    }
    QCOMPARE(entitytest::outcome(EntityRepo::insert(orders)), QString());
    QCOMPARE(count("order"), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT comment FROM `order` WHERE uuid = 'o-%1'").arg(i)).toString(),
                 texts.at(i));
}

void TstEntityRepo::guiThreadCallReturnsBeforeStoring()
{
    // Hold the write lock on the GUI connection: the pool's statement must wait.
    SqlTransaction lock(m_db->db());
    lock.begin();
    const QFuture<void> f = EntityRepo::insert(order("o-1"));
    // Gives the pool time to reach the insert. Without the lock it could be done by now, and the
    // check below would say nothing about waiting.
    QTest::qWait(100);
    QVERIFY(!f.isFinished());
    // Frees the lock, so the waiting insert can go on and succeed.
    lock.rollback();
    QCOMPARE(entitytest::outcome(f), QString());
    QCOMPARE(count("order"), 1);
}

// Checks both ends of a transaction opened by the worker: the insert shows inside it, is gone
// after a rollback and stays after a commit.
void TstEntityRepo::workerInsertJoinsCallersTransaction()
{
    const auto [finishedAtReturn, inside, afterRollback, failedAtReturn, failure] = onWorker([] {
        SqlTransaction tx;
        tx.begin();
        QFuture<void> f = EntityRepo::insert(order("o-1"));
        // Read at once, before any call that could wait for the future.
        const bool finished = f.isFinished();
        const int inside = scalarHere("SELECT COUNT(*) FROM `order`").toInt();
        tx.rollback();
        const int after = scalarHere("SELECT COUNT(*) FROM `order`").toInt();

        // No transaction is open any more at this point. The failure must arrive through the
        // finished future, not as an exception thrown by the call itself.
        QFuture<void> bad = EntityRepo::insert(receipt("r-1", QString()));
        const bool badFinished = bad.isFinished();
        return std::make_tuple(finished, inside, after, badFinished, entitytest::outcome(bad));
    });
    QVERIFY(finishedAtReturn);
    QCOMPARE(inside, 1);
    QCOMPARE(afterRollback, 0);
    QVERIFY(failedAtReturn);
    QVERIFY2(failure.startsWith("DBException"), qPrintable(failure));
    QCOMPARE(count("order"), 0);

    // Committed, the row stays.
    onWorker([] {
        SqlTransaction tx;
        tx.begin();
        // The future can be dropped because the insert is done when the call returns, so the
        // commit below includes it.
        EntityRepo::insert(order("o-2"));
        tx.commit();
        // onWorker() returns f.result(), so the work has to give some value.
        return 0;
    });
    QCOMPARE(count("order"), 1);
}

// A list that fails inside the caller's transaction must undo its own rows only. The order
// inserted before it survives, and the caller can still commit.
void TstEntityRepo::workerFailedListKeepsCallersEarlierWork()
{
    const QString failure = onWorker([] {
        SqlTransaction tx;
        tx.begin();
        EntityRepo::insert(order("o-1"));
        QList<ReceiptItem> items;
        for (int i = 0; i < 100; ++i)
            items.append(item(QStringLiteral("ri-%1").arg(i), "r-1"));
        // With 100 items the list spans several statements, so valid items have gone in before the
        // last one fails.
        items.last().set_receipt_uuid(QString());
        const QString result = entitytest::outcome(EntityRepo::insert(items));
        tx.commit();
        return result;
    });
    QVERIFY2(failure.startsWith("DBException"), qPrintable(failure));
    QCOMPARE(count("order"), 1);
    QCOMPARE(count("receipt_item"), 0);
}

// Stores for each of o-1 and o-2: two receipts, two items per receipt, one recipe change per item
// and one payment on the first receipt. Totals are 2 orders, 4 receipts, 8 items, 8 recipe changes
// and 2 payments. Each uuid starts with that of its parent, as in o-1-r2-i1-m, so tests can tell
// whose rows remain.
void TstEntityRepo::seedTwoOrders()
{
    for (const QString o : {"o-1", "o-2"}) {
        QCOMPARE(entitytest::outcome(EntityRepo::insert(order(o))), QString());
        const QList<Receipt> receipts{receipt(o + "-r1", o), receipt(o + "-r2", o)};
        QCOMPARE(entitytest::outcome(EntityRepo::insert(receipts)), QString());
        QList<ReceiptItem> items;
        for (const Receipt &r : receipts)
            items << item(r.uuid + "-i1", r.uuid) << item(r.uuid + "-i2", r.uuid);
        QCOMPARE(entitytest::outcome(EntityRepo::insert(items)), QString());
        for (const ReceiptItem &i : items)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO receipt_item_recipe_change (uuid, receipt_item_uuid) "
                                              "VALUES ('%1-m', '%1')").arg(i.uuid)));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid) "
                                          "VALUES ('%1-p', 1, '%1-r1')").arg(o)));
    }
    QCOMPARE(count("receipt_item_recipe_change"), 8);
}

void TstEntityRepo::purgeRemovesOrderWithContent()
{
    seedTwoOrders();
    // Half of the orders, receipts, items and recipe changes must go. The counts alone would not
    // show which half, so the queries on o-2 check that the right rows remain. Both payments stay,
    // including the one on o-1's receipt.
    QCOMPARE(entitytest::outcome(EntityRepo::deleteOrderWithContent("o-1")), QString());
    QCOMPARE(count("order"), 1);
    QCOMPARE(m_db->scalar("SELECT uuid FROM `order`").toString(), QStringLiteral("o-2"));
    QCOMPARE(count("receipt"), 2);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM receipt WHERE order_uuid = 'o-2'").toInt(), 2);
    QCOMPARE(count("receipt_item"), 4);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM receipt_item WHERE uuid LIKE 'o-2-%'").toInt(), 4);
    QCOMPARE(count("receipt_item_recipe_change"), 4);
    QCOMPARE(count("receipt_payment"), 2);  // other rows are not touched
}

// A uuid that matches no order is a success that deletes nothing. The first one, pasted into the
// statement instead of bound, would match every row.
void TstEntityRepo::purgeBindsItsUuid()
{
    seedTwoOrders();
    QCOMPARE(entitytest::outcome(EntityRepo::deleteOrderWithContent("x' OR '1'='1")), QString());
    QCOMPARE(entitytest::outcome(EntityRepo::deleteOrderWithContent("no-such-order")), QString());
    QCOMPARE(count("order"), 2);
    QCOMPARE(count("receipt"), 4);
    QCOMPARE(count("receipt_item"), 8);
    QCOMPARE(count("receipt_item_recipe_change"), 8);
}

// Finding no receipts or items must not keep the purge from deleting the order itself.
void TstEntityRepo::purgeOfOrderWithoutReceipts()
{
    seedTwoOrders();
    QCOMPARE(entitytest::outcome(EntityRepo::insert(order("o-3"))), QString());
    QCOMPARE(entitytest::outcome(EntityRepo::deleteOrderWithContent("o-3")), QString());
    QCOMPARE(count("order"), 2);
    QCOMPARE(count("receipt"), 4);
    QCOMPARE(count("receipt_item"), 8);
}

void TstEntityRepo::purgeFailureLeavesEverything()
{
    seedTwoOrders();
    // The second statement (the items) fails.
    QVERIFY(m_db->exec("CREATE TRIGGER keep_items BEFORE DELETE ON receipt_item "
                       "BEGIN SELECT RAISE(ABORT, 'items are kept'); END"));
    // ABORT undoes only the statement that failed. The recipe changes deleted by the statement
    // before it come back only if the whole purge is rolled back, which is why all 8 are expected
    // below.
    const QString result = entitytest::outcome(EntityRepo::deleteOrderWithContent("o-1"));
    QVERIFY2(result.startsWith("DBException") && result.contains("items are kept"), qPrintable(result));
    QCOMPARE(count("receipt_item_recipe_change"), 8);
    QCOMPARE(count("receipt_item"), 8);
    QCOMPARE(count("receipt"), 4);
    QCOMPARE(count("order"), 2);
    // The failed purge must also close its transaction, or later work on this connection would
    // land inside it.
    QVERIFY(!SqlTransaction::isOpen(m_db->db()));
}

void TstEntityRepo::purgeOnWorkerJoinsCallersTransaction()
{
    seedTwoOrders();
    const auto [finished, inside, after] = onWorker([] {
        SqlTransaction tx;
        tx.begin();
        QFuture<void> f = EntityRepo::deleteOrderWithContent("o-1");
        // isFinished() is tested first, before outcome() could wait. The empty outcome then shows
        // that the purge succeeded and did not just end.
        const bool done = f.isFinished() && entitytest::outcome(f).isEmpty();
        const int inside = scalarHere("SELECT COUNT(*) FROM receipt_item").toInt();
        tx.rollback();
        const int after = scalarHere("SELECT COUNT(*) FROM receipt_item").toInt();
        return std::make_tuple(done, inside, after);
    });
    QVERIFY(finished);
    // Inside the transaction only the 4 items of o-2 are left. The caller's rollback brings back
    // all 8, so the purge must not have committed by itself.
    QCOMPARE(inside, 4);
    QCOMPARE(after, 8);
    QCOMPARE(count("order"), 2);
}

// Runs without a GUI, so the GUI thread in these tests is the main thread of a QCoreApplication.
QTEST_GUILESS_MAIN(TstEntityRepo)
#include "tst_entityrepo.moc"
