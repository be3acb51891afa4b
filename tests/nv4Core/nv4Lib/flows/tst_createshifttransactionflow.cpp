/*
 * Runs the create_shift_transaction flow against a temporary database and a scripted register, and
 * compares the answer, the shift_transaction row, the sync row and the tasks the register
 * executed. init() builds a new environment for every data row, with one open general shift and
 * one register that belongs to legal entity 10. startFlow() creates the flow by name and returns
 * its future, which texts() waits for and turns into strings. A single "false" is the answer of a
 * stored movement; a refusal starts with its message instead.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/shift.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "services/logs/businessaccessservice.h"

using namespace kktlisttest;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

// Shift cash movements: the business rule first, a fiscal one on the
// legal entity's register, then the row and its outbox record together.
class TstCreateShiftTransactionFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fiscalMovementGoesToTheRegisterFirst_data();
    void fiscalMovementGoesToTheRegisterFirst();
    void nonFiscalMovementKeepsToTheShiftsDay_data();
    void nonFiscalMovementKeepsToTheShiftsDay();
    void refusedMovementsStoreNothing_data();
    void refusedMovementsStoreNothing();
    void anOutboxFailureAfterTheRegisterIsLogged();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // m_flow keeps the flow alive while its future is pending. Starting another flow destroys the
    // one before it, so a test has to finish the first before it calls this again. Only the
    // register and business access services are handed over; the other members of AppServices keep
    // their defaults.
    QFuture<QList<QJSValue>> startFlow(const QJsonObject &args)
    {
        AppServices services;
        services.kktService = m_service.get();
        services.businessAccessService = m_access.get();
        m_flow.reset(FlowFactory::create(QStringLiteral("create_shift_transaction"), m_env.get(), services, args));
        return m_flow->run();
    }
    // Boolean false comes out as the text "false". After 15 seconds without an end the list holds
    // one marker that equals no expected answer, so the comparison fails instead of result()
    // blocking the test.
    static QStringList texts(QFuture<QList<QJSValue>> f)
    {
        if (!waitForFinished(f, 15000))
            return {"<not finished>"};
        QStringList out;
        for (const QJSValue &v : f.result())
            out << v.toString();
        return out;
    }
    // The shift is set in the environment only; no row is written for it, and init() creates no
    // shift table.
    void openShift(qint64 openedAt)
    {
        Shift shift;
        shift.set_uuid(QStringLiteral("g-1"));
        shift.set_type(Shift::GENERAL_TYPE);
        shift.set_created_at(openedAt);
        m_env->generalShift.set(shift);
    }
    // The uuid "a" is that of the register row inserted by init().
    TestKkt *kkt() { return testKkt(m_service->factory()->byUuid(QStringLiteral("a"))); }
    int rows() { return count(db(), "SELECT COUNT(*) FROM shift_transaction"); }
    int queued() { return count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'shift_transaction'"); }

    // Declared from the base upwards: should cleanup() not run to its end, the implicit
    // destruction goes backwards, from the flow to the database.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_service;
    std::unique_ptr<BusinessAccessService> m_access;
    std::unique_ptr<IFlow> m_flow;
    qint64 m_opened = 0;
};

void TstCreateShiftTransactionFlow::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general",
                                            "shift_transaction"}));
    m_family = std::make_unique<FakeFamily>();
    m_env = std::make_unique<AppEnv>();
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    // The model reads the legal entity from the row inserted above, so the insert has to come
    // first.
    QVERIFY(waitForFinished(m_env->legalEntityModel.update()));
    User current;
    current.id = 2;
    current.lastname = QStringLiteral("Иванов");
    current.firstname = QStringLiteral("Иван");
    m_env->user.set(current);
    TermianlConfig terminal;
    terminal.is_master = true;
    m_env->terminalConfig.set(terminal);
    // An opening 100 seconds ago puts the current time inside the shift's 24 hours, so a movement
    // stamped with the present is accepted.
    m_opened = QDateTime::currentSecsSinceEpoch() - 100;
    openShift(m_opened);
    m_service = std::make_unique<Kkt::Service>(m_env.get());
    m_access = std::make_unique<BusinessAccessService>(m_env.get(), nullptr);
    // The register's row must be stored before run(). The count is then polled, because the tests
    // need the register by uuid and it need not be there when run() returns.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 0));
    m_service->run();
    QTRY_COMPARE_WITH_TIMEOUT(m_service->kktCount(), 1, 30000);
}

void TstCreateShiftTransactionFlow::cleanup()
{
    // The flow was given raw pointers to the environment and both services, so it goes first. Pool
    // jobs and posted events are then drained while the environment and the database still exist;
    // resetting those earlier would leave late work with dangling pointers.
    m_flow.reset();
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_access.reset();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstCreateShiftTransactionFlow::fiscalMovementGoesToTheRegisterFirst_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("task");
    QTest::newRow("replenishment") << "replenishment" << Kkt::CashInTask().getNameTask();
    // The type is case-sensitive: "Expense" puts cash in like a replenishment, while "expense"
    // takes it out.
    QTest::newRow("Expense is a deposit") << "Expense" << Kkt::CashInTask().getNameTask();
    QTest::newRow("expense") << "expense" << Kkt::CashOutTask().getNameTask();
}

void TstCreateShiftTransactionFlow::fiscalMovementGoesToTheRegisterFirst()
{
    QFETCH(QString, type);
    QFETCH(QString, task);
    // The register holds its answer long enough to look at the flow while it
    // waits, also on a busy machine.
    kkt()->script(task, {0, QString(), {}, 2000});
    // The spy is in place before the flow starts, so that no signal is missed; exactly one is
    // expected, naming shift_transaction alone.
    QSignalSpy tables(m_env.get(), &AppEnv::tablesChanged);
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    // A processedAt of 5 lies long before the shift's opening, yet a fiscal movement is not
    // refused for it. The row must carry processed_at equal to created_at and no earlier than
    // start, so the passed time is not what gets stored.
    QFuture<QList<QJSValue>> f = startFlow({{"type", type}, {"amount", 10000}, {"isFiscal", true},
                                            {"legalEntityId", 10}, {"processedAt", 5}, {"categoryId", 3}});
    // While the register holds its answer no pool thread waits for it.
    QTRY_COMPARE(kkt()->executed().count(task), 1);
    QTest::qWait(100); // the journal's start record is written meanwhile
    QVERIFY(!f.isFinished());
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCOMPARE(texts(f), QStringList{"false"});
    // The journal is written on a pool of its own, after the answer: its
    // row follows the flow's end.
    QTRY_COMPARE_WITH_TIMEOUT(count(db(), "SELECT COUNT(*) FROM kkt_task"), 1, 30000);
    // The cast is checked only in the cash-in branch; the other branch casts to its own task type.
    // Either way the amount of 10000 must arrive as the task's sum unchanged.
    auto *sent = dynamic_cast<Kkt::CashInTask *>(kkt()->lastTask.get());
    if (task == Kkt::CashInTask().getNameTask()) {
        QVERIFY(sent);
        QCOMPARE(sent->sum, 10000);
    } else {
        auto *out = dynamic_cast<Kkt::CashOutTask *>(kkt()->lastTask.get());
        QVERIFY(out);
        QCOMPARE(out->sum, 10000);
    }
    QCOMPARE(rows(), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM shift_transaction");
    QCOMPARE(row.value("type").toString(), type);
    QCOMPARE(row.value("amount").toLongLong(), 10000);
    QCOMPARE(row.value("shift_uuid").toString(), QStringLiteral("g-1"));
    QCOMPARE(row.value("created_by").toInt(), 2);
    QCOMPARE(row.value("processed_at").toLongLong(), row.value("created_at").toLongLong());
    QVERIFY(row.value("processed_at").toLongLong() >= start);
    QCOMPARE(queued(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(tables.size(), 1, 30000);
    QCOMPARE(tables.first().first().value<TableSet>(), TableSet{QStringLiteral("shift_transaction")});
}

void TstCreateShiftTransactionFlow::nonFiscalMovementKeepsToTheShiftsDay_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QStringList>("result");
    // The limit is inclusive: 86400 seconds after opening is stored, 86401 is refused.
    QTest::newRow("a day after opening") << qint64(86400) << QStringList{"false"};
    QTest::newRow("one second later")
        << qint64(86401) << QStringList{"Смена превысила 24 часа. Транзакция невозможна.", ""};
    QTest::newRow("before opening") << qint64(-1)
                                    << QStringList{"Нельзя провести транзакцию раньше открытия смены", ""};
}

void TstCreateShiftTransactionFlow::nonFiscalMovementKeepsToTheShiftsDay()
{
    QFETCH(qint64, offset);
    QFETCH(QStringList, result);
    // JSON numbers are doubles, which hold a time in seconds exactly, so the stored value can be
    // compared for equality below.
    QCOMPARE(texts(startFlow({{"type", "replenishment"}, {"amount", 500}, {"processedAt", double(m_opened + offset)}})),
             result);
    // One value means success and one stored row; the two values of a refusal mean none, in the
    // table and in the outbox alike.
    const int stored = result.size() == 1 ? 1 : 0;
    QCOMPARE(rows(), stored);
    QCOMPARE(queued(), stored);
    if (stored)
        QCOMPARE(firstRow(db(), "SELECT processed_at FROM shift_transaction").value(0).toLongLong(), m_opened + offset);
    QCOMPARE(kkt()->executed().count(Kkt::CashInTask().getNameTask()), 0);
}

void TstCreateShiftTransactionFlow::refusedMovementsStoreNothing_data()
{
    QTest::addColumn<bool>("shiftOpen");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sent");
    // Code 0 leaves the register unscripted. With no task sent, the row shows that the shift is
    // checked before the register is asked.
    QTest::newRow("no open shift") << false << 0 << "Общая смена еще не открыта" << 0;
    QTest::newRow("register refuses") << true << 5 << "Смена закрыта" << 1;
}

void TstCreateShiftTransactionFlow::refusedMovementsStoreNothing()
{
    QFETCH(bool, shiftOpen);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, sent);
    // A default Shift stands for no open shift and replaces the one set by init().
    if (!shiftOpen)
        m_env->generalShift.set(Shift());
    if (code)
        kkt()->script(Kkt::CashInTask().getNameTask(), {code, message, {}, 0});
    dbtest::LogCapture capture;
    const QStringList result =
        texts(startFlow({{"type", "replenishment"}, {"amount", 100}, {"isFiscal", true}, {"legalEntityId", 10}}));
    QCOMPARE(result.value(0), message);
    QCOMPARE(kkt()->executed().count(Kkt::CashInTask().getNameTask()), sent);
    QCOMPARE(rows(), 0);
    QCOMPARE(queued(), 0);
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[FLOW][CREATESHIFTTRANSACTION] status=error")).size(), 1);
}

void TstCreateShiftTransactionFlow::anOutboxFailureAfterTheRegisterIsLogged()
{
    kkt()->script(Kkt::CashInTask().getNameTask(), {0, QString(), {}, 300});
    dbtest::LogCapture capture;
    QFuture<QList<QJSValue>> f =
        startFlow({{"type", "replenishment"}, {"amount", 100}, {"isFiscal", true}, {"legalEntityId", 10}});
    // The rename must fall between the register taking the task and its answer, which the script
    // holds back. Any earlier and the test would not show a failure that comes after the money has
    // moved.
    QTRY_COMPARE(kkt()->executed().count(Kkt::CashInTask().getNameTask()), 1);
    QSqlQuery rename(db());
    QVERIFY(rename.exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_gone")));
    const QStringList result = texts(f);
    QCOMPARE(result.size(), 2);
    QVERIFY(!result.first().isEmpty());
    // The movement's row is gone along with its outbox record, since both are written together.
    // What remains is the one "unstored" log record, and the register is not asked a second time.
    QCOMPARE(rows(), 0);
    const auto unstored = dbtest::LogCapture::matching(QStringLiteral("[FLOW][CREATESHIFTTRANSACTION] status=unstored"));
    QCOMPARE(unstored.size(), 1);
    QCOMPARE(unstored.first().level, 3);
    QCOMPARE(kkt()->executed().count(Kkt::CashInTask().getNameTask()), 1);
}

QTEST_MAIN(TstCreateShiftTransactionFlow)
#include "tst_createshifttransactionflow.moc"
