#include <QDeadlineTimer>
#include <QException>
#include <QFutureInterface>
#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>

#include "shared/futurechain.h"
#include "shared/handoff.h"
#include "futureerrors.h"
#include "shared/ownerlink.h"

namespace {

using futureerrors::LogicError;
using futureerrors::OtherError;

// A future finished on a thread of its own in Qt's two steps, with a pause
// between them that the test ends: the state says finished while the
// continuation the future holds has not been run yet.
template<typename T>
class SplitFinish
{
public:
    struct Interface : QFutureInterface<T>
    {
        using QFutureInterfaceBase::runContinuation;
    };

    // `settle` reports the result, exception or cancel on the thread.
    explicit SplitFinish(std::function<void(Interface &)> settle)
    {
        m_interface.reportStarted();
        m_thread.reset(QThread::create([this, settle = std::move(settle)] {
            settle(m_interface);
            m_interface.QFutureInterfaceBase::reportFinished(); // first step
            m_marked.release();
            m_resume.acquire();
            m_interface.runContinuation(); // second step
        }));
        m_thread->start();
    }
    ~SplitFinish() { finish(); }

    QFuture<T> future() { return m_interface.future(); }
    // Waits until the future says finished; the second step waits.
    void waitMarked() { m_marked.acquire(); }
    // Lets the thread take its second step and waits for it.
    void finish()
    {
        if (m_thread && !m_thread->isFinished()) {
            m_resume.release();
            m_thread->wait();
        }
    }

private:
    Interface m_interface;
    QSemaphore m_marked;
    QSemaphore m_resume;
    std::unique_ptr<QThread> m_thread;
};

// What a finished future ended with.
struct Outcome
{
    bool canceled = false;
    QByteArray error; // what() of its exception, empty for none
    std::optional<int> value;

    bool operator==(const Outcome &o) const
    {
        return canceled == o.canceled && error == o.error && value == o.value;
    }
};

template<typename T>
Outcome outcomeOf(QFuture<T> f)
{
    Outcome out;
    try {
        f.waitForFinished();
    } catch (const QException &e) {
        out.error = e.what();
    } catch (const std::exception &e) {
        out.error = e.what();
    }
    out.canceled = f.isCanceled();
    if constexpr (!std::is_void_v<T>) {
        if (out.error.isEmpty() && !out.canceled)
            out.value = f.result();
    }
    return out;
}

char *toString(const Outcome &o)
{
    return QTest::toString(QStringLiteral("canceled=%1 error=%2 value=%3")
                               .arg(o.canceled)
                               .arg(QString::fromUtf8(o.error))
                               .arg(o.value ? QString::number(*o.value) : QStringLiteral("none")));
}

QFuture<int> finishedWith(int value)
{
    QPromise<int> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

template<typename E>
QFuture<int> failedWith(E error)
{
    QPromise<int> p;
    p.start();
    p.setException(error);
    p.finish();
    return p.future();
}

QFuture<int> canceledInt()
{
    QPromise<int> p;
    p.start();
    p.future().cancel();
    p.finish();
    return p.future();
}

QFuture<void> canceledVoid()
{
    QPromise<void> p;
    p.start();
    p.future().cancel();
    p.finish();
    return p.future();
}

QFuture<void> failedVoid()
{
    QPromise<void> p;
    p.start();
    p.setException(LogicError("void failed"));
    p.finish();
    return p.future();
}

using Parent = std::function<QFuture<int>()>;
// The same continuation through Qt and through the chain, on a parent.
using Step = std::function<QFuture<int>(QFuture<int>, bool viaChain, int &runs)>;

} // namespace

Q_DECLARE_METATYPE(Parent)
Q_DECLARE_METATYPE(Step)

class TstFutureChain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void behavesAsQtOnAFinishedParent_data();
    void behavesAsQtOnAFinishedParent();
    void voidFutures();
    void attachedBetweenQtsTwoFinishingStepsRunsOnce_data();
    void attachedBetweenQtsTwoFinishingStepsRunsOnce();
    void attachedBeforeTheFinishRunsOnceOnTheFinishingThread();
    void contextVariantsRunOnTheContextsThread();
    void aGoneContextCancels();
    void asyncRunsOnThePool();
    void unwrapFollowsTheInnerFuture();
    void poolChainsUnderContention();
    void whatAStepWroteIsHandedToTheWaiter();
};

