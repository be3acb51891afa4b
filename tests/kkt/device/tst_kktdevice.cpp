/*
 * Runs the queue, connection, scan and record code of `Kkt::IDevice` against a fake register whose
 * answers, delays and connection results each test sets beforehand. Work goes in through `addTask`
 * or `scanKktSettings`, and the tests then turn the event loop until the returned futures finish.
 * What the callers were told is read from the futures, and what the register was sent is read from
 * the fake's call log. The thread that owns the device must keep its event loop turning, because a
 * blocking wait there would stop the work being waited for. Delays run in real time, except where
 * a test gives the device its own clock.
 */
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include "fakekktdevice.h"
#include "kkt/device/idevice.h"
#include "kkt/shared/appexception.h"
#include "kkt/tasks/tasks.h"

using kkttest::FakeKktDevice;
using Answer = Kkt::IDevice::PromiseAnswer;

namespace {

// The name goes in as payload and as task name. The fake's log lists a task by that name and
// `script()` picks its answer by it, so tests that compare an order need distinct names.
QSharedPointer<Kkt::ITask> named(const QString &name)
{
    return QSharedPointer<Kkt::CustomTask>::create(QJsonObject{{QStringLiteral("n"), name}}, name);
}

// Turns the event loop until the future has finished (or the time is up).
template<typename T>
bool finishes(const QFuture<T> &future, int timeoutMs = 5000)
{
    // `waitForFinished()` would block the very loop that moves the device's work on. Each pass
    // handles what is pending, for at most about 10 ms, and then looks at the future again.
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks the future rather than the deadline, so work that finished during the last pass still
    // counts as finished.
    return future.isFinished();
}

// Connects the fake and waits until it is connected.
bool connectNow(FakeKktDevice &kkt)
{
    // The result arrives through the event loop, so the state is polled. False after 2 seconds
    // means no connection, and callers check it before they queue anything.
    kkt.kktConnect();
    return QTest::qWaitFor([&] { return kkt.kktConnected(); }, 2000);
}

// Goes with code -3: the register could not be reached. The text ends in the fake's own name, the
// same one that comes back as `kktName`.
const QString connectFailure = QStringLiteral("Невозможно установить соединение с ККТ Касса 1");
// Goes with code -7 for a task dropped before it was sent. A task that was sent and lost its
// answer carries `outcomeUnknownText()` instead.
const QString unknownError = QStringLiteral("Неизвестная ошибка ККТ");

} // namespace

// Each test builds its own device, so no queue or connection carries over from one to the next. A
// slot ending in `_data` supplies the rows for the slot of the same name without that ending.
class TstKktDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void constConnectionThatCannotConnect();
    void connectionPerWorkThatCannotConnect();
    void connectExceptionPassesOn();
    void tasksFromThreePoolThreads();
    void waitingTasksKeepTheirOrder();
    void statusTaskCadence();
    void scanEnds_data();
    void scanEnds();
    void secondScanMeanwhileIsFalse();
    void scanOfUnreachableRegisterIsFalse();
    void destroyedDeviceAnswersPending();
    void destroyedBeforeTheHandOffArrives();
    void rescanPeriodIsSettable();
    void overlappingTasksKeepTheirStatusMark();
    void droppedAndReplacedPromisesAnswer();
    void disconnectsAfterLastTaskWithoutConstConnection();
    void unknownOutcomeReadsTheStateFirst_data();
    void unknownOutcomeReadsTheStateFirst();
    void familyCallThatThrowsIsAnUnknownOutcome();
    void marksReadBack();
    void record();
    void recordJson();
    void constructorDefaults();
};

// With the permanent connection, which is the constructor's default, a task that finds no register
// costs two connection attempts before its caller gets -3.
void TstKktDevice::constConnectionThatCannotConnect()
{
    FakeKktDevice kkt;
    kkt.connectDefault = false;
    // Nothing has connected yet: adding the task is what starts the first attempt.
    const QFuture<Answer> future = kkt.addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    QVERIFY(finishes(future));

    const Answer a = future.result();
    QCOMPARE(a.errorCode, -3);
    QCOMPARE(a.error, connectFailure);
    QCOMPARE(a.kktName, QStringLiteral("Касса 1"));
    QVERIFY(a.answer.isEmpty());
    QCOMPARE(kkt.count(QStringLiteral("connect")), 2);
    // The log is read by position, its first two entries being the two attempts. The second must
    // come at least half a second after the first.
    QVERIFY(kkt.calls.at(1).atMs - kkt.calls.at(0).atMs >= 500);
    QVERIFY(kkt.taskQueue.isEmpty());
    QCOMPARE(kkt.taskQueueCount(), 0);
    QVERIFY(kkt.executed().isEmpty());
    QVERIFY(!kkt.deviceBusy());
}

