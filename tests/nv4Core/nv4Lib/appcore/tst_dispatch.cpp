/*
 * Sends commands into the core by its different entries (with a script callback, as a native
 * future, as a peer's signal, towards a remote host) and compares each answer with the log records
 * written meanwhile. Small flows registered under known command names end in fixed ways: a ready
 * list, a result from a pool thread, an exception. One core, built in initTestCase, serves the
 * whole run, while init and cleanup give each test and data row its own script engine and log
 * capture. The writing flows report through g_writerLog, which shows the thread and the order of
 * their transactions.
 */
#include <QJSEngine>
#include <QMutex>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <optional>
#include <stdexcept>

#include "appcore/appcore.h"
#include "dbtestsupport.h"
#include "flows/flowfactory.h"
#include "flows/flowregistration.h"
#include "flows/flowrun.h"
#include "logtestsupport.h"
#include "testsupport.h"

using dbtest::LogCapture;
using dbtest::LogRecord;

namespace {

// Decodes UTF-8 and makes a primitive string value, which needs no script engine, so flows can
// build their answers without one.
QJSValue text(const char *s)
{
    return QJSValue(QString::fromUtf8(s));
}

// Test flows: each answers in its own way.
class ErrorFlow : public IFlow
{
public:
    ErrorFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_error") {}
    // A non-empty string in front marks an error. The native path turns this list into a failed
    // future with message "err" and description "desc"; the callback path hands both on as plain
    // arguments and records status=ok.
    QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture(QList<QJSValue>{text("err"), text("desc")}); }
};

class OkFlow : public IFlow
{
public:
    OkFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_ok") {}
    QFuture<QList<QJSValue>> run() override
    {
        // The first element is the boolean false, not a string. The native path must count that as
        // success and keep the three elements.
        return QtFuture::makeReadyFuture(QList<QJSValue>{QJSValue(false), text("value"), QJSValue(7)});
    }
};

class EmptyFlow : public IFlow
{
public:
    EmptyFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_empty") {}
    // Leaves the core no first element to inspect. It has to count as success, and the callback is
    // called with no arguments.
    QFuture<QList<QJSValue>> run() override { return QtFuture::makeReadyFuture(QList<QJSValue>{}); }
};

// Finishes on a pool thread with the command's "x" argument.
class PoolFlow : public IFlow
{
public:
    PoolFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_pool") {}
    QFuture<QList<QJSValue>> run() override
    {
        // Copied before the task starts: the lambda captures the string alone and not the flow, so
        // the pool thread does not depend on how long the flow object lives.
        const QString x = m_args.value("x").toString();
        return QtConcurrent::run([x] {
            // Makes it likely that dispatch has returned before the result exists, so the late
            // answer is what gets tested.
            QThread::msleep(20);
            return QList<QJSValue>{QJSValue(QString()), QJSValue(x)};
        });
    }
};

class ThrowingFlow : public IFlow
{
public:
    ThrowingFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_throws") {}
    // Throws out of run() itself, before there is a future to carry the error. The core has to
    // catch it and answer with a general message, the exception's own text becoming the
    // description.
    QFuture<QList<QJSValue>> run() override { throw std::runtime_error("kaput"); }
};

// Fails on a pool thread with TextException("boom", "detail").
class FailingFlow : public IFlow
{
public:
    FailingFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_fails") {}
    QFuture<QList<QJSValue>> run() override
    {
        // The exception is stored in the future and thrown again where the result is waited for.
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and give a future of the wrong type.
        return QtConcurrent::run([]() -> QList<QJSValue> { throw TextException("boom", "detail"); });
    }
};

// Fails on a pool thread with an exception outside the AppException family.
class StdFailingFlow : public IFlow
{
public:
    StdFailingFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_std") {}
    QFuture<QList<QJSValue>> run() override
    {
        // Has no message and description pair to pass on, so the callback gets the general message
        // with "broken" as the description.
        return QtConcurrent::run([]() -> QList<QJSValue> { throw std::logic_error("broken"); });
    }
};

