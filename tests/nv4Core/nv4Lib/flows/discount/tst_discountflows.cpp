#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "flowtestsupport.h"

#include "entities/client.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/shift.h"
#include "entities/user.h"
#include "flows/discount/freediscountitemflow.h"
#include "flows/discount/freediscountreceiptflow.h"
#include "flows/discount/readydiscountitemflow.h"
#include "flows/discount/readydiscountreceiptflow.h"
#include "flows/discount/undodiscountitemflow.h"
#include "flows/discount/undodiscountreceiptflow.h"
#include "flows/flowcommands.h"
#include "flows/flowfactory.h"

using flowtest::announced;
using flowtest::changedKeys;
using flowtest::Session;
using flowtest::values;

namespace {

const QString kOrder = QStringLiteral("order-1");
const QString kShift = QStringLiteral("shift-1");
const QString kReceipt = QStringLiteral("r1");
const TableSet kFourTables{"receipt_item", "receipt_item_recipe_change", "receipt", "order"};

QJsonArray uuids(const QStringList &list)
{
    QJsonArray array;
    for (const QString &u : list)
        array.append(u);
    return array;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A schedule of every weekday that leaves out the next two hours.
QString scheduleExcludingNow()
{
    const QTime now = QTime::currentTime();
    const QString from = now.addSecs(2 * 3600).toString(QStringLiteral("hh:mm"));
    const QString to = now.addSecs(3 * 3600).toString(QStringLiteral("hh:mm"));
    QJsonObject schedule;
    for (const char *day : {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"})
        schedule.insert(QLatin1String(day), QJsonArray{QJsonArray{from, to}});
    return QString::fromUtf8(QJsonDocument(schedule).toJson(QJsonDocument::Compact));
}

QVariantList answer(const QString &message, const QString &description)
{
    return {message, description};
}

} // namespace

class TstDiscountFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void freeReceiptDiscountSpreadsAndUndoRestores();
    void freeReceiptValueReading_data();
    void freeReceiptValueReading();
    void undoReceiptClientException_data();
    void undoReceiptClientException();
    void freeItemDiscount_data();
    void freeItemDiscount();
    void itemDiscountIsSpreadAgainUnderReceiptDiscount();
    void storedDiscountNamesItsId();
    void storedItemFloorUsesEachItemsMenu_data();
    void storedItemFloorUsesEachItemsMenu();
    void undoItemDiscount();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void failedOutboxWriteRollsBack_data();
    void failedOutboxWriteRollsBack();

private:
    ReceiptItem item(const QString &uuid, int menuId, qint64 price, double quantity,
                     const QString &receipt = kReceipt) const;
    Receipt receipt(const QString &uuid, const QString &order = kOrder) const;
    void menu(int id, qint64 minPrice);
    void discount(int id, const QString &type, const QString &calcType, int percent, qint64 sum,
                  const QString &schedule = QString());
    void selectStoredOrder();
    // The rows the flows may touch, to compare before and after a refusal.
    QString snapshot() const;

    std::unique_ptr<Session> s;
};

void TstDiscountFlows::initTestCase()
{
    s = flowtest::sharedSession("tst_discountflows");
}

void TstDiscountFlows::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    s.reset();
}

// Selected order with one full receipt: A (menu 5, 1000 x 2) and B (menu
// 6, 500 x 1); an open general shift; user 7 logged in.
void TstDiscountFlows::init()
{
    // Announcements left by the previous test are delivered before any spy.
    QCoreApplication::processEvents();
    s->clearTables();
    Shift shift;
    shift.set_uuid(kShift);
    shift.set_type(Shift::GENERAL_TYPE);
    shift.set_number(1);
    shift.set_created_at(1000);
    shift.set_updated_at(1000);
    QVERIFY(s->store(shift));
    s->env.generalShift.set(Shift());
    s->env.generalShift.set(shift);
    s->logIn(7);

    Order order;
    order.set_uuid(kOrder);
    order.set_shift_uuid(kShift);
    order.set_number(QStringLiteral("1"));
    order.set_created_at(1100);
    order.set_updated_at(1100);
    QVERIFY(s->store(order));
    menu(5, 0);
    menu(6, 0);
    QVERIFY(s->store(receipt(kReceipt)));
    QVERIFY(s->store(item(QStringLiteral("A"), 5, 1000, 2)));
    QVERIFY(s->store(item(QStringLiteral("B"), 6, 500, 1)));
    QVERIFY(testsupport::waitForFinished(s->env.discountModel.update(QString())));
    selectStoredOrder();
}

void TstDiscountFlows::selectStoredOrder()
{
    s->env.order.set(Order());
    s->env.order.set(s->row<Order>(kOrder));
}

ReceiptItem TstDiscountFlows::item(const QString &uuid, int menuId, qint64 price, double quantity,
                                   const QString &receiptUuid) const
{
    ReceiptItem i;
    i.uuid = uuid;
    i.receipt_uuid = receiptUuid;
    i.menu_id = menuId;
    i.menu_price = price;
    i.price = price;
    i.quantity = quantity;
    i.total = qint64(price * quantity);
    i.status = QStringLiteral("pending");
    i.created_by = 7;
    i.created_at = 1200;
    i.updated_at = 1200;
    return i;
}

Receipt TstDiscountFlows::receipt(const QString &uuid, const QString &orderUuid) const
{
    Receipt r;
    r.uuid = uuid;
    r.order_uuid = orderUuid;
    r.shift_uuid = kShift;
    r.type = Receipt::TYPE_FULL;
    r.legal_entity_uuid = QStringLiteral("le-1");
    r.taxation = QStringLiteral("osn");
    r.created_at = 1150;
    r.updated_at = 1150;
    return r;
}

void TstDiscountFlows::menu(int id, qint64 minPrice)
{
    s->exec(QStringLiteral("DELETE FROM menu WHERE id = ?"), {id});
    QVERIFY(s->insert(QStringLiteral("menu"), {{"id", id},
                                               {"uuid", QStringLiteral("menu-%1").arg(id)},
                                               {"name", QStringLiteral("Блюдо %1").arg(id)},
                                               {"price", 1000},
                                               {"min_price", minPrice},
                                               {"is_bulk", false},
                                               {"is_active", true},
                                               {"is_free_price", false},
                                               {"sort_position", id},
                                               {"max_discount_percent", 100},
                                               {"created_at", 1},
                                               {"updated_at", 1}}));
}

void TstDiscountFlows::discount(int id, const QString &type, const QString &calcType, int percent, qint64 sum,
                                const QString &schedule)
{
    QVERIFY(s->insert(QStringLiteral("discount"), {{"id", id},
                                                   {"type", type},
                                                   {"name", QStringLiteral("d%1").arg(id)},
                                                   {"percent", percent},
                                                   {"sum", sum},
                                                   {"entity", QStringLiteral("receipt")},
                                                   {"entity_io_type", QStringLiteral("io")},
                                                   {"calc_type", calcType},
                                                   {"is_active", true},
                                                   {"schedule", schedule}}));
    QVERIFY(testsupport::waitForFinished(s->env.discountModel.update(QString())));
}

QString TstDiscountFlows::snapshot() const
{
    QString out;
    for (const ReceiptItem &i : s->rows<ReceiptItem>(QStringLiteral("ORDER BY uuid")))
        out += QString::fromUtf8(QJsonDocument(i.toJson()).toJson(QJsonDocument::Compact));
    for (const Receipt &r : s->rows<Receipt>(QStringLiteral("ORDER BY uuid")))
        out += QString::fromUtf8(QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact));
    for (const Order &o : s->rows<Order>(QStringLiteral("ORDER BY uuid")))
        out += QString::fromUtf8(QJsonDocument(o.toJson()).toJson(QJsonDocument::Compact));
    return out + QString::number(s->count(QStringLiteral("sync")));
}

