/*
 * Runs the order status flow against a real database and checks its three effects together: the
 * stored status, one queued outbox entry and one announcement of the changed table. Failing runs
 * must show none of the three, and leave one log record instead. One database serves the whole
 * class, while init() empties it, seeds the orders O1 and O2 and opens a new session before each
 * test and each data row. The last test reaches the flows through FlowFactory rather than by
 * building them directly.
 */
#include <QJsonObject>
#include <QTest>

#include "dbtestsupport.h"
#include "kitchenflowsupport.h"

#include "flows/flowfactory.h"
#include "flows/order/hardremoveorderflow.h"
#include "flows/order/orderstatusflow.h"
#include "flows/receiptitem/receiptitemstatusflow.h"

using namespace kitchenflowtest;

namespace {
const QString kOrderTable = QStringLiteral("order");
const QString kNotFound = QStringLiteral("Неудалось найти заказ");
} // namespace

class TstOrderStatusFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void statusIsStoredQueuedAndAnnounced_data();
    void statusIsStoredQueuedAndAnnounced();
    void sameStatusAgainQueuesNothing();
    void failuresAnswerMessageAndDescription_data();
    void failuresAnswerMessageAndDescription();
    void kitchenCommandsResolveToTheirFlows();

private:
    FlowResult run(const QJsonObject &arguments);

    // Declared before the session, so that the session is destroyed first.
    std::unique_ptr<logictest::LogicDatabase> m_db;
    std::unique_ptr<Session> m_session;
};

void TstOrderStatusFlow::initTestCase()
{
    logictest::setApplicationNames("tst_orderstatusflow");
    m_db = std::make_unique<logictest::LogicDatabase>();
}

void TstOrderStatusFlow::init()
{
    m_db->clear();
    // Drops the write failures that a previous row set up with failOn(). This must come before the
    // seeding, since one of those rows makes the order table itself refuse writes.
    dropFailures(*m_db);
    m_session = std::make_unique<Session>();
    // The times are tiny values such as 50, so any real write of updated_at stands out from the
    // seeded one.
    QVERIFY(logictest::seedOrder(*m_db, "O1", {{"status", "created"}, {"number", "12"}, {"created_at", 50},
                                               {"updated_at", 50}}));
    // O2 has a deleted_at, which makes it the soft-deleted order whose status must still be
    // changeable.
    QVERIFY(logictest::seedOrder(*m_db, "O2", {{"status", "created"}, {"created_at", 50}, {"updated_at", 50},
                                               {"deleted_at", 60}}));
}

void TstOrderStatusFlow::cleanup()
{
    m_session.reset();
}

FlowResult TstOrderStatusFlow::run(const QJsonObject &arguments)
{
    OrderStatusFlow flow(&m_session->env, m_session->services, arguments);
    return runFlow(flow);
}

void TstOrderStatusFlow::statusIsStoredQueuedAndAnnounced_data()
{
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("status");

    QTest::newRow("packaged") << QJsonObject{{"uuid", "O1"}, {"statusName", "packaged"}} << "O1" << "packaged";
    QTest::newRow("given") << QJsonObject{{"uuid", "O1"}, {"statusName", "given"}} << "O1" << "given";
    QTest::newRow("soft-deleted order") << QJsonObject{{"uuid", "O2"}, {"statusName", "packaged"}} << "O2"
                                        << "packaged";
    QTest::newRow("no status name") << QJsonObject{{"uuid", "O1"}} << "O1" << "";
    // A number is not converted to text: 5 is expected to be stored as an empty status, just as
    // when the name is absent.
    QTest::newRow("status name not a string") << QJsonObject{{"uuid", "O1"}, {"statusName", 5}} << "O1" << "";
}

void TstOrderStatusFlow::statusIsStoredQueuedAndAnnounced()
{
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, uuid);
    QFETCH(QString, status);

    const QVariantMap before = row(kOrderTable, uuid);
    // The spy has to exist before the run, or the announcement would be missed.
    TablesSpy tables(m_session->env);
    // Taken before the run, so the stored updated_at may equal it but never be smaller.
    const qint64 start = now();
    QCOMPARE(texts(run(arguments)), QStringList());

    const QVariantMap after = row(kOrderTable, uuid);
    QCOMPARE(after.value("status").toString(), status);
    QVERIFY(after.value("updated_at").toLongLong() >= start);
    // Nothing else of the order changes.
    for (const QString &column : {"number", "created_at", "deleted_at", "shift_uuid"})
        QCOMPARE(after.value(column), before.value(column));
    // Still the two seeded orders: the flow updates a row and inserts none.
    QCOMPARE(outboxtest::count(kOrderTable), 2);

    const QList<Sync> outbox = outboxtest::outboxRows();
    QCOMPARE(outbox.size(), 1);
    QCOMPARE(outbox.first().name, kOrderTable);
    QCOMPARE(outbox.first().entity_uuid, uuid);
    // The queued body holds only these four keys. The order's number, for example, is stored in
    // the row but not sent along with a status change.
    QCOMPARE(keys(outbox.first().body), (QStringList{"created_at", "status", "updated_at", "uuid"}));
    QCOMPARE(outbox.first().body.value("status").toVariant().toString(), status);
    // The queued time must be the very one stored, not a second reading of the clock.
    QCOMPARE(outbox.first().body.value("updated_at").toInteger(), after.value("updated_at").toLongLong());
    QCOMPARE(tables.sets(), QList<TableSet>{tableSet({"order"})});
}