// Answers success with its arguments as compact JSON.
class EchoFlow : public IFlow
{
public:
    EchoFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_echo") {}
    QFuture<QList<QJSValue>> run() override
    {
        // The empty string in front means no error; the JSON is element 1, which the tests read
        // with value(1). Since it shows the arguments as the flow received them, it reveals
        // whether masking in the log changed them.
        return QtFuture::makeReadyFuture(QList<QJSValue>{
            QJSValue(QString()), QJSValue(QString::fromUtf8(QJsonDocument(m_args).toJson(QJsonDocument::Compact)))});
    }
};

// What the writing test flows saw of the thread their transactions ran on.
struct WriterLog
{
    // Guards the two lists. The atomics below are used inside a transaction without it.
    QMutex mutex;
    QList<QThread *> threads;
    QStringList order;
    // Transactions running at this moment: raised on entry and lowered on exit, so it is back at 0
    // between them.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    // Leaves the running count alone, since each transaction lowers it itself. Call it while no
    // writing flow is running, or that flow's notes land in the new log.
    void clear()
    {
        QMutexLocker lock(&mutex);
        threads.clear();
        order.clear();
        overlapped = false;
    }
};
// Global because the flows are created by command name through the registration, which gives the
// test no way to hand them a log of its own.
WriterLog g_writerLog;

// A writing flow: its transaction notes the thread it ran on, its place in
// the order (the command's "x") and whether another one's ran meanwhile.
class WriterFlow : public IFlow
{
public:
    WriterFlow(AppEnv *env, const AppServices &s, QJsonObject args) : IFlow(env, s, std::move(args), "test_writer") {}
    QFuture<QList<QJSValue>> run() override
    {
        const QString x = m_args.value("x").toString();
        // The first function is the transaction, run on the writer; the second makes the success
        // answer, a list with an empty string in front; the last one covers failure.
        return FlowRun::onWriter(m_env->flowWriter,
                                 [x] {
                                     // fetch_add returns the count before the addition. A
                                     // transaction that runs alone sees 0; one that enters while
                                     // another is still inside sees 1 and sets the flag.
                                     if (g_writerLog.inside.fetch_add(1) != 0)
                                         g_writerLog.overlapped = true;
                                     // Keeps the transaction open long enough for a second one to
                                     // run into it, should the writer ever let two run at once.
                                     QThread::msleep(5);
                                     {
                                         // Held for the two appends and no longer. Taken around
                                         // the whole body, the lock itself would keep the
                                         // transactions apart and an overlap could not show.
                                         QMutexLocker lock(&g_writerLog.mutex);
                                         g_writerLog.threads << QThread::currentThread();
                                         g_writerLog.order << x;
                                     }
                                     // Lowered after the notes are made, so the appends also count
                                     // as part of the transaction when overlaps are looked for.
                                     g_writerLog.inside.fetch_sub(1);
                                 },
                                 [] { return FlowRun::Result{QJSValue(QString())}; },
                                 NV_FLOW_FAILED(WARNING, "TEST_WRITER"));
    }
};

// The failure a future ended with, when it is an AppException.
template<typename T>
std::optional<std::pair<QString, QString>> failure(QFuture<T> future)
{
    // The future is a copy that shares its state with the caller's, so the caller can still read
    // the result afterwards.
    testsupport::waitForFinished(future);
    try {
        // Throws the stored exception again on this thread. One that is not an AppException is not
        // caught here and leaves the function.
        future.waitForFinished();
    } catch (const AppException &e) {
        return std::make_pair(e.message(), e.description());
    }
    // Nothing was thrown: the future holds a result, which the caller may now read without an
    // exception.
    return std::nullopt;
}

