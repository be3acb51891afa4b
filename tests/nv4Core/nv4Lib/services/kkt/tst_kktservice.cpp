/*
 * Drives Kkt::Service against fake registers and a temporary database, and checks what reaches a
 * register, what is written to the kkt_task journal and what is queued in sync. A test stores kkt
 * rows, calls start so that the service builds its devices, then calls exec, runs the repeat flow
 * or emits a device's signals, and reads the tables back. The main rule is that a command goes out
 * again only if its row shows a known refusal; a row that is done, has no end or has an unknown
 * outcome is turned down. A repeat first claims its row by clearing completed_at, and its changes
 * carry later updated_at times so that older server copies cannot undo them. Much of this happens
 * on other threads or through the event loop, so results are polled for.
 */
#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "dbtestsupport.h"
#include "kktlistsupport.h"
#include "logtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowfactory.h"
#include "flows/iflow.h"
#include "kkt/device/kktexception.h"
#include "kkt/tasks/tasks.h"
#include "services/kkt/kktservice.h"
#include "models/kkttaskmodel.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "entities/sync.h"
#include "shared/handoff.h"

using namespace kktlisttest;
using dbtest::LogCapture;
using testsupport::TempDatabase;
using testsupport::waitForFinished;

// Private slots are run by QtTest one by one, with init before and cleanup after each of them; a
// slot ending in _data fills the table for the slot of the same name. The state in the members is
// therefore rebuilt for each data row too.
class TstKktService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void execStampsTheRegistersCashier();
    void execRefuses_data();
    void execRefuses();
    void execByAllKktsAnswersPerRegisterInOrder();
    void journalsAJournalledTask();
    void journalMasksRegisterSecrets();
    void hugeAnswerAndErrorAreKeptAsExcerpts_data();
    void hugeAnswerAndErrorAreKeptAsExcerpts();
    void repeatSendsAFailedRowOnce();
    void repeatNeverResendsAnUnknownOutcome_data();
    void repeatNeverResendsAnUnknownOutcome();
    void repeatGoesByTheMarkNotByWords_data();
    void repeatGoesByTheMarkNotByWords();
    void aRepeatWhoseOutcomeIsUnknownIsMarked();
    void twoRepeatsAtOnceReachTheRegisterOnce();
    void aRepeatClaimsOnlyTheRowItRead();
    void aClaimedRowOutlivesCopiesNotNewer();
    void aRepeatCutOffByTheRegistersEndIsUnknown();
    void serialNumberChangeIsReported();
    void unfinishedRowsAreReportedNotResent();
    void repeatFromTheSettingsPageCallsBack();
    void aRepeatedRowOutlivesTheServersOlderCopy();
    void aRepeatEndedUnknownIsQueuedAndKept();
    void journalStateComesFromTheStoredRow_data();
    void journalStateComesFromTheStoredRow();
    void aLateAnswerSettlesOnlyARowStillUnknown_data();
    void aLateAnswerSettlesOnlyARowStillUnknown();

private:
    QSqlDatabase db() const { return m_db->db(); }
    // Starts the service with the rows in `kkt` and waits for the list.
    bool start(int expected)
    {
        // The list fills while events are processed, so the loop below spins until the expected
        // number is there or 5000 ms have gone. Both too few and too many registers give false.
        m_service->run();
        QElapsedTimer clock;
        clock.start();
        while (m_service->kktCount() < expected && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_service->kktCount() != expected)
            return false;
        // The clock is not restarted: if the list took 1200 ms, 3800 ms are left for all
        // connections together. A register that is still not connected does not change the answer,
        // so start returning true promises the number of registers and not their links.
        for (Kkt::IDevice *device : m_service->factory()->getList()) {
            while (!device->kktConnected() && clock.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // The row is the position in the service's list, and the tests count on register "a" being row
    // 0. The pointer belongs to the service's factory, so it must be asked for again once the
    // service has been rebuilt.
    TestKkt *kkt(int row) { return testKkt(m_service->factory()->kkt(row)); }
    // A journal row as stored.
    bool insertTaskRow(const QString &uuid, const QString &kktUuid, const QString &name, const QString &body,
                       int errorCode, const QString &error, bool completed, qint64 completedAt,
                       const QString &answer = QStringLiteral("{}"))
    {
        // The row's updated_at repeats completedAt, so a row that ended at 50 is also dated 50;
        // later checks for "greater than 50" rest on that. A completedAt of 0 makes a row that has
        // started and has no end.
        return testsupport::insertRow(db(), "kkt_task",
                                      {{"uuid", uuid}, {"kkt_uuid", kktUuid}, {"kkt_name", "Касса 1"}, {"name", name},
                                       {"body", body}, {"answer", answer}, {"error_code", errorCode},
                                       {"error_message", error}, {"is_completed", completed ? 1 : 0},
                                       {"completed_at", completedAt}, {"created_by", 1}, {"created_at", 10},
                                       {"updated_at", completedAt}});
    }
    // Runs the flow to its end and gives the values it answered with. A repeat that went through
    // answers with a single "false"; a refused one answers with a title and a reason, and an
    // unknown uuid with one text. A flow that does not finish in time gives an empty list, which
    // matches none of the expected answers.
    QList<QJSValue> runRepeatFlow(const QString &uuid)
    {
        AppServices services;
        // The flow gets a plain pointer while m_service keeps ownership, so a running flow must
        // not be left to use the service after it is reset.
        services.kktService = m_service.get();
        std::unique_ptr<IFlow> flow(
            FlowFactory::create(QStringLiteral("repeat_kkt_task"), m_env.get(), services, {{"uuid", uuid}}));
        QFuture<QList<QJSValue>> f = flow->run();
        if (!waitForFinished(f))
            return {};
        return f.result();
    }
    // Starts the flow and leaves it running; the flow is kept until cleanup.
    QFuture<QList<QJSValue>> startRepeatFlow(const QString &uuid)
    {
        AppServices services;
        services.kktService = m_service.get();
        // The flow object has to outlive this call because its future is still pending. Holding it
        // by unique_ptr also keeps its address steady when a second flow makes the vector grow.
        m_flows.emplace_back(
            FlowFactory::create(QStringLiteral("repeat_kkt_task"), m_env.get(), services, {{"uuid", uuid}}));
        return m_flows.back()->run();
    }
    // The refused row "t-1" of the task `name` on register "a", repeated
    // while the register holds its answers: `repeat` runs until they are
    // released, the register having the command.
    void startHeldRepeat(const QString &name, const QString &body, QFuture<QList<QJSValue>> *repeat)
    {
        // QVERIFY returns only from the function it stands in, so a failure here does not stop the
        // calling test. Callers have to look at QTest::currentTestFailed() before they go on. The
        // future comes back through a pointer because these macros need a function that returns
        // void.
        QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
        QVERIFY(insertTaskRow("t-1", "a", name, body, 5, "Нет бумаги", false, 50));
        QVERIFY(start(1));
        // Set before the flow starts, otherwise the register could answer before the test looks at
        // the claimed row.
        kkt(0)->holdAnswers = true;
        *repeat = startRepeatFlow("t-1");
        // A held count of 1 proves that the command has reached the register, which means the
        // claim has already been written.
        QTRY_COMPARE_WITH_TIMEOUT(kkt(0)->heldCount(), 1, 10000);
    }
    static QStringList texts(const QList<QJSValue> &values)
    {
        QStringList out;
        // Values are compared by their text, so a boolean false from the flow reads "false".
        for (const QJSValue &v : values)
            out << v.toString();
        return out;
    }

    // Declared in the order in which init builds them, each resting on those above: the service
    // uses the environment, and the flows use both. Cleanup lets them go the other way round.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FakeFamily> m_family;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Kkt::Service> m_service;
    std::vector<std::unique_ptr<IFlow>> m_flows;
};

void TstKktService::init()
{
    m_db = std::make_unique<TempDatabase>();
    // The tables start empty, so the tests can count rows in sync and kkt_task without allowing
    // for older ones.
    QVERIFY(outboxtest::createTables(db(), {"sync", "http_sync", "kkt", "kkt_task", "legal_entity", "user_general"}));
    m_family = std::make_unique<FakeFamily>();
    m_env = std::make_unique<AppEnv>();
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 10}, {"uuid", "le-10"}, {"name", "ООО Первое"}}));
    QVERIFY(testsupport::insertRow(db(), "legal_entity", {{"id", 20}, {"uuid", "le-20"}, {"name", "ООО Второе"}}));
    QVERIFY(testsupport::insertRow(db(), "user_general", {{"id", 1}, {"firstname", "Пётр"}, {"lastname", "Петров"},
                                                          {"pin", "1"}}));
    QVERIFY(testsupport::insertRow(db(), "user_general",
                                   {{"id", 2}, {"firstname", "Иван"}, {"lastname", "Иванов"},
                                    {"patronymic", "Иванович"}, {"inn", "7701"}, {"pin", "2"}}));
    // The models are filled from the rows just stored, and each update is awaited, so the legal
    // entities and users are known before the service is made.
    QVERIFY(waitForFinished(m_env->legalEntityModel.update()));
    QVERIFY(waitForFinished(m_env->userModel.update()));
    // User 1 is the current user. The journal stores that id in created_by, and the cashier test
    // depends on the register's fiscal user being someone else.
    User current;
    current.id = 1;
    m_env->user.set(current);
    m_service = std::make_unique<Kkt::Service>(m_env.get());
}

