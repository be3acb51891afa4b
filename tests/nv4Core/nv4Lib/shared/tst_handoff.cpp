#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <stdexcept>
#include <utility>

#include "shared/appexception.h"
#include "shared/handoff.h"

namespace {

// A one-thread pool whose thread is held busy until free(): the tasks
// started meanwhile wait in its queue, and the thread takes them from there
// without being woken.
class BusyPool
{
public:
    BusyPool()
    {
        pool.setMaxThreadCount(1);
        m_busy = poolRun(&pool, [this] {
            m_started.release();
            m_release.acquire();
        });
        m_started.acquire();
    }
    ~BusyPool() { free(); }

    void free()
    {
        if (std::exchange(m_freed, true))
            return;
        m_release.release();
        m_busy.waitForFinished();
    }

    QThreadPool pool;

private:
    QSemaphore m_started;
    QSemaphore m_release;
    QFuture<void> m_busy;
    bool m_freed = false;
};

} // namespace

class TstHandOff : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersFromThePool();
    void keepsMutableState();
    void passesFailures();
    void wrapsOtherExceptions();
    void letsGoOfTheTaskBeforeItsFutureFinishes();
    void waiterRunsAQueuedTask();
    void skipsATaskCanceledBeforeItStarts();
    void queuedTaskSeesEarlierWrites();
    void queuedTasksSeeTheirCaptures();
    void postsToTheContextsThread();
    void dropsPostsToDestroyedContext();
};

void TstHandOff::answersFromThePool()
{
    QThreadPool pool;
    QThread *main = QThread::currentThread();
    QFuture<QThread *> where = poolRun(&pool, [] { return QThread::currentThread(); });
    QVERIFY(where.result() != main);

    int ran = 0;
    QFuture<void> done = poolRun([&ran] { ran = 7; });
    done.waitForFinished();
    // The task's write is handed back once its future has finished.
    handOffTaken();
    QCOMPARE(ran, 7);
    QCOMPARE(poolRun([] { return QStringLiteral("global"); }).result(), QStringLiteral("global"));
}

void TstHandOff::keepsMutableState()
{
    QThreadPool pool;
    QFuture<int> counted = poolRun(&pool, [n = 40]() mutable {
        ++n;
        return ++n;
    });
    QCOMPARE(counted.result(), 42);
}

void TstHandOff::passesFailures()
{
    QFuture<int> failed = poolRun([]() -> int { throw TextException(QStringLiteral("message"), QStringLiteral("why")); });
    try {
        failed.waitForFinished();
        QFAIL("the failure was not passed on");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("message"));
        QCOMPARE(e.description(), QStringLiteral("why"));
    }
}

// An exception that is no QException reaches the waiter wrapped, as with
// QtConcurrent::run.
void TstHandOff::wrapsOtherExceptions()
{
    QFuture<int> failed = poolRun([]() -> int { throw std::runtime_error("plain"); });
    try {
        failed.waitForFinished();
        QFAIL("the failure was not passed on");
    } catch (const QUnhandledException &e) {
        QVERIFY(e.exception());
        try {
            std::rethrow_exception(e.exception());
        } catch (const std::runtime_error &inner) {
            QCOMPARE(QByteArray(inner.what()), QByteArray("plain"));
        }
    }
}

// What the task holds is let go on the pool thread before its future
// finishes, whether it returned or threw.
void TstHandOff::letsGoOfTheTaskBeforeItsFutureFinishes()
{
    auto held = std::make_shared<int>(5);
    std::weak_ptr<int> watched = held;
    QFuture<int> read = poolRun([held = std::move(held)] { return *held; });
    read.waitForFinished();
    handOffTaken();
    QVERIFY(watched.expired());
    QCOMPARE(read.result(), 5);

    held = std::make_shared<int>(6);
    watched = held;
    QFuture<void> failed = poolRun([held = std::move(held)] {
        if (*held == 6)
            throw TextException(QStringLiteral("message"), QString());
    });
    QVERIFY_THROWS_EXCEPTION(AppException, failed.waitForFinished());
    handOffTaken();
    QVERIFY(watched.expired());
}

