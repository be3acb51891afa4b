/*
 * Tests OwnerLink and the continuations thenOn, onFailedOn and onCanceledOn, which tie work to a
 * QObject: a function runs on the owner's thread, or not at all once the owner is gone. The main
 * thread is the owner's thread in all but one test, so posted calls arrive only while the test
 * turns the event loop. Semaphores hold pool work back where a test needs the continuation
 * attached, or the owner deleted, before the work ends. The race tests accept either outcome per
 * round, a result or a cancel, but require that the future finishes.
 */
#include <QException>
#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

#include "shared/handoff.h"
#include "futureerrors.h"
#include "shared/ownerlink.h"

namespace {

using futureerrors::LogicError;
using futureerrors::OtherError;

// An owner whose continuations write into it: a call that reached it after
// it had gone would write into freed memory (and the address sanitizer
// would say so).
class Owner : public QObject
{
public:
    ~Owner() override { ++destroyed; }

    int value = 0;
    // Set by continuations to the thread they ran on, for the test to compare afterwards.
    QThread *ranOn = nullptr;
    static inline std::atomic<int> destroyed{0};
};

// A future that fails with `error` on a pool thread.
template<typename T, typename E>
QFuture<T> failing(E error)
{
    // The return type must be spelled out: a lambda that only throws would deduce void and give a
    // QFuture<void> for any T.
    return poolRun([error]() -> T { throw error; });
}

// Gives a future that is already finished as canceled. cancel() alone does not finish it, so
// finish() has to follow.
QFuture<int> canceled()
{
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    future.cancel();
    promise.finish();
    return future;
}

} // namespace

class TstOwnerLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void postsToTheOwnersThreadLater();
    void closesWhenTheOwnerGoes();
    void closeIsIdempotentAndStopsUse();
    void oneLinkPerOwner();
    void thenRunsOnTheOwnersThreadWithTheResult();
    void thenRunsAtOnceWhenFinishedOnTheOwnersThread();
    void thenPassesFailureOn();
    void thenGivesTheFailedFutureToAHandlerThatTakesIt();
    void thenPassesCancelOn();
    void thenNeverRunsAfterTheOwnerWent();
    void thenRacesTheOwnersDestructor();
    void thenOnAnOwnerInAnotherThread();
    void onFailedHandlesTheFailureOnTheOwnersThread();
    void onFailedPassesOtherFailuresAndResults();
    void onFailedWithoutArgumentHandlesAny();
    void onFailedNeverRunsAfterTheOwnerWent();
    void onCanceledRunsOnlyForACancel();
    void onCanceledNeverRunsAfterTheOwnerWent();
};

void TstOwnerLink::postsToTheOwnersThreadLater()
{
    Owner owner;
    const auto link = OwnerLink::of(&owner);
    QVERIFY(link->isOpen());
    QCOMPARE(link->owner(), &owner);

    QThread *ranOn = nullptr;
    QString seen;
    bool posted = false;
    // Blocking here keeps the captured locals valid for the pool function and leaves this thread's
    // event loop idle, so the posted call stays queued. The string is captured by value in the
    // inner lambda because it dies with the pool function.
    poolRun([link, &ranOn, &seen, &posted] {
        const QString written = QStringLiteral("from the pool");
        posted = link->post([&ranOn, &seen, written] {
            ranOn = QThread::currentThread();
            seen = written;
        });
    }).waitForFinished();
    // Taken before reading `posted`, which another thread wrote.
    handOffTaken();
    QVERIFY(posted);
    QVERIFY(!ranOn); // not before the event loop turns
    QTRY_VERIFY(ranOn);
    QCOMPARE(ranOn, QThread::currentThread());
    QCOMPARE(seen, QStringLiteral("from the pool"));

    // From the owner's own thread too: later, never at once.
    bool called = false;
    QVERIFY(link->post([&called] { called = true; }));
    QVERIFY(!called);
    QTRY_VERIFY(called);
}

void TstOwnerLink::closesWhenTheOwnerGoes()
{
    bool called = false;
    // Declared outside the block so that the link outlives the owner and can still be asked
    // afterwards.
    std::shared_ptr<OwnerLink> link;
    {
        Owner owner;
        link = OwnerLink::of(&owner);
        // Queued before the owner goes: dropped with it.
        QVERIFY(link->post([&called] { called = true; }));
    }
    QVERIFY(!link->isOpen());
    QVERIFY(!link->post([&called] { called = true; }));
    bool used = false;
    // A refused use() must both return false and leave its function uncalled; `used` checks the
    // second half.
    QVERIFY(!link->use([&used](QObject *) { used = true; }));
    // Delivers whatever might still be queued, so that an untouched `called` means the call was
    // dropped and not merely waiting.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!called);
    QVERIFY(!used);
}