// The records of refused peer commands.
QList<LogRecord> refusalRecords()
{
    // An accepted command and a refused one open their records with the same words, so the reason
    // is what tells them apart.
    QList<LogRecord> refusals;
    for (const LogRecord &record : LogCapture::matching(QStringLiteral("[FLOW][REMOTE][RUN] name=")))
        if (record.text.contains(QStringLiteral(" reason=not-allowed")))
            refusals << record;
    return refusals;
}

// Builds the quoted form that the records use for names: a"b\c becomes "a\"b\\c", with the outer
// quotes included.
QString quoted(const QString &s)
{
    QString out;
    // nospace() keeps a blank from following the string. The temporary QDebug ends with the
    // statement, which flushes its text into the result before it is returned.
    QDebug(&out).nospace() << s;
    return out;
}

} // namespace

// Commands from QML, native code and peers, with their records.
class TstDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void qmlUnknownCommand();
    void qmlResults_data();
    void qmlResults();
    void nativeError();
    void nativeResults_data();
    void nativeResults();
    void argumentsAreMasked();
    void namesAreEscaped();
    void peerCommands_data();
    void peerCommands();
    void refusedPeerCommandsAreCountedByCause();
    void receiptItemForCodeCheck();
    void remoteDispatchWithoutHost();
    void writingFlowsShareOneThread();

private:
    // Calls recorded by the script callback `cb`: one array of arguments each.
    QList<QVariantList> calls() const;
    // Looked up anew for each use, because init() replaces the engine and a function kept from an
    // earlier one would be of no use.
    QJSValue callback() const { return m_engine->globalObject().property(QStringLiteral("cb")); }

    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<AppCore> m_core;
    // The engine and the capture live for one test or data row; the folder and the core above live
    // for the whole run.
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<LogCapture> m_capture;
};

void TstDispatch::initTestCase()
{
    // The system's own flows first, so that the test flows below replace
    // those registered under the same command names.
    FlowFactory::ensureRegistered();
    registerFlow<ErrorFlow>("test_error");
    registerFlow<OkFlow>("test_ok");
    registerFlow<EmptyFlow>("test_empty");
    registerFlow<PoolFlow>("test_pool");
    registerFlow<ThrowingFlow>("test_throws");
    registerFlow<FailingFlow>("test_fails");
    registerFlow<StdFailingFlow>("test_std");
    registerFlow<WriterFlow>("test_writer");
    // Commands that other terminals may run, here carried out by test flows.
    registerFlow<EchoFlow>("print_x_report");
    // This name and the next two give the peer path its kinds of failure: an error list, a future
    // that fails and a run() that throws.
    registerFlow<ErrorFlow>("print_precheck");
    registerFlow<FailingFlow>("print_xreport_kkt_flow");
    registerFlow<ThrowingFlow>("create_shift_transaction");
    registerFlow<EchoFlow>("create_receipt_item");
    // remove_db: never for peers, whatever flow it has.
    registerFlow<EchoFlow>("remove_db");

    // Made before the core and removed after it, so the folder is there for as long as the core
    // is.
    m_folder = std::make_unique<dbtest::DataFolder>();
    m_core = std::make_unique<AppCore>(nullptr, std::make_shared<dbtest::RecordingPresenter>());
    // Handles the events queued so far while no capture exists yet, so their records cannot be
    // counted in the first test.
    QCoreApplication::processEvents();
}

void TstDispatch::cleanupTestCase()
{
    // No pool task may still be running when the core is destroyed.
    QThreadPool::globalInstance()->waitForDone();
    m_core.reset();
    m_folder.reset();
}

void TstDispatch::init()
{
    m_engine = std::make_unique<QJSEngine>();
    // `arguments` is not a real array, so slice copies it into one that converts to a list. Being
    // a global variable, `calls` is a property of the global object, where calls() finds it.
    m_engine->evaluate(QStringLiteral(
        "var calls = []; function cb() { calls.push(Array.prototype.slice.call(arguments)); }"));
    m_capture = std::make_unique<LogCapture>();
}

