/*
 * Moves dishes of a receipt from pending to preparing to ready and checks what each step leaves in
 * three places: the items, the records of their times and the outbox. One database serves all
 * tests; init() empties it, makes a new session and seeds the same receipts, so each test starts
 * from the same rows. A test calls run() with an item, its receipt and its menu, then reads the
 * tables back. TablesSpy collects the sets of tables announced as changed, and an empty answer
 * stands for success.
 */
#include <QJsonObject>
#include <QTest>

#include "dbtestsupport.h"
#include "kitchenflowsupport.h"

#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "flows/receiptitem/receiptitemstatusflow.h"

using namespace kitchenflowtest;

namespace {

const QString kPending = QStringLiteral("pending");
const QString kPreparing = QStringLiteral("preparing");
const QString kReady = QStringLiteral("ready");
const QString kStatusTable = QStringLiteral("receipt_item_status_at");
const QString kItemTable = QStringLiteral("receipt_item");

// The body lists are compared whole and in alphabetical order, so a field too many fails a test
// just as a missing one does. A new record is sent without ready_at, which is still null.
const QStringList kNewRecordBody = {"created_at", "created_by", "preparing_at", "receipt_item_uuid", "updated_at",
                                    "uuid"};
// The ready step sends the changed time and the common fields only; preparing_at is not repeated.
const QStringList kReadyRecordBody = {"created_at", "ready_at", "updated_at", "uuid"};
const QStringList kItemBody = {"created_at", "status", "updated_at", "uuid"};

QJsonObject args(const QString &uuid, const QString &receipt, int menuId)
{
    return {{"uuid", uuid}, {"receipt_uuid", receipt}, {"menu_id", menuId}};
}

} // namespace

class TstReceiptItemStatusFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void groupMovesSameMenuAndStatusThenCompletesTheirRecords();
    void onlyTheSelectedDishMoves_data();
    void onlyTheSelectedDishMoves();
    void readyDishQueuesNothing_data();
    void readyDishQueuesNothing();
    void readyStepCompletesTheNewestLiveRecord();
    void unknownReceiptWritesNothing();
    void failuresAnswerOneElementAndLeaveNothing_data();
    void failuresAnswerOneElementAndLeaveNothing();

private:
    // Receipt R1: I1, I2, I3 (menu 5, pending), I4 (menu 5, preparing),
    // I5 (menu 6, pending); menus 5 and 6 simple dishes, not bulk.
    void seedReceipt();
    FlowResult run(const QJsonObject &arguments);

    // Made once in initTestCase() and kept for all tests, so whatever a test changes in it has to
    // be undone by init().
    std::unique_ptr<logictest::LogicDatabase> m_db;
    // New for each test: some tests change the terminal configuration in it, which must not reach
    // the next one.
    std::unique_ptr<Session> m_session;
};

void TstReceiptItemStatusFlow::initTestCase()
{
    logictest::setApplicationNames("tst_receiptitemstatusflow");
    m_db = std::make_unique<logictest::LogicDatabase>();
}

void TstReceiptItemStatusFlow::init()
{
    m_db->clear();
    // Failures set with failOn() are removed before the seeding, whose inserts they could
    // otherwise refuse.
    dropFailures(*m_db);
    m_session = std::make_unique<Session>();
    seedReceipt();
}

void TstReceiptItemStatusFlow::cleanup()
{
    m_session.reset();
}