void TstDiscountFlows::freeReceiptDiscountSpreadsAndUndoRestores()
{
    // A's own item discount (10 %) stays through the receipt discount's undo.
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt_item"),
                        {{"type", "percent"}, {"value", 10}, {"uuids_array", uuids({"A"})}})),
             QVariantList());
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).total, 1800);
    s->exec(QStringLiteral("DELETE FROM sync"));

    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt"), {{"type", "percent"}, {"value", 10}})),
             QVariantList());
    QCOMPARE(announced(tables), kFourTables);
    // Bases 1800 and 500: 10 % is 230, shared 180 and 50.
    const ReceiptItem a = s->row<ReceiptItem>(QStringLiteral("A"));
    const ReceiptItem b = s->row<ReceiptItem>(QStringLiteral("B"));
    QCOMPARE(a.discount_receipt, 180);
    QCOMPARE(a.total, 1620);
    QCOMPARE(a.price, 810);
    QCOMPARE(a.discount_amount, 200);
    QCOMPARE(b.discount_receipt, 50);
    QCOMPARE(b.total, 450);
    const Receipt r = s->row<Receipt>(kReceipt);
    QCOMPARE(r.discount_amount, 230);
    QCOMPARE(r.discount_base_percent, 1000);
    QCOMPARE(r.discount_id, 0);
    const Order o = s->row<Order>(kOrder);
    QCOMPARE(o.discount_base_percent, 1000);
    QCOMPARE(o.discount_id, 0);
    QCOMPARE(s->env.order.value().discount_base_percent, 1000);

    QList<flowtest::OutboxRow> outbox = s->outbox();
    QCOMPARE(outbox.size(), 4);
    QCOMPARE(s->outbox(QStringLiteral("receipt_item")).size(), 2);
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("receipt_item")).first()),
             sorted({"discount_receipt", "price", "total"}));
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("receipt")).first()),
             sorted({"discount_amount", "discount_base_percent", "discount_base_sum", "discount_id"}));
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("order")).first()),
             sorted({"discount_base_percent", "discount_base_sum", "discount_id"}));

    // Undo: every share back, item discount kept, session refreshed.
    s->exec(QStringLiteral("DELETE FROM sync"));
    tables.clear();
    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_receipt"), {})), QVariantList());
    QCOMPARE(announced(tables), kFourTables);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).total, 1800);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).discount_amount, 200);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).discount_receipt, 0);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("B")).total, 500);
    QCOMPARE(s->row<Receipt>(kReceipt).discount_amount, 0);
    QCOMPARE(s->row<Receipt>(kReceipt).discount_base_percent, 0);
    QCOMPARE(s->row<Order>(kOrder).discount_base_percent, 0);
    QCOMPARE(s->env.order.value().discount_base_percent, 0);
    QCOMPARE(s->outbox(QStringLiteral("receipt_item")).size(), 2);
    QCOMPARE(s->outbox(QStringLiteral("order")).size(), 1);

    // Again: nothing left to undo, nothing written.
    const QString before = snapshot();
    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_receipt"), {})),
             answer(QStringLiteral("Невозможно отменить скидку"), QStringLiteral("Скидка отсутствует")));
    QCOMPARE(snapshot(), before);
}