void TstFutureChain::behavesAsQtOnAFinishedParent_data()
{
    QTest::addColumn<Parent>("parent");
    QTest::addColumn<Step>("step");

    const QList<QPair<const char *, Parent>> parents{
        {"result", [] { return finishedWith(20); }},
        {"logic error", [] { return failedWith(LogicError("logic")); }},
        {"other error", [] { return failedWith(OtherError("other")); }},
        {"canceled", [] { return canceledInt(); }},
    };
    const QList<QPair<const char *, Step>> steps{
        {"then value",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs](int v) {
                 ++runs;
                 return v + 1;
             };
             return viaChain ? QFuture<int>(chain(f).then(fn)) : f.then(fn);
         }},
        {"then throws",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs](int) -> int {
                 ++runs;
                 throw OtherError("thrown");
             };
             return viaChain ? QFuture<int>(chain(f).then(fn)) : f.then(fn);
         }},
        {"then future",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs](QFuture<int> p) {
                 ++runs;
                 try {
                     return p.result() * 2;
                 } catch (const LogicError &) {
                     return -1;
                 }
             };
             return viaChain ? QFuture<int>(chain(f).then(fn)) : f.then(fn);
         }},
        {"onFailed typed",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs](const LogicError &) {
                 ++runs;
                 return 7;
             };
             return viaChain ? QFuture<int>(chain(f).onFailed(fn)) : f.onFailed(fn);
         }},
        {"onFailed any",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs] {
                 ++runs;
                 return 8;
             };
             return viaChain ? QFuture<int>(chain(f).onFailed(fn)) : f.onFailed(fn);
         }},
        {"onCanceled",
         [](QFuture<int> f, bool viaChain, int &runs) -> QFuture<int> {
             auto fn = [&runs] {
                 ++runs;
                 return 9;
             };
             return viaChain ? QFuture<int>(chain(f).onCanceled(fn)) : f.onCanceled(fn);
         }},
    };
    for (const auto &[pname, parent] : parents) {
        for (const auto &[sname, step] : steps) {
            // Qt's failure handler reads the result of a canceled int future
            // that has none: nothing to compare with.
            if (QByteArray(pname) == "canceled" && QByteArray(sname).startsWith("onFailed"))
                continue;
            QTest::addRow("%s, %s", pname, sname) << parent << step;
        }
    }
}

// Qt's own continuations are safe on a future that finished long ago: the
// chain must end the same way there, and run the function as often.
void TstFutureChain::behavesAsQtOnAFinishedParent()
{
    QFETCH(Parent, parent);
    QFETCH(Step, step);

    int qtRuns = 0;
    const Outcome qt = outcomeOf(step(parent(), false, qtRuns));
    int ourRuns = 0;
    const Outcome ours = outcomeOf(step(parent(), true, ourRuns));
    QCOMPARE(ours, qt);
    QCOMPARE(ourRuns, qtRuns);
}

void TstFutureChain::voidFutures()
{
    // A canceled void future: then cancels, onFailed finishes without a
    // cancel (as Qt's does), onCanceled runs.
    for (bool viaChain : {false, true}) {
        int runs = 0;
        QFuture<void> then = viaChain ? QFuture<void>(chain(canceledVoid()).then([&runs] { ++runs; }))
                                      : canceledVoid().then([&runs] { ++runs; });
        QVERIFY(then.isCanceled());
        QFuture<void> failed = viaChain ? QFuture<void>(chain(canceledVoid()).onFailed([&runs] { ++runs; }))
                                        : canceledVoid().onFailed([&runs] { ++runs; });
        QCOMPARE(failed.isCanceled(), false);
        QFuture<void> canceled = viaChain ? QFuture<void>(chain(canceledVoid()).onCanceled([&runs] { runs += 10; }))
                                          : canceledVoid().onCanceled([&runs] { runs += 10; });
        QVERIFY(canceled.isFinished());
        QCOMPARE(runs, 10);
    }
    // A failed void future reaches a typed handler; then passes it on.
    int handled = 0;
    chain(failedVoid()).onFailed([&handled](const LogicError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("void failed"));
        ++handled;
    });
    QCOMPARE(handled, 1);
    QFuture<int> passed = chain(failedVoid()).then([] { return 1; });
    QCOMPARE(outcomeOf(passed).error, QByteArray("void failed"));
}

using Attach = std::function<QFuture<int>(QFuture<int>, std::atomic<int> &runs)>;

