// The department, order and dish screens' lists and controllers, driven by
// an environment with the members they follow, on a seeded database.

#include <QtTest>

#include <QPointer>
#include <QStringListModel>

#include "entities/shift.h"
#include "kitchensupport.h"
#include "qml/qmlappcore.h"

using kitchensupport::KitchenDatabase;

class TestEnv : public QObject
{
    Q_OBJECT
public:
    EnvVariable<Shift> generalShift;
    EnvVariable<TermianlConfig> terminalConfig;
    EnvVariable<bool> newItem;
    QStringListModel departmentModel;

    void openShift()
    {
        Shift s;
        s.uuid = QStringLiteral("S1");
        s.created_at = 1;
        generalShift.set(s);
    }
Q_SIGNALS:
    void tablesChanged(const QSet<QString> &tables);
};

class TestKitchenPages : public QObject
{
    Q_OBJECT

    static bool waitResets(QSignalSpy &spy, int resets, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (spy.count() < resets && !deadline.hasExpired())
            QTest::qWait(5);
        QTest::qWait(30);
        return spy.count() >= resets;
    }

private Q_SLOTS:
    void init()
    {
        m_db.reset(new KitchenDatabase());
        m_db->seedKitchen();
        QCOMPARE(m_db->failures(), 0);
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_db.reset();
    }

    void departmentColumns()
    {
        TestEnv env;
        QmlAppCore core(&env);
        DepartamentPage *page = core.departamentpage();
        DepartmentsViewModel *model = page->departmentsViewModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy count(page, &DepartamentPage::allDepartamentsCountChanged);
        env.tablesChanged({QStringLiteral("order")});
        QTest::qWait(30);
        QCOMPARE(resets.count(), 0); // no shift yet
        env.openShift();
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(page->allDepartamentsCount(), 3);
        QCOMPARE(count.count(), 1);
        QCOMPARE(model->data(model->index(0, 0), 261).toInt(), 1); // preparing
        QCOMPARE(model->data(model->index(0, 0), 262).toInt(), 9); // pending
        QCOMPARE(model->data(model->index(1, 0), 263).toInt(), 2); // ready
        auto *filter = model->data(model->index(0, 0), 260).value<FilteredDepartmentItemViewModel *>();
        QVERIFY(filter);
        QCOMPARE(filter->selectedStatus(), QStringLiteral("pending"));
        // Grouped: A's three soups are one line, B's two another.
        QCOMPARE(filter->rowCount(), 6);
        filter->filterByItemStatus(QStringLiteral("preparing"));
        QCOMPARE(filter->rowCount(), 1);
        QCOMPARE(filter->data(filter->index(0, 0), 258).toString(), QStringLiteral("Суп(Большой)"));
        m_db->setItem(QStringLiteral("b1"), QStringLiteral("status"), QStringLiteral("preparing"));
        env.tablesChanged({QStringLiteral("receipt_item")});
        QVERIFY(waitResets(resets, 2));
        QCOMPARE(model->data(model->index(0, 0), 260).value<FilteredDepartmentItemViewModel *>(), filter);
        QTRY_COMPARE(filter->rowCount(), 2);
        QCOMPARE(filter->selectedStatus(), QStringLiteral("preparing"));
        // Grouping off: the plain lines.
        TermianlConfig plain;
        plain.is_group_receipt_item = false;
        env.terminalConfig.set(plain);
        filter->filterByItemStatus(QStringLiteral("pending"));
        env.tablesChanged({QStringLiteral("receipt_item")});
        QVERIFY(waitResets(resets, 3));
        QTRY_COMPARE(filter->rowCount(), 8);
    }