// The order matters. Flows hold a plain pointer to the service and go first; the service goes
// next. Jobs still in the thread pool are then joined and the events they posted delivered while
// the environment and the database still exist. Resetting a service that a test has already reset
// does nothing.
void TstKktService::cleanup()
{
    m_flows.clear();
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_env.reset();
    m_family.reset();
    m_db.reset();
}

void TstKktService::execStampsTheRegistersCashier()
{
    // The last two arguments are the legal entity and the fiscal user. Entity 10 has the uuid
    // "le-10" that exec is given, and user 2 is not the current user 1, so the cashier must be
    // replaced.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10, 2));
    QVERIFY(start(1));
    auto task = QSharedPointer<Kkt::XReportTask>::create();
    task->cashierName = QStringLiteral("Петров Пётр");
    // From a pool thread, as the sale path calls it.
    QFuture<QJsonObject> answer = poolRun([this, task] { return m_service->exec("le-10", task); }).result();
    // There are two futures here: result() above waited only for the pool job to return from exec,
    // while the one checked now is the register's answer. The test thread processes no events
    // during that first wait, so exec must return without needing it. The text "<ok>" stands for
    // an answer without a failure.
    QCOMPARE(failureOf(answer), QStringLiteral("<ok>"));
    // The service writes into the task object it was handed, so the caller sees the cashier change
    // from "Петров Пётр" to the full name of user 2, along with the INN.
    QCOMPARE(task->cashierName, QStringLiteral("Иванов Иван Иванович"));
    QCOMPARE(task->cashierInn, QStringLiteral("7701"));
    QCOMPARE(kkt(0)->executed().count("XReport"), 1);

    // The register's fiscal user is the current user: the creator's cashier stays.
    QVERIFY(m_db->exec("UPDATE kkt SET fiscal_user_id = 1"));
    // The device object holds its own copy of the id, so changing the table row alone would not
    // reach the running register.
    m_service->factory()->kkt(0)->fiscal_user_id = 1;
    auto own = QSharedPointer<Kkt::XReportTask>::create();
    own->cashierName = QStringLiteral("Сам");
    QCOMPARE(failureOf(m_service->exec("le-10", own)), QStringLiteral("<ok>"));
    QCOMPARE(own->cashierName, QStringLiteral("Сам"));
}

// The sent column tells who refused. In the first three rows the service turns the call down
// before anything reaches a register, so it is 0; in the last two the register itself answers with
// code 5, so it is 1. An entity without a register and an entity that does not exist give the same
// message. When the register sends no text, the message is made from the code: 5 becomes "Код
// ошибки: 5".
void TstKktService::execRefuses_data()
{
    QTest::addColumn<QString>("legalEntity");
    QTest::addColumn<int>("fiscalUser");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sent");
    QTest::newRow("unknown fiscal user") << "le-10" << 99 << 0 << "" << "Не найден пользователь ККТ" << 0;
    QTest::newRow("no register") << "le-20" << 0 << 0 << "" << "ККТ не выбран" << 0;
    QTest::newRow("no legal entity") << "le-none" << 0 << 0 << "" << "ККТ не выбран" << 0;
    QTest::newRow("register refuses") << "le-10" << 0 << 5 << "Нет бумаги" << "Нет бумаги" << 1;
    QTest::newRow("refusal without text") << "le-10" << 0 << 5 << "" << "Код ошибки: 5" << 1;
}

void TstKktService::execRefuses()
{
    QFETCH(QString, legalEntity);
    QFETCH(int, fiscalUser);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QString, message);
    QFETCH(int, sent);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel",
                         {{"answer_code", code}, {"answer_error", error}}, 10, fiscalUser));
    // A register bound to no legal entity is never taken for an unknown one.
    QVERIFY(insertKktRow(db(), "b", "Касса 0", QVariant(), "ostrel", {}, 0, 0));
    QVERIFY(start(2));
    QFuture<QJsonObject> f = m_service->exec(legalEntity, QSharedPointer<Kkt::XReportTask>::create());
    QCOMPARE(failureOf(f), message);
    if (message == QLatin1String("Не найден пользователь ККТ")) {
        try {
            // Waiting on a failed future throws the stored exception again, which is how its code
            // can be read: -10 when the fiscal user is not found.
            f.waitForFinished();
        } catch (const KktException &e) {
            QCOMPARE(e.code(), -10);
        }
    }
    QCOMPARE(int(kkt(0)->executed().count("XReport")), sent);
    // Row 1 is the register without a legal entity; it must stay idle even when no other register
    // fits the one asked for.
    QCOMPARE(int(kkt(1)->executed().count("XReport")), 0);
}