void TstDispatch::cleanup()
{
    // The order matters: first the pool tasks end, then the events they queued for this thread are
    // handled, and only then do the capture and the engine go. A late answer thus still finds the
    // engine its callback belongs to and does not reach the next test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_capture.reset();
    m_engine.reset();
}

QList<QVariantList> TstDispatch::calls() const
{
    QList<QVariantList> out;
    const QJSValue list = m_engine->globalObject().property(QStringLiteral("calls"));
    const int n = list.property(QStringLiteral("length")).toInt();
    // The unsigned index selects the array overload of property(). A call cb("err", "desc") comes
    // out as one entry with two elements, a call without arguments as one empty entry.
    for (int i = 0; i < n; ++i)
        out << list.property(quint32(i)).toVariant().toList();
    return out;
}

void TstDispatch::qmlUnknownCommand()
{
    m_core->dispatch(QStringLiteral("no_such_command"), QJsonObject{}, callback());
    // Answered before dispatch returned.
    QCOMPARE(calls(), (QList<QVariantList>{{QStringLiteral("Неизвестное действие")}}));

    const QList<LogRecord> records = LogCapture::matching(QStringLiteral("[FLOW"));
    // On the callback path the factory's complaint comes before the [FLOW] record; on the native
    // path it comes after it, as nativeResults_data expects.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0).text,
             QStringLiteral("[FLOW][FACTORY] status=error reason=unknown-flow-type name=\"no_such_command\""));
    QCOMPARE(records.at(0).level, 2);
    QCOMPARE(records.at(1).text, QStringLiteral("[FLOW] name=\"no_such_command\" args=\"{}\""));
    QCOMPARE(records.at(1).level, 0);
    QCOMPARE(records.at(1).function, QStringLiteral("dispatch"));
    QCOMPARE(records.at(1).file, QStringLiteral("appcore.cpp"));
    // The status is ok although the command is unknown: on this path an error given as a list
    // counts as an answer, and error is kept for exceptions.
    QCOMPARE(records.at(2).text, QStringLiteral("[FLOW_RESULT] name=\"no_such_command\" status=ok"));
    QCOMPARE(records.at(2).level, 0);
    // The record is written inside a lambda, hence this function name and not dispatch.
    QCOMPARE(records.at(2).function, QStringLiteral("operator()"));
}

void TstDispatch::qmlResults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("resultRecord");

    // The same flow gives status=error in nativeError, where the list is turned into a failure.
    QTest::newRow("error list") << "test_error" << QVariantList{"err", "desc"}
                                << "[FLOW_RESULT] name=\"test_error\" status=ok";
    QTest::newRow("values") << "test_ok" << QVariantList{false, "value", 7} << "[FLOW_RESULT] name=\"test_ok\" status=ok";
    QTest::newRow("empty list") << "test_empty" << QVariantList{} << "[FLOW_RESULT] name=\"test_empty\" status=ok";
    QTest::newRow("on the pool") << "test_pool" << QVariantList{"", "from pool"}
                                 << "[FLOW_RESULT] name=\"test_pool\" status=ok";
    // Failures still answer the callback, with the message and description.
    QTest::newRow("flow throws") << "test_throws" << QVariantList{"Неизвестная ошибка", "kaput"}
                                 << "[FLOW_RESULT] name=\"test_throws\" status=error msg=\"Неизвестная ошибка\" desc=\"kaput\"";
    QTest::newRow("future fails") << "test_fails" << QVariantList{"boom", "detail"}
                                  << "[FLOW_RESULT] name=\"test_fails\" status=error msg=\"boom\" desc=\"detail\"";
    QTest::newRow("future fails, not an AppException")
        << "test_std" << QVariantList{"Неизвестная ошибка", "broken"}
        << "[FLOW_RESULT] name=\"test_std\" status=error msg=\"Неизвестная ошибка\" desc=\"broken\"";
}

