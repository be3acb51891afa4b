/*
 * Checks how UserAccessService turns a user's access text into answers, both for direct checks and
 * for requests that may have to wait for another user's PIN. The letter at the position of a code
 * decides: direct checks answer at once, while can() grants, refuses or asks, and reports through
 * a future or a script callback. A request that asks stays open until a PIN, a rejection, a newer
 * request or the end of the service settles it. The tests read futures through outcome() and
 * script calls through Recorder, with three seeded users whose PINs carry different rights.
 */
#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>

#include "appcore/appenv.h"
#include "services/db/dbservice.h"
#include "services/useraccessservice.h"
#include "shared/appexception.h"

#include "dbtestsupport.h"
#include "modelsupport.h"
#include "testsupport.h"

using modelsupport::LogCapture;

namespace {

// Receives the calls of a script callback: its argument and thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Grows by one entry per call, in step with threads, so equal indexes belong to the same call.
    QVariantList args;
    QList<QThread *> threads;
    // Optional hook that lets a test call back into the service while the script callback is still
    // running.
    std::function<void()> onCall;

public Q_SLOTS:
    // Being a public slot, it is visible to the script engine as a property of the wrapped object,
    // which is how callback() obtains it as a function.
    void hit(const QJSValue &value)
    {
        // Converted at once, so the tests compare ordinary values that no longer depend on the
        // engine.
        args << value.toVariant();
        threads << QThread::currentThread();
        // Called after the recording, so the argument is already stored when the hook makes a new
        // request.
        if (onCall)
            onCall();
    }
};

// The answer a request's future holds: "granted", "cancelled", "open" or
// the failure's message (with "|" and its description for an empty one).
QString outcome(QFuture<void> future)
{
    // Must come first, because waitForFinished() would block on an open request.
    if (!future.isFinished())
        return QStringLiteral("open");
    // waitForFinished() rethrows the exception stored in the future. This has to be tried before
    // isCanceled(), since a future that holds an exception counts as cancelled too.
    try {
        future.waitForFinished();
    } catch (const AppException &e) {
        return e.message().isEmpty() ? QStringLiteral("|") + e.description() : e.message();
    }
    return future.isCanceled() ? QStringLiteral("cancelled") : QStringLiteral("granted");
}

// Access texts, one letter per code 0..22.
const QString kAllA = QString(23, QLatin1Char('a'));
const QString kAllI = QString(23, QLatin1Char('i'));

} // namespace

// A slot ending in _data supplies the rows for the test slot of the same name. The fixture is
// built in init() and released in cleanup() for every single row.
class TstUserAccessService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void viewAndActionChecks_data();
    void viewAndActionChecks();
    void unknownNamesAndCodesAreLogged();
    void promiseRequests_data();
    void promiseRequests();
    void pinOfAUserWithTheRightGrants();
    void nextRequestCancelsTheWaitingOne();
    void rejectCancelsTheWaitingRequest();
    void pinWithoutRequestAnswersFalseSilently();
    void pinAfterTheAnswer_data();
    void pinAfterTheAnswer();
    void scriptRequests_data();
    void scriptRequests();
    void scriptFormRunsOnTheServiceThread();
    void destroyingTheServiceCancelsTheWaitingRequest();
    void answerSurvivesANewRequestFromItsContinuation();
    void answerSurvivesANewRequestFromItsCallback();

private:
    void setAccess(const QString &access);
    QJSValue callback();

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_db;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<UserAccessService> m_service;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<Recorder> m_recorder;
};

// Builds a database with three PIN users, the environment, the service and a script engine, and
// signs in a session user through setAccess().
void TstUserAccessService::init()
{
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_db = std::make_unique<DBService>();
    m_db->run();
    m_env = std::make_unique<AppEnv>();
    const QSqlDatabase db = QSqlDatabase::database();
    // 1111 may only ask, 2222 may do everything, 3333 holds only 'a' at 0.
    QVERIFY(testsupport::insertRow(db, "user_general",
                                   {{"id", 1}, {"firstname", "Анна"}, {"lastname", "Петрова"}, {"pin", "1111"},
                                    {"access", kAllI}, {"is_active", 1}}));
    QVERIFY(testsupport::insertRow(db, "user_general",
                                   {{"id", 2}, {"firstname", "Иван"}, {"lastname", "Иванов"}, {"pin", "2222"},
                                    {"access", kAllA}, {"is_active", 1}}));
    QVERIFY(testsupport::insertRow(db, "user_general",
                                   {{"id", 3}, {"firstname", "Олег"}, {"lastname", "Сидоров"}, {"pin", "3333"},
                                    {"access", "a"}, {"is_active", 1}}));
    // The rows went straight into the table, so the user model has to reload before the service
    // can find a PIN in it.
    QVERIFY(modelsupport::waitForModel(m_env->userModel.update()));
    m_service = std::make_unique<UserAccessService>(m_env.get());
    m_engine = std::make_unique<QJSEngine>();
    m_recorder = std::make_unique<Recorder>();
    // Without this the engine would own an object that has no parent and could delete it on
    // garbage collection, although m_recorder deletes it as well.
    QJSEngine::setObjectOwnership(m_recorder.get(), QJSEngine::CppOwnership);
    // The default session: code 0 is granted, code 1 (close_shift) asks, and code 2 is denied.
    setAccess(QStringLiteral("aid"));
}