void TstKktService::execByAllKktsAnswersPerRegisterInOrder()
{
    // No register has been loaded yet. The joint future still finishes, with an empty list, so a
    // caller waiting on it does not hang.
    QFuture<QList<Kkt::IDevice::PromiseAnswer>> none = m_service->execByAllKkts(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(waitForFinished(none));
    QVERIFY(none.result().isEmpty());

    // The first register answers 150 ms late and the second has no such delay, yet the answers
    // must follow the list and not the order of arrival.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_delay", 150}}));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant(), "ostrel", {{"answer_code", 3}, {"answer_error", "Нет связи"}}));
    QVERIFY(start(2));
    QFuture<QList<Kkt::IDevice::PromiseAnswer>> all =
        poolRun([this] { return m_service->execByAllKkts(QSharedPointer<Kkt::XReportTask>::create()); }).result();
    QVERIFY(waitForFinished(all));
    const QList<Kkt::IDevice::PromiseAnswer> answers = all.result();
    // A refusal by one register does not fail the joint future. It becomes an entry with its own
    // code and text, here 3 and "Нет связи", next to the other register's success.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).kktName, QStringLiteral("Касса 1"));
    QCOMPARE(answers.at(0).errorCode, 0);
    QCOMPARE(answers.at(1).kktName, QStringLiteral("Касса 2"));
    QCOMPARE(answers.at(1).errorCode, 3);
    QCOMPARE(answers.at(1).error, QStringLiteral("Нет связи"));
}

void TstKktService::journalsAJournalledTask()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_code", 7}, {"answer_error", "Ошибка"}}, 10));
    QVERIFY(start(1));
    QCOMPARE(failureOf(m_service->exec("le-10", QSharedPointer<Kkt::OpenShiftTask>::create())), QStringLiteral("Ошибка"));
    // The caller may have its answer before the journal is written, so the upload entry is polled
    // for and the journal row read after it.
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt_task'"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task");
    QCOMPARE(row.value("kkt_uuid").toString(), QStringLiteral("a"));
    QCOMPARE(row.value("name").toString(), QStringLiteral("OpenShift"));
    QCOMPARE(row.value("error_code").toInt(), 7);
    QCOMPARE(row.value("error_message").toString(), QStringLiteral("Ошибка"));
    // An ended task and a completed one differ: completed_at is set once the register has
    // answered, while is_completed stays 0 for a refusal. A row with an end time and is_completed
    // 0 is what a repeat may send again.
    QCOMPARE(row.value("is_completed").toInt(), 0);
    QVERIFY(row.value("completed_at").toLongLong() > 0);
    QCOMPARE(row.value("created_by").toInt(), 1);
    // A refused task counts as ended, so it must not stay among the running ones.
    QCOMPARE(m_service->runningTaskCount(), 0);

    // A second end of the same execution is ignored.
    const QString uuid = row.value("uuid").toString();
    // This second end reports success with code 0. If it were taken, the refused row would turn
    // into a completed one and a second upload would be queued.
    emit kkt(0)->taskEndExecute(uuid, QJsonDocument(), 0, QString());
    // That nothing happens cannot be polled for, so the test allows 100 ms for an unwanted write
    // to show up. The other plain waits in these tests serve the same end.
    QTest::qWait(100);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt_task'"), 1);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE is_completed = 0"), 1);

    // Custom tasks leave no row.
    QCOMPARE(failureOf(m_service->exec("le-10", QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{"a", 1}}))),
             QStringLiteral("Ошибка"));
    QTest::qWait(100);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task"), 1);

    // A row that starts is written at once, without an end.
    emit kkt(0)->taskStartExecute("t-open", "Sell", QJsonDocument(QJsonObject{{"type", "sell"}}));
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE uuid = 't-open' AND (completed_at IS NULL OR completed_at = 0)"), 1);
    // The task counts as running from its start signal until its end signal, whether or not a real
    // execution stands behind the signals.
    QCOMPARE(m_service->runningTaskCount(), 1);
    emit kkt(0)->taskEndExecute("t-open", QJsonDocument(QJsonObject{{"ok", true}}), 0, QString());
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE uuid = 't-open' AND is_completed = 1 "
                             "AND answer = '{\"ok\":true}'"),
                 1);
}

void TstKktService::hugeAnswerAndErrorAreKeptAsExcerpts_data()
{
    // Both cases carry the same huge texts; they differ in the code and in whether the answer
    // bears the mark of an unknown outcome.
    QTest::addColumn<bool>("unknown");
    QTest::newRow("refused") << false;
    QTest::newRow("outcome unknown") << true;
}

void TstKktService::hugeAnswerAndErrorAreKeptAsExcerpts()
{
    // A library that answers with 100 KB of error text and 300 KB of answer.
    QFETCH(bool, unknown);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10));
    QVERIFY(start(1));
    // The error is 7 characters of "Ошибка " followed by 102400 letters, and the answer holds
    // 307200 letters. A text that was not cut would far exceed the limits checked below.
    const QString error = QStringLiteral("Ошибка ") + QString(100 * 1024, QLatin1Char('e'));
    QJsonObject answer{{"big", QString(300 * 1024, QLatin1Char('a'))}};
    if (unknown)
        answer = Kkt::IDevice::markOutcomeUnknown(QJsonDocument(answer)).object();
    // The fields are the code, the error text, the answer and the delay. With unknown set, the
    // code is unknownErrorCode and the answer already carries the mark, so cutting the answer
    // short must not lose it.
    kkt(0)->defaultAnswer = {unknown ? Kkt::IDevice::unknownErrorCode : 7, error, answer, 0};
    logtest::LogRecords logs;

    // The cashier's text is an excerpt.
    QFuture<QJsonObject> task = m_service->exec("le-10", QSharedPointer<Kkt::OpenShiftTask>::create());
    QVERIFY(testsupport::waitForFinished(task));
    QString shown;
    // The failure may come as either of two exception types that share no handler here; both give
    // their text as a message and a description, and the length limit applies to the two together.
    try {
        task.waitForFinished();
    } catch (const KktPrintingShared::AppException &e) {
        shown = e.message() + e.description();
    } catch (const AppException &e) {
        shown = e.message() + e.description();
    }
    QVERIFY2(shown.contains(QStringLiteral("Ошибка eee")), qPrintable(shown.left(300)));
    QVERIFY2(shown.size() < 8192, qPrintable(QString::number(shown.size())));

    // So are the journal row, its upload and the log lines; the row keeps
    // the mark of an unknown outcome.
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt_task'"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task");
    QVERIFY(row.value("error_message").toString().startsWith(QStringLiteral("Ошибка eee")));
    QVERIFY2(row.value("error_message").toString().size() < 8192, qPrintable(QString::number(row.value("error_message").toString().size())));
    // The limit for the answer is wider than the one for the error: fewer than 102400 characters
    // must be left of more than 307200, while the error must stay below 8192. The next check makes
    // sure that part of the answer is kept and not all of it dropped.
    QVERIFY2(row.value("answer").toString().size() < 100 * 1024, qPrintable(QString::number(row.value("answer").toString().size())));
    QVERIFY(row.value("answer").toString().contains(QLatin1String("aaaa")));
    // The mark is read the way the service reads it, through a KktTask built from the stored row,
    // so this also shows that the shortened answer still parses as JSON.
    KktTask stored;
    stored.fromRow(row);
    QCOMPARE(Kkt::Service::isOutcomeUnknown(stored), unknown);
    // The upload carries the whole row, error and answer included, so its limit of 204800 lies
    // above the limits of both.
    QVERIFY(count(db(), "SELECT MAX(LENGTH(body)) FROM sync") < 200 * 1024);
    const QStringList records = logs.take();
    QVERIFY(!records.isEmpty());
    for (const QString &record : records)
        QVERIFY2(record.size() < 16384, qPrintable(record.left(200)));
}