void TstDispatch::qmlResults()
{
    QFETCH(QString, name);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, resultRecord);
    // "x" goes to every row, but of the flows listed only test_pool reads it and sends it back.
    m_core->dispatch(name, QJsonObject{{"x", "from pool"}}, callback());
    QVERIFY(logtest::waitUntil([&] { return calls().size() == 1; }, 10000));
    QCOMPARE(calls().at(0), arguments);
    // Lets the event loop run a little longer, so that a second call of the callback would show
    // up: a command is answered exactly once.
    QTest::qWait(10);
    QCOMPARE(calls().size(), 1);
    const QList<LogRecord> results = LogCapture::matching(QStringLiteral("[FLOW_RESULT]"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).text, resultRecord);
}

void TstDispatch::nativeError()
{
    QFuture<FlowResult> future = m_core->dispatch(QStringLiteral("test_error"), QJsonObject{});
    // The flow returned a ready future, so the error must be known as soon as dispatch returns,
    // without the event loop running.
    QVERIFY(future.isFinished());
    QCOMPARE(failure(future), std::make_optional(std::make_pair(QStringLiteral("err"), QStringLiteral("desc"))));

    QList<LogRecord> warnings;
    for (const LogRecord &r : LogCapture::records())
        if (r.level == 2)
            warnings << r;
    // The error is logged once, by the result record; nothing else at this level may go with it.
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.at(0).text,
             QStringLiteral("[FLOW_RESULT] name=\"test_error\" status=error msg=\"err\" desc=\"desc\""));
    QCOMPARE(warnings.at(0).function, QStringLiteral("operator()"));
    QCOMPARE(LogCapture::records().at(0).text, QStringLiteral("[FLOW] name=\"test_error\" args=\"{}\""));
}

void TstDispatch::nativeResults_data()
{
    QTest::addColumn<QString>("name");
    // -1 makes nativeResults expect a failure and compare the message; from 0 on it expects
    // success and compares the number of elements.
    QTest::addColumn<int>("size");         // of the result list, -1 when failed
    QTest::addColumn<QString>("message");  // of the failure
    QTest::addColumn<QStringList>("records"); // after "[FLOW] ..."

    QTest::newRow("unknown") << "nope" << -1 << "Неизвестное действие"
                             << QStringList{"[FLOW][FACTORY] status=error reason=unknown-flow-type name=\"nope\"",
                                            "[FLOW_RESULT] name=\"nope\" status=error msg=\"Неизвестное действие\" desc=\"\""};
    QTest::newRow("false first element") << "test_ok" << 3 << ""
                                         << QStringList{"[FLOW_RESULT] name=\"test_ok\" status=ok"};
    QTest::newRow("empty list") << "test_empty" << 0 << "" << QStringList{"[FLOW_RESULT] name=\"test_empty\" status=ok"};
    QTest::newRow("on the pool") << "test_pool" << 2 << "" << QStringList{"[FLOW_RESULT] name=\"test_pool\" status=ok"};
    // A failed future passes unchanged, without a result record.
    QTest::newRow("future fails") << "test_fails" << -1 << "boom" << QStringList{};
    // Like a failed future, an exception from run() leaves no result record on this path, while
    // the callback path writes one with status=error.
    QTest::newRow("flow throws") << "test_throws" << -1 << "Неизвестная ошибка" << QStringList{};
}

void TstDispatch::nativeResults()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, message);
    QFETCH(QStringList, records);
    QFuture<FlowResult> future = m_core->dispatch(name, QJsonObject{});
    // Asked first, because result() on a failed future would throw out of the test.
    const auto failed = failure(future);
    if (size < 0) {
        QVERIFY(failed);
        QCOMPARE(failed->first, message);
    } else {
        QVERIFY(!failed);
        QCOMPARE(future.result().size(), size);
    }
    QStringList texts = LogCapture::texts();
    QCOMPARE(texts.value(0), QStringLiteral("[FLOW] name=%1 args=\"{}\"").arg(quoted(name)));
    // The whole rest is compared, so a record too many fails the row as well as one missing.
    QCOMPARE(texts.mid(1), records);
}

