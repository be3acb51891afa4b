/*
 * Runs the domain, PIN and logout flows directly, each on a fresh Session that supplies the
 * environment, the services and the database. The domain flow talks to a scripted server fake,
 * while the PIN and logout flows work on users and shifts seeded by the test. After a run the
 * tests compare the values the flow returned, then the session's variables, the database rows and
 * the captured log. The fake's answers and many change signals arrive through the event loop, so
 * checks on them have to wait or poll.
 */
#include <QNetworkReply>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "flowtestsupport.h"

#include "entities/shift.h"
#include "entities/user.h"
#include "flows/authdomainflow.h"
#include "services/nvapi.h"
#include "flows/authpincodeflow.h"
#include "flows/logoutuserflow.h"
#include "repos/envrepo.h"
#include "services/nvapiservice.h"
#include "shared/networkexception.h"

using flowtest::Session;
using flowtest::values;

namespace {

// A server session service whose answers are scripted. Each request takes
// the next answer of its list (the last one repeats) and completes later on
// the GUI thread, as the real client's replies do.
// The environment and client the fake's base is built with (made before it).
struct FakePointParts
{
    AppEnv env;
    NVAPI api;
};

// The order of the bases matters: FakePointParts is constructed first, so the addresses handed to
// NVApiService belong to living objects, and it is destroyed last. With the bases swapped, the
// service would get pointers to members not yet constructed.
class FakePointService : private FakePointParts, public NVApiService
{
public:
    // "ok", "api:<code>" (an error reply with that server code) or
    // "net:<code>" (a transport failure with that network error).
    QStringList tokenAnswers{QStringLiteral("ok")};
    // Scripted apart from the token answers, so one test can fail the registration and still let
    // the token request that follows succeed.
    QStringList registrationAnswers{QStringLiteral("ok")};
    QStringList tokenCalls;
    QStringList registrationCalls;

    FakePointService()
        : NVApiService(&(FakePointParts::env), &(FakePointParts::api))
    {
    }

    QFuture<QJsonObject> requestToken(const QString &domain) override
    {
        // The call is recorded before the answer is chosen, so size() is the call's number counted
        // from one, as answer() expects.
        tokenCalls << domain;
        return answer(tokenAnswers, tokenCalls.size());
    }

    QFuture<QJsonObject> requestRegistration(const QString &domain) override
    {
        registrationCalls << domain;
        return answer(registrationAnswers, registrationCalls.size());
    }

private:
    QFuture<QJsonObject> answer(const QStringList &answers, int call)
    {
        // With a single answer, call 2 gives qMin(2, 1) - 1 = 0, so the last entry repeats. An
        // empty list gives index -1, for which value() returns an empty string, and that counts as
        // success below.
        const QString script = answers.value(qMin<int>(call, answers.size()) - 1);
        // A QPromise cannot be copied, and it has to outlive this function until the timer fires,
        // so the lambda shares ownership of it.
        auto promise = std::make_shared<QPromise<QJsonObject>>();
        promise->start();
        // The caller gets a future that is still unfinished and needs a running event loop to
        // complete it. Having this object as context drops the timer if the fake is destroyed
        // first.
        QTimer::singleShot(1, this, [promise, script] {
            if (script.startsWith(QLatin1String("api:"))) {
                // The code is the text after the four-character prefix, so "api:1003" becomes 1003
                // in the reply's JSON. A suffix that is not a number would become 0.
                promise->setException(NVAPIException(
                    QNetworkReply::ProtocolInvalidOperationError,
                    QJsonObject{{QStringLiteral("code"), script.mid(4).toInt()},
                                {QStringLiteral("message"), QStringLiteral("server text")}}));
            } else if (script.startsWith(QLatin1String("net:"))) {
                promise->setException(NetworkException(NetworkException::CustomError(script.mid(4).toInt()), 1,
                                                       QJsonObject()));
            } else {
                // Whatever has neither prefix lands here, so "ok" is a convention and not a
                // checked keyword.
                promise->addResult(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("t")}});
            }
            // Needed on the error paths too: setException() stores the exception but does not
            // finish the future, and a waiting caller would hang.
            promise->finish();
        });
        return promise->future();
    }
};

