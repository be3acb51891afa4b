// The view-model template over the session environment and a database with
// the real schema: table watch, switching on and off, failures, child models
// kept by key and retired, lifetime of queries in flight.

#include <QSignalSpy>
#include <QTest>

#include <QPointer>
#include <QRandomGenerator>

#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receiptitem.h"
#include "kitchensupport.h"
#include "modelsupport.h"
#include "pages/abstractviewmodel.h"

using kitchensupport::KitchenDatabase;

// The uuids of one order's dishes in work.
class DishList : public AbstractViewModel<QString>
{
    Q_OBJECT
public:
    // The base starts switched off, so the table watch is in place before any query can run.
    // Calling update() from here reaches this class's templateUpdate() because the object is
    // already a DishList in the constructor's body, and m_order is set by then.
    DishList(const QString &order, const AppEnv *env, bool startOn)
        : AbstractViewModel<QString>(false)
        , m_order(order)
    {
        ++created;
        watchTables<ReceiptItem>(env);
        if (startOn) {
            switchOn();
            update();
        }
    }
    // Both counters are atomic because an order list creates its children inside its fill step,
    // off the GUI thread, while the tests read the counters on it. They are static so that they
    // outlast the lists they count.
    static std::atomic<int> created;
    ~DishList() override
    {
        // Must be called from this destructor and not left to the base: once this body ends,
        // m_order and the templateUpdate() override are gone, and a query still in flight could
        // reach them.
        shutdown();
        ++destroyed;
    }

    void templateUpdate() override
    {
        // Counts queries started, not requests made, so a test can tell how many requests were
        // merged or held back.
        ++queries;
        // The order is bound as a parameter, and sorting by creation time gives the rows fixed
        // positions, which the tests rely on when they read row 0. The fill lambda captures
        // nothing, so it does not depend on the list still being there.
        runQuery(QStringLiteral("SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON r.uuid = "
                                "ri.receipt_uuid WHERE r.order_uuid = ? AND ri.in_work = 1 "
                                "ORDER BY ri.created_at"),
                 {m_order},
                 [](const SqlResult &result) {
                     Rows rows;
                     for (const QSqlRecord &record : result)
                         rows.append(record.value(0).toString());
                     return rows;
                 },
                 ViewModelFailure(__FILE__, 2));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row pointer is null for an invalid index or one past the end, so it is checked
        // before it is read; unknown roles give an empty value too.
        const QString *row = viewRow(index);
        return row && role == Qt::UserRole + 1 ? QVariant(*row) : QVariant();
    }

    std::atomic<int> queries{0};
    static std::atomic<int> destroyed;

private:
    QString m_order;
};
std::atomic<int> DishList::destroyed{0};
std::atomic<int> DishList::created{0};

// The fill step of a dish list that is slow to hand over on the GUI
// thread: its first move there takes 100 ms, so the statement has ended
// before the model attaches the step (what a loaded machine does now and
// then). Records the thread it fills on.
class SlowHandover
{
public:
    // The thread record is shared, not owned: the step is moved and copied on its way to the
    // thread that runs it, and the list must still see what the last copy stored.
    explicit SlowHandover(std::shared_ptr<std::atomic<QThread *>> fillThread)
        : m_fillThread(std::move(fillThread))
    {
    }
    // The flag travels with the step and is cleared in the source. Made on the GUI thread with the
    // flag set, the step sleeps at its first move there and clears its own flag, so the second
    // move inherits false and does not wait. A move on another thread passes the flag on without
    // sleeping.
    SlowHandover(SlowHandover &&other) noexcept
        : m_fillThread(std::move(other.m_fillThread))
        , m_slow(std::exchange(other.m_slow, false))
    {
        if (m_slow && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            m_slow = false;
            QThread::msleep(100);
        }
    }
    // Has to be spelled out, since declaring a move constructor removes the implicit copy. Copying
    // does not sleep.
    SlowHandover(const SlowHandover &other) = default;

    QList<QString> operator()(const SqlResult &result) const
    {
        // Writes through the shared pointer, which is why the operator can be const. Each fill
        // overwrites the thread of the one before.
        m_fillThread->store(QThread::currentThread());
        QList<QString> rows;
        for (const QSqlRecord &record : result)
            rows.append(record.value(0).toString());
        return rows;
    }

private:
    std::shared_ptr<std::atomic<QThread *>> m_fillThread;
    bool m_slow = true;
};

