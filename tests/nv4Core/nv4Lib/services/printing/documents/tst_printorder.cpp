/*
 * Tests PrintOrder, the order data that printed documents are built from. init() seeds one order
 * with items in different states, and the tests load it by uuid, then check the header, the items,
 * the selection per department and the recipe changes of an item. Loading is asynchronous from the
 * main thread and immediate on a worker, and both ways are checked. The last tests cover uuids
 * that match no order.
 */
#include <QTest>

#include <memory>

#include "kktlistsupport.h"
#include "outboxtestsupport.h"
#include "receiptfixture.h"
#include "testsupport.h"

#include "services/printing/documents/printorder.h"
#include "shared/handoff.h"

using testsupport::TempDatabase;
using testsupport::waitForFinished;

namespace {

// Keeps the order of the list, so comparisons check the sequence of the items as well as their
// presence.
QStringList printOrderUuids(const QList<Printing::PrintReceiptItem> &items)
{
    QStringList out;
    for (const Printing::PrintReceiptItem &item : items)
        out << item.receiptItem().uuid;
    return out;
}

} // namespace

class TstPrintOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsHeaderAndEveryItem();
    void selectionsPerDepartment_data();
    void selectionsPerDepartment();
    void modifiersWithoutTheDeletedOnes();
    void missingOrderFails();
    void quotedUuidFindsNothing();

private:
    QSqlDatabase db() const { return m_db->db(); }
    std::unique_ptr<TempDatabase> m_db;
};

void TstPrintOrder::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(receiptfixture::createTables(db()));
    QVERIFY(receiptfixture::order(db()));
    QVERIFY(receiptfixture::menu(db(), 1, "Pizza", {{"department_id", 5}, {"measurement", "шт"}}));
    QVERIFY(receiptfixture::menu(db(), 2, "Салат", {{"department_id", 6}}));
    // A dish without a department; its item is expected to report department 0.
    QVERIFY(receiptfixture::menu(db(), 3, "Хлеб"));
    QVERIFY(receiptfixture::menu(db(), 4, "Сыр", {{"department_id", 5}, {"is_bulk", 1}}));
    using receiptfixture::item;
    QVERIFY(item(db(), "live", "rc-1", 1, 100, 1, 100, 1, {{"comment", "без лука"}}));
    // Already in work: it is loaded with the order but must not be selected for a ticket again.
    QVERIFY(item(db(), "in-work", "rc-1", 1, 100, 1, 100, 2, {{"in_work", 1}}));
    // Deleted with a write-off reason, which makes it a cancelled dish for the kitchen.
    QVERIFY(item(db(), "cancelled", "rc-1", 1, 100, 1, 100, 3,
                 {{"deleted_at", 9}, {"warehouse_writeoff_reason_uuid", "wr-1"}}));
    // Deleted without a reason: neither a new nor a cancelled dish, so no department selection may
    // contain it.
    QVERIFY(item(db(), "deleted", "rc-1", 1, 100, 1, 100, 4, {{"deleted_at", 9}}));
    QVERIFY(item(db(), "cancelled-in-work", "rc-1", 1, 100, 1, 100, 5,
                 {{"deleted_at", 9}, {"warehouse_writeoff_reason_uuid", "wr-1"}, {"in_work", 1}}));
    QVERIFY(item(db(), "salad", "rc-1", 2, 100, 1, 100, 6));
    QVERIFY(item(db(), "bread", "rc-1", 3, 100, 1, 100, 7));
    QVERIFY(item(db(), "cheese", "rc-1", 4, 100, 0.5, 50, 8));
    // Belongs to another receipt. It uses the same dish, so only the receipt link can keep it out
    // of the loaded order.
    QVERIFY(item(db(), "elsewhere", "rc-2", 1, 100, 1, 100, 9));
}

void TstPrintOrder::cleanup()
{
    // A load still running on the pool would lose its database if the file were removed first.
    QThreadPool::globalInstance()->waitForDone();
    m_db.reset();
}

void TstPrintOrder::loadsHeaderAndEveryItem()
{
    Printing::PrintOrder order;
    // From the GUI thread it reads on the pool.
    QVERIFY(waitForFinished(order.init("order-1")));
    QCOMPARE(order.orderNumber(), QStringLiteral("15"));
    QCOMPARE(order.createdAt(), qint64(1700000000));
    QCOMPARE(order.userFullname(), QStringLiteral("Анна Смирнова"));
    QCOMPARE(order.userRolename(), QStringLiteral("Официант"));
    QCOMPARE(order.userTipCode(), QStringLiteral("T-77"));
    QCOMPARE(order.hallName(), QStringLiteral("Зал 1"));
    QCOMPARE(order.tableName(), QStringLiteral("5"));
    QCOMPARE(order.clientFullname(), QString());
    QCOMPARE(printOrderUuids(order.getItems()),
             (QStringList{"live", "in-work", "cancelled", "deleted", "cancelled-in-work", "salad", "bread", "cheese"}));

    const QList<Printing::PrintReceiptItem> items = order.getItems();
    // The brackets are for the recipe name and stay empty for an item without one.
    QCOMPARE(items.at(0).fullName(), QStringLiteral("Pizza ()"));
    QCOMPARE(items.at(0).departmentName(), QStringLiteral("Горячий цех"));
    QCOMPARE(items.at(0).measurement(), QStringLiteral("шт"));
    QVERIFY(!items.at(0).isGroup()); // its comment
    // Being in work does not stop an item from being grouped; a comment, as on the first item, or
    // sale by weight, as on the last, does.
    QVERIFY(items.at(1).isGroup());
    QCOMPARE(items.at(6).departmentId(), 0);
    QVERIFY(items.at(7).isBulk());
    QVERIFY(!items.at(7).isGroup());
    QCOMPARE(items.at(7).quantity(), 0.5);

    // From a worker thread it reads at once.
    const QString atOnce = outboxtest::onWorker([] {
                               Printing::PrintOrder onWorker;
                               QFuture<void> f = onWorker.init("order-1");
                               return QStringLiteral("%1/%2").arg(f.isFinished()).arg(onWorker.getItems().size());
                           });
    QCOMPARE(atOnce, QStringLiteral("1/8"));
}

