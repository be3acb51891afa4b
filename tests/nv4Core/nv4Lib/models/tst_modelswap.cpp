/*
 * Exercises ModelSwap with rows written on the model's own thread, on other threads, and by loads
 * whose source future finishes later. SwapListModel keeps its rows in a ModelSwap and gives it a
 * notifier that wraps commit() in the model's change signals. The tests tell two states apart:
 * published(), which holds a write at once, and view(), which changes on the model's thread when
 * commit() runs. Writes from another thread reach the view only through posted events, so the
 * tests deliver those by hand between checking the two states.
 */
#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include "models/modelswap.h"
#include "modelsupport.h"
#include "testsupport.h"

using modelsupport::waitForModel;

namespace {

struct Rows
{
    QList<int> list;
};

// A list model over ModelSwap. It announces a refresh either as one reset or,
// like the recipe lists, as row insertions and removals.
class SwapListModel : public QAbstractListModel
{
public:
    enum class Announce { Reset, Rows };

    explicit SwapListModel(Announce announce = Announce::Reset)
        : m_rows(this, [this, announce](const Rows &before, const Rows &after,
                                        const std::function<void()> &commit) {
            notifierThread = QThread::currentThread();
            ++notifications;
            if (outsideCounter)
                ++*outsideCounter;
            if (announce == Announce::Reset) {
                beginResetModel();
                commit();
                endResetModel();
                return;
            }
            const int oldCount = int(before.list.size());
            const int newCount = int(after.list.size());
            // Only the difference in length at the tail is announced: going from 0 to 3 rows
            // inserts 0..2, going from 3 to 1 removes 1..2. commit() has to stand between begin
            // and end, because views expect rowCount() to change exactly there.
            if (newCount > oldCount) {
                beginInsertRows(QModelIndex(), oldCount, newCount - 1);
                commit();
                endInsertRows();
            } else if (newCount < oldCount) {
                beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
                commit();
                endRemoveRows();
            } else {
                commit();
            }
            // The rows that stay may hold other values, so the whole new list is reported as
            // changed. This comes after commit(), since index() checks its row against rowCount(),
            // and is skipped for an empty list, which has no last row.
            if (newCount > 0)
                Q_EMIT dataChanged(index(0), index(newCount - 1));
        })
    {
    }

    // current() depends on the calling thread: after a write from another thread the writer counts
    // the new rows, while the model's thread still counts those its views know.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return int(m_rows.current().list.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Reads the view copy whatever the calling thread, so it matches rowCount() on the model's
        // thread. Another role or a row out of range gives an invalid QVariant.
        const QList<int> &list = m_rows.view().list;
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= list.size())
            return {};
        return list.at(index.row());
    }

    ModelSwap<Rows> &rows() { return m_rows; }

    QThread *notifierThread = nullptr;
    int notifications = 0;
    // Points at a counter owned by the test, which can still be read after the model is deleted.
    int *outsideCounter = nullptr;

private:
    // Declared last, so the fields the notifier writes are initialised before it and destroyed
    // after it.
    ModelSwap<Rows> m_rows;
};

Rows rowsOf(std::initializer_list<int> values)
{
    return Rows{QList<int>(values)};
}

// Runs `fn` on a new thread and waits for it (never on this thread).
template<typename Fn>
void onOtherThread(Fn fn)
{
    // The caller owns the thread QThread::create() returns, and a running QThread must not be
    // destroyed, hence the wait. Waiting runs no event loop here, so whatever `fn` posts to this
    // thread is still pending on return, and `fn` may capture locals by reference.
    std::unique_ptr<QThread> thread(QThread::create(fn));
    thread->start();
    thread->wait();
}

} // namespace

class TstModelSwap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replaceOnModelThreadIsInline();
    void replaceFromOtherThreadIsPosted();
    void modifyChangesLatestRows();
    void laterWriteWins_data();
    void laterWriteWins();
    void failedSourcePublishesNothing();
    void blockingWaitNeedsNoEventLoop();
    void modelGoneBeforeLoadFinishes();
    void modelGoneWithPendingReplacement();
    void rowNotifications();
};