// Without the permanent connection a failure empties the whole queue: ordinary tasks answer -3,
// while the status task between them is dropped with -7.
void TstKktDevice::connectionPerWorkThatCannotConnect()
{
    FakeKktDevice kkt(false);
    kkt.connectDefault = false;
    QSignalSpy executed(&kkt, &Kkt::IDevice::_taskExecuted);

    const QFuture<Answer> first = kkt.addTask(named(QStringLiteral("A")));
    const QFuture<Answer> status = kkt.addTask(kkt.status(), true);
    const QFuture<Answer> second = kkt.addTask(named(QStringLiteral("B")));
    // Holds before the event loop has turned once, so a caller sees the device as busy from the
    // moment work is queued.
    QVERIFY(kkt.deviceBusy());
    QVERIFY(finishes(first) && finishes(second) && finishes(status));

    for (const QFuture<Answer> &f : {first, second}) {
        QCOMPARE(f.result().errorCode, -3);
        QCOMPARE(f.result().error, connectFailure);
    }
    // The status task is dropped: its caller hears the outcome is unknown.
    QCOMPARE(status.result().errorCode, -7);
    QCOMPARE(status.result().error, unknownError);
    // The signal is sent for the two ordinary tasks although neither reached the register; the
    // dropped status task sends none.
    QCOMPARE(executed.count(), 2);
    QVERIFY(kkt.executed().isEmpty());
    QVERIFY(kkt.count(QStringLiteral("disconnect")) >= 1);
    QVERIFY(kkt.taskQueue.isEmpty());
    // The device may stay busy for a while after the last future has finished, so this is waited
    // for and not checked at once.
    QVERIFY(QTest::qWaitFor([&] { return !kkt.deviceBusy(); }, 3000));
}

// An exception from connecting travels through the task's future to the caller, instead of
// becoming an answer with code -3.
void TstKktDevice::connectExceptionPassesOn()
{
    FakeKktDevice kkt;
    kkt.connectFailure = [](QPromise<bool> &p) { p.setException(std::make_exception_ptr(KktPrintingShared::TextException(QStringLiteral("port"), QStringLiteral("gone")))); };
    const QFuture<Answer> future = kkt.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(finishes(future));
    // `result()` rethrows the exception stored in the future. Returning normally would mean it was
    // lost on the way, which is what the `QFAIL` catches.
    try {
        future.result();
        QFAIL("no exception");
    } catch (const KktPrintingShared::TextException &e) {
        QCOMPARE(e.message(), QStringLiteral("port"));
    }
    // One attempt, where a plain refusal gets two: an exception is not retried.
    QCOMPARE(kkt.count(QStringLiteral("connect")), 1);
    QVERIFY(kkt.executed().isEmpty());
}