void TstDiscountFlows::freeReceiptValueReading_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("sum");
    QTest::newRow("0.29 percent: the product truncates to 28")
        << QJsonObject{{"type", "percent"}, {"value", 0.29}} << 28 << qint64(0);
    QTest::newRow("12.345 percent") << QJsonObject{{"type", "percent"}, {"value", 12.345}} << 1234 << qint64(0);
    QTest::newRow("another case is a sum") << QJsonObject{{"type", "Percent"}, {"value", 150.9}} << 0 << qint64(150);
    QTest::newRow("no value") << QJsonObject{{"type", "sum"}} << 0 << qint64(0);
}

void TstDiscountFlows::freeReceiptValueReading()
{
    QFETCH(QJsonObject, args);
    QFETCH(int, percent);
    QFETCH(qint64, sum);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt"), args)), QVariantList());
    const Receipt r = s->row<Receipt>(kReceipt);
    QCOMPARE(r.discount_base_percent, percent);
    QCOMPARE(r.discount_base_sum, sum);
    QCOMPARE(s->row<Order>(kOrder).discount_base_percent, percent);
}

void TstDiscountFlows::undoReceiptClientException_data()
{
    QTest::addColumn<QString>("clientDiscountType");
    QTest::addColumn<bool>("isChangeClient");
    QTest::addColumn<QVariantList>("expected");
    const QString none = QStringLiteral("Скидка отсутствует");
    QTest::newRow("client's own discount, client changing") << "client_simple" << true << QVariantList();
    QTest::newRow("client's own discount, client kept")
        << "client_simple" << false << answer(QStringLiteral("Невозможно отменить скидку клиента"), none);
    QTest::newRow("bonus discount") << "client_bonus" << true
                                    << answer(QStringLiteral("Невозможно отменить скидку"), none);
}