void TstReceiptItemStatusFlow::seedReceipt()
{
    // Nomenclature 50 stands behind menu 5 and 60 behind menu 6. The data rows change nomenclature
    // 50 or menu 5 to switch the grouping of I1-I3 off.
    QVERIFY(logictest::seedNomenclature(*m_db, 50, {{"sale_specification", "simple"}}));
    QVERIFY(logictest::seedNomenclature(*m_db, 60, {{"sale_specification", "simple"}}));
    QVERIFY(logictest::seedMenu(*m_db, 5, {{"nomenclature_id", 50}}));
    QVERIFY(logictest::seedMenu(*m_db, 6, {{"nomenclature_id", 60}}));
    QVERIFY(logictest::seedOrder(*m_db, "O1"));
    QVERIFY(logictest::seedReceipt(*m_db, "R1", "O1"));
    const QList<std::pair<QString, std::pair<int, QString>>> items = {
        {"I1", {5, kPending}}, {"I2", {5, kPending}}, {"I3", {5, kPending}},
        {"I4", {5, kPreparing}}, {"I5", {6, kPending}}};
    for (const auto &item : items) {
        // The time 100 lies far in the past, so an item that still has it was not touched. The
        // author 7 is expected again in the records the flow makes.
        QVERIFY(logictest::seedItem(*m_db, item.first, "R1",
                                    {{"menu_id", item.second.first},
                                     {"status", item.second.second},
                                     {"created_by", 7},
                                     {"created_at", 100},
                                     {"updated_at", 100}}));
    }
    // A live item of another receipt with the same menu and status.
    QVERIFY(logictest::seedReceipt(*m_db, "R2", "O1"));
    // J1 differs from I1-I3 only by its receipt, so it would move if the group were chosen by menu
    // and status alone.
    QVERIFY(logictest::seedItem(*m_db, "J1", "R2",
                                {{"menu_id", 5}, {"status", kPending}, {"created_at", 100}, {"updated_at", 100}}));
}

// The arguments go in through the constructor, so each step needs a flow of its own. The answer is
// returned by value and outlives it.
FlowResult TstReceiptItemStatusFlow::run(const QJsonObject &arguments)
{
    ReceiptItemStatusFlow flow(&m_session->env, m_session->services, arguments);
    return runFlow(flow);
}

