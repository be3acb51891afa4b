/*
 * Checks which rows each RotationRepo operation deletes and which it leaves, depending on row age,
 * the day count, deletion marks and parent rows. The _data functions describe rows with rowOf()
 * and ago(); check() inserts them, runs one operation and compares the keys left, the row counts
 * of the other tables and the log. A second group of tests runs through the list from operations()
 * to cover empty tables and failing SQL. A new database is made for each data row, so cases cannot
 * affect one another.
 */
#include <QTest>

#include <functional>
#include <memory>

#include "dbtestsupport.h"
#include "outboxtestsupport.h"
#include "repos/rotationrepo.h"

using namespace outboxtest;
using testsupport::TempDatabase;

using Op = std::function<QFuture<void>(int)>;
// Test data columns and QFETCH pass values through Qt's meta type system, which has to know Op for
// the tests that take the operation itself as data.
Q_DECLARE_METATYPE(Op)

namespace {

// Times here are in seconds, the unit of currentSecsSinceEpoch().
const qint64 kHour = 3600;
const qint64 kDay = 24 * kHour;

// A moment `ago` seconds before now, as the tables store it.
QVariant ago(qint64 seconds)
{
    // The clock is read when the _data function builds its rows, a little before the statement
    // runs. The cases therefore keep clear of the limit: with a day count of 2 the cut-off is 48
    // hours back, and they use 47 and 49 hours.
    return QDateTime::currentSecsSinceEpoch() - seconds;
}

// The same as ten-digit decimal text (manual receipts keep their times as text).
QVariant agoText(qint64 seconds)
{
    return QString::number(QDateTime::currentSecsSinceEpoch() - seconds);
}

// One seeded row: its table and its columns. Columns the table requires get
// a filler value when the row does not name them.
QVariantMap rowOf(const QString &table, QVariantMap columns)
{
    // The fillers are there to satisfy the schema. "-" as a parent key names no seeded row, so a
    // case that depends on a parent has to set that column itself.
    static const QHash<QString, QVariantMap> required{
        {"order", {{"uuid", "-"}}},
        {"shift", {{"type", "general"}, {"number", 1}, {"created_at", 1}}},
        {"receipt", {{"shift_uuid", "sh-1"}, {"order_uuid", "-"}}},
        {"receipt_item", {{"receipt_uuid", "-"}}},
        {"receipt_payment", {{"payment_type_id", 1}, {"receipt_uuid", "-"}}},
        {"shift_transaction", {{"shift_uuid", "-"}, {"type", "in"}, {"amount", 100}, {"created_at", 1}}},
        {"shift_amount", {{"type", "cash"}, {"amount", 100}, {"created_at", 1}}},
        {"client", {{"is_active", 1}, {"is_male", 1}}},
        {"keg", {}},
        {"keg_action", {{"keg_uuid", "-"}, {"type", "spill"}}},
        {"tap", {{"name", "tap"}}},
    };
    // A table without an entry, such as receipt_fiscal, gets an empty map and so no fillers.
    QVariantMap row = required.value(table);
    // The caller's columns go in last and replace fillers of the same name: a receipt given
    // order_uuid "o-1" loses the "-".
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        row.insert(it.key(), it.value());
    // The table name travels inside the row, so one seed list can mix parents and children.
    // insert() takes it out again.
    row.insert("_table", table);
    return row;
}

// Builds one INSERT from a row map. Names, marks and values grow in the same pass, so they stay
// aligned: rowOf("keg", {{"uuid", "k1"}}) becomes INSERT INTO `keg` (uuid) VALUES (?) with k1
// bound.
bool insert(const QVariantMap &row)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key() == "_table")
            continue;
        names << it.key();
        marks << "?";
        values << it.value();
    }
    // The backticks are needed because order is an SQL keyword.
    return exec(QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                    .arg(row.value("_table").toString(), names.join(", "), marks.join(", ")),
                values);
}

// init() creates these tables and check() watches them for side effects. A table an operation
// reads must be listed here, or its statement fails on a missing table.
const QStringList kTables{"order", "shift", "receipt", "receipt_item", "receipt_payment", "receipt_fiscal",
                          "shift_transaction", "shift_amount", "receipt_manual", "receipt_manual_item",
                          "client", "keg", "keg_action", "tap", "receipt_item_recipe_change"};

// Describes one operation for the tests that treat them all alike. The table is the one dropped to
// force a failure, and name serves both as data row name and as the op= text expected in the log.
// logged tells the two failure styles apart: true when the error is written to the log and the
// future ends normally, false when the exception comes out through the future.
struct Operation
{
    const char *name;
    QString table;
    bool logged;
    Op op;
};