    void orderCards()
    {
        TestEnv env;
        TermianlConfig config;
        config.is_packaged = true;
        env.terminalConfig.set(config);
        QmlAppCore core(&env);
        OrdersPage *page = core.orderspage();
        SqlOrdersViewModel *model = page->ordersViewModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy value(page, &OrdersPage::allOrdersValueChanged);
        env.openShift();
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(page->allOrdersValue(), 3); // A, B, G
        QCOMPARE(value.count(), 1);
        QVERIFY(page->isEnabledPackaged());
        QVERIFY(!page->isEnabledGiven());
        QVERIFY(!model->data(model->index(0, 0), SqlOrdersViewModel::CanFinishRole).toBool());
        QVERIFY(model->data(model->index(2, 0), SqlOrdersViewModel::CanFinishRole).toBool());
        QPointer<SqlOrderItemsModel> b = model->data(model->index(1, 0), 268).value<SqlOrderItemsModel *>();
        QVERIFY(b);
        QCOMPARE(b->rowCount(), 2);
        QCOMPARE(b->status(0), QStringLiteral("pending"));
        QVERIFY(b->status(2).isEmpty() && b->status(-1).isEmpty());
        env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 2));
        QCOMPARE(model->data(model->index(1, 0), 268).value<SqlOrderItemsModel *>(), b.data());

        // Given: leaves the list, its dish list goes about a second later.
        m_db->setOrder(QStringLiteral("B"), QStringLiteral("status"), QStringLiteral("given"));
        env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 3));
        QCOMPARE(page->allOrdersValue(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!b, 1500);

        // Departments 3 and 7: G (bar only) leaves, A keeps all its counts.
        TermianlConfig some = config;
        some.departmentsId = QJsonArray{3, 7};
        QSignalSpy given(page, &OrdersPage::isEnabledGivenChanged);
        env.terminalConfig.set(some);
        QCOMPARE(given.count(), 1);
        env.tablesChanged({QStringLiteral("order")});
        QVERIFY(waitResets(resets, 4));
        QCOMPARE(page->allOrdersValue(), 1);
        QCOMPARE(model->data(model->index(0, 0), SqlOrdersViewModel::ItemCountRole).toInt(), 10);
    }

    void hiddenPageChildrenWait()
    {
        TestEnv env;
        QmlAppCore core(&env);
        SqlOrdersViewModel *model = core.orderspage()->ordersViewModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        env.openShift();
        QVERIFY(waitResets(resets, 1));
        auto *a = model->data(model->index(0, 0), 268).value<SqlOrderItemsModel *>();
        auto *b = model->data(model->index(1, 0), 268).value<SqlOrderItemsModel *>();
        QSignalSpy aResets(a, &QAbstractItemModel::modelReset);
        QSignalSpy bResets(b, &QAbstractItemModel::modelReset);
        core.orderspage()->disabled();
        env.tablesChanged({QStringLiteral("receipt_item")});
        QVERIFY(waitResets(resets, 2));
        QCOMPARE(aResets.count() + bResets.count(), 0);
        core.orderspage()->enabled();
        QTRY_COMPARE(aResets.count(), 1);
        QTRY_COMPARE(bResets.count(), 1);
        QTest::qWait(50);
        QCOMPARE(aResets.count(), 1);
        // A table nobody watches runs nothing.
        env.tablesChanged({QStringLiteral("shift_transaction")});
        QTest::qWait(50);
        QCOMPARE(resets.count(), 2);
        QCOMPARE(aResets.count(), 1);
    }

    void dishCardsAndSound()
    {
        TestEnv env;
        QmlAppCore core(&env);
        ReceiptItemsPage *page = core.receiptitemspage();
        SqlReceiptItemsModel *model = page->receiptItemsViewModel();
        QCOMPARE(page->soundEffect()->source(), QUrl(QStringLiteral("qrc:/sounds/new_item_sound.wav")));
        QVERIFY(QFile::exists(QStringLiteral(":/sounds/new_item_sound.wav")));
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy played(page, &ReceiptItemsPage::effectPlayed);
        QSignalSpy count(page, &ReceiptItemsPage::allReceiptItemsCountChanged);
        QSignalSpy flag(&env.newItem, &PrivateEnvVariable::changed);
        env.openShift();
        QVERIFY(waitResets(resets, 1));
        QCOMPARE(page->allReceiptItemsCount(), 10);
        QCOMPARE(played.count(), 0);
        env.newItem.set(true);
        env.tablesChanged({QStringLiteral("receipt_item")});
        QVERIFY(waitResets(resets, 2));
        env.tablesChanged({QStringLiteral("receipt")});
        QVERIFY(waitResets(resets, 3));
        QCOMPARE(played.count(), 1);
        QCOMPARE(count.count(), 3);
        QCOMPARE(env.newItem.value(), false);
        QCOMPARE(flag.count(), 2);
        // indexByUuid counts the cards that are not ready.
        const QString first = model->data(model->index(0, 0), SqlReceiptItemsModel::UuidRole).toString();
        QCOMPARE(model->indexByUuid(first), 0);
        const QString third = model->data(model->index(2, 0), SqlReceiptItemsModel::UuidRole).toString();
        QCOMPARE(model->indexByUuid(third), 2);
        QCOMPARE(model->indexByUuid(QStringLiteral("nope")), -1);
        // b3's card carries its modifications.
        const int b3 = model->indexByUuid(QStringLiteral("b3"));
        auto *mods = model->data(model->index(b3, 0), SqlReceiptItemsModel::RecipeChangeModelRole)
                         .value<SqlRecipeChangeModel *>();
        QVERIFY(mods);
        QTRY_COMPARE(mods->rowCount(), 2);
        QStringList names{mods->data(mods->index(0, 0), 258).toString(), mods->data(mods->index(1, 0), 258).toString()};
        names.sort();
        QCOMPARE(names, (QStringList{"Лимон (Долька)", "Сахар"}));
    }

private:
    std::unique_ptr<KitchenDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestKitchenPages)
#include "tst_kitchenpages.moc"
