/*
 * Exercises the register transport against a fake kdrv library whose behaviour is scripted. Apart
 * from the inert transports, a test loads a script through FakeKdrvControl, builds an
 * OstrelKkt_Driver on a folder with a fake library, sends it requests and compares futures and
 * signals with the fake's call log. The script has to be set before the driver is built, because
 * the driver's own thread starts calling the library straight away. Signals reach the test through
 * its event loop, so waits are written with QTRY macros or waitFinished(). A call scripted to hang
 * stays inside the library until release(), which is how states in the middle of a call are held
 * still for checking.
 */
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "kkt/device/kktexception.h"
#include "kkt/shared/appexception.h"
#include "kkt/ostrel/inertostreldrivers.h"
#include "kkt/ostrel/kdrv.h"
#include "kkt/ostrel/ostrelkkt_driver.h"

#include "fakekdrv/fakekdrvcontrol.h"

namespace {

using FakeKdrvControl = fakekdrv::Control;

// "full" is the complete library. The other variants used here lack one entry point each:
// "nodestroy", "noopen" and "noprocess".
QString fakeKdrvFolder(const char *variant)
{
    return fakekdrv::folder(variant);
}

// Gives a compact object such as {"type":"sell"}. Unless a script says otherwise the fake sends
// the task text back as its answer, so tests compare answers with the same call. The type also
// selects scripted answers and appears in the log, as in process_json:sell.
QString ostrelTask(const QString &type)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), type}}).toJson(QJsonDocument::Compact));
}

// Spins the event loop for up to 5 s instead of blocking in waitForFinished(), so that queued
// deliveries to the test's thread can run. True means finished, not succeeded: a stored exception
// is thrown when the caller asks for the result or calls waitForFinished().
template<typename T>
bool waitFinished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, 5000);
}

} // namespace

// Qt Test runs these slots in declaration order, feeds each _data() slot's rows to its namesake,
// and calls cleanup() after every run, rows included.
class TestOstrelKktDriver : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void missingLibraryOrEntryPoint_data();
    void missingLibraryOrEntryPoint();
    void handleNotCreatedMakesItUnusable_data();
    void handleNotCreatedMakesItUnusable();
    void setUpRunsOffTheCallersThread();
    void callPastItsLimitAnswersUnknown();
    void connectPastItsLimitIsNotConnected();
    void quitDoesNotWaitForAHungCall();
    void failedResultFailsWhateverTheCode_data();
    void failedResultFailsWhateverTheCode();
    void connectAndDisconnect();
    void longTextsAreReadTwice();
    void failedProcessingGivesCodeAndText();
    void busyRefusesWithoutCallingTheLibrary();
    void missingProcessJsonFailsTheFutureOnce();
    void destroyingDuringACallDestroysTheHandleAfterIt();
    void inertTransports();
};

void TestOstrelKktDriver::cleanup()
{
    // A call a test left hanging returns before the next test.
    FakeKdrvControl control;
    // Needed even though tests release their own calls: a failed QVERIFY or QCOMPARE returns from
    // the test at once and may skip its release. A separate Control object works here because the
    // state belongs to the fake, not to the object.
    control.release();
    QTRY_COMPARE_WITH_TIMEOUT(control.hanging(), 0, 5000);
}

void TestOstrelKktDriver::missingLibraryOrEntryPoint_data()
{
    // A row fills either folder or damage. With damage set, the test makes a temporary folder and
    // puts the spoilt library there.
    QTest::addColumn<QString>("folder");
    // A copy of the complete library spoilt so: "cut" to its first 4 KiB,
    // "text" replaced by a text file, "empty" by an empty file; "link" is a
    // link to the complete library elsewhere.
    QTest::addColumn<QString>("damage");
    // Only the beginning of the expected message: the text about a cut file goes on with an offset
    // that depends on how the fake was built.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty folder") << QStringLiteral("/nonexistent-kdrv-folder") << QString() << "libkdrv10.so not found";
    QTest::newRow("no destroy") << fakeKdrvFolder("nodestroy") << QString() << "method libkdrv_destroy() not found";
    QTest::newRow("no open") << fakeKdrvFolder("noopen") << QString() << "method libkdrv_open() not found";
    QTest::newRow("cut to 4 KiB") << QString() << "cut"
                                  << "libkdrv10.so cannot be loaded: file cut short (4096 bytes, its section table ends at ";
    QTest::newRow("a text file") << QString() << "text" << "libkdrv10.so cannot be loaded: not an ELF library";
    QTest::newRow("an empty file") << QString() << "empty" << "libkdrv10.so cannot be loaded: not an ELF library";
    QTest::newRow("a link") << QString() << "link"
                            << "libkdrv10.so cannot be loaded: a link, not the library itself";
}