void TstFutureChain::attachedBetweenQtsTwoFinishingStepsRunsOnce_data()
{
    QTest::addColumn<int>("settleAs"); // 0 result, 1 exception, 2 cancel
    QTest::addColumn<Attach>("attach");
    QTest::addColumn<Outcome>("expected");

    const Attach then = [](QFuture<int> f, std::atomic<int> &runs) -> QFuture<int> {
        return chain(f).then([&runs](int v) {
            ++runs;
            return v + 1;
        });
    };
    const Attach failed = [](QFuture<int> f, std::atomic<int> &runs) -> QFuture<int> {
        return chain(f).onFailed([&runs](const LogicError &) {
            ++runs;
            return -1;
        });
    };
    const Attach canceled = [](QFuture<int> f, std::atomic<int> &runs) -> QFuture<int> {
        return chain(f).onCanceled([&runs] {
            ++runs;
            return -2;
        });
    };
    const Attach owner = [](QFuture<int> f, std::atomic<int> &runs) -> QFuture<int> {
        return thenOn(QCoreApplication::instance(), f, [&runs](int v) {
            ++runs;
            return v + 2;
        });
    };
    QTest::newRow("then") << 0 << then << Outcome{false, {}, 42};
    QTest::newRow("onFailed") << 1 << failed << Outcome{false, {}, -1};
    QTest::newRow("onCanceled") << 2 << canceled << Outcome{false, {}, -2};
    QTest::newRow("thenOn owner") << 0 << owner << Outcome{false, {}, 43};
}

// Qt's own continuation attached at this moment runs at once, and again when
// the finishing thread takes its second step, and crashes there. The
// chain's runs once and ends as it should.
void TstFutureChain::attachedBetweenQtsTwoFinishingStepsRunsOnce()
{
    QFETCH(int, settleAs);
    QFETCH(Attach, attach);
    QFETCH(Outcome, expected);

    SplitFinish<int> producer([settleAs](auto &fi) {
        if (settleAs == 0)
            fi.reportResult(41);
        else if (settleAs == 1)
            fi.reportException(LogicError("late"));
        else
            fi.cancel();
    });
    QFuture<int> source = producer.future();
    producer.waitMarked();
    QVERIFY(source.isFinished());

    std::atomic<int> runs{0};
    QFuture<int> result = attach(source, runs);
    producer.finish();
    QVERIFY(QTest::qWaitFor([&] { return result.isFinished(); }, 30000));
    QCOMPARE(outcomeOf(result), expected);
    QCOMPARE(runs.load(), 1);
}

void TstFutureChain::attachedBeforeTheFinishRunsOnceOnTheFinishingThread()
{
    QPromise<int> promise;
    promise.start();
    std::atomic<int> runs{0};
    QThread *ranOn = nullptr;
    QFuture<int> result = chain(promise.future())
                              .then([&](int v) {
                                  ++runs;
                                  ranOn = QThread::currentThread();
                                  return v * 3;
                              })
                              .onFailed([] { return -1; });
    QVERIFY(!result.isFinished());
    std::unique_ptr<QThread> finisher(QThread::create([&promise] {
        promise.addResult(5);
        promise.finish();
    }));
    finisher->start();
    QVERIFY(finisher->wait(30000));
    QCOMPARE(result.result(), 15);
    QCOMPARE(runs.load(), 1);
    QCOMPARE(ranOn, finisher.get());
}

void TstFutureChain::contextVariantsRunOnTheContextsThread()
{
    QObject context;
    QThread *thenOn = nullptr;
    QThread *failedOn = nullptr;
    QThread *canceledOn = nullptr;
    QFuture<int> a = chain(poolRun([] { return 2; })).then(&context, [&](int v) {
        thenOn = QThread::currentThread();
        return v + 1;
    });
    QFuture<int> b = chain(poolRun([]() -> int { throw LogicError("x"); })).onFailed(&context, [&] {
        failedOn = QThread::currentThread();
        return 5;
    });
    QFuture<int> c = chain(canceledInt()).onCanceled(&context, [&] {
        canceledOn = QThread::currentThread();
        return 6;
    });
    // Posted to this thread: nothing has run before its event loop turns.
    QVERIFY(QTest::qWaitFor([&] { return a.isFinished() && b.isFinished() && c.isFinished(); }, 30000));
    QCOMPARE(a.result(), 3);
    QCOMPARE(b.result(), 5);
    QCOMPARE(c.result(), 6);
    QCOMPARE(thenOn, QThread::currentThread());
    QCOMPARE(failedOn, QThread::currentThread());
    QCOMPARE(canceledOn, QThread::currentThread());
}

