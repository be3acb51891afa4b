/*
 * Checks how queries are run and how their keys are bound, not what the single queries select. A
 * select made on the test's main thread is mapped on a pool thread and awaited through its future,
 * while one made on a pool thread is finished before the call returns. Further tests cover failed
 * statements, awkward key texts and the meta-object of LogicService. The shift tests change the
 * general shift held by AppEnv and see from the returned row which uuid was bound to an empty key.
 */
#include <QAtomicInt>
#include <QMetaMethod>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "appcore/appenv.h"
#include "logictestsupport.h"
#include "services/logic/logicquery.h"
#include "services/logic/logicservice.h"

using logictest::LogicDatabase;
using testsupport::waitForFinished;

namespace {
// Sets only the uuid and the type in memory. The matching row in the shift table has to be
// inserted separately if a query is meant to find it.
Shift shiftWithUuid(const QString &uuid)
{
    Shift s;
    s.set_uuid(uuid);
    s.set_type(Shift::GENERAL_TYPE);
    return s;
}
} // namespace

class TstLogicService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void guiCallMapsOnThePoolThread();
    void workerCallRunsAtOnceOnItsThread();
    void guiCallerMayBlockOnTheResult();
    void workerCallSeesItsOpenTransaction();
    void failingStatementSkipsTheMapping_data();
    void failingStatementSkipsTheMapping();
    void failingQueryObjectGivesDBException();
    void keysAreMatchedLiterally_data();
    void keysAreMatchedLiterally();
    void nullKeyMatchesTheEmptyText();

    void serviceMetaObject();
    void runAndStopDoNothing();
    void shiftWithUuidBindsIt();
    void emptyShiftUsesTheGeneralShift();
    void personalShiftHasNoFallback();
    void generalShiftIsReadSafelyWhileReplaced();

private:
    std::unique_ptr<LogicDatabase> m_db;
};

void TstLogicService::initTestCase()
{
    logictest::setApplicationNames("tst_logicservice");
    m_db = std::make_unique<LogicDatabase>();
}

void TstLogicService::cleanupTestCase()
{
    m_db.reset();
}

// A test that fails early can leave tasks in the pool, so they are waited for before the tables
// they read are cleared.
void TstLogicService::init()
{
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

// The mapper turns the bound 41 into 42, which shows that the future carries the mapped value and
// not the raw one. The mapper writes mappedOn on another thread, so it is read only after the
// future has finished.
void TstLogicService::guiCallMapsOnThePoolThread()
{
    QThread *mappedOn = nullptr;
    QFuture<int> f = LogicQuery::select(QStringLiteral("SELECT ? AS v"), {41}, [&mappedOn](const SqlResult &r) {
        mappedOn = QThread::currentThread();
        return r.scalar().toInt() + 1;
    });
    QVERIFY(waitForFinished(f));
    QCOMPARE(f.result(), 42);
    QVERIFY(mappedOn != nullptr);
    QVERIFY(mappedOn != QThread::currentThread());
}

void TstLogicService::workerCallRunsAtOnceOnItsThread()
{
    auto task = QtConcurrent::run(QThreadPool::globalInstance(), [] {
        QThread *mappedOn = nullptr;
        QFuture<int> f = LogicQuery::select(QStringLiteral("SELECT 7 AS v"), {}, [&mappedOn](const SqlResult &r) {
            mappedOn = QThread::currentThread();
            return r.scalar().toInt();
        });
        // isFinished() is asked without any wait, so it is true only if select() did all its work
        // before returning. The conditions are folded into one bool that the main thread verifies.
        return f.isFinished() && mappedOn == QThread::currentThread() && f.result() == 7;
    });
    QVERIFY(waitForFinished(task));
    QVERIFY(task.result());
}

void TstLogicService::guiCallerMayBlockOnTheResult()
{
    // The checks that the user interface asks for wait in result().
    QVERIFY(m_db->insert("order", {{"uuid", "o-1"}, {"number", "8"}}));
    // result() blocks without running the event loop, so the query must finish without any help
    // from the waiting thread. Repeating it gives a deadlock that depends on timing more chances
    // to show.
    for (int i = 0; i < 20; ++i) {
        const Order order = LogicService().order("o-1").order().result();
        QCOMPARE(order.number, QStringLiteral("8"));
    }
}

void TstLogicService::workerCallSeesItsOpenTransaction()
{
    // A flow writes inside its transaction and reads its own row back.
    auto task = QtConcurrent::run(QThreadPool::globalInstance(), [] {
        // This is the calling thread's own connection. An uncommitted row is visible only on the
        // connection that wrote it, so the order is found only if the query object uses the same
        // one.
        QSqlDatabase db = ThreadStorage::instance()->database();
        AsyncSQLQuery::run(db, QStringLiteral("BEGIN IMMEDIATE"));
        AsyncSQLQuery::run(db, QStringLiteral("INSERT INTO `order` (uuid, number) VALUES ('o-tx', '5')"));
        const Order seen = LogicService().order(QStringLiteral("o-tx")).order().result();
        AsyncSQLQuery::run(db, QStringLiteral("ROLLBACK"));
        // After the rollback the same lookup must find nothing, which shows that the first result
        // came from the open transaction.
        const Order after = LogicService().order(QStringLiteral("o-tx")).order().result();
        return seen.number == QStringLiteral("5") && !after.isValid();
    });
    QVERIFY(waitForFinished(task));
    QVERIFY(task.result());
}

// A statement that cannot be parsed and one that names a missing table are both reported with the
// same exception text.
void TstLogicService::failingStatementSkipsTheMapping_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("syntax") << QStringLiteral("SELEC 1") << QStringLiteral("DBException: Синтаксическая ошибка SQL");
    QTest::newRow("missing table") << QStringLiteral("SELECT * FROM nowhere")
                                   << QStringLiteral("DBException: Синтаксическая ошибка SQL");
}