QList<Operation> operations()
{
    // Operations without a day count are wrapped in a lambda that ignores the int, so that all fit
    // the Op signature. A new operation needs an entry here to get the empty-table and failure
    // tests.
    return {
        {"removeOldOrders", "order", true, &RotationRepo::removeOldOrders},
        {"removeOldShiftTransactions", "shift_transaction", true, &RotationRepo::removeOldShiftTransactions},
        {"removeOldReceipts", "receipt", true, &RotationRepo::removeOldReceipts},
        {"removeOldReceiptItems", "receipt_item", true, &RotationRepo::removeOldReceiptItems},
        {"removeOldReceiptPayments", "receipt_payment", true, &RotationRepo::removeOldReceiptPayments},
        {"removeOldReceiptFiscals", "receipt_fiscal", true, &RotationRepo::removeOldReceiptFiscals},
        {"removeOldClients", "client", true, [](int) { return RotationRepo::removeOldClients(); }},
        {"removeOldShiftAmounts", "shift_amount", true, &RotationRepo::removeOldShiftAmounts},
        {"removeOldReceiptManuals", "receipt_manual", true, &RotationRepo::removeOldReceiptManuals},
        {"removeOldReceiptManualItems", "receipt_manual_item", true, &RotationRepo::removeOldReceiptManualItems},
        {"removeOldKegs", "keg", false, [](int) { return RotationRepo::removeOldKegs(); }},
        {"removeOldTaps", "tap", false, [](int) { return RotationRepo::removeOldTaps(); }},
        {"removeOldKegActions", "keg_action", false, &RotationRepo::removeOldKegActions},
        {"removeOldReceiptItemRecipeChanges", "receipt_item_recipe_change", true,
         [](int) { return RotationRepo::removeOldReceiptItemRecipeChanges(); }},
        {"removeAllKegs", "keg", false, [](int) { return RotationRepo::removeAllKegs(); }},
        {"removeAllTaps", "tap", false, [](int) { return RotationRepo::removeAllTaps(); }},
    };
}

} // namespace

// Each statement has its table of cases: the rows seeded (in the statement's
// table and its parents), the day count, and the keys left in the
// statement's table afterwards.
class TstRotationRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // QtTest pairs each slot with the _data slot of the same name and runs the latter first, so
    // the one-line slots need to give just the operation and the table it cleans.
    void removeOldOrders_data();
    void removeOldOrders() { check(&RotationRepo::removeOldOrders, "order"); }
    void removeOldOrdersKeepsOneOfEqualNewest();
    void removeOldShiftTransactions_data();
    void removeOldShiftTransactions() { check(&RotationRepo::removeOldShiftTransactions, "shift_transaction"); }
    void removeOldReceipts_data();
    void removeOldReceipts() { check(&RotationRepo::removeOldReceipts, "receipt"); }
    void removeOldReceiptItems_data();
    void removeOldReceiptItems() { check(&RotationRepo::removeOldReceiptItems, "receipt_item"); }
    void removeOldReceiptPayments_data();
    void removeOldReceiptPayments() { check(&RotationRepo::removeOldReceiptPayments, "receipt_payment"); }
    void removeOldReceiptFiscals_data();
    void removeOldReceiptFiscals() { check(&RotationRepo::removeOldReceiptFiscals, "receipt_fiscal"); }
    void removeOldClients_data();
    void removeOldClients() { check([](int) { return RotationRepo::removeOldClients(); }, "client"); }
    void removeOldShiftAmounts_data();
    void removeOldShiftAmounts() { check(&RotationRepo::removeOldShiftAmounts, "shift_amount"); }
    void removeOldReceiptManuals_data();
    void removeOldReceiptManuals() { check(&RotationRepo::removeOldReceiptManuals, "receipt_manual"); }
    void removeOldReceiptManualItems_data();
    void removeOldReceiptManualItems() { check(&RotationRepo::removeOldReceiptManualItems, "receipt_manual_item"); }
    void removeOldKegs_data();
    void removeOldKegs() { check([](int) { return RotationRepo::removeOldKegs(); }, "keg"); }
    void removeOldTaps_data();
    // Taps are told apart by id, not uuid; the expected ids are written as text because check()
    // compares strings.
    void removeOldTaps() { check([](int) { return RotationRepo::removeOldTaps(); }, "tap", "id"); }
    void removeOldKegActions_data();
    void removeOldKegActions() { check(&RotationRepo::removeOldKegActions, "keg_action"); }
    void removeOldReceiptItemRecipeChanges_data();
    void removeOldReceiptItemRecipeChanges()
    {
        check([](int) { return RotationRepo::removeOldReceiptItemRecipeChanges(); }, "receipt_item_recipe_change");
    }
    void removeAll_data();
    void removeAll();

    void emptyTablesFinishNormally_data();
    void emptyTablesFinishNormally();
    void failuresAreLoggedOrPassedOn_data();
    void failuresAreLoggedOrPassedOn();
    void workerCallsFinishAtOnce();