void TstKktService::journalMasksRegisterSecrets()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10));
    QVERIFY(start(1));
    LogCapture capture;
    // The body mixes a numeric password, a nested one spelled with a capital letter, and a token.
    // The nested name "Иванов" and "Pin" are the values that must come through unchanged.
    const QJsonObject body{{"type", "openCashDrawer"},
                           {"password", 30},
                           {"operator", QJsonObject{{"Password", "1"}, {"name", "Иванов"}}},
                           {"Pin", "1234"},
                           {"CrptToken", "secret-token"}};
    // The signals are emitted by hand, so no task runs in the register and the service sees only
    // the start and the end. That is why the register's list of custom bodies is still empty
    // before the repeat below.
    emit kkt(0)->taskStartExecute("t-1", "OpenCashDraw", QJsonDocument(body));
    // Code 5 without a mark is a known refusal, which leaves the row open to the repeat at the end
    // of this test.
    emit kkt(0)->taskEndExecute("t-1", QJsonDocument(QJsonObject{{"ok", true}}), 5, "Ошибка");
    QTRY_COMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt_task'"), 1);

    const QJsonObject stored =
        QJsonDocument::fromJson(firstRow(db(), "SELECT body FROM kkt_task").value(0).toByteArray()).object();
    // The number 30 has turned into the text "***", so masking changes the type of the value as
    // well.
    QCOMPARE(stored.value("password").toString(), QStringLiteral("***"));
    QCOMPARE(stored.value("operator").toObject().value("Password").toString(), QStringLiteral("***"));
    QCOMPARE(stored.value("operator").toObject().value("name").toString(), QStringLiteral("Иванов"));
    QCOMPARE(stored.value("CrptToken").toString(), QStringLiteral("***"));
    QCOMPARE(stored.value("Pin").toString(), QStringLiteral("1234"));
    // The journal row's body is JSON text inside the upload's JSON, so its quotes are escaped
    // there. The search therefore looks for a backslash before each quote.
    const QByteArray uploaded = firstRow(db(), "SELECT body FROM sync WHERE name = 'kkt_task'").value(0).toByteArray();
    QVERIFY(!uploaded.contains("secret-token"));
    QVERIFY(uploaded.contains("\\\"password\\\":\\\"***\\\"") || uploaded.contains("password\\\":\\\"***"));
    const QList<dbtest::LogRecord> starts = LogCapture::matching("[KKT] op=start");
    QCOMPARE(starts.size(), 1);
    QVERIFY(starts.first().text.contains("***"));
    QVERIFY(!starts.first().text.contains("secret-token"));
    QVERIFY(!starts.first().text.contains("\\\"password\\\":30"));

    // Its repeat hands the register the masked body.
    QCOMPARE(texts(runRepeatFlow("t-1")), QStringList{"false"});
    // The journal holds only the masked text, so the real password is not there for a repeat to
    // send.
    QCOMPARE(kkt(0)->customBodies.size(), 1);
    QCOMPARE(kkt(0)->customBodies.first().toObject().value("password").toString(), QStringLiteral("***"));
}

void TstKktService::repeatSendsAFailedRowOnce()
{
    // The row dates from 50 with code 5 and an empty answer object, so it reads as a plain refusal
    // and the register, which now has no fault set, accepts the repeat.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10));
    QVERIFY(insertTaskRow("t-1", "a", "XReport", "{\"type\":\"reportX\"}", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    QCOMPARE(texts(runRepeatFlow("t-1")), QStringList{"false"});
    // The stored body goes out unchanged. The register gets it as a custom task, whatever the
    // row's own name is, here XReport.
    QCOMPARE(kkt(0)->customBodies, (QList<QJsonValue>{QJsonObject{{"type", "reportX"}}}));
    QCOMPARE(kkt(0)->executed().count("Custom"), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QCOMPARE(row.value("is_completed").toInt(), 1);
    // Done: the old refusal's code and text are gone.
    QCOMPARE(row.value("error_code").toInt(), 0);
    QCOMPARE(row.value("error_message").toString(), QString());
    // Still one row: the repeat settles the row it came from and adds no journal row of its own.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task"), 1);
    // Its claim and its outcome are changes of the row: later times, queued
    // for upload.
    QVERIFY(row.value("updated_at").toLongLong() > 50);
    // One entry is for the claim and one for the outcome, so the server learns of both steps.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM sync WHERE name = 'kkt_task'"), 2);

    // Now completed: never sent again.
    QCOMPARE(texts(runRepeatFlow("t-1")), (QStringList{"Не удалось повторить задачу", "Задача уже выполнена"}));
    // The count stays at 1 because the refusal is decided from the stored row, before the register
    // is involved.
    QCOMPARE(kkt(0)->customBodies.size(), 1);
    QCOMPARE(texts(runRepeatFlow("t-none")), QStringList{"Задача не найдена"});
}

void TstKktService::repeatNeverResendsAnUnknownOutcome_data()
{
    // The columns describe a stored row and the flow's answer to repeating it. The code and error
    // are those of the first run, completedAt is 0 when that run has no end, kktUuid picks the
    // register, and stored is the answer text that may hold the mark.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("completedAt");
    QTest::addColumn<QString>("kktUuid");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("answer");
    const QString cannot = QStringLiteral("Не удалось повторить задачу");
    const QString unknown = QStringLiteral("Результат задачи неизвестен, проверьте ККТ");
    const QString marked = QStringLiteral(R"({"outcomeUnknown":true})");
    QTest::newRow("completed") << "Sell" << 0 << "" << true << qint64(50) << "a" << "{}" << "{}"
                               << QStringList{cannot, "Задача уже выполнена"};
    QTest::newRow("never ended") << "Sell" << 0 << "" << false << qint64(0) << "a" << "{}" << "{}"
                                 << QStringList{cannot, unknown};
    // A repeat claimed it and the program stopped before its answer.
    QTest::newRow("claimed, cut off by a crash") << "Buy" << 5 << "Отказ" << false << qint64(0) << "a" << "{}" << "{}"
                                                 << QStringList{cannot, unknown};
    // Three things make an outcome unknown in this table: no end time, a code of -1 or -7 on a
    // sale, purchase, return or cash row, or the mark in the stored answer. This row has an end
    // time and a bare answer, so the code -1 decides.
    QTest::newRow("sale with -1") << "Sell" << -1 << "Ошибка" << false << qint64(50) << "a" << "{}" << "{}"
                                  << QStringList{cannot, unknown};
    QTest::newRow("purchase with -1") << "Buy" << -1 << "Ошибка" << false << qint64(50) << "a" << "{}" << "{}"
                                      << QStringList{cannot, unknown};
    QTest::newRow("purchase return with -7") << "BuyReturn" << -7 << "Неизвестная ошибка ККТ" << false << qint64(50)
                                             << "a" << "{}" << "{}" << QStringList{cannot, unknown};
    // Code 2 says nothing by itself; here the mark makes the outcome unknown. The same holds for
    // code 1 in the return below and for the X report further down.
    QTest::newRow("shift timed out") << "OpenShift" << 2 << "Таймаут ответа" << false << qint64(50) << "a" << "{}"
                                     << marked << QStringList{cannot, unknown};
    QTest::newRow("return, frame garbled") << "SellReturn" << 1 << "error" << false << qint64(50) << "a" << "{}"
                                           << R"({"xml":"<OK","outcomeUnknown":true})"
                                           << QStringList{cannot, unknown};
    QTest::newRow("cash lost answer") << "CashIn" << -7 << "Неизвестная ошибка ККТ" << false << qint64(50) << "a"
                                      << "{}" << "{}" << QStringList{cannot, unknown};
    QTest::newRow("report, link closed after sending") << "XReport" << 2 << "Связь прервана" << false << qint64(50)
                                                       << "a" << "{}" << marked << QStringList{cannot, unknown};
    // The body holds the commands as one string and not as a list, so the row is turned down with
    // its own message although its code 5 would otherwise allow a repeat.
    QTest::newRow("commands stored as one text")
        << "XReport" << 5 << "Нет бумаги" << false << qint64(50) << "a" << R"({"xml":"<MAKE REPORT=''X''/><PRINT/>"})"
        << "{}" << QStringList{cannot, "Задача записана без списка команд ККТ и не может быть повторена"};
    QTest::newRow("unlisted register") << "XReport" << 5 << "Нет бумаги" << false << qint64(50) << "zz" << "{}" << "{}"
                                       << QStringList{cannot, "ККТ не найден"};
    // This row does go out, to register "b", which answers with code 5 once more. The flow then
    // gives the register's own text as the reason.
    QTest::newRow("register refuses again") << "XReport" << 5 << "Нет бумаги" << false << qint64(50) << "b" << "{}"
                                            << "{}" << QStringList{cannot, "Нет бумаги"};
}

void TstKktService::repeatNeverResendsAnUnknownOutcome()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(bool, completed);
    QFETCH(qint64, completedAt);
    QFETCH(QString, kktUuid);
    QFETCH(QString, body);
    QFETCH(QString, stored);
    QFETCH(QStringList, answer);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertKktRow(db(), "b", "Касса 2", QVariant(), "ostrel", {{"answer_code", 5}, {"answer_error", "Нет бумаги"}}));
    // Stored before the service starts, as a row left from an earlier run would be.
    QVERIFY(insertTaskRow("t-1", kktUuid, name, body, code, error, completed, completedAt, stored));
    QVERIFY(start(2));
    LogCapture capture;
    QCOMPARE(texts(runRepeatFlow("t-1")), answer);
    // This looks at register "a" only, which is row 0. The one case that reaches a register goes
    // to "b".
    QCOMPARE(kkt(0)->customBodies.size(), 0);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    // A refused repeat leaves the completed flag as it was, for the finished row as well as for
    // the failed ones.
    QCOMPARE(row.value("is_completed").toBool(), completed);
    QVERIFY(!LogCapture::matching("[KKT] op=repeatTask status=error").isEmpty());
}

void TstKktService::repeatGoesByTheMarkNotByWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    // Known refusals whose texts hold words of time-outs: the register
    // answered, so the row is sent again, once.
    QTest::newRow("shift, word in the text") << "OpenShift" << "Таймаут печати: нет бумаги";
    QTest::newRow("purchase, word in the text") << "Buy" << "unknown item";
}

