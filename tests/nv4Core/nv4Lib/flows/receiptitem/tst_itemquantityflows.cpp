/*
 * Runs the commands that raise, lower or replace the quantity of receipt items, on a World that is
 * reset before each test row. A piece item is kept as one row per unit, so raising adds rows and
 * lowering marks rows as deleted. A bulk item is one row with a fractional quantity: changing it
 * writes the old row off and creates a new one, and the keg and its actions follow. The tests
 * compare stored rows, outbox records and announced tables, and for refusals they check that one
 * log line is all that results.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include "itemflowtestsupport.h"

#include "flows/receiptitem/downreceiptitemqtyflow.h"
#include "flows/receiptitem/receiptitembulkqtyflow.h"
#include "flows/receiptitem/upreceiptitemqtyflow.h"

using namespace itemflowtest;

namespace {

// Gives text as QDebug prints it, in quotes, to match the message and the description inside the
// expected log line. An empty text gives a bare pair of quotes.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

// Keeps the given order, which matters here: raising copies the first named row, and lowering
// takes the earlier of equal units first.
QJsonArray uuids(const QStringList &list)
{
    QJsonArray array;
    for (const QString &u : list)
        array.append(u);
    return array;
}

} // namespace

class TstItemQuantityFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void upAddsUnitRows_data();
    void upAddsUnitRows();
    void upKeepsBothDiscountLayers();
    void downRemovesSurplusUnits_data();
    void downRemovesSurplusUnits();
    void downLastUnitsDeleteTheReceipt();
    void quantityRefusals_data();
    void quantityRefusals();
    void bulkReplacesTheItem_data();
    void bulkReplacesTheItem();
    void bulkMovesModifiersAndTruncatesTotal();
    void bulkWriteOffOfTheLastItem();

private:
    // Seeds a line of `count` units of menu 5 on r1 (u1, u2, ...).
    void seedLine(int count, const QList<bool> &inWork = {});

    std::unique_ptr<World> w;
    // Taken before the reset and used as the lower bound for deletion stamps.
    qint64 now = 0;
};

void TstItemQuantityFlows::initTestCase()
{
    setApplicationNames("tst_itemquantityflows");
    w = std::make_unique<World>();
}

void TstItemQuantityFlows::cleanupTestCase()
{
    w.reset();
}

// Menu 5 is sold by the unit and linked to nomenclature 50, menu 6 is bulk. The values 1000 and
// 500 of discounts 1 and 3 mean 10 % and 5 %. Recipe 40 adds 150 to the price of a unit that uses
// it.
void TstItemQuantityFlows::init()
{
    now = QDateTime::currentSecsSinceEpoch();
    w->reset(now);
    QVERIFY(w->nomenclature(50, QStringLiteral("recipe"), QStringLiteral("simple")));
    QVERIFY(w->menu(5, 1000, {{"nomenclature_id", 50}}));
    QVERIFY(w->menu(6, 500, {{"is_bulk", true}}));
    QVERIFY(w->recipe(40, 300, 2));
    QVERIFY(w->discount(1, QStringLiteral("percent"), 1000, 0));
    QVERIFY(w->discount(3, QStringLiteral("percent"), 500, 0));
    QVERIFY(w->recipeChange(3, QStringLiteral("addition")));
    QVERIFY(w->recipeChangeTo(11, 3));
    // Must follow the last catalogue write, or the flows could still work with the content from
    // before the reset.
    QVERIFY(w->reloadModels());
    QVERIFY(w->write(w->receipt(QStringLiteral("r1"))));
}

// A missing entry in inWork counts as false, so a short or empty list will do. Units are written
// in the order of their numbers. A failed write leaves this helper, not the calling test, which
// runs on with fewer units.
void TstItemQuantityFlows::seedLine(int count, const QList<bool> &inWork)
{
    for (int i = 0; i < count; ++i) {
        ReceiptItem unit = w->item(QStringLiteral("u%1").arg(i + 1), QStringLiteral("r1"), 5, 1000);
        unit.in_work = i < inWork.size() && inWork.at(i);
        QVERIFY(w->write(unit));
    }
}

// The quantity is the target for the whole line, and the two named rows count as one unit each.
// The difference is cut to whole units: 3.9 - 2 = 1.9 adds one, and 5 - 2 adds three. A target
// below the named count adds nothing and removes nothing either.
void TstItemQuantityFlows::upAddsUnitRows_data()
{
    QTest::addColumn<double>("qty");
    QTest::addColumn<int>("added");
    QTest::newRow("3.9 with two rows adds one") << 3.9 << 1;
    QTest::newRow("five units") << 5.0 << 3;
    QTest::newRow("as many as named adds nothing") << 2.0 << 0;
    QTest::newRow("fewer than named adds nothing") << 1.0 << 0;
}

// The first named row is the template. It is filled with values that must be copied, such as the
// comment and the recipe, and with values that must not be: markcode, lmchz_status, the deletion
// and the raised price.
void TstItemQuantityFlows::upAddsUnitRows()
{
    QFETCH(double, qty);
    QFETCH(int, added);
    ReceiptItem line = w->item(QStringLiteral("u1"), QStringLiteral("r1"), 5, 1000);
    line.price = 1200; // modifier costs spread into the price are not copied
    line.recipe_id = 40;
    line.comment = QStringLiteral("без лука, it's");
    line.markcode = QStringLiteral("CODE");
    line.lmchz_status = QStringLiteral("success");
    line.is_recipe_change = true;
    line.deleted_at = now - 5; // a deleted first row is still copied
    QVERIFY(w->write(line));
    QVERIFY(w->write(w->item(QStringLiteral("u2"), QStringLiteral("r1"), 5, 1000)));

    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    UpReceiptItemQtyFlow flow(w->env.get(), w->services, {{"qty", qty}, {"uuids_array", uuids({"u1", "u2"})}});
    QCOMPARE(World::run(flow).size(), 0);
    // Holds for the cases that add nothing as well: the tables are announced even if no row is
    // written.
    QTRY_COMPARE(tables.size(), 1);
    QCOMPARE(tables.first().first().value<TableSet>(), (TableSet{"receipt_item", "receipt", "order"}));

    const QList<ReceiptItem> units = w->rows<ReceiptItem>(QStringLiteral("uuid NOT IN ('u1', 'u2')"));
    QCOMPARE(units.size(), added);
    for (const ReceiptItem &unit : units) {
        QCOMPARE(unit.quantity, 1.0);
        QCOMPARE(unit.menu_id, 5);
        QCOMPARE(unit.receipt_uuid, QStringLiteral("r1"));
        QCOMPARE(unit.nomenclature_uuid, QStringLiteral("nom-50"));
        QCOMPARE(unit.comment, QStringLiteral("без лука, it's"));
        QCOMPARE(unit.is_recipe_change, true);
        QCOMPARE(unit.menu_price, 1000);
        QCOMPARE(unit.recipe_id, 40);
        // The template sets just the recipe id, so 150 is worked out from recipe 40. The price is
        // then 1000 + 150 = 1150, not the template's 1200.
        QCOMPARE(unit.recipe_price, 150);
        QCOMPARE(unit.price, 1150);
        QCOMPARE(unit.total, 1150);
        QCOMPARE(unit.status, QStringLiteral("pending"));
        QCOMPARE(unit.created_by, kUser);
        QCOMPARE(unit.markcode, QString());
        QCOMPARE(unit.lmchz_status, QString());
        QCOMPARE(unit.deleted_at, 0);
    }
    const QList<Sync> outbox = World::outbox();
    // Only the new units are queued. The receipt and the order are announced as tables above but
    // get no record here.
    QCOMPARE(outbox.size(), added);
    for (const Sync &s : outbox) {
        QCOMPARE(s.name, QStringLiteral("receipt_item"));
        QCOMPARE(changedKeys(s),
                 (QStringList{"comment", "created_by", "is_recipe_change", "menu_id", "menu_price",
                              "nomenclature_uuid", "price", "quantity", "receipt_uuid", "recipe_id", "recipe_price",
                              "status", "total"}));
    }
}

// Each stored unit costs 1000 less 10 % = 900, less 5 % of that = 45, which gives 855. The second
// discount is taken from the reduced price; from 1000 it would be 50. The receipt holds the sum of
// its units' shares, 45 x 2 = 90, which becomes 45 x 3 = 135 with the third unit.
void TstItemQuantityFlows::upKeepsBothDiscountLayers()
{
    // Items with a stored item discount (10 %) and a receipt discount (5 %).
    for (const char *uuid : {"u1", "u2"}) {
        ReceiptItem unit = w->item(QLatin1String(uuid), QStringLiteral("r1"), 5, 1000);
        unit.discount_id = 1;
        unit.discount_base_percent = 1000;
        unit.discount_amount = 100;
        unit.discount_receipt = 45;
        unit.price = 855;
        unit.total = 855;
        QVERIFY(w->write(unit));
    }
    // The receipt from init() is read back and given the discount, so that it agrees with its
    // units before the command runs.
    Receipt r1 = w->row<Receipt>(QStringLiteral("r1"));
    r1.discount_id = 3;
    r1.discount_amount = 90;
    QVERIFY(w->write(r1));

    UpReceiptItemQtyFlow flow(w->env.get(), w->services, {{"qty", 3}, {"uuids_array", uuids({"u1", "u2"})}});
    QCOMPARE(World::run(flow).size(), 0);
    const QList<ReceiptItem> units = w->rows<ReceiptItem>();
    QCOMPARE(units.size(), 3);
    // Checks old and new units alike: the added one must get both discounts, and the others must
    // keep theirs.
    for (const ReceiptItem &unit : units) {
        QCOMPARE(unit.discount_amount, 100);
        QCOMPARE(unit.discount_receipt, 45);
        QCOMPARE(unit.price, 855);
        QCOMPARE(unit.total, 855);
    }
    QCOMPARE(w->row<Receipt>(QStringLiteral("r1")).discount_amount, 135);
    // The stored units did not change: only the new one and the receipt are
    // queued (the order gets its receipt-level base).
    QCOMPARE(World::outbox(QStringLiteral("receipt_item")).size(), 1);
    QCOMPARE(World::outbox(QStringLiteral("receipt")).size(), 1);
    QCOMPARE(World::outbox(QStringLiteral("receipt")).first().body.value(QStringLiteral("discount_amount")).toInt(),
             135);
}

// The surplus is the named count less the target, cut to whole units: 3 - 1.5 = 1.5 removes one
// and leaves two. Units not in work go before those in work, and among equals the earlier go
// first, so with only u2 in work a target of 1 removes u1 and u3.
void TstItemQuantityFlows::downRemovesSurplusUnits_data()
{
    QTest::addColumn<QList<bool>>("inWork");
    QTest::addColumn<double>("qty");
    QTest::addColumn<QStringList>("removed");
    QTest::newRow("units not in work first") << QList<bool>{false, true, false} << 1.0 << QStringList{"u1", "u3"};
    QTest::newRow("all in work: first ones") << QList<bool>{true, true, true} << 1.0 << QStringList{"u1", "u2"};
    QTest::newRow("1.5 of 3 removes one") << QList<bool>{false, false, false} << 1.5 << QStringList{"u1"};
    QTest::newRow("as many as named removes nothing") << QList<bool>{false, false, false} << 3.0 << QStringList{};
}

void TstItemQuantityFlows::downRemovesSurplusUnits()
{
    QFETCH(QList<bool>, inWork);
    QFETCH(double, qty);
    QFETCH(QStringList, removed);
    seedLine(3, inWork);
    DownReceiptItemQtyFlow flow(w->env.get(), w->services,
                                {{"qty", qty}, {"reason_uuid", "reason-1"}, {"uuids_array", uuids({"u1", "u2", "u3"})}});
    QCOMPARE(World::run(flow).size(), 0);
    // Upper bound for the write stamps, so it has to be read after the command is done.
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    for (const QString &uuid : {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}) {
        const ReceiptItem unit = w->row<ReceiptItem>(uuid);
        if (removed.contains(uuid)) {
            // Units removed by one command share one deletion time, so each is compared with the
            // first of them.
            QCOMPARE(unit.deleted_at, w->row<ReceiptItem>(removed.first()).deleted_at);
            QVERIFY(unit.deleted_at >= now);
            // Stamped when written, which may be the next second.
            QVERIFY2(unit.updated_at >= unit.deleted_at && unit.updated_at <= after,
                     qPrintable(QStringLiteral("%1 %2").arg(unit.updated_at).arg(unit.deleted_at)));
            QCOMPARE(unit.warehouse_writeoff_reason_uuid, QStringLiteral("reason-1"));
            QCOMPARE(unit.in_work, false);
        } else {
            // Kept units must not be written at all, so their seeded stamp of 100 has to survive.
            QCOMPARE(unit.deleted_at, 0);
            QCOMPARE(unit.updated_at, 100);
        }
    }
    const QList<Sync> outbox = World::outbox();
    QCOMPARE(outbox.size(), removed.size());
    // in_work is among the queued keys even for units that were not in work.
    for (const Sync &s : outbox)
        QCOMPARE(changedKeys(s), (QStringList{"deleted_at", "in_work", "warehouse_writeoff_reason_uuid"}));
    // At least one unit is left in each case, so the receipt stays.
    QCOMPARE(w->row<Receipt>(QStringLiteral("r1")).deleted_at, 0);
}

// A target of 0 removes both units and with them the receipt. Its discount of 70 is cleared as
// well, and a single receipt record holds both changes. No reason is passed, and the command
// accepts that.
void TstItemQuantityFlows::downLastUnitsDeleteTheReceipt()
{
    seedLine(2);
    Receipt r1 = w->row<Receipt>(QStringLiteral("r1"));
    r1.discount_amount = 70;
    QVERIFY(w->write(r1));
    DownReceiptItemQtyFlow flow(w->env.get(), w->services, {{"qty", 0}, {"uuids_array", uuids({"u1", "u2"})}});
    QCOMPARE(World::run(flow).size(), 0);
    QCOMPARE(w->rows<ReceiptItem>(QStringLiteral("deleted_at IS NULL")).size(), 0);
    const Receipt deleted = w->row<Receipt>(QStringLiteral("r1"));
    QVERIFY(deleted.deleted_at >= now);
    QCOMPARE(deleted.updated_at, deleted.deleted_at);
    QCOMPARE(deleted.discount_amount, 0);
    const QList<Sync> receipts = World::outbox(QStringLiteral("receipt"));
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(changedKeys(receipts.first()), (QStringList{"deleted_at", "discount_amount"}));
    QCOMPARE(World::outbox(QStringLiteral("receipt_item")).size(), 2);
}

// The texts are compared exactly. For a paid order, lowering ends the message with an exclamation
// mark, while raising and bulk do not. The lowering cases for an unknown row and for a bulk item
// pass no qty and still expect those errors.
void TstItemQuantityFlows::quantityRefusals_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("tag");

    const QString up = QStringLiteral("[FLOW][UPRECEIPTITEMQTY]");
    const QString down = QStringLiteral("[FLOW][DOWNRECEIPTITEMQTY]");
    const QString bulk = QStringLiteral("[FLOW][RECEIPTITEMBULKQTY]");
    const QString cannot = QStringLiteral("Невозможно изменить заказ");
    QTest::newRow("up: order paid") << "up" << QJsonObject{{"qty", 3}, {"uuids_array", uuids({"u1"})}} << true
                                    << cannot << "Заказ оплачен" << up;
    QTest::newRow("up: no rows") << "up" << QJsonObject{{"qty", 3}} << false << "Нет позиций для увеличения" << ""
                                 << up;
    QTest::newRow("up: unknown row") << "up" << QJsonObject{{"qty", 3}, {"uuids_array", uuids({"x"})}} << false
                                     << cannot << "Позиция не найдена" << up;
    QTest::newRow("up: bulk menu item") << "up" << QJsonObject{{"qty", 3}, {"uuids_array", uuids({"b1"})}} << false
                                        << cannot << "Ошибка логики приложения" << up;
    QTest::newRow("down: order paid") << "down" << QJsonObject{{"qty", 0}, {"uuids_array", uuids({"u1"})}} << true
                                      << cannot + "!" << "Заказ оплачен" << down;
    QTest::newRow("down: no rows") << "down" << QJsonObject{{"qty", 0}, {"uuids_array", QJsonArray()}} << false
                                   << "Нет позиций для уменьшения" << "" << down;
    QTest::newRow("down: unknown row") << "down" << QJsonObject{{"uuids_array", uuids({"x"})}} << false << cannot
                                       << "Позиция не найдена" << down;
    QTest::newRow("down: bulk menu item") << "down" << QJsonObject{{"uuids_array", uuids({"b1"})}} << false << cannot
                                          << "Ошибка логики приложения" << down;
    QTest::newRow("bulk: order paid") << "bulk" << QJsonObject{{"uuid", "b1"}, {"qty", 2}} << true << cannot
                                      << "Заказ оплачен" << bulk;
    QTest::newRow("bulk: unknown item") << "bulk" << QJsonObject{{"uuid", "x"}, {"qty", 2}} << false << cannot
                                        << "Позиция не найдена" << bulk;
    QTest::newRow("bulk: keg gone") << "bulk" << QJsonObject{{"uuid", "k-item"}, {"qty", 1}} << false << cannot
                                    << "Кега не найдена" << bulk;
    // The item's own 1.5 counts as given back first, so 5 - 3 + 1.5 = 3.5 is free and 3.6 is too
    // much. Exactly 3.5 passes in bulkReplacesTheItem().
    QTest::newRow("bulk: more than the keg holds")
        << "bulk" << QJsonObject{{"uuid", "b1"}, {"qty", 3.6}} << false << "Объем больше, чем осталось в кеге" << ""
        << bulk;
}

// The same rows are seeded for each case, so the final counts are fixed: u1, b1 and k-item make
// three items, none of them deleted. The keg must still show 3 as used and both keg actions must
// stay live.
void TstItemQuantityFlows::quantityRefusals()
{
    QFETCH(QString, flow);
    QFETCH(QJsonObject, args);
    QFETCH(bool, paid);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(QString, tag);

    seedLine(1);
    QVERIFY(w->write(w->item(QStringLiteral("b1"), QStringLiteral("r1"), 6, 500, 1.5)));
    QVERIFY(w->write(w->keg(QStringLiteral("keg-1"), 5, 3)));
    QVERIFY(w->write(w->item(QStringLiteral("k-item"), QStringLiteral("r1"), 6, 500, 1)));
    KegAction sold;
    sold.uuid = QStringLiteral("ka-1");
    sold.keg_uuid = QStringLiteral("keg-1");
    sold.type = KegAction::TYPE_SELL;
    sold.quantity = 1.5;
    sold.receipt_item_uuid = QStringLiteral("b1");
    QVERIFY(w->write(sold));
    // A copy of the sale that points to a keg that was never written, which sets up the "keg gone"
    // case for k-item.
    KegAction lost = sold;
    lost.uuid = QStringLiteral("ka-2");
    lost.keg_uuid = QStringLiteral("keg-gone");
    lost.receipt_item_uuid = QStringLiteral("k-item");
    QVERIFY(w->write(lost));
    if (paid) {
        Order order = w->env->order.value();
        order.is_paid = true;
        order.updated_at += 1;
        QVERIFY(w->write(order));
        w->env->order.set(order);
    }

    // Starts after the seeding and the payment, so that just the flow's own record is counted.
    dbtest::LogCapture capture;
    std::unique_ptr<IFlow> f;
    if (flow == "up")
        f = std::make_unique<UpReceiptItemQtyFlow>(w->env.get(), w->services, args);
    else if (flow == "down")
        f = std::make_unique<DownReceiptItemQtyFlow>(w->env.get(), w->services, args);
    else
        f = std::make_unique<ReceiptItemBulkQtyFlow>(w->env.get(), w->services, args);
    const QList<QJSValue> result = World::run(*f);
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).toString(), message);
    QCOMPARE(result.at(1).toString(), description);

    QCOMPARE(w->rows<ReceiptItem>().size(), 3);
    QCOMPARE(w->rows<ReceiptItem>(QStringLiteral("deleted_at IS NOT NULL")).size(), 0);
    QCOMPARE(w->row<Keg>(QStringLiteral("keg-1")).used_quantity, 3.0);
    QCOMPARE(w->rows<KegAction>(QStringLiteral("deleted_at IS NOT NULL")).size(), 0);
    QCOMPARE(World::outbox().size(), 0);
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text,
             tag + QStringLiteral(" status=error msg=") + quoted(message) + QStringLiteral(" desc=") + quoted(description));
    QCOMPARE(records.first().level, 2);
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
}

// The used volume becomes 3 - 1.5 + qty: 3.5 for a quantity of 2, and exactly the keg's 5 for 3.5,
// which is still allowed.
void TstItemQuantityFlows::bulkReplacesTheItem_data()
{
    QTest::addColumn<double>("qty");
    QTest::newRow("within the keg") << 2.0;
    QTest::newRow("exactly what the keg then holds") << 3.5;
}

// The old row is filled with fields that must reach the new row, namely markcode, rr_status and
// the recipe price, and with fields that must not: the comment, the nomenclature, the work flag
// and the status.
void TstItemQuantityFlows::bulkReplacesTheItem()
{
    QFETCH(double, qty);
    QVERIFY(w->write(w->keg(QStringLiteral("keg-1"), 5, 3)));
    ReceiptItem old = w->item(QStringLiteral("b1"), QStringLiteral("r1"), 6, 500, 1.5);
    old.nomenclature_uuid = QStringLiteral("nom-beer");
    old.comment = QStringLiteral("холодное");
    old.markcode = QStringLiteral("KEGCODE");
    old.rr_status = QStringLiteral("success");
    old.recipe_price = 20;
    old.in_work = true;
    old.status = QStringLiteral("ready");
    QVERIFY(w->write(old));
    KegAction sold;
    sold.uuid = QStringLiteral("ka-1");
    sold.keg_uuid = QStringLiteral("keg-1");
    sold.type = KegAction::TYPE_SELL;
    sold.quantity = 1.5;
    sold.receipt_item_uuid = QStringLiteral("b1");
    sold.created_at = 100;
    sold.updated_at = 100;
    QVERIFY(w->write(sold));

    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    ReceiptItemBulkQtyFlow flow(w->env.get(), w->services, {{"uuid", "b1"}, {"reason_uuid", "r-x"}, {"qty", qty}});
    QCOMPARE(World::run(flow).size(), 0);

    const ReceiptItem writtenOff = w->row<ReceiptItem>(QStringLiteral("b1"));
    QVERIFY(writtenOff.deleted_at >= now);
    QCOMPARE(writtenOff.warehouse_writeoff_reason_uuid, QStringLiteral("r-x"));
    QCOMPARE(writtenOff.in_work, false);

    // The test does not know the uuid of the new row, so it finds it as the only live one.
    const QList<ReceiptItem> live = w->rows<ReceiptItem>(QStringLiteral("deleted_at IS NULL"));
    QCOMPARE(live.size(), 1);
    const ReceiptItem fresh = live.first();
    QCOMPARE(fresh.quantity, qty);
    QCOMPARE(fresh.receipt_uuid, QStringLiteral("r1"));
    QCOMPARE(fresh.menu_id, 6);
    // A new line: nomenclature and comment are not carried over.
    QCOMPARE(fresh.nomenclature_uuid, QString());
    QCOMPARE(fresh.comment, QString());
    QCOMPARE(fresh.markcode, QStringLiteral("KEGCODE"));
    QCOMPARE(fresh.rr_status, QStringLiteral("success"));
    // 500 + 20 for the recipe = 520, and the totals are 520 x 2 = 1040 and 520 x 3.5 = 1820.
    QCOMPARE(fresh.price, 520);
    QCOMPARE(fresh.total, qint64(520 * qty));
    QCOMPARE(fresh.status, QStringLiteral("pending"));
    QCOMPARE(fresh.in_work, false);
    QCOMPARE(fresh.created_by, kUser);

    QCOMPARE(w->row<Keg>(QStringLiteral("keg-1")).used_quantity, 3 - 1.5 + qty);
    const KegAction oldAction = w->row<KegAction>(QStringLiteral("ka-1"));
    QVERIFY(oldAction.deleted_at >= now);
    // Its deletion is a change of the stored action: stamped by the clock,
    // after it.
    QVERIFY(oldAction.updated_at >= now);
    const QList<KegAction> actions = w->rows<KegAction>(QStringLiteral("deleted_at IS NULL"));
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().receipt_item_uuid, fresh.uuid);
    QCOMPARE(actions.first().quantity, qty);
    QCOMPARE(actions.first().type, QStringLiteral("sale"));

    // Items and actions have two records each, the old one deleted and the new one created. The
    // keg has one, as giving back 1.5 and taking the new quantity make a single change.
    QCOMPARE(World::outbox(QStringLiteral("receipt_item")).size(), 2);
    QCOMPARE(World::outbox(QStringLiteral("keg")).size(), 1);
    QCOMPARE(World::outbox(QStringLiteral("keg_action")).size(), 2);
    QTRY_COMPARE(tables.size(), 1);
    QCOMPARE(tables.first().first().value<TableSet>(),
             (TableSet{"order", "receipt", "receipt_item", "receipt_item_recipe_change", "keg", "keg_action"}));
}

// The price of 150 comes from the stored row, not from menu 6, which is seeded with 500. The
// modifier keeps its uuid and is pointed at the new row instead of being copied, so one record is
// queued for it. No keg action exists here, and the item is replaced all the same.
void TstItemQuantityFlows::bulkMovesModifiersAndTruncatesTotal()
{
    ReceiptItem old = w->item(QStringLiteral("b1"), QStringLiteral("r1"), 6, 150, 1);
    old.is_recipe_change = true;
    QVERIFY(w->write(old));
    ReceiptItemRecipeChange change;
    change.uuid = QStringLiteral("m1");
    change.receipt_item_uuid = QStringLiteral("b1");
    change.recipe_change_to_id = 11;
    change.base_price = 100;
    change.price = 100;
    change.quantity = 1;
    change.total = 100;
    QVERIFY(w->write(change));

    ReceiptItemBulkQtyFlow flow(w->env.get(), w->services, {{"uuid", "b1"}, {"qty", 0.333}});
    QCOMPARE(World::run(flow).size(), 0);
    const QList<ReceiptItem> live = w->rows<ReceiptItem>(QStringLiteral("deleted_at IS NULL"));
    QCOMPARE(live.size(), 1);
    // 150 x 0.333 = 49.95 -> 49, plus the modifier's 100; price 149 / 0.333.
    QCOMPARE(live.first().total, 149);
    // 149 / 0.333 = 447.4, cut to 447. The total is not worked out again from this price, as 447 x
    // 0.333 would give 148.
    QCOMPARE(live.first().price, 447);
    const ReceiptItemRecipeChange moved = w->row<ReceiptItemRecipeChange>(QStringLiteral("m1"));
    QCOMPARE(moved.receipt_item_uuid, live.first().uuid);
    QCOMPARE(World::outbox(QStringLiteral("receipt_item_recipe_change")).size(), 1);
}

// Without a qty argument nothing replaces the item. It is written off, its 1.5 goes back to the
// keg, 3 - 1.5 = 1.5, and no new action is created. As it was the last item, the receipt is marked
// deleted too.
void TstItemQuantityFlows::bulkWriteOffOfTheLastItem()
{
    QVERIFY(w->write(w->keg(QStringLiteral("keg-1"), 5, 3)));
    QVERIFY(w->write(w->item(QStringLiteral("b1"), QStringLiteral("r1"), 6, 500, 1.5)));
    KegAction sold;
    sold.uuid = QStringLiteral("ka-1");
    sold.keg_uuid = QStringLiteral("keg-1");
    sold.type = KegAction::TYPE_SELL;
    sold.quantity = 1.5;
    sold.receipt_item_uuid = QStringLiteral("b1");
    QVERIFY(w->write(sold));

    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    ReceiptItemBulkQtyFlow flow(w->env.get(), w->services, {{"uuid", "b1"}, {"reason_uuid", "r-x"}});
    QCOMPARE(World::run(flow).size(), 0);
    QCOMPARE(w->rows<ReceiptItem>(QStringLiteral("deleted_at IS NULL")).size(), 0);
    QCOMPARE(w->row<Keg>(QStringLiteral("keg-1")).used_quantity, 1.5);
    QVERIFY(w->row<KegAction>(QStringLiteral("ka-1")).deleted_at >= now);
    QCOMPARE(w->rows<KegAction>().size(), 1);
    QVERIFY(w->row<Receipt>(QStringLiteral("r1")).deleted_at >= now);
    QTRY_COMPARE(tables.size(), 1);
    // Unlike a replacement, the write-off does not announce the order table.
    QCOMPARE(tables.first().first().value<TableSet>(),
             (TableSet{"receipt", "receipt_item", "receipt_item_recipe_change", "keg", "keg_action"}));
}

QTEST_GUILESS_MAIN(TstItemQuantityFlows)
#include "tst_itemquantityflows.moc"