void TstDispatch::argumentsAreMasked()
{
    m_core->dispatch(QStringLiteral("test_ok"), QJsonObject{{"code", "4321"}, {"uuid", "u-1"}}, callback());
    // The arguments are JSON inside a quoted string, so their quotes are escaped in the record.
    // The value of "code" is replaced, while "uuid" stays readable for whoever follows a command
    // through the log.
    QCOMPARE(LogCapture::texts().value(0),
             QStringLiteral("[FLOW] name=\"test_ok\" args=\"{\\\"code\\\":\\\"***\\\",\\\"uuid\\\":\\\"u-1\\\"}\""));
    for (const QString &t : LogCapture::texts())
        QVERIFY2(!t.contains(QStringLiteral("4321")), qPrintable(t));

    // The flow still gets the real value.
    const auto answer = m_core->dispatch(QStringLiteral("print_x_report"), QJsonObject{{"pin", "9999"}});
    QCOMPARE(answer.result().value(1).toString(), QStringLiteral("{\"pin\":\"9999\"}"));
    for (const QString &t : LogCapture::texts())
        QVERIFY2(!t.contains(QStringLiteral("9999")), qPrintable(t));
}

void TstDispatch::namesAreEscaped()
{
    const QString name = QStringLiteral("a\"b\\c");
    m_core->dispatch(name, QJsonObject{}, callback());
    const QStringList texts = LogCapture::texts();
    // The name belongs to no flow, so one dispatch gives the factory, the command and the result
    // record, and the escaping is checked in all three.
    QCOMPARE(texts.size(), 3);
    for (const QString &t : texts)
        QVERIFY2(t.contains(QStringLiteral("name=\"a\\\"b\\\\c\"")), qPrintable(t));
}

void TstDispatch::peerCommands_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");  // element 1 on success
    QTest::addColumn<QString>("message"); // of the failure
    // False when the refusal must come before the command is dispatched, so that no [FLOW] name=
    // record appears.
    QTest::addColumn<bool>("dispatched");

    QTest::newRow("allowed, local peers") << "local" << "print_x_report" << "{\"code\":\"77\"}" << "" << true;
    QTest::newRow("allowed, waiter link") << "waiter" << "print_x_report" << "{\"code\":\"77\"}" << "" << true;
    QTest::newRow("flow reports an error") << "local" << "print_precheck" << "" << "err" << true;
    QTest::newRow("flow fails") << "local" << "print_xreport_kkt_flow" << "" << "boom" << true;
    QTest::newRow("flow throws") << "local" << "create_shift_transaction" << "" << "Неизвестная ошибка" << true;
    // remove_db has a working flow here, and so has test_ok below. Their refusal therefore comes
    // from the rule for peers and not from a missing flow.
    QTest::newRow("never for peers") << "local" << "remove_db" << "" << "Команда недоступна для другого терминала"
                                     << false;
    QTest::newRow("login never for peers") << "waiter" << "auth_pin_code" << ""
                                           << "Команда недоступна для другого терминала" << false;
    QTest::newRow("not in the table") << "local" << "test_ok" << "" << "Команда недоступна для другого терминала"
                                      << false;
}