void TstReceiptItemStatusFlow::groupMovesSameMenuAndStatusThenCompletesTheirRecords()
{
    TablesSpy tables(m_session->env);
    // The clock is read on both sides of the call; each time the flow writes must lie between the
    // two readings, ends included.
    const qint64 before = now();
    FlowResult result = run(args("I1", "R1", 5));
    const qint64 after = now();
    QCOMPARE(texts(result), QStringList());

    for (const QString &uuid : {"I1", "I2", "I3"}) {
        const QVariantMap item = row(kItemTable, uuid);
        QCOMPARE(item.value("status").toString(), kPreparing);
        QVERIFY(item.value("updated_at").toLongLong() >= before && item.value("updated_at").toLongLong() <= after);
    }
    // I4 has the right menu but was already preparing: its old time 100 shows that it was left
    // alone, not written again with the same status. I5 has another menu, J1 another receipt.
    QCOMPARE(row(kItemTable, "I4").value("status").toString(), kPreparing);
    QCOMPARE(row(kItemTable, "I4").value("updated_at").toLongLong(), 100);
    QCOMPARE(row(kItemTable, "I5").value("status").toString(), kPending);
    QCOMPARE(row(kItemTable, "J1").value("status").toString(), kPending);

    // Ordered by item, so record i belongs to item i + 1: the first row is that of I1.
    const QList<QVariantMap> records =
        rows(QStringLiteral("SELECT * FROM receipt_item_status_at ORDER BY receipt_item_uuid"));
    QCOMPARE(records.size(), 3);
    QStringList recordUuids;
    for (int i = 0; i < 3; ++i) {
        const QVariantMap &r = records.at(i);
        QCOMPARE(r.value("receipt_item_uuid").toString(), QStringLiteral("I%1").arg(i + 1));
        const qint64 preparing = r.value("preparing_at").toLongLong();
        QVERIFY(preparing >= before && preparing <= after);
        // A new record carries one time in all three fields; it is not stamped anew for each.
        QCOMPARE(r.value("created_at").toLongLong(), preparing);
        QCOMPARE(r.value("updated_at").toLongLong(), preparing);
        QVERIFY(r.value("ready_at").isNull());
        QVERIFY(r.value("id").isNull());
        QVERIFY(r.value("deleted_at").isNull());
        QCOMPARE(r.value("created_by").toLongLong(), 7);
        // 36 characters are 32 hex digits and 4 hyphens; a uuid in braces would have 38.
        QCOMPARE(r.value("uuid").toString().size(), 36);
        recordUuids << r.value("uuid").toString();
    }

    // One outbox row per record as it is made, then one per moved item.
    QList<Sync> outbox = outboxtest::outboxRows();
    // Three records and three items: rows 0-2 are the records, rows 3-5 the items, so 3 + i is the
    // item row in the loop.
    QCOMPARE(outbox.size(), 6);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(outbox.at(i).name, kStatusTable);
        // The order of the three record rows among themselves is left open; only the items are
        // checked in order.
        QVERIFY(recordUuids.contains(outbox.at(i).entity_uuid));
        QCOMPARE(keys(outbox.at(i).body), kNewRecordBody);
        // The time sent must be the one stored, or the two sides would hold different times for
        // the same record.
        QCOMPARE(outbox.at(i).body.value("preparing_at").toInteger(),
                 row(kStatusTable, outbox.at(i).entity_uuid).value("preparing_at").toLongLong());
        QCOMPARE(outbox.at(3 + i).name, kItemTable);
        QCOMPARE(outbox.at(3 + i).entity_uuid, QStringLiteral("I%1").arg(i + 1));
        QCOMPARE(keys(outbox.at(3 + i).body), kItemBody);
        QCOMPARE(outbox.at(3 + i).body.value("status").toString(), kPreparing);
        QVERIFY(!outbox.at(i).is_sync);
    }
    // One announcement naming both tables, not one for each row or table.
    QCOMPARE(tables.sets(), QList<TableSet>{tableSet({"receipt_item", "receipt_item_status_at"})});

    // Again: every "preparing" dish of menu 5 on the receipt becomes ready
    // (I4 too); the records of I1-I3 get their ready time, I4 has none.
    const qint64 before2 = now();
    // The same arguments as before: the step follows from the status the dish has now, so this
    // call goes from preparing to ready.
    result = run(args("I1", "R1", 5));
    const qint64 after2 = now();
    QCOMPARE(texts(result), QStringList());
    for (const QString &uuid : {"I1", "I2", "I3", "I4"})
        QCOMPARE(row(kItemTable, uuid).value("status").toString(), kReady);
    QCOMPARE(row(kItemTable, "I5").value("status").toString(), kPending);

    const QList<QVariantMap> completed =
        rows(QStringLiteral("SELECT * FROM receipt_item_status_at ORDER BY receipt_item_uuid"));
    // Still three: no record is made for I4 just to hold a ready time.
    QCOMPARE(completed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const qint64 ready = completed.at(i).value("ready_at").toLongLong();
        QVERIFY(ready >= before2 && ready <= after2);
        // The same uuid and preparing time show that the record was completed in place and not
        // replaced by a new one.
        QCOMPARE(completed.at(i).value("uuid").toString(), records.at(i).value("uuid").toString());
        QCOMPARE(completed.at(i).value("preparing_at"), records.at(i).value("preparing_at"));
        // The ready time is a change of the record: stamped after it.
        const qint64 stamped = completed.at(i).value("updated_at").toLongLong();
        QVERIFY(stamped > records.at(i).value("updated_at").toLongLong());
        QVERIFY(stamped >= ready);
    }

    outbox = outboxtest::outboxRows();
    // The first step's 6 rows stay; 3 records (rows 6-8) and 4 items (rows 9-12) follow, 13 in
    // all. The fourth item is I4, which has no record.
    QCOMPARE(outbox.size(), 6 + 3 + 4);
    for (int i = 6; i < 9; ++i) {
        QCOMPARE(outbox.at(i).name, kStatusTable);
        QCOMPARE(keys(outbox.at(i).body), kReadyRecordBody);
    }
    QStringList movedItems;
    for (int i = 9; i < 13; ++i) {
        QCOMPARE(outbox.at(i).name, kItemTable);
        QCOMPARE(outbox.at(i).body.value("status").toString(), kReady);
        movedItems << outbox.at(i).entity_uuid;
    }
    // In the order the receipt's items are read (replaced rows come last).
    QCOMPARE(sorted(movedItems), (QStringList{"I1", "I2", "I3", "I4"}));
    // The second step adds one announcement, however many rows it wrote.
    QCOMPARE(tables.sets().size(), 2);
}