void TstKktService::repeatGoesByTheMarkNotByWords()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    // Code 3, an end time of 50 and an answer without the mark make this a known refusal, whatever
    // the error text says.
    QVERIFY(insertTaskRow("t-1", "a", name, R"({"type":"x"})", 3, error, false, 50));
    QVERIFY(start(1));
    QCOMPARE(texts(runRepeatFlow("t-1")), QStringList{"false"});
    QCOMPARE(kkt(0)->customBodies, (QList<QJsonValue>{QJsonObject{{"type", "x"}}}));
}

void TstKktService::aRepeatWhoseOutcomeIsUnknownIsMarked()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    // The stored row is a known refusal with code 3, so the first repeat is allowed; only what
    // happens to that repeat makes the row unknown.
    QVERIFY(insertTaskRow("t-1", "a", "Sell", R"({"type":"sell"})", 3, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    // The repeat goes out and its answer is lost.
    kkt(0)->script("Custom", {2, "Связь прервана", Kkt::IDevice::markOutcomeUnknown(QJsonDocument()).object(), 0});
    // The register's own words, "Связь прервана", are not shown. The flow answers with the general
    // text for an unknown outcome.
    const QStringList first = texts(runRepeatFlow("t-1"));
    QCOMPARE(first, (QStringList{"Не удалось повторить задачу", Kkt::IDevice::outcomeUnknownText()}));
    // The next thing the register got was its status read.
    QTRY_COMPARE(kkt(0)->customBodies.size(), 2);
    QCOMPARE(kkt(0)->customBodies.at(0), QJsonValue(QJsonObject{{"type", "sell"}}));
    QCOMPARE(kkt(0)->customBodies.at(1), QJsonValue(QJsonObject{{"type", "status"}}));
    // Its row now carries the mark: never sent again.
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    // The mark is kept in the answer column, so it outlives the run of the program and needs no
    // field of its own.
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.value("answer").toByteArray())));
    QCOMPARE(texts(runRepeatFlow("t-1")),
             (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
    QTest::qWait(100);
    // Two bodies are the sale and the status read. A third would mean that the refused repeat had
    // reached the register after all.
    QCOMPARE(kkt(0)->customBodies.size(), 2);
}

void TstKktService::twoRepeatsAtOnceReachTheRegisterOnce()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertTaskRow("t-1", "a", "Buy", R"({"type":"buy"})", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    // The model is loaded before the repeats so that the test can watch the row change in it,
    // first to no end and then back to 50.
    QVERIFY(waitForFinished(m_env->kktTaskModel.update()));
    // The register takes the first repeat and answers only when told.
    kkt(0)->holdAnswers = true;
    const QFuture<QList<QJSValue>> one = startRepeatFlow("t-1");
    const QFuture<QList<QJSValue>> two = startRepeatFlow("t-1");
    // Either flow may win the claim, so the test waits until one has finished and the other's
    // command is held, and sorts out afterwards which is which.
    QTRY_VERIFY_WITH_TIMEOUT((one.isFinished() || two.isFinished()) && kkt(0)->heldCount() == 1, 10000);
    const QFuture<QList<QJSValue>> refused = one.isFinished() ? one : two;
    const QFuture<QList<QJSValue>> sent = one.isFinished() ? two : one;
    // The reason differs from the one for an unknown outcome: while the repeat is running in this
    // process, the claimed row is known to be busy.
    QCOMPARE(texts(refused.result()), (QStringList{"Не удалось повторить задачу", "Задача уже повторяется"}));
    QVERIFY(!sent.isFinished());
    // Meanwhile the row is claimed: it reads as having no end, and the
    // journal list shows it so (its repeat inactive).
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE uuid = 't-1' AND completed_at = 0"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_env->kktTaskModel.byUuid("t-1").completed_at, qlonglong(0), 10000);
    // A third ask while it runs changes nothing.
    QCOMPARE(texts(runRepeatFlow("t-1")), (QStringList{"Не удалось повторить задачу", "Задача уже повторяется"}));

    kkt(0)->releaseHeld();
    QVERIFY(waitForFinished(sent));
    QCOMPARE(texts(sent.result()), QStringList{"false"});
    QCOMPARE(kkt(0)->customBodies, (QList<QJsonValue>{QJsonObject{{"type", "buy"}}}));
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QCOMPARE(row.value("is_completed").toInt(), 1);
    // The end time goes back to 50, that of the first run, and does not become the time of the
    // repeat.
    QCOMPARE(row.value("completed_at").toLongLong(), qlonglong(50));
    // Done: the old refusal's code and text are gone with it.
    QCOMPARE(row.value("error_code").toInt(), 0);
    QCOMPARE(row.value("error_message").toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_env->kktTaskModel.byUuid("t-1").completed_at, qlonglong(50), 10000);
    QCOMPARE(m_env->kktTaskModel.byUuid("t-1").error_message, QString());

    // Once answered, a repeat finds it done.
    QCOMPARE(texts(runRepeatFlow("t-1")), (QStringList{"Не удалось повторить задачу", "Задача уже выполнена"}));
    // Four asks in all, one command sent.
    QCOMPARE(kkt(0)->executed().count("Custom"), 1);
}

namespace {

// The outbox rows of the journal row, their bodies in order.
QList<QJsonObject> queuedBodies(const QSqlDatabase &db, const QString &uuid)
{
    // ROWID order is the order of insertion, so the first body is the claim and the last one the
    // newest state. A query that fails gives an empty list, which the size checks in the tests
    // would show.
    QList<QJsonObject> bodies;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT body FROM sync WHERE name = 'kkt_task' AND entity_uuid = ? ORDER BY ROWID"));
    q.addBindValue(uuid);
    if (q.exec()) {
        while (q.next())
            bodies << QJsonDocument::fromJson(q.value(0).toByteArray()).object();
    }
    return bodies;
}

// The journal row as the server keeps it: the refused row as it was first
// uploaded (its time and its failure).
QJsonObject serverCopy(const QString &uuid, qint64 updatedAt, bool completed)
{
    // Only the time and the completed flag vary; code 5 and the end time of 50 stay even for a
    // completed copy. The name is fixed to XReport, so a test about another task has to replace
    // it.
    return QJsonObject{{"uuid", uuid}, {"kkt_uuid", "a"}, {"kkt_name", "Касса 1"}, {"name", "XReport"},
                       {"body", "{\"type\":\"reportX\"}"}, {"answer", "{}"}, {"error_code", 5},
                       {"error_message", "Нет бумаги"}, {"is_completed", completed ? 1 : 0},
                       {"completed_at", 50}, {"created_by", 1}, {"created_at", 10}, {"updated_at", updatedAt}};
}

} // namespace

void TstKktService::aRepeatClaimsOnlyTheRowItRead()
{
    // The register refuses with the same code and text as the stored row, so a repeat that is sent
    // ends just where the row began.
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {{"answer_code", 5}, {"answer_error", "Нет бумаги"}}));
    QVERIFY(insertTaskRow("t-1", "a", "Buy", R"({"type":"buy"})", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    const auto read = [this] {
        KktTask row;
        row.fromRow(firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'"));
        return row;
    };
    // A copy read before the row changed (another repeat ended meanwhile)
    // claims nothing and sends nothing.
    KktTask stale = read();
    // The stored end time is 50 and this copy says 49. The claim takes hold only if the row still
    // is what the caller read, so the mismatch leaves the row alone and nothing is sent.
    stale.set_completed_at(49);
    QCOMPARE(failureOf(m_service->repeatTask("a", "t-1", stale)), QStringLiteral("Задача уже повторяется"));
    QCOMPARE(kkt(0)->customBodies.size(), 0);
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE uuid = 't-1' AND completed_at = 50"), 1);

    // A refusal gives the claim back: the row is as it was, and repeatable.
    QCOMPARE(failureOf(m_service->repeatTask("a", "t-1", read())), QStringLiteral("Нет бумаги"));
    // One body, from the second call; the first call with the outdated copy never got that far.
    QCOMPARE(kkt(0)->customBodies.size(), 1);
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QCOMPARE(row.value("completed_at").toLongLong(), qlonglong(50));
    QCOMPARE(row.value("is_completed").toInt(), 0);
    QCOMPARE(row.value("answer").toString(), QStringLiteral("{}"));
    // The claim and its giving back are changes of the row, each later than
    // the one before and queued: the server's copy of the claim is older
    // than the row given back and leaves it repeatable.
    const QList<QJsonObject> queued = queuedBodies(db(), "t-1");
    // The claim and its giving back are queued separately, even though the row ends up with the
    // end time it had.
    QCOMPARE(queued.size(), 2);
    const QJsonObject claim = queued.at(0);
    // The claim's change: no end (a null time), uploaded as such.
    QVERIFY(claim.contains("completed_at") && claim.value("completed_at").isNull());
    // The times form a chain: 50 for the refusal, then the claim, then the row given back. Were
    // two of them equal or out of order, a download could not tell which state is the later one.
    QVERIFY(claim.value("updated_at").toVariant().toLongLong() > 50);
    QCOMPARE(queued.at(1).value("completed_at").toVariant().toLongLong(), qlonglong(50));
    QCOMPARE(queued.at(1).value("updated_at").toVariant().toLongLong(), row.value("updated_at").toLongLong());
    QVERIFY(row.value("updated_at").toLongLong() > claim.value("updated_at").toVariant().toLongLong());
    const TablesUpdater downloads(QStringLiteral("[SYNC]"), {QStringLiteral("kkt_task")});
    // The claim's copy has no end time, so taking it would turn the row into one of unknown
    // outcome and block further repeats. It is older than the stored row and is passed over, which
    // the state "failed" shows.
    downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{claim});
    QCOMPARE(KktTaskModel::stateOf(read()), QStringLiteral("failed"));
    QCOMPARE(failureOf(m_service->repeatTask("a", "t-1", read())), QStringLiteral("Нет бумаги"));
    QCOMPARE(kkt(0)->customBodies.size(), 2);
}

// A repeat claimed and cut off before its answer (the program killed while
// the register has it): the claimed row is a change of its own, later than
// the failure and queued; no download of a copy that is not newer than the
// claim (the server's refused row at its old time, the claim's own copy)
// turns it back into a repeatable failure.
void TstKktService::aClaimedRowOutlivesCopiesNotNewer()
{
    QFuture<QList<QJSValue>> cut;
    startHeldRepeat("CloseShift", R"({"type":"closeShift"})", &cut);
    // The helper returns early on a failure without stopping this test, and going on would read a
    // row or a register that may not be there.
    if (QTest::currentTestFailed())
        return;
    const QSqlRecord claimed = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    // The claim is stored as a null time, which reads as 0 here; that is the same mark that a task
    // cut off in its first run leaves.
    QCOMPARE(claimed.value("completed_at").toLongLong(), qlonglong(0));
    const qint64 claimedAt = claimed.value("updated_at").toLongLong();
    QVERIFY(claimedAt > 50);
    const QList<QJsonObject> queued = queuedBodies(db(), "t-1");
    QCOMPARE(queued.size(), 1);
    QVERIFY(queued.first().contains("completed_at") && queued.first().value("completed_at").isNull());
    QCOMPARE(queued.first().value("updated_at").toVariant().toLongLong(), claimedAt);

    const TablesUpdater downloads(QStringLiteral("[SYNC]"), {QStringLiteral("kkt_task")});
    // The third time is equal to the claim's, so this also settles the tie: a copy has to be
    // strictly newer to replace the row.
    for (const qint64 at : {qint64(50), claimedAt - 1, claimedAt}) {
        QJsonObject copy = serverCopy("t-1", at, false);
        // The copy is made for an X report, and this row is a shift closing; with the name
        // replaced it is the refused row as the server would hold it.
        copy.insert("name", "CloseShift");
        downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{copy});
        KktTask row;
        row.fromRow(firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'"));
        QCOMPARE(row.completed_at, qlonglong(0));
        QCOMPARE(row.updated_at, claimedAt);
        // The row still carries the refusal's code 5, but the missing end time weighs more, so it
        // reads unknown and not failed.
        QCOMPARE(KktTaskModel::stateOf(row), QStringLiteral("unknown"));
        QCOMPARE(Kkt::Service::repeatRefusal(row), QStringLiteral("Результат задачи неизвестен, проверьте ККТ"));
    }
    // The flow must be let finish here, as it still uses the service that cleanup is about to
    // destroy.
    kkt(0)->releaseHeld();
    QVERIFY(waitForFinished(cut));
    QCOMPARE(kkt(0)->executed().count("Custom"), 1);
}

void TstKktService::aRepeatCutOffByTheRegistersEndIsUnknown()
{
    // The future is held here and its flow in m_flows, so both outlive the service that is reset
    // below.
    QFuture<QList<QJSValue>> cut;
    startHeldRepeat("Buy", R"({"type":"buy"})", &cut);
    if (QTest::currentTestFailed())
        return;
    // The program closes while the register has the purchase: the register
    // object goes before it answered.
    m_service.reset();
    // The end of the register must settle the pending command. If it did not, the flow would wait
    // for good and this check would fail.
    QVERIFY(waitForFinished(cut));
    QCOMPARE(texts(cut.result()), (QStringList{"Не удалось повторить задачу", Kkt::IDevice::outcomeUnknownText()}));
    // The database and the environment outlive the service, so the row can be read after it is
    // gone. The mark has to be written on the way down, as nothing else would record that the
    // command had been sent.
    const QSqlRecord row = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(QJsonDocument::fromJson(row.value("answer").toByteArray())));
    QCOMPARE(row.value("is_completed").toInt(), 0);

    // Started again: the row reads unknown, and nothing reaches the register.
    m_service = std::make_unique<Kkt::Service>(m_env.get());
    // The new service loads the register again from its table row, just as the first one did.
    QVERIFY(start(1));
    QCOMPARE(texts(runRepeatFlow("t-1")),
             (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
    // This is a new device object with an empty record, so 0 speaks for the time after the restart
    // only.
    QCOMPARE(kkt(0)->customBodies.size(), 0);
}

void TstKktService::serialNumberChangeIsReported()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(start(1));
    // The error signal is declared in the IService base; its first argument is the title and its
    // second the details.
    QSignalSpy errors(m_service.get(), &IService::error);
    // The signal carries the old number and then the new one, and the service adds the register's
    // name from its own list.
    emit kkt(0)->serialNumberActuallyChanged("1", "2");
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("Изменился заводской номер для ККТ: 'Касса 1'"));
    QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Старый: 1\n Новый: 2"));
}