void TstDispatch::peerCommands()
{
    QFETCH(QString, service);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QFETCH(QString, message);
    QFETCH(bool, dispatched);

    // Both services offer the same runFlow signal. The waiter one is not taken from the services
    // but looked up among the core's children, which gives null if it is absent.
    ILocalSyncDbService *sync = service == QLatin1String("local")
                                    ? static_cast<ILocalSyncDbService *>(m_core->services().localSyncDBService)
                                    : m_core->findChild<WaiterSyncDBService *>();
    QVERIFY(sync);
    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> answer = promise->future();
    // The test neither starts nor finishes the promise, so an answer can come only from whoever
    // handles the signal.
    Q_EMIT sync->runFlow(name, QJsonObject{{"code", "77"}}, promise);

    const auto failed = failure(answer);
    if (message.isEmpty()) {
        QVERIFY(!failed);
        QCOMPARE(answer.result().value(1).toString(), result);
    } else {
        QVERIFY(failed);
        QCOMPARE(failed->first, message);
    }
    const QStringList texts = LogCapture::texts();
    // The arguments are masked before the command is judged, so refused commands do not leak them
    // either. For the allowed rows the result still holds the real "77".
    QCOMPARE(texts.value(0), QStringLiteral("[FLOW][REMOTE][RUN] name=%1 status=run args=QJsonObject({\"code\":\"***\"})")
                                 .arg(quoted(name)));
    QCOMPARE(texts.value(0).isEmpty(), false);
    QCOMPARE(LogCapture::records().at(0).function, QStringLiteral("runRemoteDispatch"));
    // The text matches the dispatch record but not the [FLOW][REMOTE] ones, whose tag continues
    // before the name.
    QCOMPARE(!LogCapture::matching(QStringLiteral("[FLOW] name=")).isEmpty(), dispatched);
    if (!dispatched) {
        // Refusals are counted by cause: the first of the run is written,
        // those after it within the minute go into its next record.
        const QList<LogRecord> refusals = refusalRecords();
        // None is fine too: an earlier refusal may already have been written, and this one is then
        // just added to the count.
        QVERIFY(refusals.size() <= 1);
        if (!refusals.isEmpty())
            QVERIFY2(refusals.first().text.startsWith(
                         QStringLiteral("[FLOW][REMOTE][RUN] name=%1 status=error reason=not-allowed count=")
                             .arg(quoted(name))),
                     qPrintable(refusals.first().text));
    }
}

void TstDispatch::refusedPeerCommandsAreCountedByCause()
{
    // A peer that asks for ever new commands, each with a long name of its
    // own: every one is refused, and the log gets at most one record for
    // them all, naming the command cut short.
    ILocalSyncDbService *sync = m_core->services().localSyncDBService;
    QList<QFuture<FlowResult>> answers;
    for (int i = 0; i < 500; ++i) {
        auto promise = QSharedPointer<QPromise<FlowResult>>::create();
        answers << promise->future();
        // The number keeps the names distinct, so a count kept by name would write 500 records.
        // Each name is over 1900 characters long.
        Q_EMIT sync->runFlow(QStringLiteral("no_such_%1_").arg(i) + QString(1900, QLatin1Char('x')), {}, promise);
    }
    for (const QFuture<FlowResult> &answer : std::as_const(answers)) {
        const auto failed = failure(answer);
        QVERIFY(failed);
        QCOMPARE(failed->first, QStringLiteral("Команда недоступна для другого терминала"));
    }
    const QList<LogRecord> refusals = refusalRecords();
    QVERIFY(refusals.size() <= 1);
    for (const LogRecord &record : refusals) {
        // Shorter than a single name, so this holds only if the name was cut.
        QVERIFY2(record.text.size() < 400, qPrintable(record.text.left(400)));
        QVERIFY(record.text.contains(QStringLiteral("reason=not-allowed count=")));
    }
    QCOMPARE(LogCapture::matching(QStringLiteral("[FLOW] name=")).size(), 0);
}

void TstDispatch::receiptItemForCodeCheck()
{
    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    QFuture<FlowResult> answer = promise->future();
    CodeCheckService *codeCheck = m_core->services().codeCheckService;
    Q_EMIT codeCheck->addReceitItem(promise, QJsonObject{{"menu_id", 5}});
    // Checked before waiting: a promise that nobody took up is not started, and the wait for its
    // answer would have nothing to end it.
    QVERIFY(answer.isStarted());
    QVERIFY(!failure(answer));
    QCOMPARE(answer.result().value(1).toString(), QStringLiteral("{\"menu_id\":5}"));
    // The first record is the plain [FLOW] one, so a request from this service runs as a command
    // of the terminal itself and skips the rules for peers.
    QCOMPARE(LogCapture::texts().value(0), QStringLiteral("[FLOW] name=\"create_receipt_item\" args=\"{\\\"menu_id\\\":5}\""));
}