// A thread that waits for a task still queued behind a busy pool thread
// takes it from the queue and runs it itself, as with QtConcurrent::run.
void TstHandOff::waiterRunsAQueuedTask()
{
    BusyPool busy;

    QFuture<QThread *> queued = poolRun(&busy.pool, [] { return QThread::currentThread(); });
    std::unique_ptr<QThread> waiter(QThread::create([queued]() mutable { queued.waitForFinished(); }));
    // Also when the waiter does not take it: the pool thread then does.
    const auto unblock = qScopeGuard([&] {
        busy.free();
        waiter->wait();
    });
    waiter->start();
    QTRY_VERIFY(queued.isFinished());
    QCOMPARE(queued.result(), waiter.get());
}

// A task whose future is canceled while it waits in the queue never runs;
// its future finishes canceled.
void TstHandOff::skipsATaskCanceledBeforeItStarts()
{
    BusyPool busy;

    std::atomic<bool> ran{false};
    QFuture<int> skipped = poolRun(&busy.pool, [&ran] {
        ran = true;
        return 1;
    });
    skipped.cancel();
    busy.free();
    QVERIFY(busy.pool.waitForDone());
    QVERIFY(skipped.isFinished());
    QVERIFY(skipped.isCanceled());
    QVERIFY(!ran.load());
}

// A busy pool thread takes the next task from the pool's queue without
// being woken: the values written before the hand-off reach that task.
void TstHandOff::queuedTaskSeesEarlierWrites()
{
    BusyPool busy;

    struct Values
    {
        int number = 0;
        QString text;
    };
    auto *values = new Values;
    values->number = 11;
    values->text = QStringLiteral("written before");
    QFuture<QString> read = poolRun(&busy.pool, [values] {
        const QString seen = QString::number(values->number) + QLatin1Char(' ') + values->text;
        delete values;
        return seen;
    });
    busy.free();
    QCOMPARE(read.result(), QStringLiteral("11 written before"));
}

// The same for tasks that hold what they read through shared pointers: each
// one the busy pool thread takes next sees the values and the pointers.
void TstHandOff::queuedTasksSeeTheirCaptures()
{
    BusyPool busy;

    QList<QFuture<QString>> reads;
    for (int i = 0; i < 20; ++i) {
        const auto text = std::make_shared<const QString>(QStringLiteral("text %1").arg(i));
        reads << poolRun(&busy.pool, [text] { return *text; });
    }
    busy.free();
    for (int i = 0; i < reads.size(); ++i)
        QCOMPARE(reads[i].result(), QStringLiteral("text %1").arg(i));
}

// A call posted from a pool thread runs later, on the context's thread,
// with the values the pool thread wrote before posting.
void TstHandOff::postsToTheContextsThread()
{
    QObject context;
    QThread *ranOn = nullptr;
    QString seen;
    poolRun([&context, &ranOn, &seen] {
        const QString written = QStringLiteral("from the pool");
        postQueued(&context, [&ranOn, &seen, written] {
            ranOn = QThread::currentThread();
            seen = written;
        });
    }).waitForFinished();
    QVERIFY(!ranOn); // not before the event loop turns
    QTRY_VERIFY(ranOn);
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(seen, QStringLiteral("from the pool"));

    // Also from the context's own thread: later, never at once.
    bool called = false;
    postQueued(&context, [&called] { called = true; });
    QVERIFY(!called);
    QTRY_VERIFY(called);
}

void TstHandOff::dropsPostsToDestroyedContext()
{
    bool called = false;
    {
        QObject context;
        postQueued(&context, [&called] { called = true; });
    }
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TstHandOff)
#include "tst_handoff.moc"