void TstFutureChain::aGoneContextCancels()
{
    auto *context = new QObject;
    bool ran = false;
    QPromise<int> promise;
    promise.start();
    QFuture<int> result = chain(promise.future()).then(context, [&ran](int v) {
        ran = true;
        return v;
    });
    // Finished on another thread: the work is posted to this one and waits
    // for its event loop.
    std::unique_ptr<QThread> finisher(QThread::create([&promise] {
        promise.addResult(1);
        promise.finish();
    }));
    finisher->start();
    QVERIFY(finisher->wait(30000));
    delete context;
    QVERIFY(QTest::qWaitFor([&] { return result.isFinished(); }, 30000));
    QVERIFY(result.isCanceled());
    QVERIFY(!ran);
}

void TstFutureChain::asyncRunsOnThePool()
{
    QThread *ranOn = nullptr;
    QFuture<int> result = chain(finishedWith(4)).then(QtFuture::Launch::Async, [&ranOn](int v) {
        ranOn = QThread::currentThread();
        return v * v;
    });
    QVERIFY(QTest::qWaitFor([&] { return result.isFinished(); }, 30000));
    QCOMPARE(result.result(), 16);
    QVERIFY(ranOn && ranOn != QThread::currentThread());
    // A failed parent passes its exception on without reaching the pool.
    QFuture<int> failed = chain(failedWith(OtherError("no"))).then(QtFuture::Launch::Async, [](int v) { return v; });
    QCOMPARE(outcomeOf(failed).error, QByteArray("no"));
}

void TstFutureChain::unwrapFollowsTheInnerFuture()
{
    QPromise<int> inner;
    inner.start();
    QFuture<int> innerFuture = inner.future();
    QFuture<int> result = chain(finishedWith(1)).then([innerFuture](int) { return innerFuture; }).unwrap();
    QVERIFY(!result.isFinished());
    inner.addResult(11);
    inner.finish();
    QCOMPARE(result.result(), 11);

    QFuture<int> failedOuter = chain(failedWith(LogicError("outer"))).then([](int) { return finishedWith(0); }).unwrap();
    QCOMPARE(outcomeOf(failedOuter).error, QByteArray("outer"));
    QFuture<int> canceledInner = chain(finishedWith(1)).then([](int) { return canceledInt(); }).unwrap();
    QVERIFY(outcomeOf(canceledInner).canceled);
}

// Pool tasks that end while their callers chain onto them, as the program
// does with every query: each function runs once, every chain ends.
void TstFutureChain::poolChainsUnderContention()
{
    constexpr int kRounds = 2000;
    std::atomic<int> thens{0};
    std::atomic<int> failures{0};
    QList<QFuture<int>> results;
    for (int i = 0; i < kRounds; ++i) {
        const bool fail = i % 3 == 0;
        results << chain(poolRun([i, fail]() -> int {
                       if (fail)
                           throw LogicError("round");
                       return i;
                   }))
                       .then([&thens](int v) {
                           ++thens;
                           return v;
                       })
                       .onFailed([&failures](const LogicError &) {
                           ++failures;
                           return -1;
                       });
    }
    for (int i = 0; i < kRounds; ++i)
        QCOMPARE(results[i].result(), i % 3 == 0 ? -1 : i);
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(failures.load(), (kRounds + 2) / 3);
    QCOMPARE(thens.load(), kRounds - failures.load());
}

// A thread that sees a chain finished and takes the hand-off sees what its
// last step wrote: a value outside the chain, the result, the exception.
// The waiter polls isFinished() as the tests' waits do, so the only order
// the thread sanitizer build can see is the chain's own hand-off.
void TstFutureChain::whatAStepWroteIsHandedToTheWaiter()
{
    struct Written
    {
        int value = 0;
        QString text;
    };
    for (int i = 0; i < 200; ++i) {
        auto written = std::make_shared<Written>();
        const bool fail = i % 2 == 1;
        QFuture<int> result = chain(poolRun([i] { return i; })).then([written, fail](int v) {
            written->value = v + 1;
            written->text = QStringLiteral("step %1").arg(v);
            if (fail)
                throw LogicError("step failed");
            return written->value * 2;
        });
        QDeadlineTimer deadline(30000);
        while (!result.isFinished() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(result.isFinished());
        handOffTaken();
        QCOMPARE(written->value, i + 1);
        QCOMPARE(written->text, QStringLiteral("step %1").arg(i));
        // A failed future also says canceled, as with Qt.
        const Outcome expected = fail ? Outcome{true, "step failed", {}} : Outcome{false, {}, (i + 1) * 2};
        QCOMPARE(outcomeOf(result), expected);
    }
}

QTEST_MAIN(TstFutureChain)
#include "tst_futurechain.moc"