QString quoted(const QString &text)
{
    QString out;
    // Streaming through QDebug adds the same quotes and escapes as a log line written that way, so
    // expected texts need no escaping by hand. The temporary is destroyed at the end of the
    // statement, which flushes the text into the string before it is returned.
    QDebug(&out).nospace() << text;
    return out;
}

// The flow returns these as two separate values, in this order, when no token can be had.
const QString kNoServer1 = QStringLiteral("Не удалось подключиться к серверу.");
const QString kNoServer2 = QStringLiteral("Работа в режиме онлайн невозможна.");

// Not the opposite of anyLock(): with just one of the three variables locked, this is false and
// anyLock() is true. Success is checked with this one and failure with !anyLock(), so a partial
// lock fails either check.
bool locks(const AppEnv &env)
{
    return env.domain.locked && env.host.locked && env.uuid.locked;
}

bool anyLock(const AppEnv &env)
{
    return env.domain.locked || env.host.locked || env.uuid.locked;
}

// Builds a shift in memory; a test still has to store it or set it in the session. The number is 1
// for every shift, so tests tell them apart by uuid, and updated_at follows created_at, so one
// argument fixes both times.
Shift shift(const QString &uuid, const QString &type, qint64 createdAt, qint64 closedAt = 0,
            const QString &parent = QString(), int userId = 0)
{
    Shift s;
    s.set_uuid(uuid);
    s.set_type(type);
    s.set_number(1);
    s.set_parent_uuid(parent);
    s.set_user_id(userId);
    s.set_created_at(createdAt);
    s.set_updated_at(createdAt);
    s.set_closed_at(closedAt);
    return s;
}

} // namespace

class TstSessionFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void registrationAccepted();
    void registrationPending();
    void registrationAlreadyRegisteredAsksForToken();
    void repeatedAlreadyRegisteredEndsTheCommand();
    void registrationTransportFailure();
    void tokenObtained();
    void tokenRefused_data();
    void tokenRefused();

    void pinLogsInWithShifts();
    void pinTakesNewestGeneralShift();
    void pinWithoutPersonalShiftEmptiesIt();
    void wrongPinChangesNothing_data();
    void wrongPinChangesNothing();
    void failingShiftQueryIsAnError();
    void logout();
};

void TstSessionFlows::initTestCase()
{
    // Qt derives its standard settings and data locations from these names, so they are set before
    // the first Session is made.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_sessionflows"));
}

// ---------------------------------------------------------------- domain

void TstSessionFlows::registrationAccepted()
{
    Session s;
    FakePointService server;
    s.services.pointService = &server;
    // The session's own domain is still empty, which sends the flow to registration; with a domain
    // set, as in tokenObtained(), it asks for a token instead.
    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), QStringLiteral("cafe")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{QStringLiteral("Запрос на регистрацию отправлен")}));
    QCOMPARE(server.registrationCalls, QStringList{QStringLiteral("cafe")});
    QVERIFY(server.tokenCalls.isEmpty());
    QCOMPARE(s.count(QStringLiteral("config")), 0);
    // An accepted request is not yet a login: the domain is neither stored nor put in the session,
    // and the configuration stays writable.
    QCOMPARE(s.env.domain.value(), QString());
    QVERIFY(!anyLock(s.env));
}

void TstSessionFlows::registrationPending()
{
    Session s;
    dbtest::LogCapture log;
    FakePointService server;
    // Code 1002 ends the command with a text of its own, which is also logged once; no
    // configuration row is written.
    server.registrationAnswers = {QStringLiteral("api:1002")};
    s.services.pointService = &server;
    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), QStringLiteral("cafe")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{QStringLiteral("Запрос на регистрацию уже отправлен")}));
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHDOMAIN]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, QStringLiteral("[FLOW][AUTHDOMAIN] status=error msg=")
                                       + quoted(QStringLiteral("Запрос на регистрацию уже отправлен")));
    QCOMPARE(records.first().level, 3);
    // This is the name a lambda's call operator reports, so moving the log call into a named
    // method changes the expected value.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
    QCOMPARE(s.count(QStringLiteral("config")), 0);
}