class LateFillList : public AbstractViewModel<QString>
{
    Q_OBJECT
public:
    // Switched on from the start but watching no tables, so it queries only when a test calls
    // update() and the number of resets is predictable.
    explicit LateFillList(const QString &order)
        : AbstractViewModel<QString>(true)
        , m_order(order)
    {
    }
    ~LateFillList() override { shutdown(); }

    void templateUpdate() override
    {
        runQuery(QStringLiteral("SELECT ri.uuid FROM receipt_item ri JOIN receipt r ON r.uuid = "
                                "ri.receipt_uuid WHERE r.order_uuid = ? AND ri.in_work = 1 "
                                "ORDER BY ri.created_at"),
                 {m_order}, SlowHandover(m_fillThread), ViewModelFailure(__FILE__, 2));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QString *row = viewRow(index);
        return row && role == Qt::UserRole + 1 ? QVariant(*row) : QVariant();
    }

    // Null until a fill has run.
    QThread *fillThread() const { return m_fillThread->load(); }

private:
    QString m_order;
    std::shared_ptr<std::atomic<QThread *>> m_fillThread = std::make_shared<std::atomic<QThread *>>(nullptr);
};

struct OrderLine
{
    QString uuid;
    // Not owned by the row: the list's child table owns it. Rows are copied freely, and a pointer
    // kept past the row's removal dangles once the retired child is deleted.
    DishList *dishes = nullptr;
};

// The paid orders of a shift, each with its dish list.
class OrderList : public AbstractViewModel<OrderLine>
{
    Q_OBJECT
public:
    // Being switched on does not start a query; the list stays empty until update() is called or a
    // watched table changes. The environment is kept because later fills hand it to new children,
    // so it must outlive the list.
    explicit OrderList(const AppEnv *env)
        : AbstractViewModel<OrderLine>(true)
        , m_env(env)
    {
        watchTables<Order, ReceiptItem>(env);
    }
    ~OrderList() override
    {
        // First stop the queries, whose fill step uses m_children through the captured this, then
        // delete the children. In the other order a late fill could look up or add a child in a
        // table that is being emptied.
        shutdown();
        QMutexLocker lock(&m_core->mutex);
        m_children.deleteAll();
    }

    void templateUpdate() override
    {
        ++queries;
        // The backticks are needed because order is a reserved word in SQL.
        runQuery(
            QStringLiteral("SELECT uuid FROM `order` WHERE shift_uuid = ? AND status != 'given' "
                           "AND deleted_at IS NULL ORDER BY created_at"),
            {QStringLiteral("S1")},
            [this](const SqlResult &result) {
                Rows rows;
                for (const QSqlRecord &record : result) {
                    OrderLine line{record.value(0).toString()};
                    // A uuid already in the table gets its existing child back; the factory runs
                    // only for a new one. It captures the local line by reference and so is valid
                    // only during this call. The new child is made switched on and asks for its
                    // rows in its constructor, so they are there when the parent announces the
                    // row.
                    line.dishes = m_children.get(line.uuid, [this, &line]() {
                        return new DishList(line.uuid, m_env, true);
                    });
                    rows.append(line);
                }
                return rows;
            },
            ViewModelFailure(__FILE__, 3), {},
            [this](const Rows &rows) {
                // Works from the rows just filled: a child whose uuid is not among them is
                // switched off and leaves the table at once but is deleted later, so a view still
                // holding the old row's pointer has time to let go.
                m_children.retireExcept(keysOf<QString>(rows, [](const OrderLine &l) { return l.uuid; }));
            });
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Same null check as in the dish list; a row offers its uuid under the first role and its
        // child model under the second.
        const OrderLine *row = viewRow(index);
        if (!row)
            return {};
        if (role == Qt::UserRole + 1)
            return row->uuid;
        if (role == Qt::UserRole + 2)
            return QVariant::fromValue(row->dishes);
        return {};
    }

    // Gives null for a row out of range, because an empty QVariant converts to a null pointer.
    DishList *dishesAt(int row) const { return data(index(row, 0), Qt::UserRole + 2).value<DishList *>(); }

