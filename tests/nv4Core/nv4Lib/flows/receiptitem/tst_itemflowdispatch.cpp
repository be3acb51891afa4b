/*
 * Drives the receipt-item commands by name through AppCore and checks both the rows left in the
 * database and the way a refusal reaches its caller. One core and one data folder serve both tests
 * and nothing is reset in between, so the second test finds the rows of the first. Commands finish
 * asynchronously: the tests wait on a future or for a script callback before they look at the
 * outcome.
 */
#include <QDateTime>
#include <QJSEngine>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThreadPool>

#include "dbtestsupport.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

#include "appcore/appcore.h"
#include "repos/entityrepo.h"

// The receipt-item commands as the program runs them: by name through the
// application core, on the core's own database and session.
class TstItemFlowDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lineLifeThroughDispatch();
    void refusalReachesNativeAndScriptCallers();

private:
    // Inserts a record through the repository. An empty outcome counts as success.
    template<typename T>
    bool write(const T &record)
    {
        return outboxtest::outcome(EntityRepo::insert<T>(record)).isEmpty();
    }
    QList<ReceiptItem> items(bool live) const;
    FlowResult dispatch(const QString &name, const QJsonObject &args);

    // Created before the core and released after it, so that the folder outlives the core.
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstItemFlowDispatch::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_itemflowdispatch"));
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    // Lets events queued during construction run before the session is filled in.
    QCoreApplication::processEvents();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    AppEnv *env = m_core->env();
    Shift shift;
    shift.uuid = QStringLiteral("shift-1");
    shift.type = Shift::GENERAL_TYPE;
    shift.number = 1;
    shift.created_at = now - 60;
    shift.updated_at = now - 60;
    QVERIFY(write(shift));
    // The shift and the order are both stored and set in the session, so the two hold the same
    // uuids. The user is set in the session only.
    env->generalShift.set(shift);
    User user;
    user.id = 3;
    env->user.set(user);
    Order order;
    order.uuid = QStringLiteral("order-1");
    order.shift_uuid = shift.uuid;
    order.created_at = now - 30;
    order.updated_at = now - 30;
    QVERIFY(write(order));
    env->order.set(order);

    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                             "sort_position, max_discount_percent, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, 0, 1, 0, 1, 100, 1, 1)"));
    for (const QVariant &v : QVariantList{5, QStringLiteral("menu-5"), QStringLiteral("Суп"), 1000})
        q.addBindValue(v);
    QVERIFY(q.exec());
}

void TstItemFlowDispatch::cleanupTestCase()
{
    // Tasks still in the pool may use the core, so they must end before it is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

// Splits the rows by deleted_at, as removed units are marked and stay in the table. Sorting by
// ROWID keeps the order stable.
QList<ReceiptItem> TstItemFlowDispatch::items(bool live) const
{
    QSqlQuery q(QSqlDatabase::database());
    q.exec(live ? QStringLiteral("SELECT * FROM receipt_item WHERE deleted_at IS NULL ORDER BY ROWID")
                : QStringLiteral("SELECT * FROM receipt_item WHERE deleted_at IS NOT NULL ORDER BY ROWID"));
    QList<ReceiptItem> list;
    while (q.next()) {
        ReceiptItem item;
        item.fromRow(q.record());
        list << item;
    }
    return list;
}

// Meant for commands that should succeed. After 30 seconds the wait ends with a result holding the
// text "timeout", so the test can't hang in result(). A refused command makes result() throw
// instead of returning.
FlowResult TstItemFlowDispatch::dispatch(const QString &name, const QJsonObject &args)
{
    QFuture<FlowResult> f = m_core->dispatch(name, args);
    if (!testsupport::waitForFinished(f, 30000))
        return FlowResult{QJSValue(QStringLiteral("timeout"))};
    return f.result();
}

// Takes one line from its creation to its end. The quantity is a target for the named units
// together, so 3 on one unit adds two rows, and 0 on all three removes them.
void TstItemFlowDispatch::lineLifeThroughDispatch()
{
    const FlowResult created = dispatch(QStringLiteral("create_receipt_item"),
                                        {{"id", 5}, {"qty", 1}, {"receipt_item_uuid", "unit-1"}});
    QVERIFY(!created.isError());
    QCOMPARE(items(true).size(), 1);

    QVERIFY(!dispatch(QStringLiteral("up_receipt_item_qty"), {{"qty", 3}, {"uuids_array", QJsonArray{"unit-1"}}})
                 .isError());
    const QList<ReceiptItem> three = items(true);
    QCOMPARE(three.size(), 3);
    QJsonArray all;
    for (const ReceiptItem &i : three)
        all.append(i.uuid);

    QVERIFY(!dispatch(QStringLiteral("change_receipt_item_comment"), {{"comment", "без лука"}, {"uuids_array", all}})
                 .isError());
    for (const ReceiptItem &i : items(true))
        QCOMPARE(i.comment, QStringLiteral("без лука"));

    QVERIFY(!dispatch(QStringLiteral("down_receipt_item_qty"), {{"qty", 0}, {"uuids_array", all}}).isError());
    QCOMPARE(items(true).size(), 0);
    QCOMPARE(items(false).size(), 3);
    // The emptied receipt went with its last units; every change was queued.
    QSqlQuery q(QSqlDatabase::database());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM receipt WHERE deleted_at IS NOT NULL")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM sync WHERE name = 'receipt_item'")) && q.next());
    // One creation, two added units, three comments and three deletions give 9 records.
    QCOMPARE(q.value(0).toInt(), 1 + 2 + 3 + 3);
}

// A native caller gets the refusal as an AppException from the future, a script caller as the
// arguments of its callback.
void TstItemFlowDispatch::refusalReachesNativeAndScriptCallers()
{
    QFuture<FlowResult> f = m_core->dispatch(QStringLiteral("create_receipt_item"), {{"id", 404}, {"qty", 1}});
    QVERIFY(testsupport::waitForFinished(f, 30000));
    try {
        // The wait above only tells that the future has finished. This call throws the exception
        // stored in it.
        f.waitForFinished();
        QFAIL("the refusal did not fail the future");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("Позиция меню не найдена"));
        QCOMPARE(e.description(), QString());
    }

    QJSEngine engine;
    engine.evaluate(QStringLiteral("var calls = []; function cb() { calls.push(Array.prototype.slice.call(arguments)); }"));
    // Relies on unit-1, which the test before left in the table marked as deleted. For a uuid
    // without a row no price limit applies, so -1 would not be refused.
    m_core->dispatch(QStringLiteral("change_free_price_item"),
                     {{"uuid", "unit-1"}, {"value", -1}, {"uuids_array", QJsonArray{"unit-1"}}},
                     engine.globalObject().property(QStringLiteral("cb")));
    QTRY_COMPARE(engine.evaluate(QStringLiteral("calls.length")).toInt(), 1);
    const QVariantList call = engine.evaluate(QStringLiteral("calls[0]")).toVariant().toList();
    QCOMPARE(call, (QVariantList{QStringLiteral("Невозможно применить цену"),
                                 QStringLiteral("Свободная цена должна быть выше минимальной")}));
}

QTEST_GUILESS_MAIN(TstItemFlowDispatch)
#include "tst_itemflowdispatch.moc"