void TestOstrelKktDriver::missingLibraryOrEntryPoint()
{
    QFETCH(QString, folder);
    QFETCH(QString, damage);
    QFETCH(QString, text);
    FakeKdrvControl control;
    QVERIFY(control.ok());
    // An empty script also clears the log, so the count of create at the end covers this row
    // alone.
    control.script({});
    QTemporaryDir spoilt;
    if (!damage.isEmpty()) {
        QVERIFY(spoilt.isValid());
        folder = spoilt.path();
        QByteArray bytes = fakekdrv::wholeLibrary();
        // Makes sure that cutting to 4096 bytes really removes more than half of the file.
        QVERIFY(bytes.size() > 8192);
        if (damage == QLatin1String("link"))
            QVERIFY(QFile::link(QDir(fakeKdrvFolder("full")).absoluteFilePath(QStringLiteral("libkdrv10.so")),
                                QDir(folder).absoluteFilePath(QStringLiteral("libkdrv10.so"))));
        else if (damage == QLatin1String("cut"))
            bytes.truncate(4096);
        else if (damage == QLatin1String("text"))
            bytes = "INPUT(libkdrv10.so.1)\n";
        else
            bytes.clear();
        // The link already holds the library's name in this folder, and writing through it would
        // overwrite the complete library that other tests load.
        if (damage != QLatin1String("link"))
            QVERIFY(fakekdrv::writeLibrary(folder, bytes));
    }
    // Refused with its reason, before the loader touches the file (a cut
    // library would fault the process inside it).
    try {
        // These faults are thrown by the constructor itself, unlike a handle that cannot be
        // created, which is reported later as a state.
        OstrelKkt_Driver driver(folder);
        QFAIL("the transport was built");
    } catch (const std::runtime_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(text), e.what());
    }
    // The refusal comes before any handle is asked for, so there is none to destroy.
    QCOMPARE(control.count(QStringLiteral("create")), 0);
}

void TestOstrelKktDriver::handleNotCreatedMakesItUnusable_data()
{
    // What the fake's create call returns. Each negative code has its own reason text, which must
    // arrive unchanged in both the signal and unusableReason().
    QTest::addColumn<int>("create");
    QTest::addColumn<QString>("text");
    QTest::newRow("create -2") << -2 << "Invalid [id] format";
    QTest::newRow("create -5") << -5 << "Can`t create driver handle";
}

void TestOstrelKktDriver::handleNotCreatedMakesItUnusable()
{
    QFETCH(int, create);
    QFETCH(QString, text);
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("create"), create}});
    // The handle is created on the library's thread: the failure is the
    // transport's state, with its reason.
    OstrelKkt_Driver driver(fakeKdrvFolder("full"));
    // The library's thread may already have failed by now. The spy still catches the signal as
    // long as it is delivered by this thread's event loop, which first runs in the wait below.
    QSignalSpy unusable(&driver, &OstrelKkt_Driver::unusableChanged);
    QTRY_COMPARE_WITH_TIMEOUT(unusable.size(), 1, 5000);
    QCOMPARE(unusable.at(0).at(0).toString(), text);
    QCOMPARE(driver.unusableReason(), text);
    // Nothing reaches the library without a handle.
    auto refused = driver.execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
    QVERIFY(waitFinished(refused));
    // The task is accepted and its future fails with AppException, whereas a busy transport
    // refuses with KktException. Callers can tell the two apart by type.
    QVERIFY_THROWS_EXCEPTION(KktPrintingShared::AppException, refused.waitForFinished());
    QCOMPARE(control.count(QStringLiteral("set_param_str")), 0);
    QCOMPARE(control.count(QStringLiteral("create")), 1);
}

