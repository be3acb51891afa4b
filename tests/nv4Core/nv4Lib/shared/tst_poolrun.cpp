/*
 * Checks that poolRun() runs a callable on a thread pool, given or default, and hands its result
 * or exception back through a QFuture. The last test holds a single-thread pool busy with
 * semaphores, so that a second task has to wait in the queue.
 */
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include "shared/appexception.h"
#include "shared/poolrun.h"

class TstPoolRun : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersFromThePool();
    void keepsMutableState();
    void passesFailures();
    void queuedTaskSeesEarlierWrites();
};

void TstPoolRun::answersFromThePool()
{
    QThreadPool pool;
    QThread *main = QThread::currentThread();
    QFuture<QThread *> where = poolRun(&pool, [] { return QThread::currentThread(); });
    QVERIFY(where.result() != main);

    int ran = 0;
    // The lambda writes to a local by reference, so the wait must come before the read and before
    // the function returns.
    QFuture<void> done = poolRun([&ran] { ran = 7; });
    done.waitForFinished();
    QCOMPARE(ran, 7);
    QCOMPARE(poolRun([] { return QStringLiteral("global"); }).result(), QStringLiteral("global"));
}

void TstPoolRun::keepsMutableState()
{
    QThreadPool pool;
    // The mutable lambda changes its own copy of n, so poolRun() must call it as non-const: 40
    // becomes 42.
    QFuture<int> counted = poolRun(&pool, [n = 40]() mutable {
        ++n;
        return ++n;
    });
    QCOMPARE(counted.result(), 42);
}

void TstPoolRun::passesFailures()
{
    QFuture<int> failed = poolRun([]() -> int { throw TextException(QStringLiteral("message"), QStringLiteral("why")); });
    try {
        failed.waitForFinished();
        // Reached only if waitForFinished() returns without rethrowing.
        QFAIL("the failure was not passed on");
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("message"));
        QCOMPARE(e.description(), QStringLiteral("why"));
    }
}

// A busy pool thread takes the next task from the pool's queue without
// being woken: the values written before the hand-off reach that task.
void TstPoolRun::queuedTaskSeesEarlierWrites()
{
    QThreadPool pool;
    // With one thread, the second task can't start until the first has ended.
    pool.setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    QFuture<void> busy = poolRun(&pool, [&] {
        started.release();
        release.acquire();
    });
    // Waits until the first task holds the thread; otherwise the second might not be queued behind
    // it.
    started.acquire();

    struct Values
    {
        int number = 0;
        QString text;
    };
    // Filled here without a lock, then owned by the task, which deletes it. This thread mustn't
    // touch it after the hand-off.
    auto *values = new Values;
    values->number = 11;
    values->text = QStringLiteral("written before");
    QFuture<QString> read = poolRun(&pool, [values] {
        const QString seen = QString::number(values->number) + QLatin1Char(' ') + values->text;
        delete values;
        return seen;
    });
    // Must follow the second poolRun(), or the pool thread could fall idle first and the queued
    // path would go untested.
    release.release();
    busy.waitForFinished();
    QCOMPARE(read.result(), QStringLiteral("11 written before"));
}

QTEST_GUILESS_MAIN(TstPoolRun)
#include "tst_poolrun.moc"