void TstSessionFlows::registrationAlreadyRegisteredAsksForToken()
{
    Session s;
    FakePointService server;
    // Code 1003 makes the flow put the domain into the session and run again. The second run finds
    // "cafe" there, requests a token and gets the default "ok", which explains one call in each
    // list and the final value false.
    server.registrationAnswers = {QStringLiteral("api:1003")};
    s.services.pointService = &server;
    QSignalSpy domainChanged(&s.env.domain, &PrivateEnvVariable::changed);

    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), QStringLiteral("cafe")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(server.registrationCalls, QStringList{QStringLiteral("cafe")});
    QCOMPARE(server.tokenCalls, QStringList{QStringLiteral("cafe")});
    QCOMPARE(s.env.domain.value(), QStringLiteral("cafe"));
    // A lower bound, because the test does not fix how many times the flow may write the domain.
    QVERIFY(domainChanged.count() >= 1);
    QCOMPARE(s.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(),
             QStringLiteral("cafe"));
    QVERIFY(locks(s.env));
}

void TstSessionFlows::repeatedAlreadyRegisteredEndsTheCommand()
{
    // With an empty domain the session still knows none after the first
    // 1003, so the repeated run registers again; its 1003 ends the command.
    Session s;
    dbtest::LogCapture log;
    FakePointService server;
    server.registrationAnswers = {QStringLiteral("api:1003")};
    s.services.pointService = &server;
    // A JSON number is not a string, so 42 reaches the server as an empty domain, as the two
    // recorded calls show.
    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), 42}});
    QCOMPARE(values(flowtest::run(flow)),
             (QVariantList{QStringLiteral("Терминал с таким uuid уже зарегистрирован в системе")}));
    // Two calls from one scripted answer: the fake repeats its last entry, so the second
    // registration gets 1003 as well. A third entry here would mean that the flow keeps retrying.
    QCOMPARE(server.registrationCalls, (QStringList{QString(), QString()}));
    QVERIFY(server.tokenCalls.isEmpty());
    QCOMPARE(dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHDOMAIN]")).size(), 1);
    QVERIFY(!anyLock(s.env));
}

void TstSessionFlows::registrationTransportFailure()
{
    Session s;
    dbtest::LogCapture log;
    FakePointService server;
    // A transport failure during registration yields one specific text, unlike the token request,
    // where failures share a general pair of messages.
    server.registrationAnswers = {QStringLiteral("net:3")};
    s.services.pointService = &server;
    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), QStringLiteral("cafe")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{QStringLiteral("Имя хоста не найдено")}));
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHDOMAIN]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().level, 3);
    QVERIFY(server.tokenCalls.isEmpty());
}