void TestOstrelKktDriver::setUpRunsOffTheCallersThread()
{
    FakeKdrvControl control;
    // One release() lets one hanging call go, so create and set_settings are stepped through
    // separately.
    control.script(QJsonObject{{QStringLiteral("hang"), QJsonArray{QStringLiteral("create"), QStringLiteral("set_settings")}}});
    {
        // Both calls block in the library; the caller goes on.
        OstrelKkt_Driver driver(fakeKdrvFolder("full"));
        driver.setSettings(QJsonObject{{QStringLiteral("Port"), 2}});
        QTRY_COMPARE_WITH_TIMEOUT(control.hanging(), 1, 5000);
        // The fake logs create after its hang ends. Zero entries with one call hanging therefore
        // shows that the constructor and setSettings() returned while create was still blocked.
        QCOMPARE(control.count(QStringLiteral("create")), 0);
        control.release();
        // The log is waited for before hanging(): the number of hanging calls is 1 both before the
        // release and once set_settings blocks, so checking it first could match the old call.
        QTRY_COMPARE_WITH_TIMEOUT(control.count(QStringLiteral("create")), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(control.hanging(), 1, 5000);
        QCOMPARE(control.count(QStringLiteral("set_settings")), 0);
        // A task waits behind them, in order.
        auto task = driver.execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
        // The task is queued, not refused: pending set-up does not count as busy.
        QVERIFY(!task.isFinished());
        control.release();
        QVERIFY(waitFinished(task));
        QCOMPARE(task.result().answer, ostrelTask(QStringLiteral("getDeviceInfo")));
        QStringList calls;
        // Cuts entries such as set_param_str:65645:24 down to the call's name.
        for (const QString &entry : control.log())
            calls << entry.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(calls.mid(0, 3), (QStringList{"create", "set_settings", "set_param_str"}));
    }
    // Read without waiting: with no call hanging, the destructor returns after the handle is
    // destroyed.
    QCOMPARE(control.count(QStringLiteral("destroy")), 1);
}

void TestOstrelKktDriver::callPastItsLimitAnswersUnknown()
{
    FakeKdrvControl control;
    // A hang can name a call together with a task type, so getDeviceStatus later passes through
    // process_json without blocking.
    control.script(QJsonObject{{QStringLiteral("hang"), QJsonArray{QStringLiteral("process_json:sell")}},
                               {QStringLiteral("answers"),
                                QJsonObject{{QStringLiteral("sell"),
                                             QJsonObject{{QStringLiteral("answer"), QStringLiteral("{\"fiscalDocumentNumber\":7}")}}}}}});
    // The third argument is the call limit in milliseconds. 1000 keeps the test short and appears
    // in the reason text as 1 с.
    OstrelKkt_Driver driver(fakeKdrvFolder("full"), nullptr, 1000);
    QCOMPARE(driver.callLimitMs(), 1000);
    QSignalSpy unusable(&driver, &OstrelKkt_Driver::unusableChanged);
    QSignalSpy late(&driver, &OstrelKkt_Driver::lateAnswer);
    auto sale = driver.execTask(ostrelTask(QStringLiteral("sell")));
    QVERIFY(waitFinished(sale));
    // Answered at the limit: the register may have done it.
    const AbstractOstrelKktDriver::OstrelAnswer answer = sale.result();
    // Running out of time is a result, not an exception. outcomeUnknown keeps it apart from a
    // plain failure, since the sale may have been carried out and repeating it could register it
    // twice.
    QVERIFY(answer.outcomeUnknown);
    QCOMPARE(answer.errorCode, -1);
    QVERIFY(answer.answer.isNull());
    // A nonzero id lets the caller match the later lateAnswer signal to this task.
    QVERIFY(answer.lateCallId != 0);
    const QString reason = QStringLiteral("драйвер ККТ не ответил за 1 с (process_json)");
    QCOMPARE(answer.error, reason);
    // Checked without a wait: the transport has reported itself unusable by the time the future is
    // seen as finished.
    QCOMPARE(unusable.size(), 1);
    QCOMPARE(unusable.at(0).at(0).toString(), reason);
    QCOMPARE(control.hanging(), 1);
    // The library is still in the call: nothing else goes to it.
    QVERIFY(driver.isBusy());
    auto refused = driver.execTask(ostrelTask(QStringLiteral("getDeviceStatus")));
    QVERIFY_THROWS_EXCEPTION(KktException, refused.waitForFinished());
    // Still the one call for the sale; the refused task did not reach the library.
    QCOMPARE(control.count(QStringLiteral("process_json")), 1);

    // When it returns, what it brought comes under the call's id, and the
    // transport takes work again.
    control.release();
    QTRY_COMPARE_WITH_TIMEOUT(late.size(), 1, 5000);
    QCOMPARE(late.at(0).at(0).value<quint64>(), answer.lateCallId);
    const auto brought = late.at(0).at(1).value<AbstractOstrelKktDriver::OstrelAnswer>();
    QCOMPARE(brought.answer, QStringLiteral("{\"fiscalDocumentNumber\":7}"));
    QCOMPARE(brought.errorCode, 0);
    // The second signal carries an empty reason, which means usable again. The first carried the
    // timeout text.
    QCOMPARE(unusable.size(), 2);
    QCOMPARE(unusable.at(1).at(0).toString(), QString());
    QVERIFY(driver.unusableReason().isEmpty());
    QVERIFY(!driver.isBusy());
    auto next = driver.execTask(ostrelTask(QStringLiteral("getDeviceStatus")));
    QVERIFY(waitFinished(next));
    QCOMPARE(next.result().errorCode, 0);
    // The sale went to the library once in all; recovery does not send it again.
    QCOMPARE(control.count(QStringLiteral("process_json:sell")), 1);
}

void TestOstrelKktDriver::connectPastItsLimitIsNotConnected()
{
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("hang"), QJsonArray{QStringLiteral("open")}}});
    OstrelKkt_Driver driver(fakeKdrvFolder("full"), nullptr, 1000);
    QSignalSpy state(&driver, &AbstractOstrelKktDriver::connectStateChanged);
    QSignalSpy unusable(&driver, &OstrelKkt_Driver::unusableChanged);
    driver.ostrelConnect();
    // A connect has no future, so its timeout is told by connectStateChanged(false), although the
    // state was not connected before either.
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 1, 5000);
    QCOMPARE(state.at(0).at(0).toBool(), false);
    QCOMPARE(unusable.size(), 1);
    QCOMPARE(unusable.at(0).at(0).toString(), QStringLiteral("драйвер ККТ не ответил за 1 с (open)"));
    QVERIFY(!driver.connected());
    // The open that returns at last tells its state.
    control.release();
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 2, 5000);
    // The late open is not thrown away: the connection did open, so a second signal corrects the
    // first. A listener must accept true after false without a new request.
    QCOMPARE(state.at(1).at(0).toBool(), true);
    QVERIFY(driver.connected());
    // Waited for separately, as the reason may be cleared after the state signal.
    QTRY_VERIFY_WITH_TIMEOUT(driver.unusableReason().isEmpty(), 5000);
}

