/*
 * Drives one AppCore, shared by every test in the class, through dispatch() for local commands and
 * through the peer service's runFlow signal for commands from other terminals. outcome() turns
 * either kind of future into a result or a failure, so both routes are checked alike. Since the
 * core and its database live across tests, init() clears the tables and the session before each
 * one. Tests that need a user call login() first.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QPromise>
#include <QSharedPointer>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>

#include "appcore/appcore.h"
#include "entities/shift.h"
#include "entities/shiftamount.h"
#include "services/syncdb/ilocalsyncdbservice.h"

#include "sessionflowsupport.h"

using namespace sessionflowtest;

namespace {

// Waits for a native dispatch: its list, or the failure's message and
// description.
struct Outcome
{
    // Keeps its default value when failure is set, so failure has to be looked at first.
    FlowResult result;
    std::optional<std::pair<QString, QString>> failure;
};

// Turns the three possible endings into one value: a result, an AppException's two texts, or
// "timeout" after 30 seconds. Other exception types are not caught and reach the test.
Outcome outcome(QFuture<FlowResult> future)
{
    Outcome out;
    if (!testsupport::waitForFinished(future, 30000)) {
        out.failure = std::make_pair(QStringLiteral("timeout"), QString());
        return out;
    }
    try {
        // The future is already finished here, so this does not block; it rethrows an exception
        // stored in the future, which the catch below turns into a failure.
        future.waitForFinished();
        out.result = future.result();
    } catch (const AppException &e) {
        out.failure = std::make_pair(e.message(), e.description());
    }
    // Runs after success and failure alike, so follow-up work of the command is handled before the
    // test reads the database or the environment.
    FlowRig::settle();
    return out;
}

// The tables emptied before each test. config is not among them, because init() removes a single
// key from it and leaves the core's other settings in place.
const QStringList kTables = {QStringLiteral("shift"),  QStringLiteral("shift_amount"), QStringLiteral("client"),
                             QStringLiteral("sync"),   QStringLiteral("user_general"), QStringLiteral("hall"),
                             QStringLiteral("table"),  QStringLiteral("menu"),         QStringLiteral("menu_category"),
                             QStringLiteral("payment_type")};

} // namespace

// The session commands as the program runs them: by name through the
// application core, from this terminal and from other terminals.
class TstSessionFlowsDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void shiftDayThroughDispatch();
    void clientThroughDispatch();
    void sessionCommandsNeverRunForPeers_data();
    void sessionCommandsNeverRunForPeers();
    void shiftCommandsRunForPeers();

private:
    void login();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
};

void TstSessionFlowsDispatch::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_sessionflowsdispatch"));
    // The data folder is made before the core and removed after it, so the core has it for its
    // whole lifetime.
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    QCoreApplication::processEvents();
}

void TstSessionFlowsDispatch::cleanupTestCase()
{
    // Pool tasks may still be using the core or its database, so they have to end before either is
    // torn down.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstSessionFlowsDispatch::init()
{
    // The names are put in backquotes because "table" is an SQL keyword and would not parse bare.
    for (const QString &table : kTables)
        QVERIFY(exec(QStringLiteral("DELETE FROM `%1`").arg(table)));
    QVERIFY(exec(QStringLiteral("DELETE FROM config WHERE key = 'waiter-config'")));
    AppEnv *env = m_core->env();
    // Deleting rows does not touch what the session holds in memory, so the user and both shifts
    // are reset by hand. Otherwise an open shift from one test would make open_shift fail in the
    // next.
    env->user.set(User());
    env->generalShift.set(Shift());
    env->personalShift.set(Shift());
    QVERIFY(testsupport::waitForFinished(env->shiftModel.update()));
    QVERIFY(addUser(1, QStringLiteral("1111")));
}

void TstSessionFlowsDispatch::login()
{
    AppEnv *env = m_core->env();
    // init() adds the user to the database, so the model is reloaded before the PIN is looked up.
    QVERIFY(testsupport::waitForFinished(env->userModel.update()));
    FlowRig::settle();
    // The lock page's PIN login.
    const Outcome pin = outcome(m_core->dispatch(QStringLiteral("auth_pin_code"), QJsonObject{{"code", "1111"}}));
    QVERIFY(!pin.failure);
    QVERIFY(!pin.result.isError());
    QCOMPARE(env->user.value().id, 1);
}

void TstSessionFlowsDispatch::shiftDayThroughDispatch()
{
    login();
    AppEnv *env = m_core->env();

    // The opening balance is a list with one amount for one legal entity, which accounts for one
    // of the two amounts counted at the end.
    Outcome opened = outcome(m_core->dispatch(
        QStringLiteral("open_shift"),
        QJsonObject{{"uuid", "g-1"},
                    {"cash_balance_json", QJsonArray{QJsonObject{{"amount", 100000}, {"legal_entity_id", 1}}}}}));
    QVERIFY2(!opened.failure, qPrintable(opened.failure ? opened.failure->second : QString()));
    QCOMPARE(opened.result.size(), 1);
    QVERIFY(!opened.result.isError());
    QCOMPARE(storedShift(QStringLiteral("g-1")).number, 1);
    QCOMPARE(env->generalShift.value().uuid, QStringLiteral("g-1"));

    Outcome again = outcome(m_core->dispatch(QStringLiteral("open_shift"), QJsonObject()));
    // The refusal arrives as an exception with a title and a description, not as a result whose
    // isError() is true.
    QVERIFY(again.failure);
    QCOMPARE(again.failure->first, QStringLiteral("Невозможно открыть смену!"));
    QCOMPARE(again.failure->second, QStringLiteral("Общая смена уже открыта"));

    Outcome personal = outcome(m_core->dispatch(QStringLiteral("open_personal_shift"), QJsonObject{{"uuid", "p-1"}}));
    QVERIFY(!personal.failure);
    QCOMPARE(storedShift(QStringLiteral("p-1")).number, 1);
    QCOMPARE(env->personalShift.value().uuid, QStringLiteral("p-1"));

    // No uuid is passed: the command closes the personal shift held by the session. The session
    // keeps that shift afterwards, now no longer open.
    Outcome closedPersonal = outcome(m_core->dispatch(QStringLiteral("close_personal_shift"), QJsonObject()));
    QVERIFY(!closedPersonal.failure);
    QVERIFY(closedPersonal.result.isEmpty());
    QVERIFY(!env->personalShift.value().isOpened());

    Outcome closed = outcome(m_core->dispatch(
        QStringLiteral("close_shift"),
        QJsonObject{{"close_date", 9000},
                    {"cash_balance_json", QJsonArray{QJsonObject{{"amount", 120000}, {"legal_entity_id", 1}}}}}));
    QVERIFY2(!closed.failure, qPrintable(closed.failure ? closed.failure->second : QString()));
    // The given close_date is stored as it is, and the single amount of 120000 becomes the shift's
    // closed_amount.
    QCOMPARE(storedShift(QStringLiteral("g-1")).closed_at, 9000);
    QCOMPARE(storedShift(QStringLiteral("g-1")).closed_amount, 120000);
    QVERIFY(!env->generalShift.value().isOpened());
    QCOMPARE(count(QStringLiteral("shift_amount"), QStringLiteral("type = ?"), {ShiftAmount::TYPE_CLOSED}), 1);
    // open, open personal, close personal, close (the shift) and two amounts.
    QCOMPARE(count(QStringLiteral("sync")), 6);
}

void TstSessionFlowsDispatch::clientThroughDispatch()
{
    // The name is split at whitespace, with repeated and leading spaces ignored. The first three
    // words become last name, first name and patronymic, and the fourth goes into none of them. No
    // login comes before this, so the command works without a session user.
    Outcome created = outcome(m_core->dispatch(
        QStringLiteral("create_client"),
        QJsonObject{{"fullname", "  Иванов  Иван Иванович  Лишнее"}, {"phone", "+7000"}}));
    QVERIFY(!created.failure);
    QVERIFY(created.result.isEmpty());
    QCOMPARE(count(QStringLiteral("client"), QStringLiteral("lastname = ? AND firstname = ? AND patronymic = ?"),
                   {QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович")}),
             1);

    // A different name with the same phone is refused, so the phone alone decides what a duplicate
    // is.
    Outcome duplicate = outcome(m_core->dispatch(QStringLiteral("create_client"),
                                                 QJsonObject{{"fullname", "Петров Пётр"}, {"phone", "+7000"}}));
    QVERIFY(duplicate.failure);
    QCOMPARE(duplicate.failure->first, QStringLiteral("Невозможно создать"));
    QCOMPARE(duplicate.failure->second, QStringLiteral("Данный номер телефона занят.\n"));
    QCOMPARE(count(QStringLiteral("client")), 1);
}

void TstSessionFlowsDispatch::sessionCommandsNeverRunForPeers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonObject>("args");
    QTest::newRow("auth_qr") << "auth_qr" << QJsonObject{{"host_ip", "127.0.0.1"}, {"user_id", 5}};
    QTest::newRow("auth_qr demodata") << "auth_qr" << QJsonObject{{"host_ip", "demodata"}};
    // The PIN is that of the user added by init(), so a refusal cannot be put down to an unknown
    // code.
    QTest::newRow("init_user_flow") << "init_user_flow" << QJsonObject{{"code", "1111"}};
}

void TstSessionFlowsDispatch::sessionCommandsNeverRunForPeers()
{
    QFETCH(QString, name);
    QFETCH(QJsonObject, args);
    ILocalSyncDbService *peers = m_core->services().localSyncDBService;
    QVERIFY(peers);
    const User before = m_core->env()->user.value();

    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> answer = promise->future();
    // Emitting the signal stands in for a request from another terminal. The receiver shares the
    // promise and answers through it, while the test keeps the matching future.
    Q_EMIT peers->runFlow(name, args, promise);
    const Outcome out = outcome(answer);
    // A refusal may come as an exception or as an error result; the checks that follow matter
    // more, as they show that no configuration, hall or user was changed.
    QVERIFY(out.failure || out.result.isError());
    QCOMPARE(count(QStringLiteral("config"), QStringLiteral("key = 'waiter-config'")), 0);
    QCOMPARE(count(QStringLiteral("hall")), 0);
    QCOMPARE(m_core->env()->user.value().id, before.id);
}

void TstSessionFlowsDispatch::shiftCommandsRunForPeers()
{
    login();
    ILocalSyncDbService *peers = m_core->services().localSyncDBService;
    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> answer = promise->future();
    // The same route as in the refusal test, but open_shift is allowed for peers and stores a
    // general shift under the uuid the peer chose.
    Q_EMIT peers->runFlow(QStringLiteral("open_shift"), QJsonObject{{"uuid", "g-peer"}}, promise);
    const Outcome out = outcome(answer);
    QVERIFY(!out.failure);
    QVERIFY(!out.result.isError());
    QCOMPARE(storedShift(QStringLiteral("g-peer")).type, Shift::GENERAL_TYPE);
}

QTEST_GUILESS_MAIN(TstSessionFlowsDispatch)
#include "tst_sessionflowsdispatch.moc"