void TstSessionFlows::tokenObtained()
{
    Session s;
    FakePointService server;
    s.services.pointService = &server;
    // These are set before the run because a successful token request locks them, after which
    // set() has no effect.
    s.env.domain.set(QStringLiteral("cafe"));
    s.env.host.set(QStringLiteral("api.example"));
    s.env.uuid.set(QStringLiteral("T-1"));

    // The argument, not the session's domain, goes to the server and is
    // stored as typed; the session keeps its value.
    AuthDomainFlow flow(&s.env, s.services,
                        QJsonObject{{QStringLiteral("domain"), QStringLiteral("bar/support-7")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(server.tokenCalls, QStringList{QStringLiteral("bar/support-7")});
    QVERIFY(server.registrationCalls.isEmpty());
    QCOMPARE(s.scalar(QStringLiteral("SELECT value FROM config WHERE key = 'domain'")).toString(),
             QStringLiteral("bar/support-7"));
    // The stored row and the session differ on purpose here: "bar/support-7" is in the database
    // while "cafe" stays in memory.
    QCOMPARE(s.env.domain.value(), QStringLiteral("cafe"));
    QVERIFY(locks(s.env));

    // Locked: later writes of the configuration change nothing.
    s.env.domain.set(QStringLiteral("other"));
    s.env.host.set(QStringLiteral("other"));
    s.env.uuid.set(QStringLiteral("other"));
    QCOMPARE(s.env.domain.value(), QStringLiteral("cafe"));
    QCOMPARE(s.env.host.value(), QStringLiteral("api.example"));
    QCOMPARE(s.env.uuid.value(), QStringLiteral("T-1"));
    // Storing the domain adds no row to the sync table.
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
}

void TstSessionFlows::tokenRefused_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("withService");
    QTest::newRow("refused token") << QStringLiteral("api:401") << true;
    QTest::newRow("server unreachable") << QStringLiteral("net:1") << true;
    QTest::newRow("time-out") << QStringLiteral("net:4") << true;
    // With no service the answer is not used, so it is left empty; the flow has to cope with a
    // null pointService.
    QTest::newRow("no server client") << QString() << false;
}

void TstSessionFlows::tokenRefused()
{
    QFETCH(QString, answer);
    QFETCH(bool, withService);
    Session s;
    dbtest::LogCapture log;
    FakePointService server;
    // A braced list with one entry replaces the default "ok", so a repeated request would be
    // refused as well.
    server.tokenAnswers = {answer};
    if (withService)
        s.services.pointService = &server;
    s.env.domain.set(QStringLiteral("cafe"));
    AuthDomainFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("domain"), QStringLiteral("cafe")}});
    // The same two messages are expected for every row, so the cause of the refusal does not reach
    // the caller.
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{kNoServer1, kNoServer2}));
    QCOMPARE(s.count(QStringLiteral("config")), 0);
    QVERIFY(!anyLock(s.env));
    // Unlike the registration errors, a refused token leaves no flow record in the log.
    QVERIFY(dbtest::LogCapture::matching(QStringLiteral("[FLOW]")).isEmpty());
}

// ---------------------------------------------------------------- PIN

namespace {
void seedUsers(Session &s)
{
    // Ann and Bob are active and Old is not, which gives the wrong-PIN test a PIN that exists but
    // must not log in.
    QVERIFY(s.exec(QStringLiteral("INSERT INTO user_general (id, firstname, pin, is_active, updated_at) VALUES "
                                  "(1, 'Ann', '1234', 1, 10), (2, 'Bob', '5555', 1, 10), "
                                  "(3, 'Old', '7777', 0, 10)")));
    // The rows are inserted by plain SQL, which the model does not notice, so it has to be
    // reloaded before a PIN can be found.
    QVERIFY(testsupport::waitForFinished(s.env.userModel.update()));
    // The view copy that the lookup reads follows on the next event-loop turn.
    QTRY_COMPARE(s.env.userModel.rowCount(), 3);
}
} // namespace