    void enableChildren()
    {
        // A fill may be adding or retiring children on another thread, so the table is walked
        // under the core's mutex.
        QMutexLocker lock(&m_core->mutex);
        for (DishList *child : m_children.all())
            child->switchOn();
    }
    void disableChildren()
    {
        // Reaches only the children present now; one created by a later fill starts switched on,
        // which the hidden-children test below expects.
        QMutexLocker lock(&m_core->mutex);
        for (DishList *child : m_children.all())
            child->switchOff();
    }
    qsizetype childCount()
    {
        QMutexLocker lock(&m_core->mutex);
        return m_children.size();
    }

    std::atomic<int> queries{0};

private:
    const AppEnv *m_env;
    ChildModels<QString, DishList> m_children;
};

class TestAbstractViewModel : public QObject
{
    Q_OBJECT

    // Spins the event loop until the model has finished `resets` resets.
    static bool waitResets(QSignalSpy &spy, int resets, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (spy.count() < resets && !deadline.hasExpired())
            QTest::qWait(5);
        // The extra wait gives a surplus reset time to arrive, and the exact comparison then fails
        // on it. The number is the total since the spy was made, not since this call.
        QTest::qWait(20);
        return spy.count() == resets;
    }

private Q_SLOTS:
    void init()
    {
        // Every test function, and every data row, gets a new database with the same seed, so
        // changes made by one do not reach the next.
        m_db.reset(new KitchenDatabase());
        m_db->seedKitchen();
        QCOMPARE(m_db->failures(), 0);
        // The counters are static and would otherwise carry over from the previous test.
        DishList::destroyed = 0;
        DishList::created = 0;
    }
    void cleanup()
    {
        // Objects waiting for deferred deletion go first, while the database still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void watchedTablesOnly_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<int>("queries");
        QTest::newRow("unrelated") << QStringList{"shift_transaction"} << 0;
        // Two names in one signal, only one of them watched by the order list, still mean a single
        // query.
        QTest::newRow("order and menu") << QStringList{"order", "menu"} << 1;
        QTest::newRow("dishes") << QStringList{"receipt_item"} << 1;
        QTest::newRow("nothing") << QStringList{} << 0;
    }

    void watchedTablesOnly()
    {
        QFETCH(QStringList, tables);
        QFETCH(int, queries);
        // Declared before the models, here and in the other tests, so that it is destroyed after
        // them.
        AppEnv env;
        DishList list(QStringLiteral("A"), &env, true);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QVERIFY(waitResets(resets, 1));
        // The first query came from the constructor; clearing the count leaves only what the
        // signal causes.
        list.queries = 0;
        // The dish list watches receipt_item only; the order list below
        // watches both.
        OrderList orders(&env);
        Q_EMIT env.tablesChanged(QSet<QString>(tables.cbegin(), tables.cend()));
        // A fixed wait, because some rows expect no query at all and there is nothing to wait for.
        QTest::qWait(50);
        QCOMPARE(orders.queries.load(), queries);
        QCOMPARE(list.queries.load(), tables.contains(QStringLiteral("receipt_item")) ? 1 : 0);
    }