// The service goes first, as a waiting request may still hold a script callback, and such a value
// must not be used after its engine is gone.
void TstUserAccessService::cleanup()
{
    m_service.reset();
    m_engine.reset();
    m_recorder.reset();
    m_env.reset();
    m_db.reset();
    m_folder.reset();
}

// Gives the session user a new access text. Id 9 is none of the seeded users, so the session and
// the owner of a PIN are always different people.
void TstUserAccessService::setAccess(const QString &access)
{
    User user;
    user.id = 9;
    // A newer state of the same user, so that the session takes it.
    static qint64 version = 0;
    // The counter is static and so keeps rising over all calls, which makes each state newer than
    // the one before.
    user.updated_at = ++version;
    user.access = access;
    m_env->user.set(user);
}

// Wraps the recorder as a script object and returns its hit slot as a callable value. init() must
// have run, because the engine and the recorder are both needed.
QJSValue TstUserAccessService::callback()
{
    return m_engine->newQObject(m_recorder.get()).property(QStringLiteral("hit"));
}

void TstUserAccessService::viewAndActionChecks_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");

    // Views need 'a'; "view_stats_shifts" is code 3.
    QTest::newRow("view a") << "dddadd" << "view_stats_shifts" << true;
    // Position 3 is the one letter that is not 'a', so the denial can only come from code 3.
    QTest::newRow("view i") << "aaaiaa" << "view_stats_shifts" << false;
    // Six letters cover codes 0 to 5. Code 22 lies beyond them and counts as denied.
    QTest::newRow("view beyond the text") << "aaaaaa" << "view_warehouse_reports" << false;
    QTest::newRow("view empty access") << "" << "view_stats_shifts" << false;
    // Actions are allowed unless 'd'; "close_shift" is code 1.
    QTest::newRow("action a") << "da" << "close_shift" << true;
    // A direct check treats 'i' as allowed, whereas can() asks for a PIN at the same letter.
    QTest::newRow("action i") << "ai" << "close_shift" << true;
    QTest::newRow("action other letter") << "ax" << "close_shift" << true;
    QTest::newRow("action d") << "ad" << "close_shift" << false;
    // One letter covers code 0 only, so code 1 is denied although no 'd' is present.
    QTest::newRow("action beyond the text") << "a" << "close_shift" << false;
    QTest::newRow("action code 21") << kAllA << "crud_inventory" << true;
}

// Asks each question twice, by name and by number, and both forms must agree.
void TstUserAccessService::viewAndActionChecks()
{
    QFETCH(QString, access);
    QFETCH(QString, name);
    QFETCH(bool, allowed);
    LogCapture log;
    setAccess(access);
    const bool isView = name.startsWith("view_");
    // Gives the number that belongs to each name used in the data rows. A new row with another
    // name needs an entry here, because value() answers 0 for a missing key.
    static const QHash<QString, int> codes{{"view_stats_shifts", 3},
                                           {"view_warehouse_reports", 22},
                                           {"close_shift", 1},
                                           {"crud_inventory", 21}};
    if (isView) {
        QCOMPARE(m_service->viewTo(name), allowed);
        QCOMPARE(m_service->viewTo(codes.value(name)), allowed);
    } else {
        QCOMPARE(m_service->accessTo(name), allowed);
        QCOMPARE(m_service->accessTo(codes.value(name)), allowed);
    }
    // A denial is an ordinary answer and leaves no record; that is reserved for unknown names and
    // codes.
    QVERIFY(log.records().isEmpty());
}