void TstSessionFlows::pinLogsInWithShifts()
{
    Session s;
    dbtest::LogCapture log;
    seedUsers(s);
    const Shift general = shift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1000);
    // Each extra row catches one missing condition. Ann's shifts under g-1 were created at 1100
    // and 1200, so p-new wins. p-bob at 1300 is newer but belongs to user 2, and p-prev at 1400 is
    // newer still but hangs under g-0. Dropping the user or the parent condition would pick one of
    // those two.
    QVERIFY(s.store(QList<Shift>{
        general, shift(QStringLiteral("g-0"), Shift::GENERAL_TYPE, 500, 900),
        shift(QStringLiteral("p-old"), Shift::PERSONAL_TYPE, 1100, 0, QStringLiteral("g-1"), 1),
        shift(QStringLiteral("p-new"), Shift::PERSONAL_TYPE, 1200, 0, QStringLiteral("g-1"), 1),
        shift(QStringLiteral("p-bob"), Shift::PERSONAL_TYPE, 1300, 0, QStringLiteral("g-1"), 2),
        shift(QStringLiteral("p-prev"), Shift::PERSONAL_TYPE, 1400, 0, QStringLiteral("g-0"), 1)}));
    QSignalSpy userChanged(&s.env.user, &PrivateEnvVariable::changed);

    AuthPinCodeFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("1234")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(s.env.user.value().id, 1);
    QCOMPARE(s.env.generalShift.value().uuid, QStringLiteral("g-1"));
    QCOMPARE(s.env.personalShift.value().uuid, QStringLiteral("p-new"));
    // The signal can arrive on a later event-loop turn, so the count is polled instead of read
    // once.
    QTRY_COMPARE(userChanged.count(), 1);

    // The same user again: no announcement of the user.
    AuthPinCodeFlow again(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("1234")}});
    QCOMPARE(values(flowtest::run(again)), (QVariantList{false}));
    // Gives a late second signal time to arrive; without the wait the next check could pass too
    // early.
    QTest::qWait(20);
    QCOMPARE(userChanged.count(), 1);

    // The PIN must not appear in the application's log records or in Qt's own messages, even after
    // a successful login.
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        QVERIFY2(!r.text.contains(QStringLiteral("1234")), qPrintable(r.text));
    for (const dbtest::QtMessage &m : dbtest::LogCapture::messages())
        QVERIFY2(!m.text.contains(QStringLiteral("1234")), qPrintable(m.text));
    QCOMPARE(s.count(QStringLiteral("sync")), 0);
}

void TstSessionFlows::pinTakesNewestGeneralShift()
{
    Session s;
    seedUsers(s);
    // Both shifts are closed, and the one created at 1000 is still taken over the one from 500:
    // the choice goes by age and does not require an open shift.
    QVERIFY(s.store(QList<Shift>{shift(QStringLiteral("g-0"), Shift::GENERAL_TYPE, 500, 900),
                                 shift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1000, 1900)}));
    AuthPinCodeFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("5555")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(s.env.user.value().id, 2);
    QCOMPARE(s.env.generalShift.value().uuid, QStringLiteral("g-1"));
    QCOMPARE(s.env.generalShift.value().closed_at, 1900);

    // A general shift held by the session stays, whatever the database has.
    s.env.generalShift.set(shift(QStringLiteral("g-held"), Shift::GENERAL_TYPE, 100));
    AuthPinCodeFlow again(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("5555")}});
    QCOMPARE(values(flowtest::run(again)), (QVariantList{false}));
    QCOMPARE(s.env.generalShift.value().uuid, QStringLiteral("g-held"));
}

void TstSessionFlows::pinWithoutPersonalShiftEmptiesIt()
{
    Session s;
    seedUsers(s);
    // A leftover from someone else, which the login has to replace with an empty shift and not
    // merely leave alone.
    s.env.personalShift.set(shift(QStringLiteral("p-someone"), Shift::PERSONAL_TYPE, 100));
    QSignalSpy personal(&s.env.personalShift, &PrivateEnvVariable::changed);
    // No general shift anywhere: the personal query runs for an empty parent.
    AuthPinCodeFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("5555")}});
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{false}));
    QCOMPARE(s.env.generalShift.value().uuid, QString());
    QCOMPARE(s.env.personalShift.value().uuid, QString());
    QTRY_COMPARE(personal.count(), 1);
}

void TstSessionFlows::wrongPinChangesNothing_data()
{
    QTest::addColumn<QByteArray>("args");
    QTest::newRow("unknown") << QByteArray(R"({"code":"0000"})");
    QTest::newRow("inactive user") << QByteArray(R"({"code":"7777"})");
    // The PIN is compared as given, without trimming, so a leading space is enough to miss Ann's
    // "1234".
    QTest::newRow("spaces") << QByteArray(R"({"code":" 1234"})");
    // The digits match Ann's PIN, but the JSON type does not, and a number is not converted.
    QTest::newRow("number") << QByteArray(R"({"code":1234})");
    QTest::newRow("missing") << QByteArray("{}");
}