    void firstQueryFillsRows()
    {
        AppEnv env;
        DishList list(QStringLiteral("B"), &env, true);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.data(list.index(0, 0), Qt::UserRole + 1).toString(), QStringLiteral("b1"));
        // B has three dishes in work, so row 3 is the first one past the end.
        QVERIFY(!list.data(list.index(3, 0), Qt::UserRole + 1).isValid());
        QVERIFY(!list.data(list.index(0, 0), Qt::UserRole + 7).isValid());
        QVERIFY(!list.data(QModelIndex(), Qt::UserRole + 1).isValid());
    }

    // A refresh asked for on the GUI thread announces itself on a later turn
    // of the event loop and fills off the GUI thread, also when its
    // statement ended before the fill step could be attached; a request made
    // from inside that announcement runs after it.
    void lateFillStillOffTheGuiThread()
    {
        LateFillList list(QStringLiteral("B"));
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        list.update();
        // Checked before the event loop turns: update() has returned without announcing anything
        // or changing the rows.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(list.rowCount(), 0);
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(list.rowCount(), 3);
        // Null would also differ from the current thread, so the comparison below means something
        // only after this check.
        QVERIFY(list.fillThread());
        QVERIFY(list.fillThread() != QThread::currentThread());

        // Only the first announcement asks again; without the flag each reset would start the next
        // one forever. The total is three: the first fill, the update after the change and the one
        // requested from inside its reset.
        bool asked = false;
        connect(&list, &QAbstractItemModel::modelReset, &list, [&]() {
            if (!std::exchange(asked, true))
                list.update();
        });
        // Takes one of the three dishes out of work, which leaves two rows.
        m_db->setItem(QStringLiteral("b1"), QStringLiteral("in_work"), 0);
        list.update();
        QVERIFY(waitResets(resets, 3));
        QCOMPARE(list.rowCount(), 2);
        QVERIFY(list.fillThread() != QThread::currentThread());
    }

    void switchedOffModelCollectsRequests()
    {
        AppEnv env;
        DishList list(QStringLiteral("B"), &env, false);
        QVERIFY(!list.isEnabled());
        // Three requests while switched off leave one mark, so switching on runs one query and not
        // three.
        for (int i = 0; i < 3; ++i)
            list.update();
        QTest::qWait(30);
        QCOMPARE(list.queries.load(), 0);
        QVERIFY(list.needsUpdate());
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        list.switchOn();
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(list.queries.load(), 1);
        QVERIFY(!list.needsUpdate());
        QCOMPARE(list.rowCount(), 3);
        // On again without requests: nothing.
        list.switchOff();
        list.switchOn();
        QTest::qWait(30);
        QCOMPARE(list.queries.load(), 1);
    }

    void failedQueryKeepsRowsAndLogsOnce()
    {
        AppEnv env;
        DishList list(QStringLiteral("B"), &env, true);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        QVERIFY(waitResets(resets, 1));
        // Makes the next query fail in the database itself, after the rows have been filled once.
        m_db->exec(QStringLiteral("DROP TABLE receipt_item"));
        modelsupport::LogCapture capture;
        list.update();
        QTRY_COMPARE(capture.matching(QStringLiteral("\""), 2).size(), 1);
        // Time for a second record or a late reset to show up; the failure must cause neither a
        // reset nor a loss of rows.
        QTest::qWait(30);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(list.rowCount(), 3);
        const modelsupport::LogRecord record = capture.matching(QStringLiteral("\""), 2).first();
        // The record carries the place passed in with the failure object: the file name given by
        // the model, without its directory. The function name shows that it is logged from inside
        // a lambda.
        QCOMPARE(record.function, QByteArray("operator()"));
        QCOMPARE(record.file, QByteArray("tst_abstractviewmodel.cpp"));
        QVERIFY2(record.text.endsWith(QLatin1String("\" ")), qPrintable(record.text));
        QCOMPARE(record.text.count(QLatin1Char('"')) % 2, 0);
    }

    void childrenKeptByKeyAndRetired()
    {
        AppEnv env;
        // Held by pointer so that the test can destroy the list before its end and count the
        // children that go with it.
        auto orders = std::make_unique<OrderList>(&env);
        QSignalSpy resets(orders.get(), &QAbstractItemModel::modelReset);
        orders->update();
        QVERIFY(waitResets(resets, 1));
        // A, B, C and G: not given, not deleted, of the shift.
        QCOMPARE(orders->rowCount(), 4);
        // A child is filled before its parent shows it, and lives on the
        // GUI thread.
        DishList *a = orders->dishesAt(0);
        // Turns null when the object is deleted, so the test can watch a retired child without
        // touching freed memory.
        QPointer<DishList> b = orders->dishesAt(1);
        QVERIFY(a && b);
        // Read without waiting: the parent's reset must come only after the children have their
        // rows.
        QCOMPARE(a->rowCount(), 12);
        QCOMPARE(b->rowCount(), 3);
        QCOMPARE(b->thread(), QCoreApplication::instance()->thread());
        QVERIFY(b->isEnabled());

        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 2));
        // The same pointers after a refresh, so a view bound to a child keeps its model.
        QCOMPARE(orders->dishesAt(0), a);
        QCOMPARE(orders->dishesAt(1), b.data());

        // B leaves: switched off and out of the table at once, deleted
        // about a second later.
        m_db->setOrder(QStringLiteral("B"), QStringLiteral("status"), QStringLiteral("given"));
        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 3));
        QCOMPARE(orders->rowCount(), 3);
        QCOMPARE(orders->childCount(), 3);
        QVERIFY(b);
        // Retired but alive: it no longer answers table changes.
        QVERIFY(!b->isEnabled());
        QTest::qWait(500);
        QVERIFY(b);

        // B comes back within that second: a new child.
        m_db->setOrder(QStringLiteral("B"), QStringLiteral("status"), QStringLiteral("created"));
        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 4));
        // B keeps its creation time and so returns to the same row.
        DishList *b2 = orders->dishesAt(1);
        QVERIFY(b2 && b2 != b.data());
        QCOMPARE(b2->rowCount(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!b, 2000);
        QCOMPARE(DishList::destroyed.load(), 1);

        // The parent takes its children with it.
        orders.reset();
        // The retired B counted above, plus A, the new B, C and G: 1 + 4 = 5.
        QCOMPARE(DishList::destroyed.load(), 5);
    }

    void hiddenChildrenRefreshOnceWhenShown()
    {
        AppEnv env;
        OrderList orders(&env);
        QSignalSpy resets(&orders, &QAbstractItemModel::modelReset);
        orders.update();
        QVERIFY(waitResets(resets, 1));
        QList<DishList *> children;
        for (int i = 0; i < orders.rowCount(); ++i)
            children << orders.dishesAt(i);
        // Lets queries still in flight end before the counters are cleared; otherwise a late one
        // would be counted against the hidden phase.
        for (DishList *child : children)
            QTRY_VERIFY_WITH_TIMEOUT(child->isSettled(), 5000);
        for (DishList *child : children)
            child->queries = 0;

        orders.disableChildren();
        for (int i = 0; i < 3; ++i) {
            Q_EMIT env.tablesChanged({QStringLiteral("receipt_item")});
            // Waiting for each reset keeps the signals from being merged into one query. The
            // parent watches receipt_item too and stays switched on, so it resets to totals of 2,
            // 3 and 4 while its children do nothing.
            QVERIFY(waitResets(resets, 2 + i));
        }
        for (DishList *child : children) {
            QCOMPARE(child->queries.load(), 0);
            QVERIFY(child->needsUpdate());
        }
        // A new order while hidden: its list starts on and up to date.
        KitchenDatabase::Order h{QStringLiteral("H"), QStringLiteral("S1"), QStringLiteral("20")};
        // Later than the seeded orders, so H sorts last and is found at row 4.
        h.createdAt = 1700;
        m_db->order(h);
        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 5));
        DishList *fresh = orders.dishesAt(4);
        QVERIFY(fresh && !children.contains(fresh));
        QCOMPARE(fresh->queries.load(), 1);

        QList<QSignalSpy *> spies;
        // Kept by pointer because a QSignalSpy cannot be copied into a list.
        for (DishList *child : children)
            spies << new QSignalSpy(child, &QAbstractItemModel::modelReset);
        orders.enableChildren();
        for (int i = 0; i < children.size(); ++i) {
            // Three missed signals, one refresh.
            QTRY_COMPARE_WITH_TIMEOUT(spies.at(i)->count(), 1, 5000);
            QCOMPARE(children.at(i)->queries.load(), 1);
        }
        QTest::qWait(50);
        for (QSignalSpy *spy : spies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(fresh->queries.load(), 1);
        // Already on and with nothing missed, so no further query may start.
        orders.enableChildren();
        QTest::qWait(50);
        for (DishList *child : children)
            QCOMPARE(child->queries.load(), 1);
        qDeleteAll(spies);
    }

    void modelGoneBeforeItsQueryEnds()
    {
        AppEnv env;
        for (int i = 0; i < 20; ++i) {
            auto *orders = new OrderList(&env);
            orders->update();
            // Every second round waits half a millisecond, so the destruction hits the query at
            // different stages: just requested, or already running.
            if (i % 2)
                QThread::usleep(500);
            delete orders;
        }
        // Gives work that was under way at the deletion time to end before the counters are
        // compared.
        QTest::qWait(200);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Fills that raced the destruction made no child that outlived it.
        QCOMPARE(DishList::destroyed.load(), DishList::created.load());
    }

    // Random changes while the GUI thread reads every list: no crash, the
    // children follow the orders, and memory stays flat.
    void randomChangesWhileReading()
    {
        AppEnv env;
        OrderList orders(&env);
        QSignalSpy resets(&orders, &QAbstractItemModel::modelReset);
        orders.update();
        QVERIFY(waitResets(resets, 1));
        const QStringList uuids{"A", "B", "C", "G"};
        const QStringList statuses{"created", "given", "packaged"};
        // A fixed seed repeats the sequence of changes, though not how the threads interleave.
        QRandomGenerator random(42);
        qint64 residentAt200 = 0;
        int reads = 0;
        for (int i = 0; i < 1000; ++i) {
            const QString order = uuids.at(random.bounded(int(uuids.size())));
            switch (random.bounded(3)) {
            case 0:
                m_db->setOrder(order, QStringLiteral("status"), statuses.at(random.bounded(3)));
                Q_EMIT env.tablesChanged({QStringLiteral("order")});
                break;
            case 1:
                // Flips one of B's three dishes between in work and not.
                m_db->run(QStringLiteral("UPDATE receipt_item SET in_work = 1 - in_work WHERE uuid = ?"),
                          {QStringLiteral("b%1").arg(1 + random.bounded(3))});
                Q_EMIT env.tablesChanged({QStringLiteral("receipt_item")});
                break;
            default:
                Q_EMIT env.tablesChanged({QStringLiteral("shift_transaction")});
                break;
            }
            if (random.bounded(4) == 0) {
                if (random.bounded(2))
                    orders.disableChildren();
                else
                    orders.enableChildren();
            }
            // Delivers what is ready without waiting for the queries, so changes, fills and reads
            // keep overlapping.
            QCoreApplication::processEvents();
            // The event loop does not turn inside these loops, while fills may be running on other
            // threads. The child is fetched anew each round and not kept, because its order may be
            // gone by the next one.
            for (int row = 0; row < orders.rowCount(); ++row) {
                DishList *dishes = orders.dishesAt(row);
                QVERIFY(dishes);
                for (int d = 0; d < dishes->rowCount(); ++d)
                    reads += dishes->data(dishes->index(d, 0), Qt::UserRole + 1).toString().size();
            }
            // The baseline is taken after 200 rounds, so start-up costs such as new threads and
            // filled caches do not count as growth.
            if (i == 200)
                residentAt200 = residentBytes();
        }
        // Children left switched off by the last random step catch up, and a final refresh retires
        // those whose order is gone. The wait is longer than the roughly one second a retired
        // child lives on.
        orders.enableChildren();
        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QTest::qWait(1500);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reads > 0);
        // Only the listed orders keep a list; the retired ones are gone.
        QCOMPARE(orders.childCount(), qsizetype(orders.rowCount()));
        // Objects created minus objects destroyed are those alive, so a child that left the table
        // but was never deleted shows up here.
        QCOMPARE(DishList::created.load() - DishList::destroyed.load(), orders.rowCount());
        const qint64 growth = residentBytes() - residentAt200;
#if defined(__SANITIZE_THREAD__)
        // Under the thread sanitizer every allocation has shadow memory and
        // every new pool thread megabytes of the sanitizer's own state, so
        // resident memory says nothing of the program's.
        Q_UNUSED(growth);
#else
        QVERIFY2(growth < 16 * 1024 * 1024, qPrintable(QString::number(growth)));
#endif
    }

private:
    // The second field of statm is the number of resident pages, multiplied here by a page size of
    // 4096 bytes: 2560 pages give 10485760 bytes. If the file cannot be read both measurements are
    // 0 and the growth check passes.
    static qint64 residentBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
    }

    std::unique_ptr<KitchenDatabase> m_db;
};

// Runs with a QCoreApplication and no display; the GUI thread of these tests is simply the thread
// that runs main.
QTEST_GUILESS_MAIN(TestAbstractViewModel)
#include "tst_abstractviewmodel.moc"