void TstLogicService::failingStatementSkipsTheMapping()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The counter is shared with the lambdas, so it stays alive for as long as one of them does.
    // It must remain 0: on failure the mapper is not even called with an empty result.
    auto mapped = std::make_shared<QAtomicInt>(0);
    const QString outcome = logictest::failure([sql, mapped] {
        return LogicQuery::select(sql, {}, [mapped](const SqlResult &) {
            mapped->ref();
            return 1;
        });
    });
    QCOMPARE(outcome, expected);
    QCOMPARE(mapped->loadRelaxed(), 0);
}

void TstLogicService::failingQueryObjectGivesDBException()
{
    // Renaming the table makes unchanged query objects fail, one that returns a single record and
    // one that returns a list.
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE receipt_payment RENAME TO receipt_payment_away")));
    const QString outcome = logictest::failure([] { return LogicService().receiptPayment("p").receiptPayment(); });
    const QString listOutcome = logictest::failure([] { return LogicService().order("o").listPayment("full"); });
    // The name is restored before the comparisons. A failing QCOMPARE leaves the function at once,
    // and later tests share this database.
    QVERIFY(m_db->exec(QStringLiteral("ALTER TABLE receipt_payment_away RENAME TO receipt_payment")));
    QCOMPARE(outcome, QStringLiteral("DBException: Синтаксическая ошибка SQL"));
    QCOMPARE(listOutcome, QStringLiteral("DBException: Синтаксическая ошибка SQL"));
}

// Each key must reach the database as a value. Pasted into the statement, "x' OR '1'='1" would
// match every row, and "o-1'" would leave a quote open. "%1 %2" would be altered by a later
// QString::arg() substitution.
void TstLogicService::keysAreMatchedLiterally_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("quote in key") << "o'1" << "o'1" << true;
    QTest::newRow("injection attempt") << "o-1" << "x' OR '1'='1" << false;
    QTest::newRow("unbalanced quote") << "o-1" << "o-1'" << false;
    QTest::newRow("percent markers") << "%1 %2" << "%1 %2" << true;
    QTest::newRow("case differs") << "ABC" << "abc" << false;
}