// Views and actions are separate sets. A name or code from the other set is unknown and refused,
// even though this user holds 'a' everywhere.
void TstUserAccessService::unknownNamesAndCodesAreLogged()
{
    LogCapture log;
    setAccess(kAllA);
    QVERIFY(!m_service->viewTo(QStringLiteral("open_shift")));
    QVERIFY(!m_service->viewTo(0));
    QVERIFY(!m_service->accessTo(QStringLiteral("view_stats_shifts")));
    // The valid codes end at 22, so 23 is the first one past the end.
    QVERIFY(!m_service->accessTo(23));
    const QList<modelsupport::LogRecord> records = log.records();
    QCOMPARE(records.size(), 4);
    // The blanks after "view=" and at the end are those QDebug puts between items. It prints
    // strings in quotes and numbers without.
    QCOMPARE(records[0].text, QStringLiteral("[USERACCESS] op=viewCheck status=unknown view= \"open_shift\" "));
    QCOMPARE(records[1].text, QStringLiteral("[USERACCESS] op=viewCheck status=unknown view= 0 "));
    QCOMPARE(records[2].text, QStringLiteral("[USERACCESS] op=check status=unknown action= \"view_stats_shifts\" "));
    QCOMPARE(records[3].text, QStringLiteral("[USERACCESS] op=check status=unknown action= 23 "));
    for (const auto &r : records)
        QCOMPARE(r.level, 3);
    QCOMPARE(records[0].function, QByteArray("viewTo"));
    QCOMPARE(records[3].function, QByteArray("accessTo"));
}

// The expected text is what outcome() returns. A lone "|" stands for a failure whose message and
// description are both empty.
void TstUserAccessService::promiseRequests_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("record");

    QTest::newRow("grant") << "aid" << "open_shift" << "granted" << false << "";
    QTest::newRow("deny") << "aid" << "open_personal_shift" << "Неизвестная ошибка" << false << "";
    QTest::newRow("ask") << "aid" << "close_shift" << "open" << true << "";
    // A text that is too short for the code is refused just like a 'd', without a record.
    QTest::newRow("beyond the text") << "aid" << "create_order" << "Неизвестная ошибка" << false << "";
    QTest::newRow("unknown action") << "aid" << "view_stats_shifts" << "|" << false
                                    << "[USERACCESS] op=check status=unknown action= \"view_stats_shifts\" ";
    // An empty access text is a different case: it fails without a message and is logged.
    QTest::newRow("no access text") << "" << "open_shift" << "|" << false
                                    << "[USERACCESS] op=check status=unknown access= \"open_shift\" ";
}

void TstUserAccessService::promiseRequests()
{
    QFETCH(QString, access);
    QFETCH(QString, action);
    QFETCH(QString, expected);
    QFETCH(bool, asks);
    QFETCH(QString, record);
    LogCapture log;
    setAccess(access);
    // Set up before the call, because the signal is counted directly afterwards without running
    // the event loop.
    QSignalSpy ask(m_service.get(), &UserAccessService::requestAccess);

    const QFuture<void> future = m_service->can(action);
    QCOMPARE(outcome(future), expected);
    QCOMPARE(ask.size(), asks ? 1 : 0);
    const QList<modelsupport::LogRecord> records = log.records();
    if (record.isEmpty()) {
        QVERIFY(records.isEmpty());
    } else {
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].text, record);
        QCOMPARE(records[0].level, 3);
        QCOMPARE(records[0].function, QByteArray("can"));
    }
}

// Follows one open request through three PINs. Wrong ones are refused but leave the request open,
// so a later PIN can still grant it.
void TstUserAccessService::pinOfAUserWithTheRightGrants()
{
    LogCapture log;
    const QFuture<void> future = m_service->can(QStringLiteral("close_shift"));
    QCOMPARE(outcome(future), QStringLiteral("open"));

    QVERIFY(!m_service->pinCodeAccess(QStringLiteral("1111"))); // 'i' at code 1
    QVERIFY(!m_service->pinCodeAccess(QStringLiteral("9999"))); // nobody
    QCOMPARE(outcome(future), QStringLiteral("open"));
    QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(outcome(future), QStringLiteral("granted"));

    QStringList texts;
    for (const auto &r : log.records()) {
        texts << QStringLiteral("%1 %2").arg(r.level).arg(r.text);
        QCOMPARE(r.function, QByteArray("pinCodeAccess"));
        // A PIN must not show up in any record, whether it was accepted or not.
        QVERIFY2(!r.text.contains("1111") && !r.text.contains("2222") && !r.text.contains("9999"),
                 qPrintable(r.text));
    }
    // PIN 1111 belongs to a user, so it gives two records, the name and the denial. PIN 9999
    // matches nobody and gives the denial alone.
    QCOMPARE(texts, (QStringList{
                        "0 [USERACCESS] op=impersonate user= \"Анна\" \"Петрова\" ",
                        "2 [USERACCESS] op=impersonate result=deny action= \"close_shift\" ",
                        "2 [USERACCESS] op=impersonate result=deny action= \"close_shift\" ",
                        "0 [USERACCESS] op=impersonate user= \"Иван\" \"Иванов\" ",
                        "0 [USERACCESS] op=impersonate result=grant action= \"close_shift\" ",
                    }));
}