// `addTask` may be called from other threads. The tasks still run one at a time, and those of one
// thread keep the order in which it added them.
void TstKktDevice::tasksFromThreePoolThreads()
{
    FakeKktDevice kkt;
    kkt.defaultAnswer.delayMs = 150;
    QVERIFY(connectNow(kkt));

    // The outer future is a pool thread's adding job; the inner ones are the answers to the tasks
    // it added.
    QList<QFuture<QList<QFuture<Answer>>>> adders;
    for (int t = 0; t < 3; ++t) {
        adders << QtConcurrent::run([&kkt, t] {
            QList<QFuture<Answer>> futures;
            for (int i = 0; i < 3; ++i)
                futures << kkt.addTask(named(QStringLiteral("T%1-%2").arg(t).arg(i)));
            return futures;
        });
    }
    QList<QFuture<Answer>> all;
    for (auto &adder : adders) {
        QVERIFY(finishes(adder));
        all << adder.result();
    }
    for (const QFuture<Answer> &f : all) {
        QVERIFY(finishes(f, 10000));
        QCOMPARE(f.result().errorCode, 0);
    }

    const QStringList order = kkt.executed();
    QCOMPARE(order.size(), 9);
    for (int t = 0; t < 3; ++t) {
        // The threads interleave freely, so each thread's tasks are filtered out before comparing.
        // For t = 1 the filter "T1-" must leave T1-0, T1-1, T1-2 in that order.
        const QStringList mine = order.filter(QStringLiteral("T%1-").arg(t));
        QCOMPARE(mine, (QStringList{QStringLiteral("T%1-0").arg(t), QStringLiteral("T%1-1").arg(t), QStringLiteral("T%1-2").arg(t)}));
    }
    // One task per tick, none while the register is busy with another.
    QCOMPARE(kkt.maxRunning, 1);
    // Far enough back for the first task to pass the gap check: a start at 0 ms gives 0 - (-1000)
    // = 1000, above 150.
    qint64 previous = -1000;
    for (const auto &call : std::as_const(kkt.calls)) {
        if (call.what != QLatin1String("execute"))
            continue;
        // An answer takes 150 ms, so a smaller gap between two starts would mean that a task went
        // out before the previous one was answered.
        QVERIFY2(call.atMs - previous >= 150, qPrintable(QString::number(call.atMs - previous)));
        previous = call.atMs;
    }
}