void TstLogicService::keysAreMatchedLiterally()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QVERIFY(m_db->insert("order", {{"uuid", stored}, {"number", "3"}}));
    LOGIC_BOTH(order, LogicService().order(key).order());
    QCOMPARE(order.isValid(), found);
    if (found)
        QCOMPARE(order.uuid, stored);
    // Sends the same key through a second query. No receipts are seeded, so the count is 0 whether
    // or not the order exists.
    LOGIC_BOTH(count, LogicService().order(key).receiptItemCount());
    QCOMPARE(count, 0);
}

// In SQL, a comparison with NULL matches no row. The order with the empty uuid is therefore found
// by a null QString only if that is bound as the empty text.
void TstLogicService::nullKeyMatchesTheEmptyText()
{
    QVERIFY(m_db->insert("order", {{"uuid", QStringLiteral("")}, {"number", "4"}}));
    LOGIC_BOTH(byNull, LogicService().order(QString()).order());
    QCOMPARE(byNull.number, QStringLiteral("4"));
    LOGIC_BOTH(byEmpty, LogicService().order(QStringLiteral("")).order());
    QCOMPARE(byEmpty.number, QStringLiteral("4"));
}

void TstLogicService::serviceMetaObject()
{
    LogicService service;
    const QMetaObject *meta = service.metaObject();
    QCOMPARE(QString::fromLatin1(meta->className()), QStringLiteral("LogicService"));
    QCOMPARE(QString::fromLatin1(meta->superClass()->className()), QStringLiteral("IService"));
    QCOMPARE(service.qt_metacast("LogicService"), static_cast<void *>(&service));
    // The cast to IService comes before the one to void, because a base class part may have a
    // different address from the whole object.
    QCOMPARE(service.qt_metacast("IService"), static_cast<void *>(static_cast<IService *>(&service)));
    QStringList ownSlots;
    // Starting at methodOffset() skips inherited methods, so the list holds only what LogicService
    // declares, in declaration order.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        ownSlots << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(ownSlots, (QStringList{"run()", "stop()"}));
    QCOMPARE(meta->propertyCount(), meta->superClass()->propertyCount());
    QCOMPARE(service.env(), nullptr);
}

// The slots are called by name through the meta-object. Queries must still work after several
// rounds of run and stop, so neither one opens or closes anything that they need.
void TstLogicService::runAndStopDoNothing()
{
    QVERIFY(m_db->insert("order", {{"uuid", "o-1"}, {"number", "1"}}));
    LogicService service;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(QMetaObject::invokeMethod(&service, "run"));
        QVERIFY(QMetaObject::invokeMethod(&service, "stop"));
    }
    LOGIC_BOTH(order, service.order("o-1").order());
    QCOMPARE(order.number, QStringLiteral("1"));
}

void TstLogicService::shiftWithUuidBindsIt()
{
    QVERIFY(m_db->insert("shift", {{"uuid", "s-2"}, {"type", "general"}, {"number", 2}, {"created_at", 20}}));
    AppEnv env;
    // No row exists for s-1, so if the general shift took precedence over the given uuid, the
    // result would be invalid.
    env.generalShift.set(shiftWithUuid("s-1"));
    LogicService service(&env);
    QCOMPARE(service.env(), &env);
    LOGIC_BOTH(s, service.shift("s-2").shift());
    QCOMPARE(s.uuid, QStringLiteral("s-2"));
    QCOMPARE(s.number, 2);
}

void TstLogicService::emptyShiftUsesTheGeneralShift()
{
    QVERIFY(m_db->insert("shift", {{"uuid", "s-1"}, {"type", "general"}, {"number", 1}, {"created_at", 10}}));
    // The row with the empty uuid acts as a marker: number 9 in a result shows that the empty text
    // was bound, and number 1 that the general shift was.
    QVERIFY(m_db->insert("shift", {{"uuid", ""}, {"type", "general"}, {"number", 9}, {"created_at", 5}}));

    // Without an environment the key is the empty text.
    LogicService alone;
    LOGIC_BOTH(none, alone.shift("").shift());
    QCOMPARE(none.number, 9);

    AppEnv env;
    LogicService service(&env);
    // An environment without a general shift binds the empty text.
    LOGIC_BOTH(unset, service.shift("").shift());
    QCOMPARE(unset.number, 9);

    // The service already exists at this point, so finding s-1 shows that the general shift is
    // read at the call and not at construction.
    env.generalShift.set(shiftWithUuid("s-1"));
    LOGIC_BOTH(general, service.shift("").shift());
    QCOMPARE(general.uuid, QStringLiteral("s-1"));
    QCOMPARE(general.number, 1);
    LOGIC_BOTH(generalNull, service.shift(QString()).shift());
    QCOMPARE(generalNull.uuid, QStringLiteral("s-1"));

    // The shift in effect when the object is made is the one bound.
    const ShiftLogic bound = service.shift("");
    // Clearing the general shift leaves the earlier object bound to s-1, while a new call binds
    // the empty text again and finds number 9.
    env.generalShift.set(Shift());
    LOGIC_BOTH(kept, bound.shift());
    QCOMPARE(kept.uuid, QStringLiteral("s-1"));
    LOGIC_BOTH(cleared, service.shift("").shift());
    QCOMPARE(cleared.number, 9);
}