void TstKktService::unfinishedRowsAreReportedNotResent()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    // Code 0, no error text and no end time: a sale that started and of which nothing more is
    // known.
    QVERIFY(insertTaskRow("t-cut", "a", "Sell", "{}", 0, "", false, 0));
    // The capture has to be in place before the service runs, as the warning is logged in the
    // course of the start.
    LogCapture capture;
    QVERIFY(start(1));
    QTRY_COMPARE(LogCapture::matching("[KKT] op=run status=warning reason=task-outcome-unknown").size(), 1);
    QVERIFY(LogCapture::matching("[KKT] op=run status=warning").first().text.contains("t-cut"));
    QTest::qWait(150);
    QCOMPARE(kkt(0)->customBodies.size(), 0);
    // Reporting the row does not settle it; it stays open for someone to check at the register.
    QCOMPARE(count(db(), "SELECT COUNT(*) FROM kkt_task WHERE uuid = 't-cut' AND is_completed = 0"), 1);
}

void TstKktService::repeatFromTheSettingsPageCallsBack()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertTaskRow("t-1", "a", "XReport", "{}", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    QJSEngine engine;
    engine.evaluate(QStringLiteral("var calls = [];"));
    // Each call pushes its own list of arguments, turned to text. Joined by "|" below, a call with
    // two arguments would show as such and not be taken for one.
    const QJSValue cb =
        engine.evaluate(QStringLiteral("(function() { calls.push(Array.prototype.slice.call(arguments).map(String)); })"));
    // Called by name through the meta-object system, the way a QML page reaches it, so renaming
    // the method or dropping its invokable mark fails this check at run time and not in the build.
    QVERIFY(QMetaObject::invokeMethod(m_service.get(), "repeatTaskByUuid", Q_ARG(QString, "t-1"), Q_ARG(QJSValue, cb)));
    QVERIFY(QMetaObject::invokeMethod(m_service.get(), "repeatTaskByUuid", Q_ARG(QString, "t-9"), Q_ARG(QJSValue, cb)));
    // The engine is a local of this function, so both callbacks must have run before it goes out
    // of scope.
    QTRY_COMPARE(engine.evaluate("calls.length").toInt(), 2);
    QStringList answers;
    for (int i = 0; i < 2; ++i)
        answers << engine.evaluate(QStringLiteral("calls[%1].join('|')").arg(i)).toString();
    // The two calls may finish in either order. Sorting puts "false" first, since Latin letters
    // come before Cyrillic ones.
    answers.sort();
    QCOMPARE(answers, (QStringList{"false", "Задача не найдена"}));
}



