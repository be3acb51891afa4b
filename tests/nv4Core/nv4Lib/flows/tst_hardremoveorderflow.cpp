/*
 * Runs HardRemoveOrderFlow against a test database and checks what it deletes, what it keeps and
 * what it refuses. Before each test, init() seeds order O1, which may be removed, and order O2,
 * which must survive, with outbox rows for both and a few rows that only look related. run()
 * starts a fresh flow on the current session. The tests then compare table contents, the outbox,
 * the selected order and the announced table sets. The refusal and failure tests compare a dump of
 * the whole database taken before the run with one taken after it.
 */
#include <QJsonObject>
#include <QTest>

#include "dbtestsupport.h"
#include "kitchenflowsupport.h"

#include "entities/shift.h"
#include "flows/order/hardremoveorderflow.h"
#include "services/logs/businessaccessservice.h"

using namespace kitchenflowtest;

namespace {

// First text of each refusal; the second text names the reason and differs from case to case.
const QString kRefused = QStringLiteral("Невозможно удалить заказ!");
// The set one successful removal announces, in a single announcement. It does not depend on what
// the order held: an order without receipts announces the same four tables.
const TableSet kAnnounced{"receipt_item", "order", "receipt_item_recipe_change", "receipt"};

// The uuids of a table, sorted.
QStringList uuids(const QString &table)
{
    return sorted(outboxtest::column(table, QStringLiteral("uuid")));
}

} // namespace

class TstHardRemoveOrderFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The database is opened once for the whole class; the session and the access service are
    // rebuilt around each test.
    void initTestCase();
    void init();
    void cleanup();

    void purgesTheOrderWithItsContentAndOwnOutboxRows();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void failedDeletionRollsEverythingBack();
    void uuidWithQuoteRemovesThatOrderAlone();

private:
    FlowResult run(const QString &orderUuid);
    // Puts a row into the outbox directly, without a flow. Unsent is the default because the flow
    // removes just unsent rows; the one sent row shows that it leaves the others alone.
    void queue(const QString &entityUuid, const QString &name, bool sent = false);

    std::unique_ptr<logictest::LogicDatabase> m_db;
    std::unique_ptr<Session> m_session;
    // Built on pointers into m_session, so it must be destroyed before the session.
    std::unique_ptr<BusinessAccessService> m_access;
};

void TstHardRemoveOrderFlow::initTestCase()
{
    logictest::setApplicationNames("tst_hardremoveorderflow");
    m_db = std::make_unique<logictest::LogicDatabase>();
}

void TstHardRemoveOrderFlow::init()
{
    // The database outlives each test, so both the rows and a failure set up by failOn must go
    // before seeding; otherwise the refused order deletion would carry over into the next test.
    m_db->clear();
    dropFailures(*m_db);
    m_session = std::make_unique<Session>();
    m_access = std::make_unique<BusinessAccessService>(&m_session->env, &m_session->logic);
    // The services hold a plain pointer here while m_access keeps ownership; cleanup() takes it
    // out again.
    m_session->services.businessAccessService = m_access.get();

    Shift general;
    general.uuid = QStringLiteral("S1");
    general.type = Shift::GENERAL_TYPE;
    general.created_at = 10;
    // The general shift is set in the session alone and no shift row is seeded. Its missing
    // closed_at is what keeps the shift open for the flow.
    m_session->env.generalShift.set(general);

    // O1: a sale receipt whose items are all deleted, a deleted sale
    // receipt, a return receipt with a live item; modifiers, a keg action and
    // a booking.
    QVERIFY(logictest::seedOrder(*m_db, "O1", {{"shift_uuid", "S1"}, {"created_at", 20}, {"updated_at", 20}}));
    QVERIFY(logictest::seedReceipt(*m_db, "R1", "O1"));
    QVERIFY(logictest::seedReceipt(*m_db, "R2", "O1", {{"type", "return"}}));
    QVERIFY(logictest::seedReceipt(*m_db, "R3", "O1", {{"deleted_at", 7}}));
    // Both items of R1 are deleted, and that makes O1 removable. The live I3 does not block it
    // because R2 is a return receipt.
    QVERIFY(logictest::seedItem(*m_db, "I1", "R1", {{"deleted_at", 5}}));
    QVERIFY(logictest::seedItem(*m_db, "I2", "R1", {{"deleted_at", 5}}));
    QVERIFY(logictest::seedItem(*m_db, "I3", "R2"));
    QVERIFY(logictest::seedItem(*m_db, "I4", "R3", {{"deleted_at", 6}}));
    // One recipe change hangs on a deleted item and one on a live item; both have to go with the
    // order.
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "C1"}, {"receipt_item_uuid", "I1"}}));
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "C3"}, {"receipt_item_uuid", "I3"}}));
    QVERIFY(m_db->insert("keg_action", {{"uuid", "K1"}, {"keg_uuid", "KEG"}, {"type", "sale"},
                                        {"receipt_item_uuid", "I1"}}));
    QVERIFY(m_db->insert("table_booking", {{"uuid", "B1"}, {"order_uuid", "O1"}, {"created_at", "x"},
                                           {"updated_at", "x"}}));

    // O2: another order with live content.
    QVERIFY(logictest::seedOrder(*m_db, "O2", {{"shift_uuid", "S1"}, {"created_at", 30}, {"updated_at", 30}}));
    QVERIFY(logictest::seedReceipt(*m_db, "R9", "O2"));
    QVERIFY(logictest::seedItem(*m_db, "I9", "R9"));
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "C9"}, {"receipt_item_uuid", "I9"}}));

    // Unsent rows of O1's records, of O2's, of O1's other tables, and a sent
    // row of O1's.
    for (const auto &[uuid, name] : QList<std::pair<QString, QString>>{
             {"O1", "order"}, {"R1", "receipt"}, {"R2", "receipt"}, {"R3", "receipt"}, {"I1", "receipt_item"},
             {"I3", "receipt_item"}, {"I4", "receipt_item"}, {"C1", "receipt_item_recipe_change"},
             {"O2", "order"}, {"R9", "receipt"}, {"I9", "receipt_item"}, {"C9", "receipt_item_recipe_change"},
             {"K1", "keg_action"}, {"I1", "receipt_item_status_at"}, {"B1", "table_booking"}})
        queue(uuid, name);
    queue("I2", "receipt_item", true);

    Order selected;
    selected.uuid = QStringLiteral("O2");
    // The selected order is O2 and not the one the tests remove, so a cleared selection shows that
    // the flow drops it whichever order it held.
    m_session->env.order.set(selected);
}