// The general shift is set and its row exists, so any fallback would find it. An empty key given
// to personalShift() must give an invalid record instead.
void TstLogicService::personalShiftHasNoFallback()
{
    QVERIFY(m_db->insert("shift", {{"uuid", "s-1"}, {"type", "general"}, {"number", 1}, {"created_at", 10}}));
    AppEnv env;
    env.generalShift.set(shiftWithUuid("s-1"));
    LogicService service(&env);
    LOGIC_BOTH(s, service.personalShift("").shift());
    QVERIFY(!s.isValid());
}

void TstLogicService::generalShiftIsReadSafelyWhileReplaced()
{
    QVERIFY(m_db->insert("shift", {{"uuid", "s-a"}, {"type", "general"}, {"number", 1}, {"created_at", 10}}));
    QVERIFY(m_db->insert("shift", {{"uuid", "s-b"}, {"type", "general"}, {"number", 2}, {"created_at", 20}}));
    // The environment's variable, changed on the GUI thread while flows on
    // pool threads bind the general shift.
    AppEnv env;
    EnvVariable<Shift> &general = env.generalShift;
    general.set(shiftWithUuid("s-a"));
    LogicService service(&env);

    QAtomicInt stop(0);
    QList<QFuture<int>> readers;
    for (int t = 0; t < 3; ++t) {
        readers << QtConcurrent::run(QThreadPool::globalInstance(), [&service, &stop] {
            int bad = 0;
            // Makes at least 200 reads even if the writer has already finished, and at most 5000,
            // so the loop ends even if the flag is never set.
            for (int i = 0; i < 5000 && (i < 200 || !stop.loadRelaxed()); ++i) {
                const Shift s = service.shift("").shift().result();
                // Either uuid is right, as the shift may change between two reads. Anything else,
                // an empty uuid included, counts as a bad read.
                if (s.uuid != QLatin1String("s-a") && s.uuid != QLatin1String("s-b"))
                    ++bad;
            }
            return bad;
        });
    }
    for (int i = 0; i < 2000; ++i) {
        general.set(shiftWithUuid((i % 2) ? QStringLiteral("s-a") : QStringLiteral("s-b")));
        if (i % 100 == 0) {
            // The source itself may be replaced at any time as well.
            service.setGeneralShift(&general);
        }
    }
    stop.storeRelaxed(1);
    // The tasks use service and stop by reference, so they have to finish before this function
    // returns and destroys both.
    for (auto &f : readers) {
        QVERIFY(waitForFinished(f, 60000));
        QCOMPARE(f.result(), 0);
    }

    // The loop ends with i = 1999, which is odd and leaves s-a in place. Setting s-b therefore
    // shows that the service still follows the variable after the concurrent phase.
    general.set(shiftWithUuid("s-b"));
    LOGIC_BOTH(last, service.shift("").shift());
    QCOMPARE(last.uuid, QStringLiteral("s-b"));
    // Without a source the empty text is bound, although the environment still holds s-b. No row
    // with an empty uuid is seeded here, so the record is invalid.
    service.setGeneralShift(nullptr);
    LOGIC_BOTH(unset, service.shift("").shift());
    QVERIFY(!unset.isValid());
}

QTEST_GUILESS_MAIN(TstLogicService)
#include "tst_logicservice.moc"