// Only one request can wait at a time. A new one cancels its predecessor at once, even for the
// same action.
void TstUserAccessService::nextRequestCancelsTheWaitingOne()
{
    const QFuture<void> first = m_service->can(QStringLiteral("close_shift"));
    const QFuture<void> second = m_service->can(QStringLiteral("close_shift"));
    QCOMPARE(outcome(first), QStringLiteral("cancelled"));
    QCOMPARE(outcome(second), QStringLiteral("open"));
    QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(outcome(second), QStringLiteral("granted"));
    // The PIN answered the second request and must not have revived the first.
    QCOMPARE(outcome(first), QStringLiteral("cancelled"));
}

void TstUserAccessService::rejectCancelsTheWaitingRequest()
{
    const QFuture<void> future = m_service->can(QStringLiteral("close_shift"));
    m_service->reject();
    QCOMPARE(outcome(future), QStringLiteral("cancelled"));
    // A cancelled request cannot be granted afterwards.
    QVERIFY(!m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(outcome(future), QStringLiteral("cancelled"));
    // With nothing waiting, a further reject() has to pass without effect.
    m_service->reject();
}

// Before any request, a correct PIN has nothing to grant: the answer is false, and not even a
// denial is logged.
void TstUserAccessService::pinWithoutRequestAnswersFalseSilently()
{
    LogCapture log;
    QVERIFY(!m_service->pinCodeAccess(QStringLiteral("2222")));
    m_service->reject();
    QVERIFY(log.records().isEmpty());
}

// The last column is what pinCodeAccess() returns once the request is settled: true after a grant,
// false after a denial or a cancellation.
void TstUserAccessService::pinAfterTheAnswer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("reject");
    QTest::addColumn<bool>("answer");

    QTest::newRow("granted") << "open_shift" << false << true;
    QTest::newRow("denied") << "open_personal_shift" << false << false;
    QTest::newRow("cancelled") << "close_shift" << true << false;
}

// A PIN that comes after the answer must not change that answer. Only its return value tells how
// the request had ended.
void TstUserAccessService::pinAfterTheAnswer()
{
    QFETCH(QString, action);
    QFETCH(bool, reject);
    QFETCH(bool, answer);
    const QFuture<void> future = m_service->can(action);
    if (reject)
        m_service->reject();
    // Taken before the PIN, so the comparison at the end shows that the future still holds the
    // same answer.
    const QString before = outcome(future);
    QVERIFY(before != QStringLiteral("open"));
    QCOMPARE(m_service->pinCodeAccess(QStringLiteral("2222")), answer);
    QCOMPARE(outcome(future), before);
}

// The column "calls" lists the arguments the callback receives: false for a grant, true for an
// unknown action, a text if there is no access text, and no call at all for a denial.
void TstUserAccessService::scriptRequests_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantList>("calls");
    QTest::addColumn<bool>("asks");

    QTest::newRow("grant") << "aid" << "open_shift" << QVariantList{false} << false;
    QTest::newRow("deny") << "aid" << "open_personal_shift" << QVariantList{} << false;
    QTest::newRow("ask") << "aid" << "close_shift" << QVariantList{} << true;
    QTest::newRow("unknown action") << "aid" << "no_such_action" << QVariantList{true} << false;
    QTest::newRow("no access text") << "" << "open_shift" << QVariantList{"Доступ не определен"} << false;
}