void TstModelSwap::replaceOnModelThreadIsInline()
{
    SwapListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // No events are processed between this call and the checks, so a posted notification would
    // leave both counts at 0.
    model.rows().replace(rowsOf({1, 2, 3}));

    // Before returning: views told, view copy replaced.
    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toInt(), 3);
    QCOMPARE(model.rows().published().list, QList<int>({1, 2, 3}));
    QCOMPARE(model.notifierThread, QThread::currentThread());
}

void TstModelSwap::replaceFromOtherThreadIsPosted()
{
    SwapListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QList<int> seenByWriter;
    int countSeenByWriter = -1;
    onOtherThread([&]() {
        model.rows().replace(rowsOf({7, 8}));
        // The writer's thread reads the published rows at once.
        seenByWriter = model.rows().current().list;
        countSeenByWriter = model.rowCount();
    });
    QCOMPARE(seenByWriter, QList<int>({7, 8}));
    QCOMPARE(countSeenByWriter, 2);

    // The model's thread has not been told yet: its views keep the old rows.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.rows().published().list, QList<int>({7, 8}));

    // Stands in for the event loop: the pending replacement is committed here, on the model's
    // thread.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.notifierThread, QThread::currentThread());
}

void TstModelSwap::modifyChangesLatestRows()
{
    SwapListModel model;
    model.rows().replace(rowsOf({1}));
    onOtherThread([&]() {
        // 49 appends to {1} give 50 rows. This thread delivers nothing meanwhile, so each modify
        // must build on the published rows; starting from the view copy {1} would end with 2 rows.
        for (int i = 2; i <= 50; ++i)
            model.rows().modify([i](Rows &rows) { rows.list.append(i); });
    });
    QCOMPARE(model.rows().published().list.size(), 50);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(model.rows().view().list.last(), 50);
}

// Two loads started one after the other finish in either order, or a
// replacement comes in between; the write that started last stays.
void TstModelSwap::laterWriteWins_data()
{
    QTest::addColumn<bool>("newerFinishesFirst");
    QTest::addColumn<bool>("replaceBetween");

    QTest::newRow("older load finishes first") << false << false;
    QTest::newRow("newer load finishes first") << true << false;
    QTest::newRow("replacement after both started") << false << true;
}

void TstModelSwap::laterWriteWins()
{
    QFETCH(bool, newerFinishesFirst);
    QFETCH(bool, replaceBetween);

    SwapListModel model;
    QPromise<int> older;
    QPromise<int> newer;
    older.start();
    newer.start();
    // Builds n copies of n, so the rows show which load won: 1 gives {1}, 2 gives {2, 2}.
    auto build = [](const int &n) { return Rows{QList<int>(n, n)}; };
    // The order of these load() calls ranks the two writes, not the order in which their sources
    // finish.
    QFuture<void> olderLoad = model.rows().load(older.future(), build);
    QFuture<void> newerLoad = model.rows().load(newer.future(), build);
    if (replaceBetween)
        model.rows().replace(rowsOf({9}));

    auto finish = [](QPromise<int> &p, int n) {
        p.addResult(n);
        p.finish();
    };
    // With the newer load first, {2, 2} is published and the older load's {1} must then be
    // dropped. In the replacement case both loads finish after {9} was written and neither may
    // displace it.
    if (newerFinishesFirst) {
        finish(newer, 2);
        finish(older, 1);
    } else {
        finish(older, 1);
        finish(newer, 2);
    }
    QVERIFY(waitForModel(olderLoad));
    QVERIFY(waitForModel(newerLoad));

    const QList<int> expected = replaceBetween ? QList<int>({9}) : QList<int>({2, 2});
    QCOMPARE(model.rows().published().list, expected);
    QCOMPARE(model.rows().view().list, expected);
}