void TestOstrelKktDriver::quitDoesNotWaitForAHungCall()
{
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("hang"), QJsonArray{QStringLiteral("process_json")}}});
    // Declared outside the block so that it outlives the driver and can be examined afterwards.
    QFuture<AbstractOstrelKktDriver::OstrelAnswer> pending;
    QElapsedTimer elapsed;
    {
        auto driver = std::make_unique<OstrelKkt_Driver>(fakeKdrvFolder("full"));
        pending = driver->execTask(ostrelTask(QStringLiteral("sell")));
        QTRY_COMPARE_WITH_TIMEOUT(control.hanging(), 1, 5000);
        // Started once the call is known to hang, so the time measured is that of the destructor.
        elapsed.start();
    }
    // Left behind after a few seconds; the call still hangs.
    QVERIFY2(elapsed.elapsed() < 10000, QByteArray::number(elapsed.elapsed()));
    QCOMPARE(control.hanging(), 1);
    // The handle must not be destroyed while the library is still inside a call on it, so nothing
    // is destroyed yet.
    QCOMPARE(control.count(QStringLiteral("destroy")), 0);
    // The call that returns at last closes and destroys the handle on its
    // own thread; its answer goes nowhere.
    control.release();
    QTRY_COMPARE_WITH_TIMEOUT(control.count(QStringLiteral("destroy")), 1, 5000);
    QCOMPARE(control.log().last(), QStringLiteral("destroy"));
    QVERIFY(pending.isFinished());
    // Finished, yet holding no result. Whoever keeps such a future has to look at resultCount()
    // before taking result().
    QCOMPARE(pending.resultCount(), 0);
}