void TstDiscountFlows::undoReceiptClientException()
{
    QFETCH(QString, clientDiscountType);
    QFETCH(bool, isChangeClient);
    QFETCH(QVariantList, expected);
    discount(9, clientDiscountType, QStringLiteral("percent"), 500, 0);
    Client client;
    client.set_uuid(QStringLiteral("c'1"));
    client.set_discount_id(9);
    client.set_is_active(true);
    QVERIFY(s->store(client));
    Order order = s->row<Order>(kOrder);
    order.set_client_uuid(QStringLiteral("c'1"));
    order.set_updated_at(1101);
    QVERIFY(s->store(order));
    selectStoredOrder();

    const QString before = snapshot();
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_receipt"), {{"is_change_client", isChangeClient}})),
             expected);
    QCOMPARE(snapshot(), before);
    QVERIFY(announced(tables).isEmpty());
}

void TstDiscountFlows::freeItemDiscount_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<qint64>("totalA");
    QTest::addColumn<qint64>("discountA");
    QTest::addColumn<qint64>("totalB");
    QTest::newRow("10 percent on A") << QJsonObject{{"type", "percent"}, {"value", 10}, {"uuids_array", uuids({"A"})}}
                                     << qint64(1800) << qint64(200) << qint64(500);
    QTest::newRow("another case is a sum for each item")
        << QJsonObject{{"type", "Percent"}, {"value", 10}, {"uuids_array", uuids({"A", "B"})}} << qint64(1990)
        << qint64(10) << qint64(490);
    QTest::newRow("a fraction reads 0") << QJsonObject{{"type", "sum"}, {"value", 12.5}, {"uuids_array", uuids({"A"})}}
                                        << qint64(2000) << qint64(0) << qint64(500);
    QTest::newRow("unknown and foreign items are left alone")
        << QJsonObject{{"type", "sum"}, {"value", 100}, {"uuids_array", uuids({"nope", "X", "B"})}} << qint64(2000)
        << qint64(0) << qint64(400);
}

void TstDiscountFlows::freeItemDiscount()
{
    QFETCH(QJsonObject, args);
    QFETCH(qint64, totalA);
    QFETCH(qint64, discountA);
    QFETCH(qint64, totalB);
    // X belongs to another order's receipt.
    QVERIFY(s->store(receipt(QStringLiteral("r-other"), QStringLiteral("order-2"))));
    QVERIFY(s->store(item(QStringLiteral("X"), 5, 1000, 1, QStringLiteral("r-other"))));
    ReceiptItem a = s->row<ReceiptItem>(QStringLiteral("A"));
    a.set_discount_id(3);
    QVERIFY(s->store(a));

    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt_item"), args)), QVariantList());
    QCOMPARE(announced(tables), kFourTables);
    const ReceiptItem changedA = s->row<ReceiptItem>(QStringLiteral("A"));
    QCOMPARE(changedA.total, totalA);
    QCOMPARE(changedA.discount_amount, discountA);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("B")).total, totalB);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("X")).total, 1000);
    if (args.value(QStringLiteral("uuids_array")).toArray().contains(QStringLiteral("A")))
        QCOMPARE(changedA.discount_id, 0);
    for (const flowtest::OutboxRow &row : s->outbox())
        QCOMPARE(row.name, QStringLiteral("receipt_item"));
}