// The same decisions as with futures, now seen through the callback. On the service's own thread
// the call arrives before can() returns, so no event loop is needed.
void TstUserAccessService::scriptRequests()
{
    QFETCH(QString, access);
    QFETCH(QString, action);
    QFETCH(QVariantList, calls);
    QFETCH(bool, asks);
    setAccess(access);
    QSignalSpy ask(m_service.get(), &UserAccessService::requestAccess);

    m_service->can(action, callback());
    QCOMPARE(m_recorder->args, calls);
    QCOMPARE(ask.size(), asks ? 1 : 0);
    if (asks) {
        // Rejected: nothing is called.
        m_service->reject();
        QVERIFY(m_recorder->args.isEmpty());
        // Asked again and authorised: called with false.
        m_service->can(action, callback());
        QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
        // A single entry shows that the callback of the rejected request was dropped and not
        // called later.
        QCOMPARE(m_recorder->args, QVariantList{false});
    }
}

// can() and pinCodeAccess() may be called from a worker thread, but the callback must run on the
// thread of the service, because the script engine belongs to it.
void TstUserAccessService::scriptFormRunsOnTheServiceThread()
{
    const QJSValue cb = callback();
    UserAccessService *service = m_service.get();
    QFuture<void> call = QtConcurrent::run([service, cb]() { service->can(QStringLiteral("open_shift"), cb); });
    QVERIFY(testsupport::waitForFinished(call));
    // QTRY_COMPARE keeps processing events, which a call handed over from the worker thread needs
    // in order to arrive.
    QTRY_COMPARE(m_recorder->args, QVariantList{false});
    QCOMPARE(m_recorder->threads, QList<QThread *>{QThread::currentThread()});

    // A PIN given on another thread: the callback still runs here.
    m_service->can(QStringLiteral("close_shift"), cb);
    // The answer comes back as the task's result (a variable of this thread
    // written by the task would be a data race to the sanitizer build).
    QFuture<bool> granted = QtConcurrent::run([service]() { return service->pinCodeAccess(QStringLiteral("2222")); });
    QVERIFY(testsupport::waitForFinished(granted));
    QVERIFY(granted.result());
    QTRY_COMPARE(m_recorder->args.size(), 2);
    QCOMPARE(m_recorder->threads.last(), QThread::currentThread());
}

// Whoever holds the future of an open request sees it cancelled when the service ends, instead of
// waiting for ever.
void TstUserAccessService::destroyingTheServiceCancelsTheWaitingRequest()
{
    const QFuture<void> future = m_service->can(QStringLiteral("close_shift"));
    m_service.reset();
    QCOMPARE(outcome(future), QStringLiteral("cancelled"));
}

// A continuation may make a new request while the first is still being answered. The new one must
// neither disturb that answer nor be granted by the same PIN.
void TstUserAccessService::answerSurvivesANewRequestFromItsContinuation()
{
    UserAccessService *service = m_service.get();
    QFuture<void> next;
    QFuture<void> first = m_service->can(QStringLiteral("close_shift"));
    // Launch::Sync runs the continuation on the thread that finishes the future, so here it runs
    // inside pinCodeAccess().
    const QFuture<void> done = chain(first).then(QtFuture::Launch::Sync, [service, &next]() {
        next = service->can(QStringLiteral("close_shift"));
    });
    QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(outcome(first), QStringLiteral("granted"));
    // Finished already when pinCodeAccess() returns, so "next" has been set and can be read below.
    QVERIFY(done.isFinished());
    QCOMPARE(outcome(next), QStringLiteral("open"));
    // The second request needs a PIN entry of its own.
    QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(outcome(next), QStringLiteral("granted"));
}

// The same re-entry as in the test above, but through the script callback, which makes its new
// request from within hit().
void TstUserAccessService::answerSurvivesANewRequestFromItsCallback()
{
    UserAccessService *service = m_service.get();
    QFuture<void> next;
    m_recorder->onCall = [service, &next]() { next = service->can(QStringLiteral("close_shift")); };
    m_service->can(QStringLiteral("close_shift"), callback());
    QVERIFY(m_service->pinCodeAccess(QStringLiteral("2222")));
    QCOMPARE(m_recorder->args, QVariantList{false});
    QCOMPARE(outcome(next), QStringLiteral("open"));
    // The hook refers to the local variable "next", and the recorder lives on until cleanup(), so
    // the hook is removed before the test ends.
    m_recorder->onCall = nullptr;
    m_service->reject();
    QCOMPARE(outcome(next), QStringLiteral("cancelled"));
}

// As Recorder and the test class declare Q_OBJECT in this .cpp, the moc output is included after
// both.
QTEST_MAIN(TstUserAccessService)
#include "tst_useraccessservice.moc"