void TestOstrelKktDriver::failedResultFailsWhateverTheCode_data()
{
    // result is what process_json returns, libraryCode and libraryError are what the library
    // reports about it, and code and error are what the caller must get.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("libraryCode");
    QTest::addColumn<QString>("libraryError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    // A nonzero library code wins; with code 0 the negative result takes its place, so a failure
    // cannot look like success. The library's text wins too, and one is made up if it is empty.
    // Thus -5 with 0 and no text gives -5, while -1 with 7 gives 7.
    QTest::newRow("-1, code 0, no text") << -1 << 0 << QString() << -1 << "Драйвер ККТ вернул -1 без кода ошибки";
    QTest::newRow("-1, code 0, a text") << -1 << 0 << "Нет бумаги" << -1 << "Нет бумаги";
    QTest::newRow("-5, code 0") << -5 << 0 << QString() << -5 << "Драйвер ККТ вернул -5 без кода ошибки";
    QTest::newRow("-1, code 7") << -1 << 7 << "Нет бумаги" << 7 << "Нет бумаги";
}

void TestOstrelKktDriver::failedResultFailsWhateverTheCode()
{
    QFETCH(int, result);
    QFETCH(int, libraryCode);
    QFETCH(QString, libraryError);
    QFETCH(int, code);
    QFETCH(QString, error);
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("answers"),
                                QJsonObject{{QStringLiteral("reportX"),
                                             QJsonObject{{QStringLiteral("result"), result},
                                                         {QStringLiteral("code"), libraryCode},
                                                         {QStringLiteral("error"), libraryError},
                                                         {QStringLiteral("answer"), QStringLiteral("{}")}}}}}});
    OstrelKkt_Driver driver(fakeKdrvFolder("full"));
    auto future = driver.execTask(ostrelTask(QStringLiteral("reportX")));
    QVERIFY(waitFinished(future));
    QCOMPARE(future.result().errorCode, code);
    QCOMPARE(future.result().error, error);
    // The script does offer an answer, "{}", but it must not be passed on after a failed result.
    QVERIFY(future.result().answer.isEmpty());
}