void TstOwnerLink::closeIsIdempotentAndStopsUse()
{
    Owner owner;
    const auto link = OwnerLink::of(&owner);
    QObject *seen = nullptr;
    // Recursive: a use may use the link again.
    QVERIFY(link->use([&](QObject *o) { QVERIFY(link->use([&](QObject *inner) { seen = inner == o ? o : nullptr; })); }));
    // `seen` is set only if the nested use() ran and was handed the same object as the outer one.
    QCOMPARE(seen, &owner);

    bool called = false;
    QVERIFY(link->post([&called] { called = true; }));
    // The owner stays alive throughout this test, so it is the close alone that stops later calls.
    // The second close must change nothing.
    link->close();
    link->close();
    QVERIFY(!link->isOpen());
    QVERIFY(!link->use([](QObject *) {}));
    QVERIFY(!link->post([] {}));
    // A call queued before the close does not run after it either.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TstOwnerLink::oneLinkPerOwner()
{
    Owner a;
    Owner b;
    const auto first = OwnerLink::of(&a);
    // Compares the shared pointers themselves: asking twice for one owner must give the same link
    // object, not an equal one.
    QCOMPARE(OwnerLink::of(&a), first);
    QVERIFY(OwnerLink::of(&b) != first);
    // A child of its own is the link's only trace on the owner.
    QCOMPARE(a.children().size(), 1);
}

void TstOwnerLink::thenRunsOnTheOwnersThreadWithTheResult()
{
    Owner owner;
    QThread *const main = QThread::currentThread();
    QThreadPool pool;
    // Holds the work until thenOn has been called, so the continuation is attached to an
    // unfinished future and must travel from the pool thread to this one.
    QSemaphore go;
    QFuture<int> work = poolRun(&pool, [&go] {
        go.acquire();
        return 20;
    });
    QFuture<QString> done = thenOn(&owner, work, [&owner](int n) {
        owner.ranOn = QThread::currentThread();
        owner.value = n;
        return QString::number(n + 1);
    });
    go.release();
    QTRY_VERIFY(done.isFinished());
    // The work's 20 reaches the continuation as n, which stores it in the owner and returns "21"
    // as the new future's result.
    QCOMPARE(done.result(), QStringLiteral("21"));
    QCOMPARE(owner.ranOn, main);
    QCOMPARE(owner.value, 20);

    // A void future and a void continuation, chained.
    QFuture<void> chained = thenOn(&owner, poolRun([] {}), [&owner] { owner.value = 5; });
    // Attached to the future of the previous continuation, so it must see the 5 written there: 5 *
    // 2 gives 10.
    QFuture<int> next = thenOn(&owner, chained, [&owner] { return owner.value * 2; });
    QTRY_VERIFY(next.isFinished());
    QCOMPARE(next.result(), 10);
}

void TstOwnerLink::thenRunsAtOnceWhenFinishedOnTheOwnersThread()
{
    Owner owner;
    bool ran = false;
    // The parent is finished and this is the owner's thread, so the function runs inside the
    // thenOn call. No event loop turns before the check below, unlike OwnerLink::post, which
    // defers even on the owner's own thread.
    QFuture<void> done = thenOn(&owner, QtFuture::makeReadyFuture(3), [&ran](int n) { ran = n == 3; });
    QVERIFY(ran);
    QVERIFY(done.isFinished());
    QVERIFY(!done.isCanceled());
}

void TstOwnerLink::thenPassesFailureOn()
{
    Owner owner;
    bool ran = false;
    // A function that takes the plain value has nothing to be called with when the parent failed;
    // it is skipped and the exception moves on to `done`.
    QFuture<int> done = thenOn(&owner, failing<int>(OtherError("broken")), [&ran](int n) {
        ran = true;
        return n;
    });
    QTRY_VERIFY(done.isFinished());
    QVERIFY(!ran);
    try {
        // Waiting on a failed future rethrows its exception, so the next line is reached only if
        // the failure got lost.
        done.waitForFinished();
        QFAIL("the failure was not passed on");
    } catch (const OtherError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("broken"));
    }

    // A continuation that throws fails its future.
    QFuture<void> thrown = thenOn(&owner, poolRun([] { return 1; }), [](int) { throw OtherError("thrown"); });
    QTRY_VERIFY(thrown.isFinished());
    QVERIFY_THROWS_EXCEPTION(OtherError, thrown.waitForFinished());
}

