#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include "shared/appexception.h"
#include "shared/handoff.h"

class TstHandOff : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersFromThePool();
    void keepsMutableState();
    void passesFailures();
    void queuedTaskSeesEarlierWrites();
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

// A busy pool thread takes the next task from the pool's queue without
// being woken: the values written before the hand-off reach that task.
void TstHandOff::queuedTaskSeesEarlierWrites()
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    QFuture<void> busy = poolRun(&pool, [&] {
        started.release();
        release.acquire();
    });
    started.acquire();

    struct Values
    {
        int number = 0;
        QString text;
    };
    auto *values = new Values;
    values->number = 11;
    values->text = QStringLiteral("written before");
    QFuture<QString> read = poolRun(&pool, [values] {
        const QString seen = QString::number(values->number) + QLatin1Char(' ') + values->text;
        delete values;
        return seen;
    });
    release.release();
    busy.waitForFinished();
    QCOMPARE(read.result(), QStringLiteral("11 written before"));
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