void TstModelSwap::failedSourcePublishesNothing()
{
    SwapListModel model;
    model.rows().replace(rowsOf({1, 2}));
    // Created after the first replacement, so its reset is not counted and any reset seen belongs
    // to the failed load.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QPromise<int> source;
    source.start();
    bool built = false;
    // The flag shows whether the builder ran; a source that ends in an exception has no value to
    // build from.
    QFuture<void> loaded = model.rows().load(source.future(), [&built](const int &) {
        built = true;
        return Rows();
    });
    source.setException(std::make_exception_ptr(std::runtime_error("no rows")));
    source.finish();
    QVERIFY(waitForModel(loaded));

    bool failed = false;
    try {
        // Rethrows the exception the source ended with, which must pass through the load's future
        // unchanged.
        loaded.waitForFinished();
    } catch (const std::runtime_error &) {
        failed = true;
    }
    QVERIFY(failed);
    QVERIFY(!built);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.rowCount(), 2);
}

// The model's thread blocks on a load future while another thread finishes
// the load: the future finishes without this thread's event loop.
void TstModelSwap::blockingWaitNeedsNoEventLoop()
{
    SwapListModel model;
    QPromise<int> source;
    source.start();
    QFuture<void> loaded = model.rows().load(source.future(),
                                             [](const int &n) { return Rows{QList<int>(n, 5)}; });

    std::unique_ptr<QThread> finisher(QThread::create([&source]() {
        // Gives this thread time to reach waitForFinished() below, so that it really blocks on an
        // unfinished load.
        QThread::msleep(20);
        source.addResult(4);
        source.finish();
    }));
    finisher->start();
    loaded.waitForFinished(); // blocks this thread; nothing is posted to it that the future needs
    finisher->wait();

    QCOMPARE(model.rows().published().list.size(), 4);
    // The load has published its 4 rows, but the view still has none until the posted commit is
    // delivered.
    QCOMPARE(model.rowCount(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(model.rowCount(), 4);
}

void TstModelSwap::modelGoneBeforeLoadFinishes()
{
    auto *model = new SwapListModel;
    QPromise<int> source;
    source.start();
    // Atomic because the builder can run on the thread that finishes the source, while this thread
    // reads the count.
    std::atomic<int> builds{0};
    QFuture<void> loaded = model->rows().load(source.future(), [&builds](const int &n) {
        ++builds;
        return Rows{QList<int>(n, 1)};
    });
    delete model;

    onOtherThread([&source]() {
        source.addResult(3);
        source.finish();
    });
    // Without its model the load must still end normally, neither hanging nor cancelled, and the
    // builder still runs once.
    QVERIFY(waitForModel(loaded));
    QVERIFY(!loaded.isCanceled());
    QCOMPARE(builds.load(), 1);
}

void TstModelSwap::modelGoneWithPendingReplacement()
{
    int notifications = 0;
    auto *model = new SwapListModel;
    model->outsideCounter = &notifications;
    onOtherThread([model]() { model->rows().replace(rowsOf({1, 2})); });
    // The replacement is posted to the model; it goes with the model.
    delete model;
    // Delivers whatever is still queued; a notification that outlived the model would raise the
    // counter.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(notifications, 0);
}

void TstModelSwap::rowNotifications()
{
    SwapListModel model(SwapListModel::Announce::Rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.rows().replace(rowsOf({1, 2, 3}));
    QCOMPARE(inserted.count(), 1);
    // The arguments of rowsInserted and rowsRemoved are parent, first and last, so 1 and 2 here
    // are the ends of the range.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);

    // Going from {1, 2, 3} to {1} must be announced as removing rows 1..2, and only once the
    // posted event is delivered.
    onOtherThread([&model]() { model.rows().replace(rowsOf({1})); });
    QCOMPARE(removed.count(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toInt(), 1);
    QCOMPARE(reset.count(), 0);
}

QTEST_GUILESS_MAIN(TstModelSwap)
#include "tst_modelswap.moc"