void TstOwnerLink::thenGivesTheFailedFutureToAHandlerThatTakesIt()
{
    Owner owner;
    // The parameter type decides: a function taking the QFuture itself is called for a failed
    // parent too, and result() then rethrows inside it, where it can be caught.
    QFuture<QString> done = thenOn(&owner, failing<int>(OtherError("inside")), [&owner](QFuture<int> parent) {
        owner.ranOn = QThread::currentThread();
        try {
            return QString::number(parent.result());
        } catch (const OtherError &e) {
            return QString::fromLatin1(e.what());
        }
    });
    QTRY_VERIFY(done.isFinished());
    QCOMPARE(done.result(), QStringLiteral("inside"));
    QCOMPARE(owner.ranOn, QThread::currentThread());
}

void TstOwnerLink::thenPassesCancelOn()
{
    Owner owner;
    bool ran = false;
    QFuture<int> done = thenOn(&owner, canceled(), [&ran](int n) {
        ran = true;
        return n;
    });
    QTRY_VERIFY(done.isFinished());
    QVERIFY(done.isCanceled());
    QVERIFY(!ran);

    // Also when the handler would take the future.
    QFuture<void> taking = thenOn(&owner, canceled(), [&ran](QFuture<int>) { ran = true; });
    QTRY_VERIFY(taking.isFinished());
    QVERIFY(taking.isCanceled());
    QVERIFY(!ran);
}

void TstOwnerLink::thenNeverRunsAfterTheOwnerWent()
{
    QThreadPool pool;
    QSemaphore go;
    QFuture<int> work = poolRun(&pool, [&go] {
        go.acquire();
        return 1;
    });
    bool ran = false;
    auto *owner = new Owner;
    // The raw owner pointer is deliberate in the sense that nothing here guards it: only the link
    // keeps this function from reading a deleted object.
    QFuture<int> done = thenOn(owner, work, [&ran, owner](int n) {
        ran = true;
        return owner->value + n;
    });
    // The order is the point: the owner goes first, and only then may the work finish and look for
    // it.
    delete owner;
    go.release();
    // The future must still finish, as canceled, or whoever waits on it would wait forever.
    QTRY_VERIFY(done.isFinished());
    QVERIFY(done.isCanceled());
    QVERIFY(!ran);
}

// The pool work ends just as the owner is destroyed, many times over: the
// continuation never runs on a gone owner, nothing crashes, and every
// returned future finishes (with the result or canceled).
void TstOwnerLink::thenRacesTheOwnersDestructor()
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    constexpr int rounds = 2000;
    std::atomic<int> ranOnGone{0};
    int ran = 0;
    int canceledCount = 0;
    for (int i = 0; i < rounds; ++i) {
        auto *owner = new Owner;
        // Shared with the continuation and outlives the owner, so the continuation can ask whether
        // the owner is gone without touching it.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        // The task keeps its own reference, so the semaphore lives until the task is through with
        // it even if the round ends first.
        auto go = std::make_shared<QSemaphore>();
        QFuture<int> work = poolRun(&pool, [go, i] {
            go->acquire();
            return i;
        });
        QFuture<int> done = thenOn(owner, work, [owner, alive, &ranOnGone](int n) {
            if (!alive->load())
                ++ranOnGone;
            owner->value = n;
            return n;
        });
        // A second continuation on the same owner, behind the first, so that the cancel has to
        // travel through both.
        QFuture<int> handled = onFailedOn(owner, done, [owner]() {
            owner->value = -1;
            return -1;
        });
        go->release();
        // Vary the moment so that the end of the work falls before, on and
        // after the destruction.
        if (i % 4 == 1) {
            QThread::yieldCurrentThread();
        } else if (i % 4 == 2) {
            // Waits for the work only. A continuation posted to this thread stays queued
            // meanwhile, as the event loop does not turn here.
            work.waitForFinished();
        } else if (i % 4 == 3) {
            // Sometimes after the continuation has run.
            QVERIFY(QTest::qWaitFor([&] { return done.isFinished(); }, 10000));
        }
        // Cleared before the delete, so there is no gap in which a call on a gone owner would go
        // uncounted.
        alive->store(false);
        delete owner;
        // The last future of the chain is awaited, and the wait turns the event loop so that
        // posted calls can arrive.
        QVERIFY(QTest::qWaitFor([&] { return handled.isFinished(); }, 10000));
        if (done.isCanceled()) {
            // Only this direction is checked: when `done` has a result, the owner may still go
            // before the second continuation gets its turn.
            QVERIFY(handled.isCanceled());
            ++canceledCount;
        } else {
            QCOMPARE(done.result(), i);
            ++ran;
        }
    }
    QCOMPARE(ranOnGone.load(), 0);
    QCOMPARE(ran + canceledCount, rounds);
    // Every fourth round (i % 4 == 3) waits for `done` before the delete, so at least 2000 / 4 =
    // 500 rounds must have run their continuation. The next check asks for at least one cancel, so
    // that both sides of the race were met.
    QVERIFY(ran >= rounds / 4);
    QVERIFY(canceledCount > 0);
}