// Each row holds what to change before the step and the items expected to move when I2 is
// selected.
void TstReceiptItemStatusFlow::onlyTheSelectedDishMoves_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("moved");

    // I2 is not the first of its group, so a flow that took the first matching dish in place of
    // the selected one would fail.
    const QStringList one{"I2"};
    QTest::newRow("bulk menu") << "UPDATE menu SET is_bulk = 1 WHERE id = 5" << one;
    QTest::newRow("system code 31")
        << "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '31', 'x');"
           "UPDATE menu SET kkt_payment_object_id = 1 WHERE id = 5"
        << one;
    QTest::newRow("system code 33")
        << "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '33', 'x');"
           "UPDATE menu SET kkt_payment_object_id = 1 WHERE id = 5"
        << one;
    QTest::newRow("keg alcohol") << "UPDATE nomenclature SET sale_specification = 'keg_alcohol' WHERE id = 50" << one;
    // The sale specification is compared with regard to case: "Simple" does not count as "simple",
    // so the dish moves alone.
    QTest::newRow("sale specification in other case")
        << "UPDATE nomenclature SET sale_specification = 'Simple' WHERE id = 50" << one;
    QTest::newRow("recipe change") << "UPDATE receipt_item SET is_recipe_change = 1 WHERE uuid = 'I2'" << one;
    // A marker and not SQL: the test recognises it and changes the terminal configuration.
    QTest::newRow("grouping switched off") << "grouping off" << one;
    // Controls: the group moves.
    QTest::newRow("other system code groups")
        << "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '4', 'x');"
           "UPDATE menu SET kkt_payment_object_id = 1 WHERE id = 5"
        << QStringList{"I1", "I2", "I3"};
    // Only the flag of the selected dish counts. I3 has it, but I2 was selected, so I3 moves with
    // the group.
    QTest::newRow("recipe change on a sibling only")
        << "UPDATE receipt_item SET is_recipe_change = 1 WHERE uuid = 'I3'" << QStringList{"I1", "I2", "I3"};
}

void TstReceiptItemStatusFlow::onlyTheSelectedDishMoves()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, moved);

    if (setup == QLatin1String("grouping off")) {
        // value() is changed in a local variable and has to be put back with set() to take effect.
        TermianlConfig terminal = m_session->env.terminalConfig.value();
        terminal.is_group_receipt_item = false;
        m_session->env.terminalConfig.set(terminal);
    } else {
        // A setup may hold two statements, which are run one at a time. Splitting at each
        // semicolon works because no value in the data rows contains one.
        for (const QString &sql : setup.split(QLatin1Char(';')))
            QVERIFY(m_db->exec(sql));
    }

    QCOMPARE(texts(run(args("I2", "R1", 5))), QStringList());

    // Collected in the order I1, I2, I3, the order the expected lists are written in.
    QStringList preparing;
    for (const QString &uuid : {"I1", "I2", "I3"}) {
        if (row(kItemTable, uuid).value("status").toString() == kPreparing)
            preparing << uuid;
    }
    QCOMPARE(preparing, moved);
    QCOMPARE(row(kItemTable, "I5").value("status").toString(), kPending);

    // Sorted because the column is read without relying on an order. One record for each moved
    // dish and none for the others.
    const QStringList recordItems =
        sorted(outboxtest::column(kStatusTable, QStringLiteral("receipt_item_uuid")));
    QCOMPARE(recordItems, moved);
    // The outbox of a whole group is checked in the group test; here only the path of a single
    // dish is.
    if (moved.size() == 1) {
        // One dish: its record is queued before the item.
        const QList<Sync> outbox = outboxtest::outboxRows();
        QCOMPARE(outbox.size(), 2);
        QCOMPARE(outbox.at(0).name, kStatusTable);
        QCOMPARE(keys(outbox.at(0).body), kNewRecordBody);
        QCOMPARE(outbox.at(1).name + " " + outbox.at(1).entity_uuid, QStringLiteral("receipt_item I2"));
        QCOMPARE(keys(outbox.at(1).body), kItemBody);
    }
}