private:
    static void addColumns();
    void check(const Op &op, const QString &table, const QString &key = QStringLiteral("uuid"));

    // QtTest calls init() and cleanup() around each data row, so this database lives for one row
    // only.
    std::unique_ptr<TempDatabase> m_db;
};

void TstRotationRepo::init()
{
    m_db = std::make_unique<TempDatabase>();
    // A failed check in init() makes QtTest skip the test function, so no case runs on a
    // half-built schema.
    QVERIFY(createTables(m_db->db(), kTables));
}

void TstRotationRepo::cleanup()
{
    // A pool task may still hold the database if a check failed early; it has to finish before the
    // file goes away.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

// Has to run before the first newRow(). The order fixes how each row is streamed: seed, day count,
// keys left.
void TstRotationRepo::addColumns()
{
    QTest::addColumn<QVariantList>("seed");
    QTest::addColumn<int>("day");
    QTest::addColumn<QStringList>("left");
}

// Runs one case from start to end. A failed check returns from this function only, which is enough
// because the calling slots do nothing after it.
void TstRotationRepo::check(const Op &op, const QString &table, const QString &key)
{
    QFETCH(QVariantList, seed);
    QFETCH(int, day);
    QFETCH(QStringList, left);

    for (const QVariant &row : seed)
        QVERIFY(insert(row.toMap()));
    // Every other table keeps its rows.
    QMap<QString, int> others;
    // Counted after seeding and before the operation, so the later comparison shows deletions that
    // reach into parent or unrelated tables.
    for (const QString &t : kTables)
        if (t != table)
            others.insert(t, count(t));

    // Capture starts after the seeding, so what it holds comes from the operation.
    dbtest::LogCapture log;
    QCOMPARE(outcome(op(day)), QString());
    // The query promises no row order, so both lists are sorted before they are compared.
    QStringList rows = column(table, key);
    rows.sort();
    left.sort();
    QCOMPARE(rows, left);
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        QCOMPARE(count(it.key()), it.value());
    // A rotation that succeeds must log nothing, even when it deleted rows.
    QVERIFY(log.records().isEmpty());
}

// The cases describe two ways out for an order. A deleted one goes once its created_at is before
// the cut-off. A closed one goes when both it and its shift were closed before the cut-off, unless
// it is the newest numbered order among those with the same deletion state.
void TstRotationRepo::removeOldOrders_data()
{
    addColumns();
    // One shift closed well before a two-day cut-off, one closed after it, and one with no
    // closed_at, which counts as open.
    const QVariantList shifts{
        rowOf("shift", {{"uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}}),
        rowOf("shift", {{"uuid", "sh-recent"}, {"closed_at", ago(kHour)}}),
        rowOf("shift", {{"uuid", "sh-open"}}),
    };
    const auto order = [](const QString &uuid, QVariantMap columns) {
        columns.insert("uuid", uuid);
        return rowOf("order", columns);
    };
    // Puts the three shifts in front of each case's orders, so a case can choose a shift by key
    // alone.
    const auto with = [&shifts](QVariantList rows) { return shifts + rows; };

    QTest::newRow("closed in a shift closed before the cut-off")
        << with({order("o1", {{"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}, {"created_at", ago(11 * kDay)}})})
        << 2 << QStringList{};
    // o3 is the newest by created_at but has no number, so it does not count. Of the numbered ones
    // o1 (10 days) is newer than o2 (11 days), so o1 stays and the other two go.
    QTest::newRow("newest numbered live order is kept")
        << with({order("o1", {{"number", "7"}, {"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}, {"created_at", ago(10 * kDay)}}),
                 order("o2", {{"number", "6"}, {"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}, {"created_at", ago(11 * kDay)}}),
                 order("o3", {{"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}, {"created_at", ago(9 * kDay)}})})
        << 2 << QStringList{"o1"};
    QTest::newRow("shift still open")
        << with({order("o1", {{"shift_uuid", "sh-open"}, {"closed_at", ago(10 * kDay)}})}) << 2 << QStringList{"o1"};
    QTest::newRow("shift closed after the cut-off")
        << with({order("o1", {{"shift_uuid", "sh-recent"}, {"closed_at", ago(10 * kDay)}})}) << 2 << QStringList{"o1"};
    // 47 hours is one hour inside the two-day limit. The old shift alone is not enough to remove
    // the order.
    QTest::newRow("order closed after the cut-off")
        << with({order("o1", {{"shift_uuid", "sh-old"}, {"closed_at", ago(47 * kHour)}})}) << 2 << QStringList{"o1"};
    QTest::newRow("order closed 49 hours ago")
        << with({order("o1", {{"shift_uuid", "sh-old"}, {"closed_at", ago(49 * kHour)}})}) << 2 << QStringList{};
    // A missing shift does not count as a closed one. Receipts and shift transactions behave the
    // other way round: theirs go when the parent is gone.
    QTest::newRow("shift row gone")
        << with({order("o1", {{"shift_uuid", "missing"}, {"closed_at", ago(10 * kDay)}})}) << 2 << QStringList{"o1"};
    // Without closed_at the closing rule cannot apply, however old the order and its shift are.
    QTest::newRow("open order in an old shift")
        << with({order("o1", {{"shift_uuid", "sh-old"}, {"created_at", ago(10 * kDay)}})}) << 2 << QStringList{"o1"};
    // Age is measured on created_at (49 hours), not on deleted_at (1 hour). Being the newest
    // numbered deleted order does not protect o1, since that guard belongs to the closing rule. o2
    // is neither closed nor deleted and stays.
    QTest::newRow("deleted before the cut-off, even the newest numbered deleted")
        << with({order("o1", {{"number", "3"}, {"deleted_at", ago(kHour)}, {"created_at", ago(49 * kHour)}}),
                 order("o2", {{"number", "4"}, {"created_at", ago(kHour)}})})
        << 2 << QStringList{"o2"};
    QTest::newRow("deleted, created after the cut-off")
        << with({order("o1", {{"deleted_at", ago(60)}, {"created_at", ago(47 * kHour)}})}) << 2 << QStringList{"o1"};
    // Both orders were created within two days, so the deletion rule leaves them alone and the
    // closing rule decides. o1, created an hour ago, is the newest numbered deleted order and
    // stays; o2, created two hours ago, goes.
    QTest::newRow("newest numbered deleted order guards closing")
        << with({order("o1", {{"number", "3"}, {"deleted_at", ago(60)}, {"created_at", ago(kHour)},
                              {"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}}),
                 order("o2", {{"number", "2"}, {"deleted_at", ago(60)}, {"created_at", ago(2 * kHour)},
                              {"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}})})
        << 2 << QStringList{"o1"};
    // Simply subtracting -1 day would move the cut-off into the future and match both orders. The
    // expected result is that neither is removed.
    QTest::newRow("negative day count: no time condition holds")
        << with({order("o1", {{"shift_uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}}),
                 order("o2", {{"deleted_at", ago(10 * kDay)}, {"created_at", ago(10 * kDay)}})})
        << -1 << QStringList{"o1", "o2"};
    // With 0 days even the shift closed an hour ago lies before the cut-off, so o1 goes by the
    // closing rule and o2, created a minute ago, by the deletion rule.
    QTest::newRow("day count 0: the cut-off is now")
        << with({order("o1", {{"shift_uuid", "sh-recent"}, {"closed_at", ago(2 * kHour)}}),
                 order("o2", {{"deleted_at", ago(30)}, {"created_at", ago(60)}})})
        << 0 << QStringList{};
}

// Two orders share created_at 1000, and both meet the closing rule. The guard must keep exactly
// one: keeping both would leave old rows behind, and keeping none would lose the newest number.
// Which one stays is left open.
void TstRotationRepo::removeOldOrdersKeepsOneOfEqualNewest()
{
    QVERIFY(insert(rowOf("shift", {{"uuid", "sh-old"}, {"closed_at", ago(10 * kDay)}})));
    for (const QString uuid : {"o1", "o2"})
        QVERIFY(insert(rowOf("order", {{"uuid", uuid}, {"number", "1"}, {"shift_uuid", "sh-old"},
                                       {"closed_at", ago(10 * kDay)}, {"created_at", 1000}})));
    QCOMPARE(outcome(RotationRepo::removeOldOrders(2)), QString());
    QCOMPARE(count("order"), 1);
}

void TstRotationRepo::removeOldShiftTransactions_data()
{
    addColumns();
    const QVariantMap shift = rowOf("shift", {{"uuid", "sh-1"}});
    // An omitted deletedAt is an invalid QVariant, which stands for a row that is not deleted. The
    // data functions below use the same default.
    const auto tx = [](const QString &uuid, const QString &shift, QVariant deletedAt = {}) {
        return rowOf("shift_transaction", {{"uuid", uuid}, {"shift_uuid", shift}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("live, of a stored shift") << QVariantList{shift, tx("t1", "sh-1")} << 2 << QStringList{"t1"};
    // A transaction is removed when its shift row no longer exists, even though it was never
    // deleted itself.
    QTest::newRow("shift gone") << QVariantList{shift, tx("t1", "gone")} << 2 << QStringList{};
    QTest::newRow("deleted a second ago") << QVariantList{shift, tx("t1", "sh-1", ago(1))} << 2 << QStringList{};
    // With -5 days the orphan t1 and the just deleted t2 still go, so neither rule depends on the
    // day count.
    QTest::newRow("day count not used") << QVariantList{shift, tx("t1", "gone"), tx("t2", "sh-1", ago(1)), tx("t3", "sh-1")}
                                        << -5 << QStringList{"t3"};
}

void TstRotationRepo::removeOldReceipts_data()
{
    addColumns();
    const QVariantMap order = rowOf("order", {{"uuid", "o-1"}});
    const auto receipt = [](const QString &uuid, const QString &order, QVariant createdAt, QVariant deletedAt = {}) {
        return rowOf("receipt", {{"uuid", uuid}, {"order_uuid", order}, {"created_at", createdAt}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("live, of a stored order") << QVariantList{order, receipt("r1", "o-1", ago(10 * kDay))} << 2
                                             << QStringList{"r1"};
    // An orphaned receipt gets no waiting time: one second old is enough.
    QTest::newRow("order gone, created now") << QVariantList{order, receipt("r1", "gone", ago(1))} << 2 << QStringList{};
    // The receipt was deleted a second ago, yet it goes because its created_at is past the 48
    // hours. The next case differs only in created_at and stays.
    QTest::newRow("deleted, created 49 hours ago") << QVariantList{order, receipt("r1", "o-1", ago(49 * kHour), ago(1))}
                                                   << 2 << QStringList{};
    QTest::newRow("deleted, created 47 hours ago") << QVariantList{order, receipt("r1", "o-1", ago(47 * kHour), ago(1))}
                                                   << 2 << QStringList{"r1"};
    // A negative count switches off the age rule, so r1 stays although it was deleted 10 days ago.
    // The orphan rule takes no day count and still removes r2.
    QTest::newRow("negative day count: only orphans")
        << QVariantList{order, receipt("r1", "o-1", ago(10 * kDay), ago(10 * kDay)), receipt("r2", "gone", ago(1))}
        << -1 << QStringList{"r1"};
}

void TstRotationRepo::removeOldReceiptItems_data()
{
    addColumns();
    const QVariantMap receipt = rowOf("receipt", {{"uuid", "r-1"}});
    const auto item = [](const QString &uuid, const QString &receipt, QVariant deletedAt = {}) {
        return rowOf("receipt_item", {{"uuid", uuid}, {"receipt_uuid", receipt}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("live, of a stored receipt") << QVariantList{receipt, item("i1", "r-1")} << 2 << QStringList{"i1"};
    QTest::newRow("receipt gone") << QVariantList{receipt, item("i1", "gone")} << 2 << QStringList{};
    // Here the age is taken from deleted_at, unlike receipts, where created_at decides.
    QTest::newRow("deleted 49 hours ago") << QVariantList{receipt, item("i1", "r-1", ago(49 * kHour))} << 2
                                          << QStringList{};
    QTest::newRow("deleted 47 hours ago") << QVariantList{receipt, item("i1", "r-1", ago(47 * kHour))} << 2
                                          << QStringList{"i1"};
    // Day count 0 puts the cut-off at the present, so a deletion one minute old already counts.
    QTest::newRow("day count 0: deleted a minute ago") << QVariantList{receipt, item("i1", "r-1", ago(60))} << 0
                                                       << QStringList{};
    QTest::newRow("negative day count: only orphans")
        << QVariantList{receipt, item("i1", "r-1", ago(10 * kDay)), item("i2", "gone")} << -1 << QStringList{"i1"};
}

void TstRotationRepo::removeOldReceiptPayments_data()
{
    addColumns();
    const QVariantMap receipt = rowOf("receipt", {{"uuid", "r-1"}});
    const auto payment = [](const QString &uuid, const QString &receipt, QVariant deletedAt = {}) {
        return rowOf("receipt_payment", {{"uuid", uuid}, {"receipt_uuid", receipt}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("of a stored receipt") << QVariantList{receipt, payment("p1", "r-1")} << 2 << QStringList{"p1"};
    // The payment's own deletion mark has no effect, even 10 days old. Payments leave only when
    // their receipt has gone.
    QTest::newRow("deleted, of a stored receipt") << QVariantList{receipt, payment("p1", "r-1", ago(10 * kDay))} << 2
                                                  << QStringList{"p1"};
    QTest::newRow("receipt gone, any day count") << QVariantList{receipt, payment("p1", "gone"), payment("p2", "r-1")}
                                                 << -3 << QStringList{"p2"};
}

void TstRotationRepo::removeOldReceiptFiscals_data()
{
    addColumns();
    const QVariantMap receipt = rowOf("receipt", {{"uuid", "r-1"}});
    const auto fiscal = [](const QString &uuid, const QString &receipt) {
        // The age of 30 days is the same in all cases, so the existence of the receipt is the one
        // thing that can decide.
        return rowOf("receipt_fiscal", {{"uuid", uuid}, {"receipt_uuid", receipt}, {"created_at", ago(30 * kDay)}});
    };
    QTest::newRow("of a stored receipt") << QVariantList{receipt, fiscal("f1", "r-1")} << 2 << QStringList{"f1"};
    QTest::newRow("receipt gone") << QVariantList{receipt, fiscal("f1", "gone"), fiscal("f2", "r-1")} << 2
                                  << QStringList{"f2"};
}

void TstRotationRepo::removeOldClients_data()
{
    addColumns();
    // o-3 has no client, so its client_uuid is NULL. In SQL a NULL in the list of a NOT IN makes
    // the test unknown, and then no client would ever be removed; this row makes the first case
    // catch that.
    const QVariantList orders{
        rowOf("order", {{"uuid", "o-1"}, {"client_uuid", "c-used"}}),
        rowOf("order", {{"uuid", "o-2"}, {"client_uuid", "c-used-by-deleted"}, {"deleted_at", ago(kDay)}}),
        rowOf("order", {{"uuid", "o-3"}}),
    };
    const auto client = [](const QString &uuid, QVariant deletedAt = {}) {
        return rowOf("client", {{"uuid", uuid}, {"deleted_at", deletedAt}});
    };
    // No waiting time applies: once no order names a deleted client, it may go at once.
    QTest::newRow("deleted a second ago, named by no order") << orders + QVariantList{client("c1", ago(1))} << 2
                                                             << QStringList{};
    QTest::newRow("deleted, named by a live order") << orders + QVariantList{client("c-used", ago(10 * kDay))} << 2
                                                    << QStringList{"c-used"};
    // A deleted order is still a stored row that names the client, so the client has to wait until
    // that order is itself removed.
    QTest::newRow("deleted, named by a deleted order")
        << orders + QVariantList{client("c-used-by-deleted", ago(10 * kDay))} << 2 << QStringList{"c-used-by-deleted"};
    QTest::newRow("live, named by no order") << orders + QVariantList{client("c1")} << 2 << QStringList{"c1"};
}

void TstRotationRepo::removeOldShiftAmounts_data()
{
    addColumns();
    const auto amount = [](const QString &uuid, QVariant createdAt, QVariant deletedAt = {}) {
        return rowOf("shift_amount", {{"uuid", uuid}, {"created_at", createdAt}, {"deleted_at", deletedAt}});
    };
    // As with receipts, created_at decides the age and deleted_at only marks the row as deleted;
    // here it is one second old in both of the first two cases.
    QTest::newRow("deleted, created 49 hours ago") << QVariantList{amount("a1", ago(49 * kHour), ago(1))} << 2
                                                   << QStringList{};
    QTest::newRow("deleted, created 47 hours ago") << QVariantList{amount("a1", ago(47 * kHour), ago(1))} << 2
                                                   << QStringList{"a1"};
    // Age alone removes nothing: a live amount stays even after 30 days.
    QTest::newRow("live, created long ago") << QVariantList{amount("a1", ago(30 * kDay))} << 2 << QStringList{"a1"};
    QTest::newRow("negative day count") << QVariantList{amount("a1", ago(30 * kDay), ago(30 * kDay))} << -1
                                        << QStringList{"a1"};
}

namespace {
// Cases shared by manual receipts and their items, which follow the same two rules: a row goes
// when it was deleted before the day-count cut-off, or when it was created more than 7 days ago.
// Times are seeded as text, so the statements have to compare text columns with a numeric limit
// correctly.
void addManualCases(const QString &table)
{
    const auto manual = [table](const QString &uuid, QVariant createdAt, QVariant deletedAt = {}) {
        // No filler columns are needed, so the map is built directly. It must then carry the
        // _table entry that rowOf() would have added.
        QVariantMap row{{"uuid", uuid}, {"created_at", createdAt}, {"deleted_at", deletedAt}, {"_table", table}};
        return row;
    };
    // Created 3 days ago, so the 7-day rule cannot apply and deleted_at alone decides in this case
    // and the next.
    QTest::newRow("deleted 49 hours ago") << QVariantList{manual("m1", agoText(3 * kDay), agoText(49 * kHour))} << 2
                                          << QStringList{};
    QTest::newRow("deleted 47 hours ago") << QVariantList{manual("m1", agoText(3 * kDay), agoText(47 * kHour))} << 2
                                          << QStringList{"m1"};
    // Not deleted, and removed all the same: 8 days is past the fixed limit although the day count
    // is 2.
    QTest::newRow("live, created 8 days ago") << QVariantList{manual("m1", agoText(8 * kDay))} << 2 << QStringList{};
    QTest::newRow("live, created 6 days ago") << QVariantList{manual("m1", agoText(6 * kDay))} << 2 << QStringList{"m1"};
    // m1 was deleted 10 days ago, but -1 switches that rule off and its created_at is only a day
    // old. m2 still falls to the 7-day rule.
    QTest::newRow("negative day count: only the 7 days rule")
        << QVariantList{manual("m1", agoText(kDay), agoText(10 * kDay)), manual("m2", agoText(8 * kDay))} << -1
        << QStringList{"m1"};
    // Raising the count to 30 does not stretch the 7 days, so m1 goes at 8 days. m2, deleted 20
    // days ago, is inside the 30 and stays.
    QTest::newRow("large day count: still the 7 days rule")
        << QVariantList{manual("m1", agoText(8 * kDay)), manual("m2", agoText(kDay), agoText(20 * kDay))} << 30
        << QStringList{"m2"};
}
} // namespace

void TstRotationRepo::removeOldReceiptManuals_data()
{
    addColumns();
    addManualCases("receipt_manual");
}

void TstRotationRepo::removeOldReceiptManualItems_data()
{
    addColumns();
    // No parent receipts are seeded, yet some items are expected to stay, so a missing parent is
    // no reason to remove a manual item.
    addManualCases("receipt_manual_item");
}

void TstRotationRepo::removeOldKegs_data()
{
    addColumns();
    // Deleted kegs go at once; one second is enough, and the operation takes no day count.
    QTest::newRow("deleted a second ago") << QVariantList{rowOf("keg", {{"uuid", "k1"}, {"deleted_at", ago(1)}})} << 2
                                          << QStringList{};
    QTest::newRow("live") << QVariantList{rowOf("keg", {{"uuid", "k1"}})} << 2 << QStringList{"k1"};
}

void TstRotationRepo::removeOldTaps_data()
{
    addColumns();
    // The live tap beside the deleted one shows that the statement picks by deleted_at and does
    // not empty the table.
    QTest::newRow("deleted a second ago") << QVariantList{rowOf("tap", {{"id", 1}, {"deleted_at", ago(1)}}),
                                                          rowOf("tap", {{"id", 2}})}
                                          << 2 << QStringList{"2"};
    QTest::newRow("live") << QVariantList{rowOf("tap", {{"id", 1}})} << 2 << QStringList{"1"};
}

void TstRotationRepo::removeOldKegActions_data()
{
    addColumns();
    // k-deleted was deleted only an hour ago, inside the two-day limit used below, so a case built
    // on it shows whether that limit applies to the keg.
    const QVariantList kegs{rowOf("keg", {{"uuid", "k-live"}}),
                            rowOf("keg", {{"uuid", "k-deleted"}, {"deleted_at", ago(kHour)}})};
    const auto action = [](const QString &uuid, const QString &keg, QVariant deletedAt = {}) {
        return rowOf("keg_action", {{"uuid", uuid}, {"keg_uuid", keg}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("live, of a live keg") << kegs + QVariantList{action("a1", "k-live")} << 2 << QStringList{"a1"};
    QTest::newRow("keg gone") << kegs + QVariantList{action("a1", "gone")} << 2 << QStringList{};
    // The action goes although its keg was deleted just an hour ago. The day count covers the
    // action's own deleted_at, not the keg's.
    QTest::newRow("keg deleted") << kegs + QVariantList{action("a1", "k-deleted")} << 2 << QStringList{};
    QTest::newRow("deleted 49 hours ago") << kegs + QVariantList{action("a1", "k-live", ago(49 * kHour))} << 2
                                          << QStringList{};
    QTest::newRow("deleted 47 hours ago") << kegs + QVariantList{action("a1", "k-live", ago(47 * kHour))} << 2
                                          << QStringList{"a1"};
}

void TstRotationRepo::removeOldReceiptItemRecipeChanges_data()
{
    addColumns();
    const auto change = [](const QString &uuid, QVariant deletedAt = {}) {
        return rowOf("receipt_item_recipe_change", {{"uuid", uuid}, {"deleted_at", deletedAt}});
    };
    QTest::newRow("deleted a second ago") << QVariantList{change("c1", ago(1)), change("c2")} << 2 << QStringList{"c2"};
    // The -1 never reaches the operation, because the slot's lambda ignores the day count.
    QTest::newRow("live") << QVariantList{change("c1")} << -1 << QStringList{"c1"};
}

void TstRotationRepo::removeAll_data()
{
    // A single flag picks the operation, so these rows do not use the columns of addColumns().
    QTest::addColumn<bool>("kegs");
    QTest::newRow("removeAllKegs") << true;
    QTest::newRow("removeAllTaps") << false;
}

void TstRotationRepo::removeAll()
{
    QFETCH(bool, kegs);
    QVERIFY(insert(rowOf("keg", {{"uuid", "k1"}})));
    // One keg is live and one deleted, because removeAllKegs() has to take both, while
    // removeOldKegs() would leave k1.
    QVERIFY(insert(rowOf("keg", {{"uuid", "k2"}, {"deleted_at", ago(1)}})));
    QVERIFY(insert(rowOf("tap", {{"id", 1}})));
    QVERIFY(insert(rowOf("tap", {{"id", 2}})));
    QCOMPARE(outcome(kegs ? RotationRepo::removeAllKegs() : RotationRepo::removeAllTaps()), QString());
    // Each operation must empty its own table and leave both rows of the other: kegs 0 and taps 2,
    // or kegs 2 and taps 0.
    QCOMPARE(count("keg"), kegs ? 0 : 2);
    QCOMPARE(count("tap"), kegs ? 2 : 0);
}

void TstRotationRepo::emptyTablesFinishNormally_data()
{
    QTest::addColumn<Op>("op");
    // Each operation becomes a data row of its own and so runs in a new, empty database.
    for (const Operation &o : operations())
        QTest::newRow(o.name) << o.op;
}

void TstRotationRepo::emptyTablesFinishNormally()
{
    QFETCH(Op, op);
    dbtest::LogCapture log;
    // Having nothing to delete is a normal end, also for statements that look up a newest order or
    // a parent row and find none.
    QCOMPARE(outcome(op(2)), QString());
    for (const QString &t : kTables)
        QCOMPARE(count(t), 0);
    QVERIFY(log.records().isEmpty());
}

void TstRotationRepo::failuresAreLoggedOrPassedOn_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("logged");
    for (const Operation &o : operations())
        QTest::newRow(o.name) << o.op << o.table << QString::fromLatin1(o.name) << o.logged;
}

// Drops the operation's table so that its SQL must fail, then checks the style of failure listed
// in operations(). Changing how an operation reports errors means changing its logged flag too.
void TstRotationRepo::failuresAreLoggedOrPassedOn()
{
    QFETCH(Op, op);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(bool, logged);

    QVERIFY(exec(QStringLiteral("DROP TABLE `%1`").arg(table)));
    dbtest::LogCapture log;
    const QString result = outcome(op(2));
    // The exception reaches the caller through the future, and nothing may be logged as well, so
    // the error is reported once.
    if (!logged) {
        QVERIFY2(result.startsWith("DBException: no such table"), qPrintable(result));
        QVERIFY(log.records().isEmpty());
        return;
    }
    // The future ends normally despite the error, so for these operations the log record is the
    // only sign of the failure.
    QCOMPARE(result, QString());
    QCOMPARE(log.records().size(), 1);
    const dbtest::LogRecord r = log.records().first();
    QCOMPARE(r.level, 3);
    // The record carries the bare file name, without a directory.
    QCOMPARE(r.file, QStringLiteral("rotationrepo.cpp"));
    QVERIFY(r.line > 0);
    // Each operation must log its own name: for removeOldKegActions' logged neighbours such as
    // removeOldOrders the text starts "[REPO][ROTATION] op=removeOldOrders status=error msg=".
    const QString head = QStringLiteral("[REPO][ROTATION] op=%1 status=error msg=").arg(name);
    // The message is matched letter by letter, so rewording it or changing the spacing and quoting
    // of the fields fails here.
    QVERIFY2(r.text.startsWith(head + QStringLiteral("\"Синтаксическая ошибка SQL\" desc=\"")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QStringLiteral("no such table")), qPrintable(r.text));
    // The record has to end with the quote that closes desc, with no field after it.
    QVERIFY(r.text.endsWith('"'));
}

void TstRotationRepo::workerCallsFinishAtOnce()
{
    QVERIFY(insert(rowOf("keg", {{"uuid", "k1"}, {"deleted_at", ago(1)}})));
    // On a worker thread the calls must have done their work by the time they return, so nothing
    // waits on the futures here. Both failure styles are covered: removeOldKegs passes errors on,
    // and removeOldReceiptItems logs them.
    const bool finished = onWorker([] {
        QFuture<void> a = RotationRepo::removeOldKegs();
        QFuture<void> b = RotationRepo::removeOldReceiptItems(2);
        return a.isFinished() && b.isFinished();
    });
    QVERIFY(finished);
    // A finished future alone could hide an operation that did nothing; the missing row proves the
    // delete took place.
    QCOMPARE(count("keg"), 0);
}

QTEST_GUILESS_MAIN(TstRotationRepo)
#include "tst_rotationrepo.moc"