// The owner lives on a thread of its own and is destroyed there while the
// pool posts to it.
void TstOwnerLink::thenOnAnOwnerInAnotherThread()
{
    QThread thread;
    thread.start();
    QThreadPool pool;
    constexpr int rounds = 500;
    std::atomic<int> ranOnGone{0};
    std::atomic<int> ranOnWrongThread{0};
    for (int i = 0; i < rounds; ++i) {
        auto *owner = new Owner;
        // From here on the owner belongs to the other thread; it is used and deleted there,
        // through posted calls.
        owner->moveToThread(&thread);
        auto alive = std::make_shared<std::atomic<bool>>(true);
        QFuture<int> done;
        QSemaphore attached;
        // Posted with the hand-off, so that the owner's thread sees what this one
        // built (the thread sanitizer cannot see into Qt's queue).
        postQueued(owner, [&, owner, alive] {
            // Runs on the owner's thread and assigns the `done` declared on this one. That and the
            // other captures by reference hold because this thread blocks on `attached` until the
            // call is through.
            done = thenOn(owner, poolRun(&pool, [i] { return i; }), [owner, alive, &thread, &ranOnGone, &ranOnWrongThread](int n) {
                if (!alive->load())
                    ++ranOnGone;
                if (QThread::currentThread() != &thread)
                    ++ranOnWrongThread;
                owner->value = n;
                return n;
            });
            // Published before the semaphore is released, so the waiting thread, once awake, finds
            // it when it takes the hand-off and may read `done`.
            nvHandOff.fetch_add(1, std::memory_order_release);
            attached.release();
        });
        attached.acquire();
        handOffTaken();
        // Posted once the continuation is attached, so the delete competes only with the end of
        // the pool work. Clearing the flag and deleting happen on the thread where continuations
        // run, so none can fall between the two.
        postQueued(owner, [owner, alive] {
            alive->store(false);
            delete owner;
        });
        QVERIFY(QTest::qWaitFor([&] { return done.isFinished(); }, 10000));
        // Either ending is fine, depending on which came first; only a result has a value to
        // compare.
        if (!done.isCanceled())
            QCOMPARE(done.result(), i);
    }
    // The thread is stopped before the counters are read, so no continuation can still change
    // them.
    thread.quit();
    QVERIFY(thread.wait(10000));
    QCOMPARE(ranOnGone.load(), 0);
    QCOMPARE(ranOnWrongThread.load(), 0);
}

void TstOwnerLink::onFailedHandlesTheFailureOnTheOwnersThread()
{
    Owner owner;
    // The handler's return value becomes the result and the failure ends there: "lost" has 4
    // characters, so `done` holds 4.
    QFuture<int> done = onFailedOn(&owner, failing<int>(OtherError("lost")), [&owner](const OtherError &e) {
        owner.ranOn = QThread::currentThread();
        return int(qstrlen(e.what()));
    });
    QTRY_VERIFY(done.isFinished());
    QCOMPARE(done.result(), 4);
    QCOMPARE(owner.ranOn, QThread::currentThread());

    // void futures too.
    bool handled = false;
    // A handler typed on the base class QException takes an OtherError as well.
    QFuture<void> voidDone = onFailedOn(&owner, failing<void>(OtherError("x")), [&handled](const QException &) { handled = true; });
    QTRY_VERIFY(voidDone.isFinished());
    QVERIFY(handled);
    voidDone.waitForFinished(); // handled: nothing thrown
}