void TstReceiptItemStatusFlow::readyDishQueuesNothing_data()
{
    // The same result is expected from the path that moves a group and the one that moves a single
    // dish.
    QTest::addColumn<bool>("grouping");
    QTest::newRow("group") << true;
    QTest::newRow("single") << false;
}

void TstReceiptItemStatusFlow::readyDishQueuesNothing()
{
    QFETCH(bool, grouping);

    // Two dishes are ready, so that with grouping on there is a group to move. I3 stays pending
    // and must not be drawn in.
    QVERIFY(m_db->exec("UPDATE receipt_item SET status = 'ready' WHERE uuid IN ('I1', 'I2')"));
    TermianlConfig terminal = m_session->env.terminalConfig.value();
    terminal.is_group_receipt_item = grouping;
    m_session->env.terminalConfig.set(terminal);
    TablesSpy tables(m_session->env);

    QCOMPARE(texts(run(args("I1", "R1", 5))), QStringList());

    // A step that changes nothing stores and queues nothing.
    QCOMPARE(outboxSummary(), QStringList());
    QCOMPARE(outboxtest::count(kStatusTable), 0);
    for (const char *uuid : {"I1", "I2"}) {
        QCOMPARE(row(kItemTable, uuid).value("status").toString(), kReady);
        // Not only the status but the old time 100 stays: a ready dish is not written again.
        QCOMPARE(row(kItemTable, uuid).value("updated_at").toLongLong(), 100);
    }
    QCOMPARE(row(kItemTable, "I3").value("status").toString(), kPending);
    // The tables are announced even though no row changed.
    QCOMPARE(tables.sets().size(), 1);
}

void TstReceiptItemStatusFlow::readyStepCompletesTheNewestLiveRecord()
{
    // Records made elsewhere: an older one, the newest live one, and a newer
    // one that was deleted. The ready step completes the newest live one.
    QVERIFY(m_db->exec("UPDATE receipt_item SET status = 'preparing' WHERE uuid = 'I5'"));
    // The three records have the times 10, 20 and 30. S-deleted is the newest, but its deleted_at
    // rules it out, so S-live with 20 is chosen over S-old with 10.
    QVERIFY(m_db->insert(kStatusTable, {{"uuid", "S-old"}, {"receipt_item_uuid", "I5"}, {"preparing_at", 10},
                                        {"created_at", 10}, {"updated_at", 10}}));
    QVERIFY(m_db->insert(kStatusTable, {{"uuid", "S-live"}, {"receipt_item_uuid", "I5"}, {"preparing_at", 20},
                                        {"created_at", 20}, {"updated_at", 20}, {"created_by", 3}}));
    QVERIFY(m_db->insert(kStatusTable, {{"uuid", "S-deleted"}, {"receipt_item_uuid", "I5"}, {"preparing_at", 30},
                                        {"created_at", 30}, {"updated_at", 30}, {"deleted_at", 31}}));

    const qint64 before = now();
    QCOMPARE(texts(run(args("I5", "R1", 6))), QStringList());
    QCOMPARE(row(kItemTable, "I5").value("status").toString(), kReady);
    QVERIFY(row(kStatusTable, "S-live").value("ready_at").toLongLong() >= before);
    const qint64 ready = row(kStatusTable, "S-live").value("ready_at").toLongLong();
    // The stored time 20 lies long before the ready time, so the record is stamped with the ready
    // time itself.
    QCOMPARE(row(kStatusTable, "S-live").value("updated_at").toLongLong(), ready);
    // The author 3 differs from the item's 7 and has to stay: completing a record does not change
    // who made it.
    QCOMPARE(row(kStatusTable, "S-live").value("created_by").toLongLong(), 3);
    QVERIFY(row(kStatusTable, "S-old").value("ready_at").isNull());
    QVERIFY(row(kStatusTable, "S-deleted").value("ready_at").isNull());
    // The existing record was completed; no fourth one was added.
    QCOMPARE(outboxtest::count(kStatusTable), 3);

    // The record is queued before its item, as in the first step.
    QCOMPARE(outboxSummary(), (QStringList{"receipt_item_status_at S-live", "receipt_item I5"}));
    const Sync record = outboxtest::outboxRows().first();
    QCOMPARE(keys(record.body), kReadyRecordBody);
    QCOMPARE(record.body.value("updated_at").toInteger(), ready);
}