// Tasks added while the connection is still being made wait in order and do not start a second
// attempt.
void TstKktDevice::waitingTasksKeepTheirOrder()
{
    FakeKktDevice kkt;
    // The tasks are added at about 0, 60, 120 and 180 ms, all before a connection that takes 200
    // ms.
    kkt.connectDelayMs = 200;
    QList<QFuture<Answer>> futures;
    for (int i = 0; i < 4; ++i) {
        futures << kkt.addTask(named(QString::number(i)));
        QTest::qWait(60);
    }
    for (const auto &f : futures)
        QVERIFY(finishes(f));
    QCOMPARE(kkt.executed(), (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(kkt.count(QStringLiteral("connect")), 1);
}

// Status reads are slipped in behind ordinary tasks by elapsed time, measured here on a clock the
// test moves by hand.
void TstKktDevice::statusTaskCadence()
{
    FakeKktDevice kkt;
    QDateTime now = QDateTime::currentDateTime();
    // Stands for the moment of construction. The device was made just before, so the seconds
    // passed to `at` count from its birth.
    const QDateTime born = now;
    kkt.setLocalClock([&now] { return now; });
    QVERIFY(connectNow(kkt));

    const auto at = [&](int seconds, const QString &task) {
        now = born.addSecs(seconds);
        return kkt.addTask(named(task));
    };
    // Braces evaluate left to right, so the clock only moves forward. 19 s is too early and 21 s
    // passes the first limit of 20, so a status read follows "c". 40 s is 19 s after that and too
    // early; 52 s is 31 s after it and passes the limit of 30, so another follows "e". 53 s is too
    // early again.
    QList<QFuture<Answer>> futures{at(0, "a"), at(19, "b"), at(21, "c"), at(40, "d"), at(52, "e"), at(53, "f")};
    for (const auto &f : futures)
        QVERIFY(finishes(f));
    // The inserted status reads have no future here, so the test waits for the queue to drain. The
    // extra 250 ms would let a surplus read show up.
    QVERIFY(QTest::qWaitFor([&] { return kkt.taskQueue.isEmpty() && !kkt.kktBusy(); }, 3000));
    QTest::qWait(250);
    // The status task follows the first task more than 20 s after
    // construction, then the first more than 30 s after the last one.
    QCOMPARE(kkt.executed(), (QStringList{"a", "b", "c", "Custom", "d", "e", "Custom", "f"}));
    QCOMPARE(kkt.statusAnswers.size(), 2);
}

// `failingCode` is the answer to the second scan task alone; the first succeeds in every row.
void TstKktDevice::scanEnds_data()
{
    QTest::addColumn<int>("failingCode");
    QTest::addColumn<bool>("disconnect");
    QTest::addColumn<bool>("expected");
    QTest::newRow("all answer 0") << 0 << false << true;
    QTest::newRow("one fails") << 12 << false << false;
    QTest::newRow("disconnected meanwhile") << 0 << true << false;
}

// A scan is true when all its tasks answer 0 while the connection holds. In every row it ends with
// one `changed(true)`, failed scans included.
void TstKktDevice::scanEnds()
{
    QFETCH(int, failingCode);
    QFETCH(bool, disconnect);
    QFETCH(bool, expected);

    FakeKktDevice kkt;
    kkt.addScanTask(QStringLiteral("info"));
    kkt.addScanTask(QStringLiteral("fn"));
    // The fields are code, error text, answer and delay in ms. The 100 ms keep the scan running
    // long enough for the disconnection to hit it midway.
    kkt.script(QStringLiteral("info"), {0, {}, {{"model", 1}}, 100});
    kkt.script(QStringLiteral("fn"), {failingCode, failingCode ? QStringLiteral("no fn") : QString(), {}, 100});
    QVERIFY(connectNow(kkt));
    // Created after connecting, so that signals from the connection itself are not counted.
    QSignalSpy changed(&kkt, &Kkt::IDevice::changed);

    const QFuture<bool> scan = kkt.scanKktSettings();
    QVERIFY(!scan.isFinished());
    if (disconnect) {
        // Losing the connection must settle the scan inside this call, with no turn of the event
        // loop in between.
        kkt.setConnected(false);
        QVERIFY(scan.isFinished());
    }
    QVERIFY(finishes(scan));
    QCOMPARE(scan.result(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    if (expected)
        QCOMPARE(kkt.scanAnswers, (QStringList{"info", "fn"}));
}

// Scans do not queue up: a second request during a scan gets false at once and sends nothing, so
// "info" runs once.
void TstKktDevice::secondScanMeanwhileIsFalse()
{
    FakeKktDevice kkt;
    kkt.addScanTask(QStringLiteral("info"));
    kkt.defaultAnswer.delayMs = 100;
    QVERIFY(connectNow(kkt));

    const QFuture<bool> first = kkt.scanKktSettings();
    const QFuture<bool> second = kkt.scanKktSettings();
    QVERIFY(second.isFinished());
    QCOMPARE(second.result(), false);
    QVERIFY(finishes(first));
    QCOMPARE(first.result(), true);
    QCOMPARE(kkt.executed(), QStringList{"info"});
}

// A scan makes the same two connection attempts as a task, but reports failure as false and not as
// an error code.
void TstKktDevice::scanOfUnreachableRegisterIsFalse()
{
    FakeKktDevice kkt;
    kkt.addScanTask(QStringLiteral("info"));
    kkt.connectDefault = false;
    const QFuture<bool> scan = kkt.scanKktSettings();
    QVERIFY(finishes(scan));
    QCOMPARE(scan.result(), false);
    QCOMPARE(kkt.count(QStringLiteral("connect")), 2);
    // The scan tasks stay queued for a later connection.
    QCOMPARE(kkt.taskQueue.size(), 1);
    QVERIFY(kkt.executed().isEmpty());
}

// Destroying the device must answer everything still open, and the answer depends on whether the
// task had already gone to the register.
void TstKktDevice::destroyedDeviceAnswersPending()
{
    auto kkt = std::make_unique<FakeKktDevice>();
    kkt->addScanTask(QStringLiteral("info"));
    // Ten seconds outlast the test, so this task is surely still unanswered when the device is
    // destroyed.
    kkt->script(QStringLiteral("Long"), {0, {}, {}, 10000});
    QVERIFY(connectNow(*kkt));

    const QFuture<Answer> longTask = kkt->addTask(named(QStringLiteral("Long")));
    QVERIFY(QTest::qWaitFor([&] { return kkt->executed().contains(QStringLiteral("Long")); }, 2000));
    const QFuture<Answer> open = kkt->addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    const QFuture<bool> scan = kkt->scanKktSettings();
    // Time enough for a waiting task to start by mistake; the log must still hold "Long" alone.
    QTest::qWait(300);
    QCOMPARE(kkt->executed(), QStringList{"Long"});

    QElapsedTimer clock;
    clock.start();
    // Destruction may not sit out the ten-second answer; the clock checks that it takes less than
    // a second.
    kkt.reset();
    QVERIFY(finishes(open, 1000));
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(open.result().errorCode, -7);
    QCOMPARE(open.result().error, unknownError);
    QVERIFY(open.result().answer.isEmpty());
    // Never sent: its outcome is known.
    QVERIFY(!open.result().outcomeUnknown);
    // The task already with the register: its outcome is unknown, told in
    // the common words and marked; never resent.
    QVERIFY(longTask.isFinished());
    QCOMPARE(longTask.result().errorCode, -7);
    QVERIFY(longTask.result().outcomeUnknown);
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(longTask.result().answer));
    QCOMPARE(longTask.result().error, Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(longTask.result().detail, QStringLiteral("ККТ отключена до ответа на команду"));
    QVERIFY(scan.isFinished());
    QCOMPARE(scan.result(), false);
}

// A task added from another thread must be answered even if the device goes before it has taken
// the task into its queue.
void TstKktDevice::destroyedBeforeTheHandOffArrives()
{
    auto kkt = std::make_unique<FakeKktDevice>();
    QVERIFY(connectNow(*kkt));
    FakeKktDevice *device = kkt.get();
    QFuture<QFuture<Answer>> added = QtConcurrent::run([device] { return device->addTask(QSharedPointer<Kkt::CloseShiftTask>::create()); });
    // addTask returns at once; the hand-off waits for this thread's loop.
    added.waitForFinished();
    // Waiting for the pool thread turned no event loop here, so the hand-off is still undelivered.
    // The wait also ensures that the thread is done with the raw pointer before the device is
    // destroyed.
    const QFuture<Answer> future = added.result();
    QVERIFY(!future.isFinished());
    kkt.reset();
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().errorCode, -7);
    QCOMPARE(future.result().kktName, QStringLiteral("Касса 1"));
}

// Nobody calls `scanKktSettings` here: both scan answers must come from the repeating timer.
void TstKktDevice::rescanPeriodIsSettable()
{
    FakeKktDevice kkt;
    kkt.addScanTask(QStringLiteral("info"));
    QVERIFY(connectNow(kkt));
    QSignalSpy changed(&kkt, &Kkt::IDevice::changed);
    kkt.setRescanPeriod(150);
    QVERIFY(QTest::qWaitFor([&] { return kkt.scanAnswers.size() >= 2; }, 3000));
    QVERIFY(changed.count() >= 1);
}

// The status mark belongs to the task and not to whatever was started last, so answers that arrive
// out of order still reach the right handler.
void TstKktDevice::overlappingTasksKeepTheirStatusMark()
{
    FakeKktDevice kkt;
    // Lets the device start a task while an earlier one is unanswered, which `maxRunning` confirms
    // with 2.
    kkt.holdBusy = false;
    // The status read starts first and answers after 1000 ms; X starts second and answers at once,
    // so the answers come back in reverse.
    kkt.script(QStringLiteral("Custom"), {0, {}, {{"status", "ok"}}, 1000});
    kkt.script(QStringLiteral("X"), {0, {}, {{"x", 1}}, 0});
    QVERIFY(connectNow(kkt));

    const QFuture<Answer> status = kkt.addTask(kkt.status(), true);
    const QFuture<Answer> x = kkt.addTask(named(QStringLiteral("X")));
    QVERIFY(finishes(x) && finishes(status));
    QCOMPARE(kkt.maxRunning, 2);
    // The status answer came after X had started; it still reaches the
    // status handler, and X's answer does not.
    QCOMPARE(kkt.statusAnswers.size(), 1);
    QCOMPARE(kkt.statusAnswers.at(0).object().value("status").toString(), QStringLiteral("ok"));
    QCOMPARE(x.result().answer.object().value("x").toInt(), 1);
}

// No caller is left waiting when its promise is replaced or its task is cleared from the queue.
void TstKktDevice::droppedAndReplacedPromisesAnswer()
{
    FakeKktDevice kkt;
    kkt.defaultAnswer.delayMs = 200;
    QVERIFY(connectNow(kkt));
    // Busy: the work loop starts nothing meanwhile.
    kkt.setBusy(true);
    // The same task object is added twice on purpose: the second promise takes the place of the
    // first.
    const auto task = named(QStringLiteral("same"));
    const QFuture<Answer> first = kkt.addTask(task);
    const QFuture<Answer> second = kkt.addTask(task);
    // The first promise is replaced: its caller is answered at once.
    QVERIFY(first.isFinished());
    QCOMPARE(first.result().errorCode, -7);
    const QFuture<Answer> other = kkt.addTask(named(QStringLiteral("other")));

    kkt.clearTasks();
    QVERIFY(second.isFinished() && other.isFinished());
    QCOMPARE(second.result().errorCode, -7);
    QCOMPARE(other.result().error, unknownError);
    QCOMPARE(kkt.taskQueueCount(), 0);
    // With the device free again the work loop could run leftovers. The wait shows that cleared
    // tasks do not come back.
    kkt.setBusy(false);
    QTest::qWait(300);
    QVERIFY(kkt.executed().isEmpty());
}

// Without the permanent connection the line stays open between queued tasks and is closed once,
// after the last of them.
void TstKktDevice::disconnectsAfterLastTaskWithoutConstConnection()
{
    FakeKktDevice kkt(false);
    const QFuture<Answer> a = kkt.addTask(named(QStringLiteral("a")));
    const QFuture<Answer> b = kkt.addTask(named(QStringLiteral("b")));
    QVERIFY(finishes(a) && finishes(b));
    QCOMPARE(a.result().errorCode, 0);
    QVERIFY(QTest::qWaitFor([&] { return kkt.count(QStringLiteral("disconnect")) == 1; }, 2000));
    QCOMPARE(kkt.calls.last().what, QStringLiteral("disconnect"));
    QVERIFY(!kkt.kktConnected());
}

// `marked` says whether the answer itself carries the mark, `unknown` what the caller must be
// told. `executed` is the expected log, where "Custom" between the two tasks is the state read.
void TstKktDevice::unknownOutcomeReadsTheStateFirst_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<QStringList>("executed");
    const QStringList read{"OpenShift", "Custom", "XReport"};
    const QStringList straight{"OpenShift", "XReport"};
    QTest::newRow("answer lost after sending") << -1 << true << true << read;
    QTest::newRow("link closed after sending") << 2 << true << true << read;
    QTest::newRow("known refusal") << 79 << false << false << straight;
    // The family ended the task it had in hand with no answer at all.
    QTest::newRow("ended -7 without an answer") << -7 << false << true << read;
    // Only a failure can be of unknown outcome: a settled success is done.
    QTest::newRow("settled as done") << 0 << true << false << straight;
}

// After a failure that may have taken effect, the register's state is read before any other task
// goes out, so the next one does not run on a guess.
void TstKktDevice::unknownOutcomeReadsTheStateFirst()
{
    QFETCH(int, code);
    QFETCH(bool, marked);
    QFETCH(bool, unknown);
    QFETCH(QStringList, executed);
    FakeKktDevice kkt;
    const QJsonDocument answer = marked ? Kkt::IDevice::markOutcomeUnknown(QJsonDocument()) : QJsonDocument();
    kkt.script(QStringLiteral("OpenShift"), {code, QStringLiteral("x"), answer.object(), 50});
    const QFuture<Answer> shift = kkt.addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    // Already queued behind it: the state read still goes first.
    const QFuture<Answer> report = kkt.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(finishes(shift) && finishes(report));
    QCOMPARE(shift.result().errorCode, code);
    QCOMPARE(shift.result().outcomeUnknown, unknown);
    // The two differ in two rows. Code -7 arrives unmarked and gains the mark; code 0 arrives
    // marked and keeps it in the answer, though the outcome counts as known.
    QCOMPARE(Kkt::IDevice::isOutcomeUnknown(shift.result().answer), unknown || marked);
    // One rule for the words: the common message, the family's beside it;
    // the message names what may have been done (an opening makes no
    // receipt).
    QCOMPARE(shift.result().error,
             unknown ? Kkt::IDevice::outcomeUnknownText(QStringLiteral("OpenShift")) : QStringLiteral("x"));
    QVERIFY(Kkt::IDevice::outcomeUnknownText(QStringLiteral("OpenShift")) != Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(Kkt::IDevice::outcomeUnknownText(QStringLiteral("Sell")), Kkt::IDevice::outcomeUnknownText());
    QCOMPARE(Kkt::IDevice::outcomeUnknownText(QStringLiteral("Custom")), Kkt::IDevice::outcomeUnknownText());
    // The family's own text moves here when the common message takes its place in `error`;
    // otherwise it stays in `error` and this is empty.
    QCOMPARE(shift.result().detail, unknown ? QStringLiteral("x") : QString());
    QVERIFY(!report.result().outcomeUnknown);
    QTest::qWait(100);
    QCOMPARE(kkt.executed(), executed);
}

// An exception thrown after the hand-off cannot tell whether the register acted, so it becomes
// code -7 with an unknown outcome, its text kept in `detail`.
void TstKktDevice::familyCallThatThrowsIsAnUnknownOutcome()
{
    // A family whose call breaks off with an exception once it has the task.
    class BreakingKkt : public FakeKktDevice
    {
    public:
        void taskExecute(const QSharedPointer<Kkt::ITask> &task) override
        {
            if (task->getNameTask() == QLatin1String("OpenShift")) {
                // Set before the throw, as for a task already in hand. The closing check on
                // `kktBusy()` then proves that the device clears it, without which the queue would
                // stall.
                setBusy(true);
                throw KktPrintingShared::TextException(QStringLiteral("обрыв линии"), QString());
            }
            FakeKktDevice::taskExecute(task);
        }
    };
    BreakingKkt kkt;
    const QFuture<Answer> shift = kkt.addTask(QSharedPointer<Kkt::OpenShiftTask>::create());
    const QFuture<Answer> report = kkt.addTask(QSharedPointer<Kkt::XReportTask>::create());
    QVERIFY(finishes(shift) && finishes(report));
    QCOMPARE(shift.result().errorCode, -7);
    QVERIFY(shift.result().outcomeUnknown);
    QCOMPARE(shift.result().error, Kkt::IDevice::outcomeUnknownText(QStringLiteral("OpenShift")));
    QCOMPARE(shift.result().detail, QStringLiteral("обрыв линии"));
    QCOMPARE(report.result().errorCode, 0);
    // The register's state was read before the next task went out.
    QCOMPARE(kkt.executed(), (QStringList{"Custom", "XReport"}));
    QVERIFY(!kkt.kktBusy());
}

// The mark lives inside the answer document, so adding it must not lose what the answer already
// held.
void TstKktDevice::marksReadBack()
{
    QVERIFY(!Kkt::IDevice::isOutcomeUnknown(QJsonDocument()));
    QVERIFY(!Kkt::IDevice::isOutcomeUnknown(QJsonDocument(QJsonObject{{"outcomeUnknown", false}})));
    const QJsonDocument object = Kkt::IDevice::markOutcomeUnknown(QJsonDocument(QJsonObject{{"xml", "<OK/>"}}));
    QCOMPARE(object.object(), (QJsonObject{{"xml", "<OK/>"}, {"outcomeUnknown", true}}));
    // An array has no room for a named field, so it is moved under "answer" in a new object beside
    // the mark.
    const QJsonDocument array = Kkt::IDevice::markOutcomeUnknown(QJsonDocument(QJsonArray{1, 2}));
    QCOMPARE(array.object(), (QJsonObject{{"answer", QJsonArray{1, 2}}, {"outcomeUnknown", true}}));
    QVERIFY(Kkt::IDevice::isOutcomeUnknown(array));

    // The status read itself is never followed by another one.
    FakeKktDevice kkt;
    // A marked failure of an ordinary task leads to a state read. Were that so for the read
    // itself, a register that keeps failing would be read without end.
    kkt.script(QStringLiteral("Custom"), {-1, QStringLiteral("x"), object.object(), 0});
    QVERIFY(finishes(kkt.addTask(kkt.status(), true)));
    QTest::qWait(200);
    QCOMPARE(kkt.executed(), QStringList{"Custom"});
}

// Checks what a record hands to the database, where an empty text, NULL and 0 mean different
// things.
void TstKktDevice::record()
{
    FakeKktDevice kkt;
    kkt.uuid.clear();
    QVERIFY(!kkt.isValid());
    QCOMPARE(kkt.tableName(), QStringLiteral("kkt"));
    QCOMPARE(Kkt::IDevice::columns().size(), 29);
    kkt.not_sent_count = 0;

    QVariantList row = kkt.toRow();
    QCOMPARE(row.size(), 29);
    // Finds a value by its column's name, which works because the row has the same order and
    // length as `columns()`.
    const auto at = [&row](const char *column) { return row.at(Kkt::IDevice::columns().indexOf(QLatin1String(column))); };
    // Empty identity texts are empty texts, not NULL.
    QCOMPARE(at("uuid").toString(), QString());
    // Qt's SQL drivers store a null `QString` as NULL, so comparing with an empty text is not
    // enough: the value must also be non-null.
    QVERIFY(at("uuid").isValid() && !at("uuid").toString().isNull());
    // An invalid `QVariant` is stored as NULL, which is how unset values are written.
    for (const char *nullColumn : {"terminal_user_id", "legal_entity_id", "fiscal_user_id", "fn_validity_date", "deleted_at", "serial_number", "ofd_error"})
        QVERIFY2(!at(nullColumn).isValid(), nullColumn);
    for (const char *zeroColumn : {"not_sent_count", "created_at", "updated_at"})
        QCOMPARE(at(zeroColumn).toLongLong(), 0);
    QCOMPARE(at("data").toString(), QStringLiteral("{\n}\n"));
    QCOMPARE(at("taxation_types").toString(), QStringLiteral("[\n]\n"));
}

// Zero is treated by field: a `legal_entity_id` of 0 is written as null, while a `created_at` of 0
// stays the number 0.
void TstKktDevice::recordJson()
{
    FakeKktDevice kkt;
    kkt.uuid = QStringLiteral("u-1");
    kkt.legal_entity_id = 0;
    kkt.fn_number = QStringLiteral("99");
    kkt.created_at = 0;
    kkt.data = QJsonObject{{"is_mock", true}};
    const QJsonObject json = kkt.toJson();
    QCOMPARE(json.size(), 29);
    QVERIFY(json.value("legal_entity_id").isNull());
    QVERIFY(json.value("deleted_at").isNull());
    QVERIFY(json.value("serial_number").isNull());
    QCOMPARE(json.value("fn_number").toString(), QStringLiteral("99"));
    QCOMPARE(json.value("created_at").toInteger(), 0);
    QVERIFY(json.value("name").isString());
    // `data` travels as JSON text inside a string and not as a nested object, so it is parsed
    // before comparing.
    QCOMPARE(QJsonDocument::fromJson(json.value("data").toString().toUtf8()).object(), kkt.data);

    FakeKktDevice back;
    back.fromJson(json);
    QCOMPARE(back.uuid, QStringLiteral("u-1"));
    QCOMPARE(back.fn_number, QStringLiteral("99"));
    // `fromJson` does not take over the text form written by `toJson`, so after this round trip
    // both fields are empty while the plain texts are restored.
    QVERIFY(back.data.isEmpty());
    QVERIFY(back.taxation_types.isEmpty());
}

// Pins down what a device reports before it has talked to a register.
void TstKktDevice::constructorDefaults()
{
    // The drawer counts as present for the JSON boolean true alone; the string "true" leaves it
    // off, as does a missing key.
    for (const auto &[settings, drawer] : QList<QPair<QJsonObject, bool>>{
             {{}, false}, {{{"is_have_cashdraw", "true"}}, false}, {{{"is_have_cashdraw", true}}, true}}) {
        FakeKktDevice kkt(true, settings, Kkt::IDevice::Nordek);
        QCOMPARE(kkt.isHaveCashdraw, drawer);
        QCOMPARE(kkt.deviceType, Kkt::IDevice::Nordek);
    }
    FakeKktDevice kkt;
    // -1 marks a number not yet known, which keeps it apart from a real 0; the date is left
    // invalid for the same purpose.
    QCOMPARE(kkt.modelCode(), -1);
    QCOMPARE(kkt.fnNumberOfRegistrations(), -1);
    QCOMPARE(kkt.fnRegistrationsRemaining(), -1);
    QVERIFY(!kkt.deviceDateTime().isValid());
    QVERIFY(!kkt.kktConnected());
    QVERIFY(kkt.constConnection());
}

// Supplies `main` with the application object that the event loops and timers of these tests need.
QTEST_MAIN(TstKktDevice)
#include "tst_kktdevice.moc"
