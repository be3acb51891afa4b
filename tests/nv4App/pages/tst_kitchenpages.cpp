// The department, order and dish screens' lists and controllers over the
// session environment, on a database with the real schema and the seeded
// kitchen (kitchensupport.h).

#include <QSignalSpy>
#include <QTest>

#include <QPointer>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/shifttransaction.h"
#include "kitchensupport.h"
#include "pages/departamentpage/departamentpage.h"
#include "pages/orderspage/orderspage.h"
#include "pages/receiptitemspage/receiptitemspage.h"

using kitchensupport::KitchenDatabase;

namespace {

// The models load on the pool: a bound for a slow (sanitised, loaded) machine.
constexpr int kPoolWait = 30000;

// Spins the event loop until the spy holds at least `atLeast` signals and
// then nothing new has come for 150 ms.
bool waitSettled(const QSignalSpy &spy, int atLeast = 1, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < atLeast && !deadline.hasExpired())
        QTest::qWait(5);
    qsizetype seen = spy.count();
    QDeadlineTimer quiet(150);
    while (!quiet.hasExpired() && !deadline.hasExpired()) {
        QTest::qWait(10);
        if (spy.count() != seen) {
            seen = spy.count();
            quiet.setRemainingTime(150);
        }
    }
    return spy.count() >= atLeast;
}

// Lets every pending refresh end.
void settle()
{
    QTest::qWait(200);
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
}

template<typename T>
T *objectAt(const QAbstractItemModel *model, int row, int role)
{
    return model->data(model->index(row, 0), role).value<T *>();
}

QString textAt(const QAbstractItemModel *model, int row, int role)
{
    return model->data(model->index(row, 0), role).toString();
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

} // namespace

class TestKitchenPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_db.reset(new KitchenDatabase());
        m_db->seedKitchen();
        QCOMPARE(m_db->failures(), 0);
    }
    void cleanup()
    {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void departmentColumns()
    {
        AppEnv env;
        DepartamentPage page(&env);
        DepartmentsViewModel *model = page.departmentsViewModel();
        QCOMPARE(page.property("departmentsViewModel").value<DepartmentsViewModel *>(), model);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy count(&page, &DepartamentPage::allDepartamentsCountChanged);
        Q_EMIT env.tablesChanged({QStringLiteral("order")});
        QTest::qWait(50);
        QCOMPARE(resets.count(), 0); // no shift yet
        kitchensupport::openShift(env);
        QVERIFY(waitSettled(resets));
        QCOMPARE(page.allDepartamentsCount(), 3);
        // The header's count follows every reset.
        QCOMPARE(count.count(), resets.count());

        // Kitchen (3): pending a1-a3, a7 (deleted, still counted), a10, a11,
        // b1-b3; preparing a4; ready a5. C is unpaid, D given, E deleted, F
        // of another shift; a8 is not in work, a9 returned.
        QCOMPARE(textAt(model, 0, DepartmentsViewModel::NameRole), QStringLiteral("Кухня"));
        QCOMPARE(model->data(model->index(0, 0), 261).toInt(), 1); // preparing
        QCOMPARE(model->data(model->index(0, 0), 262).toInt(), 9); // pending
        QCOMPARE(model->data(model->index(0, 0), 263).toInt(), 1); // ready: a5
        QCOMPARE(model->data(model->index(1, 0), 263).toInt(), 2); // bar: g1, g2
        QCOMPARE(model->data(model->index(2, 0), 262).toInt(), 2); // pastry: a12, a13
        QCOMPARE(model->roleNames().value(261), QByteArray("itemPrepareCountRole"));
        QCOMPARE(model->roleNames().value(262), QByteArray("itemPendingCountRole"));

        auto *filter = objectAt<FilteredDepartmentItemViewModel>(model, 0, DepartmentsViewModel::ItemModelRole);
        QVERIFY(filter);
        QCOMPARE(filter->selectedStatus(), QStringLiteral("pending"));
        // Grouped, pending: A's three soups are one line (1 + 2 + 1.5), B's
        // two another; the deleted soup, the two wines (payment object 31)
        // and B's soup with modifications stay alone.
        QCOMPARE(filter->rowCount(), 6);
        QMap<QString, double> soups;
        for (int row = 0; row < filter->rowCount(); ++row) {
            if (textAt(filter, row, SqlDeparmentItemsModel::MenuNameRole) == QStringLiteral("Суп(Большой)")
                && !filter->data(filter->index(row, 0), SqlDeparmentItemsModel::IsItemDeletedRole).toBool())
                soups.insert(textAt(filter, row, SqlDeparmentItemsModel::UuidRole),
                             filter->data(filter->index(row, 0), SqlDeparmentItemsModel::QuantityRole).toDouble());
        }
        QCOMPARE(soups.size(), 3);
        QList<double> quantities = soups.values();
        std::sort(quantities.begin(), quantities.end());
        QCOMPARE(quantities, (QList<double>{1, 2, 4.5})); // b3, B's pair, A's three

        // The card's status survives a refresh, and the card keeps its list.
        filter->filterByItemStatus(QStringLiteral("preparing"));
        QCOMPARE(filter->rowCount(), 1);
        const int before = int(resets.count());
        m_db->setItem(QStringLiteral("b1"), QStringLiteral("status"), QStringLiteral("preparing"));
        env.notifyTablesChanged<ReceiptItem>();
        QVERIFY(waitSettled(resets, before + 1));
        QCOMPARE(objectAt<FilteredDepartmentItemViewModel>(model, 0, DepartmentsViewModel::ItemModelRole), filter);
        QTRY_COMPARE_WITH_TIMEOUT(filter->rowCount(), 2, kPoolWait);
        QCOMPARE(filter->selectedStatus(), QStringLiteral("preparing"));
        QCOMPARE(model->data(model->index(0, 0), 261).toInt(), 2);

        // Grouping off: the plain lines, each with its own quantity.
        kitchensupport::changeTerminal(env, [](TermianlConfig &c) { c.is_group_receipt_item = false; });
        filter->filterByItemStatus(QStringLiteral("pending"));
        env.notifyTablesChanged<ReceiptItem>();
        QTRY_COMPARE_WITH_TIMEOUT(filter->rowCount(), 8, kPoolWait);
        QCOMPARE(filter->data(filter->index(0, 0), SqlDeparmentItemsModel::QuantityRole).toDouble(), 1.0);

        // A reload of the environment's department list refreshes the
        // columns.
        QVERIFY(waitSettled(resets));
        const int reloads = int(resets.count());
        env.departmentModel.update();
        QVERIFY(waitSettled(resets, reloads + 1));
        QCOMPARE(resets.count(), reloads + 1);
    }

    // The terminal's departments decide which columns are listed; a column
    // that leaves takes its dish list and filter with it, one that comes
    // back gets new ones starting at "pending".
    void departmentsOfTheTerminal()
    {
        AppEnv env;
        DepartamentPage page(&env);
        DepartmentsViewModel *model = page.departmentsViewModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        kitchensupport::openShift(env);
        QVERIFY(waitSettled(resets));
        QPointer<FilteredDepartmentItemViewModel> bar =
            objectAt<FilteredDepartmentItemViewModel>(model, 1, DepartmentsViewModel::ItemModelRole);
        QPointer<QAbstractItemModel> barDishes = bar->sourceModel();
        bar->filterByItemStatus(QStringLiteral("ready"));

        kitchensupport::changeTerminal(env, [](TermianlConfig &c) { c.departmentsId = QJsonArray{3, 7}; });
        env.notifyTablesChanged<Order>();
        QTRY_COMPARE_WITH_TIMEOUT(page.allDepartamentsCount(), 2, kPoolWait);
        QCOMPARE(model->data(model->index(1, 0), DepartmentsViewModel::IdRole).toInt(), 7);
        QTRY_VERIFY_WITH_TIMEOUT(!bar, kPoolWait);
        QVERIFY(barDishes);
        QTRY_VERIFY_WITH_TIMEOUT(!barDishes, 2000);

        kitchensupport::changeTerminal(env, [](TermianlConfig &c) { c.departmentsId = QJsonArray(); });
        env.notifyTablesChanged<Order>();
        QTRY_COMPARE_WITH_TIMEOUT(page.allDepartamentsCount(), 3, kPoolWait);
        auto *again = objectAt<FilteredDepartmentItemViewModel>(model, 1, DepartmentsViewModel::ItemModelRole);
        QVERIFY(again);
        QCOMPARE(again->selectedStatus(), QStringLiteral("pending"));
    }

    void orderCards()
    {
        AppEnv env;
        kitchensupport::changeTerminal(env, [](TermianlConfig &c) { c.is_packaged = true; });
        OrdersPage page(&env);
        SqlOrdersViewModel *model = page.ordersViewModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy value(&page, &OrdersPage::allOrdersValueChanged);
        kitchensupport::openShift(env);
        QVERIFY(waitSettled(resets));
        QCOMPARE(page.allOrdersValue(), 3); // A, B, G
        QCOMPARE(value.count(), resets.count());
        QVERIFY(page.isEnabledPackaged());
        QVERIFY(!page.isEnabledGiven());
        // A: 10 live dish rows, one ready; G: both ready (one deleted).
        QCOMPARE(model->data(model->index(0, 0), SqlOrdersViewModel::ItemCountRole).toInt(), 10);
        QVERIFY(!model->data(model->index(0, 0), SqlOrdersViewModel::CanFinishRole).toBool());
        QVERIFY(model->data(model->index(2, 0), SqlOrdersViewModel::CanFinishRole).toBool());
        QCOMPARE(textAt(model, 2, SqlOrdersViewModel::StatusNameRole), QStringLiteral("packaged"));
        QPointer<SqlOrderItemsModel> b = objectAt<SqlOrderItemsModel>(model, 1, SqlOrdersViewModel::ItemModelRole);
        QVERIFY(b);
        QCOMPARE(b->rowCount(), 2); // the pair of soups, the soup with modifications
        QCOMPARE(b->status(0), QStringLiteral("pending"));
        QVERIFY(b->status(2).isEmpty() && b->status(-1).isEmpty());

        // Kept across refreshes: the same dish list.
        int seen = int(resets.count());
        env.notifyTablesChanged<Order>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(objectAt<SqlOrderItemsModel>(model, 1, SqlOrdersViewModel::ItemModelRole), b.data());

        // Given: leaves the list; its dish list goes within about 1.5 s.
        m_db->setOrder(QStringLiteral("B"), QStringLiteral("status"), QStringLiteral("given"));
        seen = int(resets.count());
        env.notifyTablesChanged<Order>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(page.allOrdersValue(), 2);
        QCOMPARE(value.count(), resets.count());
        QVERIFY(b);
        QTRY_VERIFY_WITH_TIMEOUT(!b, 1500);

        // Departments 3 and 7: G (bar only) leaves; A stays with the counts
        // of all its dishes.
        QSignalSpy given(&page, &OrdersPage::isEnabledGivenChanged);
        QSignalSpy packaged(&page, &OrdersPage::isEnabledPackagedChanged);
        kitchensupport::changeTerminal(env, [](TermianlConfig &c) {
            c.departmentsId = QJsonArray{3, 7};
            c.is_given = true;
        });
        QCOMPARE(given.count(), 1);
        QCOMPARE(packaged.count(), 1);
        QVERIFY(page.isEnabledGiven());
        seen = int(resets.count());
        env.notifyTablesChanged<Order>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(page.allOrdersValue(), 1);
        QCOMPARE(textAt(model, 0, SqlOrdersViewModel::UuidRole), QStringLiteral("A"));
        QCOMPARE(model->data(model->index(0, 0), SqlOrdersViewModel::ItemCountRole).toInt(), 10);
        QCOMPARE(model->data(model->index(0, 0), SqlOrdersViewModel::ItemCountReadyRole).toInt(), 1);
        // Its dish list shows the kitchen's and the pastry shop's dishes
        // only (no tea).
        // The list is kept across the refresh, so it may still show the old
        // departments' rows until its own statement has run.
        auto *a = objectAt<SqlOrderItemsModel>(model, 0, SqlOrdersViewModel::ItemModelRole);
        const auto kitchenOnly = [a] {
            for (int row = 0; row < a->rowCount(); ++row) {
                if (textAt(a, row, SqlOrderItemsModel::MenuNameRole) == QStringLiteral("Чай"))
                    return false;
            }
            return a->rowCount() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(kitchenOnly(), kPoolWait);

        // An order whose only dish is cancelled can be finished: no live
        // dish, none ready.
        KitchenDatabase::Order k{QStringLiteral("K"), QStringLiteral("S1"), QStringLiteral("30")};
        k.createdAt = 1800;
        m_db->order(k);
        KitchenDatabase::Item cancelled{QStringLiteral("k1"), QStringLiteral("K"), 31};
        cancelled.deletedAt = 5;
        m_db->item(cancelled);
        QCOMPARE(m_db->failures(), 0);
        env.notifyTablesChanged<Order>();
        QTRY_COMPARE_WITH_TIMEOUT(page.allOrdersValue(), 2, kPoolWait);
        QCOMPARE(textAt(model, 1, SqlOrdersViewModel::UuidRole), QStringLiteral("K"));
        QCOMPARE(model->data(model->index(1, 0), SqlOrdersViewModel::ItemCountRole).toInt(), 0);
        QVERIFY(model->data(model->index(1, 0), SqlOrdersViewModel::CanFinishRole).toBool());
    }

    // With the screens hidden the top-level lists stay current; showing them
    // runs exactly one query in each child list that missed a change and
    // none in the others; a table nobody watches runs nothing.
    void hiddenScreens()
    {
        AppEnv env;
        DepartamentPage departments(&env);
        OrdersPage orders(&env);
        ReceiptItemsPage dishes(&env);
        const QList<QAbstractItemModel *> lists{departments.departmentsViewModel(), orders.ordersViewModel(),
                                                dishes.receiptItemsViewModel()};
        kitchensupport::openShift(env);
        QTRY_COMPARE_WITH_TIMEOUT(orders.allOrdersValue(), 3, kPoolWait);
        settle();

        // Children that follow orders (dish lists of columns and cards) and
        // those that follow dishes only (modifications).
        QList<ViewModelBase *> followOrders;
        QList<ViewModelBase *> followDishes;
        DepartmentsViewModel *columns = departments.departmentsViewModel();
        for (int row = 0; row < columns->rowCount(); ++row) {
            auto *filter = objectAt<FilteredDepartmentItemViewModel>(columns, row, DepartmentsViewModel::ItemModelRole);
            followOrders << qobject_cast<SqlDeparmentItemsModel *>(filter->sourceModel());
        }
        SqlOrdersViewModel *cards = orders.ordersViewModel();
        for (int row = 0; row < cards->rowCount(); ++row) {
            auto *items = objectAt<SqlOrderItemsModel>(cards, row, SqlOrdersViewModel::ItemModelRole);
            followOrders << items;
            for (int i = 0; i < items->rowCount(); ++i)
                followDishes << objectAt<SqlRecipeChangeModel>(items, i, SqlOrderItemsModel::RecipeChangeModelRole);
        }
        SqlReceiptItemsModel *grid = dishes.receiptItemsViewModel();
        for (int row = 0; row < grid->rowCount(); ++row)
            followDishes << objectAt<SqlRecipeChangeModel>(grid, row, SqlReceiptItemsModel::RecipeChangeModelRole);
        QCOMPARE(followOrders.size(), 3 + 3);
        // A's 9 card lines, B's 2 and G's 2; the grid's 10 cards.
        QCOMPARE(followDishes.size(), 9 + 2 + 2 + 10);

        auto spiesOn = [](const QList<ViewModelBase *> &models) {
            QList<std::shared_ptr<QSignalSpy>> spies;
            for (ViewModelBase *m : models)
                spies << std::make_shared<QSignalSpy>(m, &QAbstractItemModel::modelReset);
            return spies;
        };
        auto total = [](const QList<std::shared_ptr<QSignalSpy>> &spies) {
            int n = 0;
            for (const auto &spy : spies)
                n += int(spy->count());
            return n;
        };
        QList<ViewModelBase *> all = followOrders + followDishes;
        const auto orderSpies = spiesOn(followOrders);
        const auto dishSpies = spiesOn(followDishes);
        QList<std::shared_ptr<QSignalSpy>> topSpies;
        for (QAbstractItemModel *list : lists)
            topSpies << std::make_shared<QSignalSpy>(list, &QAbstractItemModel::modelReset);

        departments.disabled();
        orders.disabled();
        dishes.disabled();
        m_db->setOrder(QStringLiteral("A"), QStringLiteral("comment"), QStringLiteral("с собой"));
        env.notifyTablesChanged<Order>();
        for (const auto &spy : topSpies)
            QVERIFY(waitSettled(*spy, 1));
        for (const auto &spy : topSpies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(total(orderSpies) + total(dishSpies), 0);
        for (ViewModelBase *m : followOrders)
            QVERIFY(m->needsUpdate() && !m->isEnabled());
        for (ViewModelBase *m : followDishes)
            QVERIFY(!m->needsUpdate() && !m->isEnabled());
        QCOMPARE(textAt(cards, 0, SqlOrdersViewModel::CommentRole), QStringLiteral("с собой"));

        departments.enabled();
        orders.enabled();
        dishes.enabled();
        settle();
        for (const auto &spy : orderSpies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(total(dishSpies), 0);
        for (ViewModelBase *m : all)
            QVERIFY(m->isEnabled() && !m->needsUpdate());
        // Shown again without a change in between: nothing.
        departments.enabled();
        orders.enabled();
        settle();
        QCOMPARE(total(orderSpies), int(orderSpies.size()));

        // A table nobody watches.
        env.notifyTablesChanged<ShiftTransaction>();
        settle();
        for (const auto &spy : topSpies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(total(orderSpies), int(orderSpies.size()));
        QCOMPARE(total(dishSpies), 0);
    }

    // The page plays its sound after the refresh that follows a raise of
    // the flag, which it takes and clears in one step; the next refresh is
    // silent, the next raise sounds again.
    void dishCardsAndSound()
    {
        AppEnv env;
        ReceiptItemsPage page(&env);
        SqlReceiptItemsModel *model = page.receiptItemsViewModel();
        QCOMPARE(page.soundEffect()->source(), QUrl(QStringLiteral("qrc:/sounds/new_item_sound.wav")));
        QCOMPARE(page.soundEffect()->volume(), 1.0);
        QVERIFY(QFile::exists(QStringLiteral(":/sounds/new_item_sound.wav")));
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy played(&page, &ReceiptItemsPage::effectPlayed);
        QSignalSpy count(&page, &ReceiptItemsPage::allReceiptItemsCountChanged);
        QSignalSpy sound(page.soundEffect(), &QSoundEffect::loopsRemainingChanged);
        kitchensupport::openShift(env);
        QVERIFY(waitSettled(resets));
        QCOMPARE(page.allReceiptItemsCount(), 10);
        QCOMPARE(count.count(), resets.count());
        QCOMPARE(played.count(), 0);
        QCOMPARE(sound.count(), 0);

        env.newItem.set(true);
        int seen = int(resets.count());
        env.notifyTablesChanged<ReceiptItem>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(played.count(), 1);
        QVERIFY(sound.count() >= 1);
        QVERIFY(!env.newItem.value());
        seen = int(resets.count());
        env.notifyTablesChanged<Receipt>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(played.count(), 1);
        env.newItem.set(true);
        seen = int(resets.count());
        env.notifyTablesChanged<Receipt>();
        QVERIFY(waitSettled(resets, seen + 1));
        QCOMPARE(played.count(), 2);
        QVERIFY(!env.newItem.value());
        QCOMPARE(count.count(), resets.count());

        // indexByUuid counts the cards that are not ready.
        const QString first = textAt(model, 0, SqlReceiptItemsModel::UuidRole);
        QCOMPARE(model->indexByUuid(first), 0);
        const QString third = textAt(model, 2, SqlReceiptItemsModel::UuidRole);
        QCOMPARE(model->indexByUuid(third), 2);
        QCOMPARE(model->indexByUuid(QStringLiteral("nope")), -1);
        QCOMPARE(model->indexByUuid(QStringLiteral("g1")), -1); // ready: not a card
        // b3's card carries its modifications, named with their recipes.
        const int b3 = model->indexByUuid(QStringLiteral("b3"));
        QVERIFY(b3 >= 0);
        auto *mods = objectAt<SqlRecipeChangeModel>(model, b3, SqlReceiptItemsModel::RecipeChangeModelRole);
        QVERIFY(mods);
        QTRY_COMPARE_WITH_TIMEOUT(mods->rowCount(), 2, kPoolWait);
        QStringList names{textAt(mods, 0, 258), textAt(mods, 1, 258)};
        names.sort();
        QCOMPARE(names, (QStringList{"Лимон (Долька)", "Сахар"}));

        // No shift: the grid empties.
        env.generalShift.set(Shift());
        QTRY_COMPARE_WITH_TIMEOUT(page.allReceiptItemsCount(), 0, kPoolWait);
    }

    // A shift set from a flow's pool thread reaches every list on its own
    // thread, and lists follow changes announced from pool threads.
    void changesFromPoolThreads()
    {
        AppEnv env;
        OrdersPage orders(&env);
        ReceiptItemsPage dishes(&env);
        QSignalSpy resets(orders.ordersViewModel(), &QAbstractItemModel::modelReset);
        QThread *gui = QThread::currentThread();
        QList<QThread *> threads;
        connect(orders.ordersViewModel(), &QAbstractItemModel::modelReset, this,
                [&]() { threads << QThread::currentThread(); }, Qt::DirectConnection);
        auto done = QtConcurrent::run([&env]() { kitchensupport::openShift(env); });
        QVERIFY(testsupport::waitForFinished(done));
        QTRY_COMPARE_WITH_TIMEOUT(orders.allOrdersValue(), 3, kPoolWait);
        QTRY_COMPARE_WITH_TIMEOUT(dishes.allReceiptItemsCount(), 10, kPoolWait);
        m_db->setOrder(QStringLiteral("A"), QStringLiteral("status"), QStringLiteral("given"));
        auto announced = QtConcurrent::run([&env]() { env.notifyTablesChanged<Order>(); });
        QVERIFY(testsupport::waitForFinished(announced));
        QTRY_COMPARE_WITH_TIMEOUT(orders.allOrdersValue(), 2, kPoolWait);
        QTRY_COMPARE_WITH_TIMEOUT(dishes.allReceiptItemsCount(), 2, kPoolWait); // B: the pair, b3
        QVERIFY(!threads.isEmpty());
        for (QThread *t : threads)
            QCOMPARE(t, gui);
    }

    // 1,000 random changes, announced as flows do (queued, some from pool
    // threads), while the GUI thread reads every list: no crash, every
    // child follows its rows, and memory stays flat from one quiet moment
    // to the next.
    void randomChangesWhileReading()
    {
        AppEnv env;
        DepartamentPage departments(&env);
        OrdersPage orders(&env);
        ReceiptItemsPage dishes(&env);
        kitchensupport::openShift(env);
        QTRY_COMPARE_WITH_TIMEOUT(orders.allOrdersValue(), 3, kPoolWait);

        const QStringList orderIds{"A", "B", "C", "G"};
        const QStringList orderStatuses{"created", "given", "packaged"};
        const QStringList items{"a1", "a2", "a3", "a4", "a6", "a10", "a12", "b1", "b2", "b3", "c1", "g1"};
        const QStringList itemStatuses{"pending", "preparing", "ready"};
        QRandomGenerator random(7);
        qint64 residentAfterWarmUp = 0;
        qint64 reads = 0;
        auto readAll = [&reads](const QAbstractItemModel *model, auto &self, int depth) -> void {
            const QHash<int, QByteArray> roles = model->roleNames();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
                    const QVariant v = model->data(model->index(row, 0), it.key());
                    if (auto *child = v.value<QAbstractItemModel *>(); child && depth < 3)
                        self(child, self, depth + 1);
                    else
                        reads += v.toString().size();
                }
            }
        };
        for (int i = 0; i < 1000; ++i) {
            switch (random.bounded(6)) {
            case 0:
                m_db->setOrder(orderIds.at(random.bounded(int(orderIds.size()))), QStringLiteral("status"),
                               orderStatuses.at(random.bounded(3)));
                env.notifyTablesChanged<Order>();
                break;
            case 1:
                m_db->setItem(items.at(random.bounded(int(items.size()))), QStringLiteral("status"),
                              itemStatuses.at(random.bounded(3)));
                env.notifyTablesChanged<ReceiptItem>();
                break;
            case 2: {
                m_db->run(QStringLiteral("UPDATE receipt_item SET in_work = 1 - in_work WHERE uuid = ?"),
                          {items.at(random.bounded(int(items.size())))});
                // As a flow announces it: from its pool thread.
                QThreadPool::globalInstance()->start([&env]() { env.notifyTablesChanged<ReceiptItem, Order>(); });
                break;
            }
            case 3:
                kitchensupport::changeTerminal(env, [&random](TermianlConfig &c) {
                    c.departmentsId = random.bounded(2) ? QJsonArray{3, 7} : QJsonArray();
                    c.is_group_receipt_item = random.bounded(2);
                });
                env.notifyTablesChanged<Order>();
                break;
            case 4:
                env.notifyTablesChanged<ShiftTransaction>();
                break;
            default:
                if (random.bounded(2)) {
                    departments.disabled();
                    orders.disabled();
                    dishes.disabled();
                } else {
                    departments.enabled();
                    orders.enabled();
                    dishes.enabled();
                }
                break;
            }
            QCoreApplication::processEvents();
            readAll(departments.departmentsViewModel(), readAll, 0);
            readAll(orders.ordersViewModel(), readAll, 0);
            readAll(dishes.receiptItemsViewModel(), readAll, 0);
            // A quiet moment every 50 changes: the refreshes asked for so far
            // end and the pool's threads go (as idle ones do after a while).
            if (i % 50 == 49) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents();
                if (i == 249)
                    residentAfterWarmUp = residentBytes();
            }
        }
        departments.enabled();
        orders.enabled();
        dishes.enabled();
        env.notifyTablesChanged<Order>();
        settle();
        QTest::qWait(1300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reads > 0);
        // Each listed order still has its dish list, on the GUI thread.
        SqlOrdersViewModel *cards = orders.ordersViewModel();
        for (int row = 0; row < cards->rowCount(); ++row) {
            auto *items = objectAt<SqlOrderItemsModel>(cards, row, SqlOrdersViewModel::ItemModelRole);
            QVERIFY(items);
            QCOMPARE(items->thread(), QThread::currentThread());
            QCOMPARE(items->orderUuid(), textAt(cards, row, SqlOrdersViewModel::UuidRole));
        }
#if !defined(__SANITIZE_THREAD__)
        // (The sanitizer build keeps a history of every access, so its
        // resident memory says nothing about the program's.)
        const qint64 growth = residentBytes() - residentAfterWarmUp;
        QVERIFY2(growth < 8 * 1024 * 1024, qPrintable(QString::number(growth)));
#else
        Q_UNUSED(residentAfterWarmUp);
#endif
    }

private:
    std::unique_ptr<KitchenDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestKitchenPages)
#include "tst_kitchenpages.moc"