void TstReceiptItemStatusFlow::unknownReceiptWritesNothing()
{
    TablesSpy tables(m_session->env);
    // I1 exists, but no dish lies on the named receipt. That is no error: the answer is empty and
    // the tables are still announced, unlike for an item uuid that is not found.
    QCOMPARE(texts(run(args("I1", "no-such-receipt", 5))), QStringList());
    QCOMPARE(row(kItemTable, "I1").value("status").toString(), kPending);
    QCOMPARE(outboxtest::count("sync"), 0);
    QCOMPARE(outboxtest::count(kStatusTable), 0);
    QCOMPARE(tables.sets(), QList<TableSet>{tableSet({"receipt_item", "receipt_item_status_at"})});
}

// An empty failingTable means that the database works and the uuid is at fault.
void TstReceiptItemStatusFlow::failuresAnswerOneElementAndLeaveNothing_data()
{
    QTest::addColumn<QString>("failingTable");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("message");

    QTest::newRow("uuid names no item") << QString() << "no-such-item" << "Позиция не найдена";
    QTest::newRow("empty uuid") << QString() << QString() << "Позиция не найдена";
    // A statement refused by the database (a failing trigger).
    const QString refused = QStringLiteral("Ошибка подключения к базе данных");
    QTest::newRow("items refused") << kItemTable << "I1" << refused;
    QTest::newRow("status records refused") << kStatusTable << "I1" << refused;
    // The outbox is a table of the same database. Items or records may already have been written
    // when it refuses, so this row shows that they are taken back with it.
    QTest::newRow("outbox refused") << "sync" << "I1" << refused;
}

void TstReceiptItemStatusFlow::failuresAnswerOneElementAndLeaveNothing()
{
    QFETCH(QString, failingTable);
    QFETCH(QString, uuid);
    QFETCH(QString, message);

    // Set only now, after init() has seeded the tables, so that the refusal meets the flow's own
    // writes.
    if (!failingTable.isEmpty())
        QVERIFY(failOn(*m_db, failingTable));
    TablesSpy tables(m_session->env);
    // Capturing starts before the flow runs, or its error line would be missed.
    dbtest::LogCapture capture;

    const FlowResult result = run(args(uuid, "R1", 5));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.errorMessage(), message);
    QVERIFY(result.isError());

    // Nothing of the command stays: the items, the records and the outbox
    // are as they were, and nothing is announced.
    for (const QString &item : {"I1", "I2", "I3"})
        QCOMPARE(row(kItemTable, item).value("status").toString(), kPending);
    QCOMPARE(outboxtest::count(kStatusTable), 0);
    QCOMPARE(outboxtest::count("sync"), 0);
    // A failed step announces nothing, while one that succeeds without a change does.
    QCOMPARE(tables.sets(), QList<TableSet>());

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[FLOW][RECEIPTITEMSTATUS]");
    QCOMPARE(records.size(), 1);
    // The description of a refused statement is left open here; only the start of the line is
    // fixed.
    QVERIFY2(records.first().text.startsWith("[FLOW][RECEIPTITEMSTATUS] status=error msg=" + quoted(message)
                                             + " desc="),
             qPrintable(records.first().text));
    // Without a database error there is nothing to describe, so the whole line can be compared,
    // with an empty desc.
    if (failingTable.isEmpty())
        QCOMPARE(records.first().text,
                 "[FLOW][RECEIPTITEMSTATUS] status=error msg=" + quoted(message) + " desc=\"\"");
    QCOMPARE(records.first().level, 3);
    // The line is logged from inside a lambda, whose function name is "operator()".
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QCOMPARE(records.first().file, QStringLiteral("receiptitemstatusflow.cpp"));
}

// Runs with a QCoreApplication: nothing here needs a window or a display.
QTEST_GUILESS_MAIN(TstReceiptItemStatusFlow)
#include "tst_receiptitemstatusflow.moc"