void TestOstrelKktDriver::connectAndDisconnect()
{
    FakeKdrvControl control;
    control.script({});
    {
        OstrelKkt_Driver driver(fakeKdrvFolder("full"));
        QSignalSpy state(&driver, &AbstractOstrelKktDriver::connectStateChanged);
        QSignalSpy busy(&driver, &AbstractOstrelKktDriver::busyChanged);
        driver.setSettings(QJsonObject{{QStringLiteral("Port"), 2}, {QStringLiteral("IPAddress"), QStringLiteral("10.0.0.5")}});
        QVERIFY(!driver.connected());
        QVERIFY(!driver.isBusy());
        driver.ostrelConnect();
        // Busy from the request until the library call has answered, which
        // on a busy machine may have happened before the request returned
        // (the answer then came from within it).
        QVERIFY(!busy.isEmpty());
        QCOMPARE(busy.first().first().toBool(), true);
        // Either the open is still running or its state has already been told; a transport that is
        // idle with no state signal would have lost the answer.
        QVERIFY(driver.isBusy() || state.size() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(state.size(), 1, 5000);
        QCOMPARE(state.at(0).at(0).toBool(), true);
        QVERIFY(driver.connected());
        driver.ostrelDisconnect();
        QTRY_COMPARE_WITH_TIMEOUT(state.size(), 2, 5000);
        QCOMPARE(state.at(1).at(0).toBool(), false);
        QVERIFY(!driver.connected());
        // True and false for the connect, then true and false for the disconnect. setSettings()
        // adds none, so even positions hold true and odd ones false.
        QCOMPARE(busy.size(), 4);
        for (int i = 0; i < busy.size(); ++i)
            QCOMPARE(busy.at(i).at(0).toBool(), i % 2 == 0);
        const QStringList log = control.log();
        // Entry 0 is create. Settings go to the library before open, so the connection is made
        // with them.
        QVERIFY(log.at(1).startsWith(QStringLiteral("set_settings:")));
        // The space after the colon is that of Qt's indented JSON; settings passed on in compact
        // form would not match.
        QVERIFY(log.at(1).contains(QStringLiteral("\"IPAddress\": \"10.0.0.5\"")));
    }
    // A close that leaves the connection open reports it open; the handle
    // is closed on destruction.
    control.script(QJsonObject{{QStringLiteral("closes"), false}});
    {
        OstrelKkt_Driver driver(fakeKdrvFolder("full"));
        QSignalSpy state(&driver, &AbstractOstrelKktDriver::connectStateChanged);
        driver.ostrelConnect();
        QTRY_COMPARE_WITH_TIMEOUT(state.size(), 1, 5000);
        driver.ostrelDisconnect();
        QTRY_COMPARE_WITH_TIMEOUT(state.size(), 2, 5000);
        // The state told is what the library says after the close, not what was asked for, so a
        // failed disconnect shows true.
        QCOMPARE(state.at(1).at(0).toBool(), true);
    }
    // The last two entries: the destructor closes the connection that stayed open and then
    // destroys the handle, in that order.
    QCOMPARE(control.log().mid(control.log().size() - 2), (QStringList{"close", "destroy"}));
}

void TestOstrelKktDriver::longTextsAreReadTwice()
{
    FakeKdrvControl control;
    // 9 characters before the text, 289 letters and 2 after it make 300. The letter takes two
    // bytes in UTF-8, so a length counted in bytes would give another number.
    const QString reply = QStringLiteral("{\"text\":\"%1\"}").arg(QString(289, QChar(0x0436))); // 300 characters
    const QString error = QString(200, QLatin1Char('e'));
    QCOMPARE(reply.size(), 300);
    control.script(QJsonObject{{QStringLiteral("answers"),
                                QJsonObject{{QStringLiteral("getDeviceInfo"),
                                             QJsonObject{{QStringLiteral("answer"), reply},
                                                         {QStringLiteral("code"), 7},
                                                         {QStringLiteral("error"), error}}}}}});
    OstrelKkt_Driver driver(fakeKdrvFolder("full"));
    // Trailing spaces are valid JSON whitespace. They lengthen the task from 24 to 2024 characters
    // without changing its type.
    const QString task = ostrelTask(QStringLiteral("getDeviceInfo")) + QString(2000, QLatin1Char(' '));
    auto future = driver.execTask(task);
    QVERIFY(waitFinished(future));
    // The script sets a code but no failing result, so answer, code 7 and error text all come
    // through together. A failed result would drop the answer.
    QCOMPARE(future.result().answer, reply);
    QCOMPARE(future.result().errorCode, 7);
    QCOMPARE(future.result().error, error);
    // Both texts are too long for the first read, so each is fetched a second time in full.
    QCOMPARE(control.count(QStringLiteral("get_param_str:")), 2);
    QCOMPARE(control.count(QStringLiteral("error_description:")), 2);
    // The last part of the entry is the length the fake received, here 2024: the long task arrived
    // uncut.
    QVERIFY(control.log().contains(QStringLiteral("set_param_str:65645:%1").arg(task.size())));
    // A short answer costs one read of each.
    control.script({});
    // The same driver goes on under the new script, whose fresh log makes the counts below those
    // of this task alone. The echoed answer has 26 characters and fits the first read.
    auto shortOne = driver.execTask(ostrelTask(QStringLiteral("getDeviceStatus")));
    QVERIFY(waitFinished(shortOne));
    QCOMPARE(shortOne.result().answer, ostrelTask(QStringLiteral("getDeviceStatus")));
    QCOMPARE(control.count(QStringLiteral("get_param_str:")), 1);
    QCOMPARE(control.count(QStringLiteral("error_description:")), 1);
}

void TestOstrelKktDriver::failedProcessingGivesCodeAndText()
{
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("answers"),
                                QJsonObject{{QStringLiteral("sell"),
                                             QJsonObject{{QStringLiteral("result"), -1},
                                                         {QStringLiteral("code"), 115},
                                                         {QStringLiteral("error"), QStringLiteral("Смена превысила 24 часа")}}}}}});
    OstrelKkt_Driver driver(fakeKdrvFolder("full"));
    auto future = driver.execTask(ostrelTask(QStringLiteral("sell")));
    QVERIFY(waitFinished(future));
    QVERIFY(future.result().answer.isEmpty());
    QCOMPARE(future.result().errorCode, 115);
    QCOMPARE(future.result().error, QStringLiteral("Смена превысила 24 часа"));
    // After a failed result the answer is not even read, so a text left from an earlier task
    // cannot be taken for this one's.
    QCOMPARE(control.count(QStringLiteral("get_param_str:")), 0);
    QCOMPARE(control.count(QStringLiteral("process_json:sell")), 1);
}