void TstDiscountFlows::itemDiscountIsSpreadAgainUnderReceiptDiscount()
{
    // The receipt carries 10 %; an item discount on B changes the bases.
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt"), {{"type", "percent"}, {"value", 10}})),
             QVariantList());
    QCOMPARE(s->row<Receipt>(kReceipt).discount_amount, 250);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_free_discount_receipt_item"),
                        {{"type", "sum"}, {"value", 100}, {"uuids_array", uuids({"B"})}})),
             QVariantList());
    const ReceiptItem b = s->row<ReceiptItem>(QStringLiteral("B"));
    QCOMPARE(b.discount_amount, 100);
    QCOMPARE(b.discount_receipt, 40);
    QCOMPARE(b.total, 360);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).discount_receipt, 200);
    QCOMPARE(s->row<Receipt>(kReceipt).discount_amount, 240);
}

void TstDiscountFlows::storedDiscountNamesItsId()
{
    discount(4, QStringLiteral("simple"), QStringLiteral("sum"), 0, 300);
    QCOMPARE(values(s->runCommand(QStringLiteral("change_discount_receipt"), {{"discount_id", 4}})), QVariantList());
    QCOMPARE(s->row<Receipt>(kReceipt).discount_id, 4);
    QCOMPARE(s->row<Receipt>(kReceipt).discount_amount, 300);
    QCOMPARE(s->row<Order>(kOrder).discount_id, 4);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).discount_receipt + s->row<ReceiptItem>(QStringLiteral("B")).discount_receipt,
             300);

    QCOMPARE(values(s->runCommand(QStringLiteral("change_discount_receipt_item"), {{"id", 4}, {"uuids_array", uuids({"B"})}})),
             QVariantList());
    const ReceiptItem b = s->row<ReceiptItem>(QStringLiteral("B"));
    QCOMPARE(b.discount_id, 4);
    QCOMPARE(b.discount_amount, 300);
    // The order's stored receipt discount is spread again over the new bases.
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).discount_receipt + b.discount_receipt, 300);
}

void TstDiscountFlows::storedItemFloorUsesEachItemsMenu_data()
{
    QTest::addColumn<qint64>("minA");
    QTest::addColumn<qint64>("minB");
    QTest::addColumn<QVariantList>("expected");
    const QVariantList floor =
        answer(QStringLiteral("Невозможно применить скидку"), QStringLiteral("Цена должна быть выше минимальной"));
    // 300 off each: A 1700 for two, B 200.
    QTest::newRow("A exactly at its floor, B by its own menu") << qint64(850) << qint64(0) << QVariantList();
    QTest::newRow("A's floor above its new total") << qint64(851) << qint64(0) << floor;
    QTest::newRow("B's own floor above its new total") << qint64(0) << qint64(201) << floor;
}

void TstDiscountFlows::storedItemFloorUsesEachItemsMenu()
{
    QFETCH(qint64, minA);
    QFETCH(qint64, minB);
    QFETCH(QVariantList, expected);
    menu(5, minA);
    menu(6, minB);
    discount(4, QStringLiteral("simple"), QStringLiteral("sum"), 0, 300);
    const QString before = snapshot();
    QCOMPARE(values(s->runCommand(QStringLiteral("change_discount_receipt_item"), {{"id", 4}, {"uuids_array", uuids({"A", "B"})}})),
             expected);
    if (expected.isEmpty()) {
        QCOMPARE(s->row<ReceiptItem>(QStringLiteral("A")).total, 1700);
        QCOMPARE(s->row<ReceiptItem>(QStringLiteral("B")).total, 200);
    } else {
        QCOMPARE(snapshot(), before);
    }
}