void TstSessionFlows::wrongPinChangesNothing()
{
    QFETCH(QByteArray, args);
    Session s;
    dbtest::LogCapture log;
    seedUsers(s);
    QVERIFY(s.store(shift(QStringLiteral("g-1"), Shift::GENERAL_TYPE, 1000)));
    QSignalSpy user(&s.env.user, &PrivateEnvVariable::changed);
    AuthPinCodeFlow flow(&s.env, s.services, QJsonDocument::fromJson(args).object());
    // A single true means the PIN was not accepted, while a successful login returns a single
    // false.
    QCOMPARE(values(flowtest::run(flow)), (QVariantList{true}));
    QCOMPARE(s.env.user.value().id, 0);
    // g-1 is in the database, so an empty value shows that a rejected PIN loads no shift.
    QCOMPARE(s.env.generalShift.value().uuid, QString());
    // Lets pending signals be delivered first, so the zero below is meaningful.
    QTest::qWait(10);
    QCOMPARE(user.count(), 0);
    QVERIFY(dbtest::LogCapture::records().isEmpty());
}

void TstSessionFlows::failingShiftQueryIsAnError()
{
    Session s;
    dbtest::LogCapture log;
    seedUsers(s);
    // Dropped after the users are loaded, so the PIN lookup still works and the failure comes from
    // the shift query.
    QVERIFY(s.exec(QStringLiteral("DROP TABLE shift")));
    AuthPinCodeFlow flow(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("1234")}});
    const QVariantList result = values(flowtest::run(flow));
    QCOMPARE(result.size(), 2);
    // The database error's own texts.
    QVERIFY(!result.at(0).toString().isEmpty());
    QVERIFY(!result.at(1).toString().isEmpty());
    // The user stays logged in although loading the shifts failed; the flow does not undo that
    // step.
    QCOMPARE(s.env.user.value().id, 1);
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::matching(QStringLiteral("[FLOW][AUTHPINCODE]"));
    QCOMPARE(records.size(), 1);
    for (const dbtest::LogRecord &r : dbtest::LogCapture::records())
        QVERIFY2(!r.text.contains(QStringLiteral("1234")), qPrintable(r.text));
}

void TstSessionFlows::logout()
{
    Session s;
    seedUsers(s);
    QSignalSpy user(&s.env.user, &PrivateEnvVariable::changed);
    // Logging out with nobody logged in succeeds with an empty list and announces nothing.
    LogoutUserFlow nobody(&s.env, s.services, QJsonObject());
    QCOMPARE(values(flowtest::run(nobody)), QVariantList());
    QCOMPARE(user.count(), 0);

    AuthPinCodeFlow login(&s.env, s.services, QJsonObject{{QStringLiteral("code"), QStringLiteral("1234")}});
    QCOMPARE(values(flowtest::run(login)), (QVariantList{false}));
    // The shifts are set after the login, because the login itself would replace the personal
    // shift with what it finds in the database, here nothing.
    const Shift held = shift(QStringLiteral("g-held"), Shift::GENERAL_TYPE, 100);
    s.env.generalShift.set(held);
    s.env.personalShift.set(shift(QStringLiteral("p-held"), Shift::PERSONAL_TYPE, 100));
    // The login's signal has to be in before the logout starts, so that the second one counted
    // below comes from the logout.
    QTRY_COMPARE(user.count(), 1);

    LogoutUserFlow flow(&s.env, s.services, QJsonObject());
    QCOMPARE(values(flowtest::run(flow)), QVariantList());
    QCOMPARE(s.env.user.value().id, 0);
    QTRY_COMPARE(user.count(), 2);
    // Logout resets the user and leaves both shifts in the session.
    QCOMPARE(s.env.generalShift.value().uuid, QStringLiteral("g-held"));
    QCOMPARE(s.env.personalShift.value().uuid, QStringLiteral("p-held"));
}

QTEST_GUILESS_MAIN(TstSessionFlows)
#include "tst_sessionflows.moc"
