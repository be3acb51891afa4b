/*
 * Checks that OrderRunGate holds back a run while an earlier one with the same command and order
 * is still going, and lets runs with another command or order start at once. The tests hand the
 * gate start callbacks and finish most of the resulting futures by hand, so they can see which
 * callbacks were called between two ends. Each test finishes its runs and expects busyCount() to
 * be 0 again, because the gate is used through static calls and has no object that a test could
 * throw away.
 */
#include <QJSValue>
#include <QPromise>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "flows/orderrungate.h"
#include "shared/appexception.h"
#include "testsupport.h"

using Result = QList<QJSValue>;

namespace {

// A run whose end the test decides.
struct HeldRun
{
    std::shared_ptr<QPromise<Result>> promise = std::make_shared<QPromise<Result>>();
    int started = 0;

    // The callback captures this, so the HeldRun must stay alive and in place until the gate has
    // called it. A waiting run is called only after the one before it has ended.
    std::function<QFuture<Result>()> start()
    {
        return [this] {
            ++started;
            promise->start();
            return promise->future();
        };
    }
    void end(const QString &text)
    {
        // The result has to be added before finish(), as QPromise takes no results once it is
        // finished.
        promise->addResult(Result{QJSValue(text)});
        promise->finish();
    }
};

// Waits at most 5 seconds and then returns a marker text, so a run that never ends fails a
// comparison instead of blocking in result().
QString first(QFuture<Result> future)
{
    if (!testsupport::waitForFinished(future, 5000))
        return QStringLiteral("<not finished>");
    const Result result = future.result();
    return result.isEmpty() ? QString() : result.first().toString();
}

} // namespace

class TstOrderRunGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsOfOneOrderFollowEachOther();
    void otherOrdersAndCommandsGoAtOnce();
    void aCancelledRunLetsTheNextGo();
    void aStartThatThrowsLetsTheNextGo();
};

void TstOrderRunGate::runsOfOneOrderFollowEachOther()
{
    HeldRun a, b, c;
    QFuture<Result> fa = OrderRunGate::run("put", "o-1", a.start());
    QFuture<Result> fb = OrderRunGate::run("put", "o-1", b.start());
    QFuture<Result> fc = OrderRunGate::run("put", "o-1", c.start());
    QCOMPARE(a.started, 1);
    QCOMPARE(b.started, 0);
    QCOMPARE(c.started, 0);
    // Three runs of one command and order count as one busy entry, whether they are running or
    // waiting.
    QCOMPARE(OrderRunGate::busyCount(), 1);

    a.end("a");
    QCOMPARE(first(fa), QStringLiteral("a"));
    QCOMPARE(b.started, 1);
    QCOMPARE(c.started, 0);
    QVERIFY(!fb.isFinished());

    b.end("b");
    QCOMPARE(first(fb), QStringLiteral("b"));
    QCOMPARE(c.started, 1);
    c.end("c");
    QCOMPARE(first(fc), QStringLiteral("c"));
    QCOMPARE(OrderRunGate::busyCount(), 0);

    // Once all have ended, a new run starts at once.
    HeldRun d;
    QFuture<Result> fd = OrderRunGate::run("put", "o-1", d.start());
    QCOMPARE(d.started, 1);
    d.end("d");
    QCOMPARE(first(fd), QStringLiteral("d"));
    QCOMPARE(OrderRunGate::busyCount(), 0);
}

void TstOrderRunGate::otherOrdersAndCommandsGoAtOnce()
{
    HeldRun a, b, c;
    QFuture<Result> fa = OrderRunGate::run("put", "o-1", a.start());
    QFuture<Result> fb = OrderRunGate::run("put", "o-2", b.start());
    QFuture<Result> fc = OrderRunGate::run("precheck", "o-1", c.start());
    QCOMPARE(a.started + b.started + c.started, 3);
    QCOMPARE(OrderRunGate::busyCount(), 3);
    // Ended in reverse order of starting, with the first still open, to show that none of the
    // three waits for another.
    c.end("c");
    b.end("b");
    QCOMPARE(first(fc), QStringLiteral("c"));
    QCOMPARE(first(fb), QStringLiteral("b"));
    QVERIFY(!fa.isFinished());
    a.end("a");
    QCOMPARE(first(fa), QStringLiteral("a"));
    QCOMPARE(OrderRunGate::busyCount(), 0);
}

void TstOrderRunGate::aCancelledRunLetsTheNextGo()
{
    HeldRun a, b;
    QFuture<Result> fa = OrderRunGate::run("put", "o-3", a.start());
    QFuture<Result> fb = OrderRunGate::run("put", "o-3", b.start());
    a.promise->future().cancel();
    // Cancelling alone does not finish a future, so the promise is finished too. It carries no
    // result, yet fa must deliver one with the message and the command name.
    a.promise->finish();
    QVERIFY(testsupport::waitForFinished(fa, 5000));
    QCOMPARE(fa.result().value(0).toString(), QStringLiteral("Команда прервана"));
    QCOMPARE(fa.result().value(1).toString(), QStringLiteral("put"));
    QCOMPARE(b.started, 1);
    b.end("b");
    QCOMPARE(first(fb), QStringLiteral("b"));
    QCOMPARE(OrderRunGate::busyCount(), 0);
}

void TstOrderRunGate::aStartThatThrowsLetsTheNextGo()
{
    HeldRun b;
    QFuture<Result> fa = OrderRunGate::run("put", "o-4", []() -> QFuture<Result> {
        throw TextException(QStringLiteral("сбой"), QString());
    });
    QFuture<Result> fb = OrderRunGate::run("put", "o-4", b.start());
    QVERIFY(testsupport::waitForFinished(fa, 5000));
    bool failed = false;
    try {
        // The future is already finished here. This call is made because it rethrows the exception
        // stored in the future.
        fa.waitForFinished();
    } catch (const TextException &e) {
        failed = e.message() == QStringLiteral("сбой");
    }
    QVERIFY(failed);
    QCOMPARE(b.started, 1);
    b.end("b");
    QCOMPARE(first(fb), QStringLiteral("b"));
    QCOMPARE(OrderRunGate::busyCount(), 0);
}

QTEST_MAIN(TstOrderRunGate)
#include "tst_orderrungate.moc"