void TestOstrelKktDriver::busyRefusesWithoutCallingTheLibrary()
{
    FakeKdrvControl control;
    // Slows the fake's calls by 300 ms, long enough for the requests below to meet a connect in
    // progress.
    control.script(QJsonObject{{QStringLiteral("delay_ms"), 300}});
    OstrelKkt_Driver driver(fakeKdrvFolder("full"));
    QSignalSpy errors(&driver, &AbstractOstrelKktDriver::error);
    QSignalSpy busy(&driver, &AbstractOstrelKktDriver::busyChanged);
    QSignalSpy state(&driver, &AbstractOstrelKktDriver::connectStateChanged);
    driver.ostrelConnect();
    auto refused = driver.execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
    // Not connected until the open has returned.
    QVERIFY(!driver.connected());
    // The refusal is ready on return, with no event loop run in between.
    QVERIFY(refused.isFinished());
    try {
        refused.waitForFinished();
        QFAIL("the busy transport took the task");
    } catch (const KktException &e) {
        // -8 is the transport's own refusal; a registerCode of 0 shows that the register reported
        // nothing.
        QCOMPARE(e.code(), -8);
        QCOMPARE(e.registerCode, 0);
    }
    // These two return no future, so the error signal is how their refusal is told.
    driver.setSettings(QJsonObject{{QStringLiteral("Port"), 1}});
    driver.ostrelDisconnect();
    // All three were emitted from within the calls, in the order of the requests, each with its
    // own text.
    QCOMPARE(errors.size(), 3);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("выполнение задачи отменено, ККТ занят"));
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("изменение настроек отменено, ККТ занят"));
    QCOMPARE(errors.at(2).at(0).toString(), QStringLiteral("отключение отменено, ККТ занят"));
    QTRY_COMPARE_WITH_TIMEOUT(state.size(), 1, 5000);
    // The refused disconnect did not disturb the connect that was under way.
    QCOMPARE(state.at(0).at(0).toBool(), true);
    // One change to busy and one back: refused requests do not touch the flag, or they would clear
    // it under the running connect.
    QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, 5000);
    QCOMPARE(control.count(QStringLiteral("process_json")), 0);
    QCOMPARE(control.count(QStringLiteral("set_settings")), 0);
    QCOMPARE(control.count(QStringLiteral("close")), 0);
}

void TestOstrelKktDriver::missingProcessJsonFailsTheFutureOnce()
{
    // This variant is a library of its own, so the control is tied to it rather than to the
    // default one.
    FakeKdrvControl control("noprocess");
    QVERIFY(control.ok());
    control.script({});
    // Construction succeeds here, whereas a missing destroy or open makes the constructor throw.
    // The absence of process_json comes out with the first task.
    OstrelKkt_Driver driver(fakeKdrvFolder("noprocess"));
    QSignalSpy busy(&driver, &AbstractOstrelKktDriver::busyChanged);
    auto failed = driver.execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
    QVERIFY(waitFinished(failed));
    try {
        failed.waitForFinished();
        QFAIL("the task had an answer");
    } catch (const KktPrintingShared::AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("method libkdrv_process_json() not found"));
    }
    // Busy was cleared: the next task runs.
    QVERIFY(!driver.isBusy());
    QCOMPARE(busy.size(), 2);
    auto next = driver.execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
    QVERIFY(waitFinished(next));
    // One per task: the task text is handed over before process_json is found missing, so the
    // second entry proves that the second task reached the library.
    QCOMPARE(control.count(QStringLiteral("set_param_str")), 2);
}