void TstOwnerLink::onFailedPassesOtherFailuresAndResults()
{
    Owner owner;
    bool ran = false;
    // The handler's parameter type is a filter: a LogicError does not match OtherError, so it
    // passes on with its own type intact.
    QFuture<int> other = onFailedOn(&owner, failing<int>(LogicError("logic")), [&ran](const OtherError &) {
        ran = true;
        return 0;
    });
    QTRY_VERIFY(other.isFinished());
    QVERIFY_THROWS_EXCEPTION(LogicError, other.waitForFinished());

    QFuture<int> result = onFailedOn(&owner, poolRun([] { return 8; }), [&ran](const OtherError &) {
        ran = true;
        return 0;
    });
    QTRY_VERIFY(result.isFinished());
    QCOMPARE(result.result(), 8);

    // A handler without a parameter takes any failure, but a cancel is not a failure and goes past
    // it.
    QFuture<int> cancel = onFailedOn(&owner, canceled(), [&ran]() {
        ran = true;
        return 0;
    });
    QTRY_VERIFY(cancel.isFinished());
    QVERIFY(cancel.isCanceled());
    QVERIFY(!ran);

    // A handler that throws fails the future with its own exception.
    QFuture<int> rethrown = onFailedOn(&owner, failing<int>(OtherError("first")), []() -> int { throw LogicError("second"); });
    QTRY_VERIFY(rethrown.isFinished());
    QVERIFY_THROWS_EXCEPTION(LogicError, rethrown.waitForFinished());
}

void TstOwnerLink::onFailedWithoutArgumentHandlesAny()
{
    Owner owner;
    // Throws a plain int, which no handler typed on an exception class could catch; the handler
    // without a parameter covers this case too.
    QFuture<int> done = onFailedOn(&owner, failing<int>(42), [] { return 7; });
    QTRY_VERIFY(done.isFinished());
    QCOMPARE(done.result(), 7);
}

void TstOwnerLink::onFailedNeverRunsAfterTheOwnerWent()
{
    QSemaphore go;
    QFuture<int> work = poolRun([&go]() -> int {
        go.acquire();
        throw OtherError("late");
    });
    bool ran = false;
    auto *owner = new Owner;
    QFuture<int> done = onFailedOn(owner, work, [&ran, owner]() {
        ran = true;
        return owner->value;
    });
    // Deleted while the work still waits, so the failure arrives when there is no owner left to
    // handle it.
    delete owner;
    go.release();
    QTRY_VERIFY(done.isFinished());
    QVERIFY(done.isCanceled());
    QVERIFY(!ran);
}

void TstOwnerLink::onCanceledRunsOnlyForACancel()
{
    Owner owner;
    // The handler's 3 replaces the cancel, so `done` ends as an ordinary result.
    QFuture<int> done = onCanceledOn(&owner, canceled(), [&owner] {
        owner.ranOn = QThread::currentThread();
        return 3;
    });
    QTRY_VERIFY(done.isFinished());
    QCOMPARE(done.result(), 3);
    QCOMPARE(owner.ranOn, QThread::currentThread());

    bool ran = false;
    QFuture<int> result = onCanceledOn(&owner, poolRun([] { return 4; }), [&ran] {
        ran = true;
        return 0;
    });
    // Qt reports a failed future as canceled too, so isCanceled() alone cannot tell the two apart.
    // The failure must skip this handler and keep its exception.
    QFuture<int> failed = onCanceledOn(&owner, failing<int>(OtherError("failed")), [&ran] {
        ran = true;
        return 0;
    });
    QTRY_VERIFY(result.isFinished() && failed.isFinished());
    QCOMPARE(result.result(), 4);
    QVERIFY_THROWS_EXCEPTION(OtherError, failed.waitForFinished());
    QVERIFY(!ran);
}

void TstOwnerLink::onCanceledNeverRunsAfterTheOwnerWent()
{
    QPromise<void> parent;
    parent.start();
    bool ran = false;
    auto *owner = new Owner;
    QFuture<void> done = onCanceledOn(owner, parent.future(), [&ran, owner] {
        ran = true;
        owner->value = 1;
    });
    delete owner;
    // The parent ends on this thread, which was also the owner's, so the check for a gone owner
    // has to hold without any thread change. cancel() must come before finish(), or the parent
    // would end without a cancel.
    parent.future().cancel();
    parent.finish();
    QTRY_VERIFY(done.isFinished());
    QVERIFY(done.isCanceled());
    QVERIFY(!ran);
}

// No test here needs a GUI; a core application is enough for the event loop that delivers posted
// calls.
QTEST_GUILESS_MAIN(TstOwnerLink)
#include "tst_ownerlink.moc"