// A refused row repeated with success, then the server's copy of the refused
// row downloaded (its old time): the row stays done and is never sent again;
// the outbox holds the done row. A copy newer than the done row is taken.
void TstKktService::aRepeatedRowOutlivesTheServersOlderCopy()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant(), "ostrel", {}, 10));
    QVERIFY(insertTaskRow("t-1", "a", "XReport", "{\"type\":\"reportX\"}", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    QCOMPARE(texts(runRepeatFlow("t-1")), QStringList{"false"});
    const QSqlRecord done = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QCOMPARE(done.value("is_completed").toInt(), 1);
    const qint64 doneAt = done.value("updated_at").toLongLong();
    QVERIFY(doneAt > 50);
    // Queued: the claim, then the done row (no longer carrying the refusal).
    const QList<QJsonObject> queued = queuedBodies(db(), "t-1");
    // The time of the claim has to lie before that of the done row, or a server that applies them
    // by time could end on the claim.
    QCOMPARE(queued.size(), 2);
    QVERIFY(queued.first().contains("completed_at") && queued.first().value("completed_at").isNull());
    QVERIFY(queued.first().value("updated_at").toVariant().toLongLong() < doneAt);
    QCOMPARE(queued.last().value("is_completed").toVariant().toInt(), 1);
    QCOMPARE(queued.last().value("updated_at").toVariant().toLongLong(), doneAt);
    QCOMPARE(queued.last().value("completed_at").toVariant().toLongLong(), qlonglong(50));
    // The code and the text are uploaded as explicit nulls, so the server clears them too. Read
    // from the local row through toInt() and toString(), the same nulls appear as 0 and an empty
    // text.
    QVERIFY(queued.last().contains("error_code") && queued.last().value("error_code").isNull());
    QVERIFY(queued.last().contains("error_message") && queued.last().value("error_message").isNull());

    // The download of the server's copies: the refused row at its old time,
    // and the same again in a later download.
    const TablesUpdater downloads(QStringLiteral("[SYNC]"), {QStringLiteral("kkt_task")});
    for (int round = 0; round < 2; ++round)
        downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{serverCopy("t-1", 50, false)});
    const QSqlRecord after = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    QCOMPARE(after.value("is_completed").toInt(), 1);
    QCOMPARE(after.value("updated_at").toLongLong(), doneAt);
    QCOMPARE(texts(runRepeatFlow("t-1")), (QStringList{"Не удалось повторить задачу", "Задача уже выполнена"}));
    QCOMPARE(kkt(0)->customBodies.size(), 1);
    // Applying a download queues nothing; otherwise each copy received would be sent straight
    // back.
    QCOMPARE(queuedBodies(db(), "t-1").size(), 2);
    // A copy as new as the done row is not newer: the done row stays.
    downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{serverCopy("t-1", doneAt, false)});
    QCOMPARE(firstRow(db(), "SELECT is_completed FROM kkt_task WHERE uuid = 't-1'").value(0).toInt(), 1);

    // A copy newer than the done row is the row's later state: it is taken.
    downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{serverCopy("t-1", doneAt + 1, true)});
    // One unit later is enough. The time of the row becomes that of the copy, not the time of the
    // download.
    QCOMPARE(firstRow(db(), "SELECT updated_at FROM kkt_task WHERE uuid = 't-1'").value(0).toLongLong(), doneAt + 1);
}

// A repeat whose outcome is unknown: the row is stored with the mark at a
// later time and queued; an older copy of the refused row does not make it
// repeatable again.
void TstKktService::aRepeatEndedUnknownIsQueuedAndKept()
{
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertTaskRow("t-1", "a", "XReport", R"({"type":"reportX"})", 5, "Нет бумаги", false, 50));
    QVERIFY(start(1));
    // Code 2 would read as a refusal without the mark, so the mark in this answer is what the rest
    // of the test depends on.
    kkt(0)->script("Custom", {2, "Связь прервана", Kkt::IDevice::markOutcomeUnknown(QJsonDocument()).object(), 0});
    // An X report makes no receipt: the message says the command may have
    // been done.
    QCOMPARE(texts(runRepeatFlow("t-1")),
             (QStringList{"Не удалось повторить задачу", Kkt::IDevice::outcomeUnknownText(QStringLiteral("XReport"))}));
    QVERIFY(Kkt::IDevice::outcomeUnknownText(QStringLiteral("XReport")) != Kkt::IDevice::outcomeUnknownText());
    // The claim and the unknown outcome.
    QTRY_COMPARE(queuedBodies(db(), "t-1").size(), 2);
    const QSqlRecord unknown = firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'");
    // The later time is what protects the mark: it lets the download below tell the refused copy
    // dated 50 from the newer local row.
    QVERIFY(unknown.value("updated_at").toLongLong() > 50);
    const TablesUpdater downloads(QStringLiteral("[SYNC]"), {QStringLiteral("kkt_task")});
    // If this copy were taken, the answer would be "{}" with code 5 again, a known refusal, and
    // the next repeat would send the report a second time.
    downloads.updateTable(QStringLiteral("kkt_task"), QJsonArray{serverCopy("t-1", 50, false)});
    KktTask row;
    row.fromRow(firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'"));
    QCOMPARE(KktTaskModel::stateOf(row), QStringLiteral("unknown"));
    QCOMPARE(texts(runRepeatFlow("t-1")),
             (QStringList{"Не удалось повторить задачу", "Результат задачи неизвестен, проверьте ККТ"}));
    // The repeat went to the register once; after its unknown outcome the
    // register's state is read on the register's own turn (the fake's state
    // read is a custom task too), whenever that comes.
    QTRY_COMPARE_WITH_TIMEOUT(kkt(0)->customBodies.size(), 2, 10000);
    QCOMPARE(kkt(0)->customBodies.at(0), QJsonValue(QJsonObject{{"type", "reportX"}}));
    QCOMPARE(kkt(0)->customBodies.at(1), QJsonValue(QJsonObject{{"type", "status"}}));
}