void TstPrintOrder::selectionsPerDepartment_data()
{
    QTest::addColumn<int>("department");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QStringList>("uuids");
    // Department 5 has six items: two are new, one is cancelled, and the in-work and plainly
    // deleted ones fall out of both selections.
    QTest::newRow("hot, new") << 5 << false << QStringList{"live", "cheese"};
    QTest::newRow("hot, cancelled") << 5 << true << QStringList{"cancelled"};
    QTest::newRow("salads") << 6 << false << QStringList{"salad"};
    // An unknown department gives an empty selection, not an error; it is the ticket that refuses
    // to print without items.
    QTest::newRow("unknown") << 99 << false << QStringList{};
}

void TstPrintOrder::selectionsPerDepartment()
{
    QFETCH(int, department);
    QFETCH(bool, cancelled);
    QFETCH(QStringList, uuids);
    Printing::PrintOrder order;
    QVERIFY(waitForFinished(order.init("order-1")));
    // The selection is a separate order that keeps the header. The source must still have all
    // eight items afterwards, so that one load can serve several departments.
    const Printing::PrintOrder selected = order.byDepartment(department, cancelled);
    QCOMPARE(printOrderUuids(selected.getItems()), uuids);
    QCOMPARE(selected.orderNumber(), QStringLiteral("15"));
    QCOMPARE(order.getItems().size(), 8);
}

void TstPrintOrder::modifiersWithoutTheDeletedOnes()
{
    QVERIFY(testsupport::insertRow(db(), "nomenclature", {{"id", 1}, {"uuid", "n-cheese"}, {"name", "Сыр"}, {"created_at", 1}, {"updated_at", 1}}));
    QVERIFY(testsupport::insertRow(db(), "nomenclature", {{"id", 2}, {"uuid", "n-onion"}, {"name", "Лук"}, {"created_at", 1}, {"updated_at", 1}}));
    QVERIFY(testsupport::insertRow(db(), "recipe_change", {{"id", 1}, {"type", "change"}}));
    QVERIFY(testsupport::insertRow(db(), "recipe_change_to",
                                   {{"id", 1}, {"recipe_change_id", 1}, {"nomenclature_id", 1}}));
    // Adds a recipe change to the item "live", with the fields in extra merged over the defaults.
    const auto change = [this](const QString &uuid, const QVariantMap &extra) {
        return testsupport::insertRow(db(), "receipt_item_recipe_change",
                                      receiptfixture::merged({{"uuid", uuid}, {"receipt_item_uuid", "live"},
                                                              {"recipe_change_to_id", 1}, {"price", 3000},
                                                              {"base_price", 2500}, {"quantity", 2}, {"total", 6000}},
                                                             extra));
    };
    QVERIFY(change("c1", {}));
    // A change that was itself deleted must not be listed, which leaves two of the three.
    QVERIFY(change("c2", {{"deleted_at", 5}}));
    // An ingredient taken out of the dish: it points to no replacement, so its name has to come
    // from the removed nomenclature's uuid.
    QVERIFY(change("c3", {{"is_removed", 1}, {"removed_nomenclature_uuid", "n-onion"}, {"recipe_change_to_id", 0}}));

    Printing::PrintOrder order;
    QVERIFY(waitForFinished(order.init("order-1")));
    const Printing::PrintReceiptItem live = order.getItems().first();
    const QList<Printing::PrintRecipeChange> changes = live.listRecipe();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).uuid, QStringLiteral("c1"));
    QCOMPARE(changes.at(0).name, QStringLiteral("Сыр"));
    QCOMPARE(changes.at(0).type, QStringLiteral("change"));
    QCOMPARE(changes.at(0).quantity, 2);
    // The base price is carried apart from the price of 3000, because the pre-check counts the
    // total before discount with it.
    QCOMPARE(changes.at(0).basePrice, qint64(2500));
    QCOMPARE(changes.at(1).name, QStringLiteral("Лук"));
    QVERIFY(changes.at(1).isRemoved);
    QVERIFY(live.isChange());
    // The second item is the same dish, so an empty list shows that changes are tied to the item
    // and not to the menu entry.
    QVERIFY(order.getItems().at(1).listRecipe().isEmpty());
}

void TstPrintOrder::missingOrderFails()
{
    Printing::PrintOrder order;
    QCOMPARE(kktlisttest::failureOf(order.init("order-none")), QStringLiteral("Неизвестная ошибка"));
    // A failed load leaves the order empty.
    QVERIFY(order.getItems().isEmpty());
}

void TstPrintOrder::quotedUuidFindsNothing()
{
    Printing::PrintOrder order;
    // The quotes are part of the value and must be matched literally. No order has this uuid, so
    // the load fails as for any unknown one; if the text were joined into the SQL, the condition
    // would be true for other rows.
    QCOMPARE(kktlisttest::failureOf(order.init("x' OR '1'='1")), QStringLiteral("Неизвестная ошибка"));
}

QTEST_GUILESS_MAIN(TstPrintOrder)
#include "tst_printorder.moc"