void TstDiscountFlows::undoItemDiscount()
{
    // A carries an item discount, and a modifier with its own; B (quantity
    // 0) never divides.
    ReceiptItem a = s->row<ReceiptItem>(QStringLiteral("A"));
    a.set_is_recipe_change(true);
    a.set_discount_amount(200);
    a.set_discount_base_percent(1000);
    a.set_discount_id(0);
    a.set_total(1800 + 90);
    QVERIFY(s->store(a));
    ReceiptItemRecipeChange m;
    m.uuid = QStringLiteral("m1");
    m.receipt_item_uuid = QStringLiteral("A");
    m.base_price = 100;
    m.price = 90;
    m.quantity = 1;
    m.total = 90;
    m.discount_amount = 10;
    m.created_at = 1200;
    m.updated_at = 1200;
    QVERIFY(s->store(m));
    ReceiptItem b = s->row<ReceiptItem>(QStringLiteral("B"));
    b.set_quantity(0);
    b.set_total(0);
    QVERIFY(s->store(b));

    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_item"), {{"uuids_array", uuids({"A", "B"})}})), QVariantList());
    const ReceiptItem undone = s->row<ReceiptItem>(QStringLiteral("A"));
    QCOMPARE(undone.discount_amount, 0);
    QCOMPARE(undone.discount_base_percent, 0.0);
    QCOMPARE(undone.total, 2100);
    QCOMPARE(undone.price, 1050);
    const ReceiptItemRecipeChange mod = s->row<ReceiptItemRecipeChange>(QStringLiteral("m1"));
    QCOMPARE(mod.discount_amount, 0);
    QCOMPARE(mod.total, 100);
    QCOMPARE(mod.price, 100);
    QCOMPARE(s->row<ReceiptItem>(QStringLiteral("B")).price, 0);
    QCOMPARE(changedKeys(s->outbox(QStringLiteral("receipt_item_recipe_change")).first()),
             sorted({"discount_amount", "price", "total"}));

    // A first item without a discount is refused.
    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_item"), {{"uuids_array", uuids({"A"})}})),
             answer(QStringLiteral("Невозможно отменить скидку"), QStringLiteral("Скидка отсутствует")));
    QCOMPARE(values(s->runCommand(QStringLiteral("undo_discount_item"), {{"uuids_array", uuids({"nope"})}})),
             answer(QStringLiteral("Невозможно отменить скидку"), QStringLiteral("Невалидная позиция")));
}

void TstDiscountFlows::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QVariantList>("expected");

    const QVariantList paidRefusal = answer(QStringLiteral("Невозможно изменить заказ!"), QStringLiteral("Заказ оплачен"));
    const QJsonObject onA{{"uuids_array", uuids({"A"})}, {"type", "percent"}, {"value", 10}, {"id", 4}};
    QTest::newRow("paid: free item") << "change_free_discount_receipt_item" << onA << true << paidRefusal;
    QTest::newRow("paid: stored item") << "change_discount_receipt_item" << onA << true << paidRefusal;
    QTest::newRow("paid: undo item") << "undo_discount_item" << onA << true
                                     << answer(QStringLiteral("Невозможно изменить заказ"), QStringLiteral("Заказ оплачен"));
    QTest::newRow("paid: free receipt") << "change_free_discount_receipt" << onA << true << paidRefusal;
    QTest::newRow("paid: stored receipt") << "change_discount_receipt" << QJsonObject{{"discount_id", 4}} << true
                                          << paidRefusal;
    QTest::newRow("paid: undo receipt") << "undo_discount_receipt" << QJsonObject() << true
                                        << answer(QStringLiteral("Невозможно изменить заказ"), QStringLiteral("Заказ оплачен"));

    const QVariantList noItems = answer(QStringLiteral("Не найдены позиции"), QString());
    for (const char *command : {"change_free_discount_receipt_item", "change_discount_receipt_item", "undo_discount_item"})
        QTest::newRow(qPrintable(QStringLiteral("no items: %1").arg(QLatin1String(command))))
            << QString::fromLatin1(command) << QJsonObject{{"uuids_array", QJsonArray()}, {"id", 4}} << false << noItems;

    const QVariantList expired = answer(QStringLiteral("Невозможно применить скидку!"), QStringLiteral("Срок действия скидки истек"));
    QTest::newRow("schedule: stored item") << "change_discount_receipt_item" << QJsonObject{{"id", 8}, {"uuids_array", uuids({"A"})}}
                                           << false << expired;
    QTest::newRow("schedule: stored receipt") << "change_discount_receipt" << QJsonObject{{"discount_id", 8}} << false << expired;

    const QVariantList size = answer(QStringLiteral("Невозможно применить скидку"), QStringLiteral("Неверный размер скидки"));
    QTest::newRow("item percent over 100") << "change_free_discount_receipt_item"
                                           << QJsonObject{{"type", "percent"}, {"value", 101}, {"uuids_array", uuids({"A"})}}
                                           << false << size;
    QTest::newRow("item negative sum") << "change_free_discount_receipt_item"
                                       << QJsonObject{{"type", "sum"}, {"value", -5}, {"uuids_array", uuids({"A"})}} << false
                                       << size;
    QTest::newRow("receipt negative percent") << "change_free_discount_receipt"
                                              << QJsonObject{{"type", "percent"}, {"value", -0.5}} << false << size;
    QTest::newRow("receipt sum past the money range") << "change_free_discount_receipt"
                                                      << QJsonObject{{"type", "sum"}, {"value", 1e300}} << false << size;
    QTest::newRow("stored percent over 100") << "change_discount_receipt" << QJsonObject{{"discount_id", 5}} << false << size;
}