void TstKktService::journalStateComesFromTheStoredRow_data()
{
    // Each row is a stored journal row and the state it must show: "done", "failed" or "unknown".
    // The completed flag gives "done"; otherwise a missing end time, the mark, or a code such as
    // -1 on a sale gives "unknown", and what is left is "failed".
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<qint64>("completedAt");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("state");
    const QString mark = QString::fromUtf8(
        Kkt::IDevice::markOutcomeUnknown(QJsonDocument()).toJson(QJsonDocument::Compact));
    QTest::newRow("done") << "XReport" << true << qint64(50) << 0 << "" << "{}" << "done";
    QTest::newRow("refused") << "XReport" << false << qint64(50) << 5 << "Нет бумаги" << "{}" << "failed";
    QTest::newRow("HTTP 4xx") << "XReport" << false << qint64(50) << 404 << "ККТ ответила ошибкой HTTP 404" << ""
                              << "failed";
    // The 502 row differs from the 404 row above in its mark as well as its code; the mark travels
    // in the answer, as with any other lost outcome.
    QTest::newRow("HTTP 5xx, marked") << "XReport" << false << qint64(50) << 502
                                      << "ККТ ответила ошибкой HTTP 502" << mark << "unknown";
    QTest::newRow("answer lost, marked") << "OpenShift" << false << qint64(50) << -7 << "x" << mark << "unknown";
    // With code 0 and no texts, the end time of 0 is all there is to tell this row from a finished
    // one.
    QTest::newRow("cut off") << "XReport" << false << qint64(0) << 0 << "" << "" << "unknown";
    QTest::newRow("claimed by a repeat") << "Sell" << false << qint64(0) << 5 << "Нет бумаги" << "{}" << "unknown";
    QTest::newRow("fiscal, no answer of its own") << "Sell" << false << qint64(50) << -1 << "" << "" << "unknown";
    // Words alone decide nothing.
    QTest::newRow("words of an unknown outcome, no mark")
        << "XReport" << false << qint64(50) << 3 << Kkt::IDevice::outcomeUnknownText() << "{}" << "failed";
}

void TstKktService::journalStateComesFromTheStoredRow()
{
    QFETCH(QString, name);
    QFETCH(bool, completed);
    QFETCH(qint64, completedAt);
    QFETCH(int, code);
    QFETCH(QString, error);
    QFETCH(QString, answer);
    QFETCH(QString, state);
    // No register is stored and the service is not started, as the state comes from the journal
    // row alone.
    QVERIFY(insertTaskRow("t-1", "a", name, "{}", code, error, completed, completedAt, answer));
    QVERIFY(waitForFinished(m_env->kktTaskModel.update()));
    QTRY_COMPARE_WITH_TIMEOUT(m_env->kktTaskModel.rowCount(), 1, 10000);
    const QModelIndex at = m_env->kktTaskModel.index(0);
    // The role used by views and the static function used by other code must agree, so both are
    // asked about the same row.
    QCOMPARE(m_env->kktTaskModel.data(at, KktTaskModel::StateRole).toString(), state);
    QCOMPARE(KktTaskModel::stateOf(m_env->kktTaskModel.byUuid("t-1")), state);
    // The program's own texts are shown as they are in Russian.
    QCOMPARE(m_env->kktTaskModel.data(at, KktTaskModel::ErrorTextRole).toString(), error);
}

void TstKktService::aLateAnswerSettlesOnlyARowStillUnknown_data()
{
    // The stored row is a sale that ended at 50; the columns give its code and answer, then the
    // code and error of the answer that comes late.
    QTest::addColumn<int>("storedCode");
    QTest::addColumn<QString>("storedAnswer");
    QTest::addColumn<int>("lateCode");
    QTest::addColumn<QString>("lateError");
    // The row after the late answer: its state, and whether it was queued.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("queued");
    const QString mark = QString::fromUtf8(
        Kkt::IDevice::markOutcomeUnknown(QJsonDocument()).toJson(QJsonDocument::Compact));
    QTest::newRow("unknown, the register made it") << -1 << mark << 0 << "" << "done" << true;
    QTest::newRow("unknown, the register refused") << -1 << mark << 5 << "Нет бумаги" << "failed" << true;
    // The late answer reports success, yet the row holds a known refusal and may have been
    // repeated or settled since, so it must not be overwritten.
    QTest::newRow("failed already: kept") << 5 << "{}" << 0 << "" << "failed" << false;
}

void TstKktService::aLateAnswerSettlesOnlyARowStillUnknown()
{
    QFETCH(int, storedCode);
    QFETCH(QString, storedAnswer);
    QFETCH(int, lateCode);
    QFETCH(QString, lateError);
    QFETCH(QString, state);
    QFETCH(bool, queued);
    QVERIFY(insertKktRow(db(), "a", "Касса 1", QVariant()));
    QVERIFY(insertTaskRow("t-1", "a", "Sell", R"({"type":"sell"})", storedCode, "x", false, 50, storedAnswer));
    QVERIFY(start(1));
    const QJsonDocument late(QJsonObject{{"fiscalDocumentNumber", 7}});
    // Emitted by hand in place of a register that finds out the outcome of an earlier command
    // after its task has ended.
    emit kkt(0)->taskSettledLate("t-1", late, lateCode, lateError);
    if (queued) {
        QTRY_COMPARE(queuedBodies(db(), "t-1").size(), 1);
        // For a late success the queued code may be null; toInt() gives 0 for that as well, which
        // equals the late code.
        QCOMPARE(queuedBodies(db(), "t-1").at(0).value("error_code").toInt(), lateCode);
    } else {
        QTest::qWait(200);
        QCOMPARE(queuedBodies(db(), "t-1").size(), 0);
    }
    KktTask row;
    row.fromRow(firstRow(db(), "SELECT * FROM kkt_task WHERE uuid = 't-1'"));
    QCOMPARE(KktTaskModel::stateOf(row), state);
    // The late document replaces the stored answer, mark included, exactly when the row was still
    // unknown. Without that the settled row would go on reading as unknown.
    QCOMPARE(row.answer == QString::fromUtf8(late.toJson(QJsonDocument::Compact)), queued);
    // A stored -1 with a late 5 becomes 5, and with a late 0 becomes 0; a stored 5 with a late 0
    // stays 5.
    QCOMPARE(row.error_code, queued ? lateCode : storedCode);
}

// The guiless main creates a QCoreApplication, which provides the event loop these tests need
// without a display.
QTEST_GUILESS_MAIN(TstKktService)
#include "tst_kktservice.moc"