void TstOrderStatusFlow::sameStatusAgainQueuesNothing()
{
    const QJsonObject arguments{{"uuid", "O1"}, {"statusName", "packaged"}};
    QCOMPARE(texts(run(arguments)), QStringList());
    const QVariantMap first = row(kOrderTable, "O1");
    QCOMPARE(outboxSummary(), (QStringList{"order O1"}));
    // The order's own status again: the same answer, nothing stored or
    // queued (its updated_at stays).
    QTest::qWait(1100);
    // More than a second has passed since the first run, so a rewritten updated_at would differ
    // from the first one even when it counts whole seconds. Without the wait, an unwanted write
    // could go unnoticed.
    QCOMPARE(texts(run(arguments)), QStringList());
    QCOMPARE(outboxSummary(), (QStringList{"order O1"}));
    QCOMPARE(row(kOrderTable, "O1").value("updated_at"), first.value("updated_at"));
    QCOMPARE(row(kOrderTable, "O1").value("status").toString(), QStringLiteral("packaged"));
}

void TstOrderStatusFlow::failuresAnswerMessageAndDescription_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("failingTable");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("emptyDescription");

    QTest::newRow("unknown order") << "nope" << QString() << kNotFound << true;
    QTest::newRow("no uuid") << QString() << QString() << kNotFound << true;
    QTest::newRow("write refused") << "O1" << kOrderTable << "Ошибка подключения к базе данных" << false;
    // Only the queue's table refuses here, while the order table accepts writes. O1 must still be
    // unchanged afterwards, so the status and its queue entry are kept together or not at all.
    QTest::newRow("outbox refused") << "O1"
                                    << "sync"
                                    << "Ошибка подключения к базе данных" << false;
}

void TstOrderStatusFlow::failuresAnswerMessageAndDescription()
{
    QFETCH(QString, uuid);
    QFETCH(QString, failingTable);
    QFETCH(QString, message);
    QFETCH(bool, emptyDescription);

    if (!failingTable.isEmpty())
        QVERIFY(failOn(*m_db, failingTable));
    TablesSpy tables(m_session->env);
    dbtest::LogCapture capture;

    QJsonObject arguments{{"statusName", "packaged"}};
    // A null uuid leaves the key out of the arguments altogether, which is the "no uuid" row. The
    // test is isNull() and not isEmpty(), so an empty but non-null text would be passed on.
    if (!uuid.isNull())
        arguments.insert("uuid", uuid);
    const FlowResult result = run(arguments);
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.errorMessage(), message);
    QCOMPARE(result.errorDescription().isEmpty(), emptyDescription);

    // Nothing was written, queued or announced.
    QCOMPARE(row(kOrderTable, "O1").value("status").toString(), QStringLiteral("created"));
    QCOMPARE(row(kOrderTable, "O1").value("updated_at").toLongLong(), 50);
    QCOMPARE(outboxtest::count("sync"), 0);
    QCOMPARE(tables.sets(), QList<TableSet>());

    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching("[FLOW][ORDERSTATUS]");
    QCOMPARE(records.size(), 1);
    // The expected text is built from the returned result, so the log and the answer must carry
    // the same message and description.
    QCOMPARE(records.first().text, "[FLOW][ORDERSTATUS] status=error msg=" + quoted(message)
                                       + " desc=" + quoted(result.errorDescription()));
    QCOMPARE(records.first().level, 3);
    // The record is written from inside a lambda, whose function name is its call operator.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QCOMPARE(records.first().file, QStringLiteral("orderstatusflow.cpp"));
}

void TstOrderStatusFlow::kitchenCommandsResolveToTheirFlows()
{
    // Found through the library's explicit flow list; nothing here names a
    // source file of the flows for the registry.
    const AppServices services = m_session->services;
    // These three flows are only created and never run, so they get no environment. The one
    // created further down is run and therefore gets the session's.
    std::unique_ptr<IFlow> status(FlowFactory::create("receipt_item_status", nullptr, services, {}));
    std::unique_ptr<IFlow> order(FlowFactory::create("order_status", nullptr, services, {}));
    std::unique_ptr<IFlow> removal(FlowFactory::create("hard_remove_order", nullptr, services, {}));
    // A dynamic_cast of a null pointer gives null, so these checks also catch a command that was
    // not found, before name() is called on the flows.
    QVERIFY(dynamic_cast<ReceiptItemStatusFlow *>(status.get()));
    QVERIFY(dynamic_cast<OrderStatusFlow *>(order.get()));
    QVERIFY(dynamic_cast<HardRemoveOrderFlow *>(removal.get()));
    QCOMPARE(status->name(), QString());
    QCOMPARE(order->name(), QString());
    // The name a flow reports is separate from the command it is found by: here hard_remove_order
    // finds hard_remove_order_flow, and the other two report an empty name.
    QCOMPARE(removal->name(), QStringLiteral("hard_remove_order_flow"));

    // Arguments through the registry's creator reach the flow.
    std::unique_ptr<IFlow> viaRegistry(FlowFactory::create(
        "order_status", &m_session->env, services, {{"uuid", "O1"}, {"statusName", "given"}}));
    QCOMPARE(texts(runFlow(*viaRegistry)), QStringList());
    QCOMPARE(row(kOrderTable, "O1").value("status").toString(), QStringLiteral("given"));
}

QTEST_GUILESS_MAIN(TstOrderStatusFlow)
#include "tst_orderstatusflow.moc"