void TstDiscountFlows::refusalsWriteNothing()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    QFETCH(bool, paid);
    QFETCH(QVariantList, expected);
    discount(4, QStringLiteral("simple"), QStringLiteral("percent"), 1000, 0);
    discount(5, QStringLiteral("simple"), QStringLiteral("percent"), 10001, 0);
    discount(8, QStringLiteral("simple"), QStringLiteral("percent"), 1000, 0, scheduleExcludingNow());
    // A carries an item discount, the receipt a receipt discount, so that
    // the undo flows would have something to do.
    ReceiptItem a = s->row<ReceiptItem>(QStringLiteral("A"));
    a.set_discount_amount(100);
    a.set_total(1900);
    QVERIFY(s->store(a));
    Receipt r = s->row<Receipt>(kReceipt);
    r.set_discount_base_percent(500);
    QVERIFY(s->store(r));
    if (paid) {
        Order o = s->row<Order>(kOrder);
        o.set_is_paid(true);
        o.set_updated_at(1101);
        QVERIFY(s->store(o));
    }
    selectStoredOrder();

    dbtest::LogCapture capture;
    const QString before = snapshot();
    QSignalSpy tables(&s->env, &AppEnv::tablesChanged);
    QCOMPARE(values(s->runCommand(command, args)), expected);
    QCOMPARE(snapshot(), before);
    QVERIFY(announced(tables).isEmpty());
    QCOMPARE(dbtest::LogCapture::records().size(), 1);
    QCOMPARE(dbtest::LogCapture::records().first().level, 2);
    QVERIFY(dbtest::LogCapture::records().first().text.contains(QStringLiteral(" status=error msg=")));
}

void TstDiscountFlows::failedOutboxWriteRollsBack_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QJsonObject>("args");
    QTest::newRow("free item") << "change_free_discount_receipt_item"
                               << QJsonObject{{"type", "percent"}, {"value", 10}, {"uuids_array", uuids({"A"})}};
    QTest::newRow("stored item") << "change_discount_receipt_item" << QJsonObject{{"id", 4}, {"uuids_array", uuids({"A"})}};
    QTest::newRow("undo item") << "undo_discount_item" << QJsonObject{{"uuids_array", uuids({"B"})}};
    QTest::newRow("free receipt") << "change_free_discount_receipt" << QJsonObject{{"type", "sum"}, {"value", 100}};
    QTest::newRow("stored receipt") << "change_discount_receipt" << QJsonObject{{"discount_id", 4}};
    QTest::newRow("undo receipt") << "undo_discount_receipt" << QJsonObject();
}

void TstDiscountFlows::failedOutboxWriteRollsBack()
{
    QFETCH(QString, command);
    QFETCH(QJsonObject, args);
    discount(4, QStringLiteral("simple"), QStringLiteral("percent"), 1000, 0);
    ReceiptItem b = s->row<ReceiptItem>(QStringLiteral("B"));
    b.set_discount_amount(100);
    b.set_total(400);
    QVERIFY(s->store(b));
    Receipt r = s->row<Receipt>(kReceipt);
    r.set_discount_base_sum(50);
    QVERIFY(s->store(r));
    selectStoredOrder();

    const QString before = snapshot();
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync RENAME TO sync_away")));
    const FlowResult result = s->runCommand(command, args);
    QVERIFY(s->exec(QStringLiteral("ALTER TABLE sync_away RENAME TO sync")));
    QVERIFY(result.isError());
    QCOMPARE(snapshot(), before);
}

QTEST_MAIN(TstDiscountFlows)
#include "tst_discountflows.moc"