// Goes from user to used: the pointer in the services first, then the access service, then the
// session whose env and logic it points to.
void TstHardRemoveOrderFlow::cleanup()
{
    m_session->services.businessAccessService = nullptr;
    m_access.reset();
    m_session.reset();
}

void TstHardRemoveOrderFlow::queue(const QString &entityUuid, const QString &name, bool sent)
{
    // Static, so the numbering runs on through all tests and no two outbox rows get the same uuid,
    // even within one init().
    static int n = 0;
    // QVERIFY in a helper returns from the helper alone. The test is marked as failed, but the
    // caller carries on with its next line.
    QVERIFY(m_db->insert("sync", {{"uuid", QStringLiteral("row-%1").arg(++n)},
                                  {"entity_uuid", entityUuid},
                                  {"name", name},
                                  {"body", "{}"},
                                  {"is_sync", sent ? 1 : 0}}));
}

FlowResult TstHardRemoveOrderFlow::run(const QString &orderUuid)
{
    HardRemoveOrderFlow flow(&m_session->env, m_session->services, {{"order_uuid", orderUuid}});
    return runFlow(flow);
}

void TstHardRemoveOrderFlow::purgesTheOrderWithItsContentAndOwnOutboxRows()
{
    // The spy is created before the run so that it catches the announcement.
    TablesSpy tables(m_session->env);
    // Success is an empty result; a refusal would give two texts.
    QCOMPARE(texts(run("O1")), QStringList());

    QCOMPARE(uuids("order"), (QStringList{"O2"}));
    QCOMPARE(uuids("receipt"), (QStringList{"R9"}));
    QCOMPARE(uuids("receipt_item"), (QStringList{"I9"}));
    QCOMPARE(uuids("receipt_item_recipe_change"), (QStringList{"C9"}));
    // Rows of other tables that refer to the order stay.
    QCOMPARE(uuids("keg_action"), (QStringList{"K1"}));
    QCOMPARE(uuids("table_booking"), (QStringList{"B1"}));

    // Only the unsent rows of the purged records are gone.
    QCOMPARE(outboxSummary(),
             (QStringList{"order O2", "receipt R9", "receipt_item I9", "receipt_item_recipe_change C9",
                          "keg_action K1", "receipt_item_status_at I1", "table_booking B1", "receipt_item I2"}));

    QVERIFY(m_session->env.order.value().uuid.isEmpty());
    QCOMPARE(tables.sets(), QList<TableSet>{kAnnounced});
    // The outbox model counts the unsent rows again.
    QTRY_COMPARE(m_session->env.syncModel.rowCount(), 7);
}