void TestOstrelKktDriver::destroyingDuringACallDestroysTheHandleAfterIt()
{
    FakeKdrvControl control;
    control.script(QJsonObject{{QStringLiteral("delay_ms"), 300}});
    QFuture<AbstractOstrelKktDriver::OstrelAnswer> pending;
    {
        auto driver = std::make_unique<OstrelKkt_Driver>(fakeKdrvFolder("full"));
        pending = driver->execTask(ostrelTask(QStringLiteral("getDeviceInfo")));
        // Lets the task get under way, so that the driver is destroyed while the 300 ms call is
        // running.
        QTest::qWait(50);
    }
    // Runs the event loop once more, so that an answer still queued for the destroyed driver would
    // show up below.
    QTest::qWait(50);
    QVERIFY(!pending.isValid() || pending.isCanceled() || pending.resultCount() == 0);
    const QStringList log = control.log();
    // Unlike a hung call, a slow one is waited for: the handle is already destroyed when the block
    // ends.
    QCOMPARE(control.count(QStringLiteral("destroy")), 1);
    QVERIFY(log.indexOf(QStringLiteral("destroy")) > log.indexOf(QStringLiteral("process_json:getDeviceInfo")));
    QCOMPARE(log.last(), QStringLiteral("destroy"));
}

// Opens the inherited busy flag to the test, which uses it to reach the refusal. Storing to it
// directly emits no busyChanged.
class TestableOstrelIntent : public OstrelKkt_Intent
{
public:
    void setBusy(bool value) { busy.store(value); }
};

void TestOstrelKktDriver::inertTransports()
{
    OstrelKkt_AIDL aidl;
    OstrelKKT_Android android;
    TestableOstrelIntent intent;
    const QList<AbstractOstrelKktDriver *> all{&aidl, &android, &intent};
    for (AbstractOstrelKktDriver *t : all) {
        QSignalSpy state(t, &AbstractOstrelKktDriver::connectStateChanged);
        QSignalSpy busy(t, &AbstractOstrelKktDriver::busyChanged);
        t->ostrelConnect();
        t->ostrelDisconnect();
        // The intent transport holds no connection and reports connected for both calls, so even a
        // disconnect gives true. The other two emit nothing and stay disconnected.
        const bool isIntent = t == &intent;
        QCOMPARE(state.size(), isIntent ? 2 : 0);
        for (const auto &args : state)
            QCOMPARE(args.at(0).toBool(), true);
        QCOMPARE(t->connected(), isIntent);
        // A null task and a real one get the same treatment: a finished future with a null answer,
        // code 0 and a null error. Code 0 here does not mean that a sale took place.
        for (const QString &task : {QString(), ostrelTask(QStringLiteral("sell"))}) {
            auto f = t->execTask(task);
            QVERIFY(f.isFinished());
            QVERIFY(f.result().answer.isNull());
            QCOMPARE(f.result().errorCode, 0);
            QVERIFY(f.result().error.isNull());
        }
        QVERIFY(!t->isBusy());
        QCOMPARE(busy.size(), 0);
    }
    QSignalSpy errors(&intent, &AbstractOstrelKktDriver::error);
    intent.setBusy(true);
    auto refused = intent.execTask(ostrelTask(QStringLiteral("sell")));
    QVERIFY(refused.isFinished());
    QVERIFY_THROWS_EXCEPTION(KktException, refused.waitForFinished());
    // The refusal comes through the future alone, while OstrelKkt_Driver also emits error() when
    // busy.
    QCOMPARE(errors.size(), 0);
}

// Starts a QCoreApplication, so the event loop is there for queued signals but no display is
// needed.
QTEST_GUILESS_MAIN(TestOstrelKktDriver)
#include "tst_ostrelkktdriver.moc"