void TstDispatch::remoteDispatchWithoutHost()
{
    const QVariantList unreachable{QStringLiteral("Сервер не доступен"), QStringLiteral("Попробуйте в другой раз")};

    // No host is configured yet, so the callback is answered before remoteDispatch returns, and
    // the single record shows that nothing else was tried.
    m_core->remoteDispatch(QStringLiteral("create_order"), QJsonObject{}, callback());
    QCOMPARE(calls(), (QList<QVariantList>{unreachable}));
    QCOMPARE(LogCapture::texts(),
             QStringList{QStringLiteral("[FLOW][REMOTE] name=\"create_order\" status=error msg=disconnected")});
    QCOMPARE(LogCapture::records().at(0).level, 2);
    QCOMPARE(LogCapture::records().at(0).function, QStringLiteral("remoteDispatch"));

    // Connected in demonstration mode, but there is no client to send with:
    // answered the same way instead of sending.
    WaiterConfig demo;
    demo.host_ip = QStringLiteral("demodata");
    m_core->env()->waiterConfig.set(demo);
    // Drops the record of the first call, so the comparison below sees the second alone. The
    // script's list is not emptied, which is why the new call is entry 1 of 2.
    LogCapture::clear();
    m_core->remoteDispatch(QStringLiteral("create_order"), QJsonObject{}, callback());
    QCOMPARE(calls().size(), 2);
    QCOMPARE(calls().at(1), unreachable);
    QCOMPARE(LogCapture::texts(),
             QStringList{QStringLiteral("[FLOW][REMOTE] name=\"create_order\" status=error msg=no-client")});

    // Without a callback nothing visible happens.
    m_core->remoteDispatch(QStringLiteral("create_order"), QJsonObject{});
    QCOMPARE(calls().size(), 2);
    // The core is shared, so the tests that follow must find the default configuration again.
    m_core->env()->waiterConfig.set(WaiterConfig());
}


// Writing flows run their transactions one after another, in the order they
// were started, all on one thread that is not the GUI thread; it stays the
// same after a pause.
void TstDispatch::writingFlowsShareOneThread()
{
    g_writerLog.clear();
    // All five are started before any is waited for, so they queue up at the writer and a wrong
    // order or an overlap has a chance to appear.
    QList<QFuture<FlowResult>> futures;
    for (const char *x : {"a", "b", "c", "d", "e"})
        futures << m_core->dispatch(QStringLiteral("test_writer"), QJsonObject{{"x", x}});
    for (const QFuture<FlowResult> &future : std::as_const(futures))
        QVERIFY(!failure(future));
    // An idle spell: a writer that gave up its thread when it had nothing to do would run "f" on a
    // different one.
    QTest::qWait(50);
    QVERIFY(!failure(m_core->dispatch(QStringLiteral("test_writer"), QJsonObject{{"x", "f"}})));

    QMutexLocker lock(&g_writerLog.mutex);
    // "f" was awaited like the others, so by now the list is complete and nothing adds to it any
    // more.
    QCOMPARE(g_writerLog.order, (QStringList{"a", "b", "c", "d", "e", "f"}));
    QVERIFY(!g_writerLog.overlapped);
    // The test runs on the application's thread, so this shows that transactions do not block the
    // GUI; the loop below then holds every entry to the same thread.
    QVERIFY(g_writerLog.threads.first() != QCoreApplication::instance()->thread());
    for (QThread *thread : std::as_const(g_writerLog.threads))
        QCOMPARE(thread, g_writerLog.threads.first());
}

QTEST_MAIN(TstDispatch)
#include "tst_dispatch.moc"