void TstHardRemoveOrderFlow::refusalsChangeNothing_data()
{
    // The setup column is empty for no preparation, the word "closed" for closing the session's
    // shift, or else an SQL statement to run as it stands.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");

    QTest::newRow("live items") << QString() << "O2" << kRefused << "Сначала удалите позиции из заказа";
    // Bringing back I2 alone is enough: one live item on the sale receipt R1 blocks the whole
    // order.
    QTest::newRow("live item on the sale receipt")
        << "UPDATE receipt_item SET deleted_at = NULL WHERE uuid = 'I2'"
        << "O1" << kRefused << "Сначала удалите позиции из заказа";
    QTest::newRow("unknown order") << QString() << "nope" << kRefused << "Невалидный заказ";
    QTest::newRow("paid order") << "UPDATE `order` SET is_paid = 1 WHERE uuid = 'O1'"
                                << "O1" << kRefused << "Заказ оплачен";
    QTest::newRow("shift closed") << "closed" << "O1" << kRefused << "Смена закрыта";
}

void TstHardRemoveOrderFlow::refusalsChangeNothing()
{
    QFETCH(QString, setup);
    QFETCH(QString, uuid);
    QFETCH(QString, message);
    QFETCH(QString, description);

    // The shift is closed in the session and not by SQL, since that is where init() put it.
    if (setup == QLatin1String("closed")) {
        Shift general = m_session->env.generalShift.value();
        general.closed_at = 15;
        general.updated_at = 15;
        m_session->env.generalShift.set(general);
    } else if (!setup.isEmpty()) {
        QVERIFY(m_db->exec(setup));
    }
    // Taken after the setup, so the change made by the setup does not count as a change made by
    // the flow.
    const QString before = dbtest::dump(m_db->db());
    TablesSpy tables(m_session->env);
    dbtest::LogCapture capture;

    const FlowResult result = run(uuid);
    QCOMPARE(texts(result), (QStringList{message, description}));

    QCOMPARE(dbtest::dump(m_db->db()), before);
    // A refusal comes before the selection is cleared, unlike a failed deletion, which leaves it
    // empty.
    QCOMPARE(m_session->env.order.value().uuid, QStringLiteral("O2"));
    QCOMPARE(tables.sets(), QList<TableSet>());
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[FLOW][HARDREMOVEORDER]");
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text,
             "[FLOW][HARDREMOVEORDER] status=error msg=" + quoted(message) + " desc=" + quoted(description));
    QCOMPARE(records.first().level, 2);
    // The record is written inside a lambda, and this is the function name a lambda reports.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QCOMPARE(records.first().file, QStringLiteral("hardremoveorderflow.cpp"));
}

void TstHardRemoveOrderFlow::failedDeletionRollsEverythingBack()
{
    // The order row is deleted last: by then its content and the outbox
    // rows were gone inside the transaction.
    QVERIFY(failOn(*m_db, "order", "DELETE"));
    const QString before = dbtest::dump(m_db->db());
    TablesSpy tables(m_session->env);

    const FlowResult result = run("O1");
    // A database error has the same shape as a refusal: a message and a description, the latter
    // carrying the database's own text.
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.errorMessage(), QStringLiteral("Ошибка подключения к базе данных"));
    QVERIFY(result.errorDescription().contains("refused by test"));

    QCOMPARE(dbtest::dump(m_db->db()), before);
    QCOMPARE(tables.sets(), QList<TableSet>());
    // Cleared before the deletion; a failure does not bring it back.
    QVERIFY(m_session->env.order.value().uuid.isEmpty());
}

void TstHardRemoveOrderFlow::uuidWithQuoteRemovesThatOrderAlone()
{
    // The neighbours are the pieces on either side of the quote and a longer uuid that begins with
    // the target. A quote that ended the SQL literal early, or a match by prefix, would hit one of
    // them or fail.
    for (const QString &uuid : {"a'b", "a", "b", "a'b'"})
        QVERIFY(logictest::seedOrder(*m_db, uuid, {{"shift_uuid", "S1"}}));
    queue("a'b", "order");
    queue("a", "order");
    TablesSpy tables(m_session->env);

    QCOMPARE(texts(run("a'b")), QStringList());
    // Capitals sort before small letters, so O1 and O2 come first.
    QCOMPARE(uuids("order"), (QStringList{"O1", "O2", "a", "a'b'", "b"}));
    QVERIFY(!outboxSummary().contains("order a'b"));
    // The outbox row of "a" must stay: the quoted uuid has to match whole in the outbox as well as
    // in the order table.
    QVERIFY(outboxSummary().contains("order a"));
    QCOMPARE(tables.sets(), QList<TableSet>{kAnnounced});
}

// The event loop is needed for the retried check, but no GUI is.
QTEST_GUILESS_MAIN(TstHardRemoveOrderFlow)
#include "tst_hardremoveorderflow.moc"
