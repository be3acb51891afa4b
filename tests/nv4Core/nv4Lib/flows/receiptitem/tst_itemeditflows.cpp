/*
 * Runs the comment, free-price and recipe commands for receipt items against a seeded database and
 * checks what they leave behind: stored rows, records queued in the outbox, announced table names
 * and, for refusals, the log line. One World serves the whole class and is reset and seeded again
 * before each test row, so the tests don't depend on each other. A test writes its items, builds a
 * flow from JSON arguments, runs it through World::run and reads the rows back. An empty result
 * means success, while a refusal returns a message and a description. Untouched items keep a stamp
 * of 100, which tells them from rows stamped at or after now.
 */
#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <memory>
#include <QSignalSpy>
#include <QTest>

#include "itemflowtestsupport.h"

#include "flows/receiptitem/freepriceitemflow.h"
#include "flows/receiptitem/receiptitemcommentflow.h"
#include "flows/receiptitem/receiptitemrecipeflow.h"

using namespace itemflowtest;

namespace {

// Renders text the way QDebug prints a QString, with quotes and escapes, because the log lines
// expected in refusals() hold the message in that form. An empty description becomes a pair of
// quotes, not nothing. nospace() keeps QDebug from adding a blank after the text, which would
// break the exact comparison.
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

QJsonArray uuids(const QStringList &list)
{
    QJsonArray array;
    for (const QString &u : list)
        array.append(u);
    return array;
}

// One modifier as the recipe command receives it: the option's id, the number of portions and the
// price of one. These keys are in camel case, unlike the snake case of the outer arguments.
QJsonObject option(int id, double qty, qint64 price)
{
    return {{"recipeChangeToId", id}, {"qty", qty}, {"price", price}, {"stepQuantity", 1}};
}

// The mod_items argument is an object that holds the list under modItems, not the list itself,
// hence the extra level. Elements pass through as they are, so options and removals can share one
// list.
QJsonObject modItems(const QList<QJsonObject> &elements)
{
    QJsonArray array;
    for (const QJsonObject &e : elements)
        array.append(e);
    return {{"modItems", array}};
}

} // namespace

class TstItemEditFlows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commentIsStoredWholeAndQueued();
    void commentCases_data();
    void commentCases();
    void freePrice_data();
    void freePrice();
    void recipeNewOption_data();
    void recipeNewOption();
    void recipeSameSetWritesNothing();
    void recipeReplacesTheSet_data();
    void recipeReplacesTheSet();
    void recipeEmptySetDeletesStoredRows();
    void refusals_data();
    void refusals();

private:
    void payOrder();
    ReceiptItemRecipeChange stored(const QString &uuid, const QString &item, int option, qint64 basePrice,
                                   double qty) const;

    std::unique_ptr<World> w;
    // Seconds taken just before each reset. Stamps written by a flow are checked as at or after
    // this value, which leaves room for the clock moving on during a test.
    qint64 now = 0;
};

void TstItemEditFlows::initTestCase()
{
    // The names come first because Qt derives settings and data paths from them, so they must be
    // in place before World is built.
    setApplicationNames("tst_itemeditflows");
    w = std::make_unique<World>();
}

void TstItemEditFlows::cleanupTestCase()
{
    w.reset();
}

// Seeds the catalogue that the expected numbers rest on. Menu 5 has a minimum price of 500, menu 6
// is free-price and menu 7 is neither, which covers the price limits tested below. Options 11 and
// 13 belong to the addition group 3, option 12 to the change group 4. The extra flag on 13 makes
// it cost nothing when taken away.
void TstItemEditFlows::init()
{
    now = QDateTime::currentSecsSinceEpoch();
    w->reset(now);
    QVERIFY(w->menu(5, 10000, {{"min_price", 500}}));
    QVERIFY(w->menu(6, 900, {{"is_free_price", true}}));
    QVERIFY(w->menu(7, 900));
    QVERIFY(w->recipeChange(3, QStringLiteral("addition")));
    QVERIFY(w->recipeChange(4, QStringLiteral("change")));
    QVERIFY(w->recipeChangeTo(11, 3));
    QVERIFY(w->recipeChangeTo(12, 4));
    QVERIFY(w->recipeChangeTo(13, 3, true));
    // Removal elements name this nomenclature and recipe by the ids 95 and 41, while stored
    // removals refer to them as nom-95 and recipe-41.
    QVERIFY(w->nomenclature(95, QStringLiteral("product"), QStringLiteral("simple")));
    QVERIFY(w->recipe(41, 10, 0));
    // Reloaded after the catalogue rows are written, so that the flows see this seed and not the
    // content from before the reset.
    QVERIFY(w->reloadModels());
    QVERIFY(w->write(w->receipt(QStringLiteral("r1"))));
}

// Marks the current order paid both in the database and in the session, so that the two agree.
// updated_at moves on by one to make this a later version of the stored order. A failed QVERIFY
// returns from this helper only: the test is marked as failed, but its caller runs on.
void TstItemEditFlows::payOrder()
{
    Order order = w->env->order.value();
    order.is_paid = true;
    order.updated_at += 1;
    QVERIFY(w->write(order));
    w->env->order.set(order);
}

// A modifier row as if stored long ago, with the price equal to the base price and the total cut
// to a whole number. Both stamps are 100, so finding 100 later proves that the row was not written
// again. The caller writes the row itself, after changing the fields its case needs.
ReceiptItemRecipeChange TstItemEditFlows::stored(const QString &uuid, const QString &item, int optionId,
                                                 qint64 basePrice, double qty) const
{
    ReceiptItemRecipeChange c;
    c.uuid = uuid;
    c.receipt_item_uuid = item;
    c.recipe_change_to_id = optionId;
    c.base_price = basePrice;
    c.price = basePrice;
    c.quantity = qty;
    c.total = qint64(basePrice * qty);
    c.step_quantity = 1;
    c.created_at = 100;
    c.updated_at = 100;
    return c;
}

// Names a live row, a deleted row and a uuid without a row, and leaves row c out. The deleted row
// must get the comment too, the unknown uuid must not fail the command, and c must stay as it was.
// The text mixes Cyrillic, an apostrophe and double quotes, so that a quoting mistake on the way
// to the database or the outbox would show.
void TstItemEditFlows::commentIsStoredWholeAndQueued()
{
    QVERIFY(w->write(w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 100)));
    ReceiptItem gone = w->item(QStringLiteral("b"), QStringLiteral("r1"), 5, 100);
    gone.deleted_at = now - 5;
    QVERIFY(w->write(gone));
    QVERIFY(w->write(w->item(QStringLiteral("c"), QStringLiteral("r1"), 5, 100)));

    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    const QString text = QStringLiteral("без лука, it's \"острое\"");
    ReceiptItemCommentFlow flow(w->env.get(), w->services,
                                {{"comment", text}, {"uuids_array", uuids({"a", "b", "nope"})}});
    QCOMPARE(World::run(flow).size(), 0);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).comment, text);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("b")).comment, text);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("c")).comment, QString());
    QVERIFY(w->row<ReceiptItem>(QStringLiteral("a")).updated_at >= now);
    const QList<Sync> outbox = World::outbox();
    // Two records for three uuids, as a uuid without a row queues nothing.
    QCOMPARE(outbox.size(), 2);
    for (const Sync &s : outbox) {
        QCOMPARE(s.name, QStringLiteral("receipt_item"));
        QCOMPARE(changedKeys(s), QStringList{"comment"});
        QCOMPARE(s.body.value(QStringLiteral("comment")).toString(), text);
    }
    // The signal may arrive after run() has returned, so the test waits for it. Both rows share
    // one announcement.
    QTRY_COMPARE(tables.size(), 1);
    QCOMPARE(tables.first().first().value<TableSet>(), TableSet{"receipt_item"});
}

// Item a starts with the comment "old" in each case. A missing comment argument acts as an empty
// text and clears it, unknown uuids leave it alone, and an equal text is not skipped but written
// and queued once more.
void TstItemEditFlows::commentCases_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("comment");
    QTest::newRow("no comment clears it") << QJsonObject{{"uuids_array", uuids({"a"})}} << 1 << QString();
    QTest::newRow("uuids without rows: success, nothing written")
        << QJsonObject{{"comment", "x"}, {"uuids_array", uuids({"x", "y"})}} << 0 << QStringLiteral("old");
    QTest::newRow("the same comment again is written again")
        << QJsonObject{{"comment", "old"}, {"uuids_array", uuids({"a"})}} << 1 << QStringLiteral("old");
}

void TstItemEditFlows::commentCases()
{
    QFETCH(QJsonObject, args);
    QFETCH(int, written);
    QFETCH(QString, comment);
    ReceiptItem a = w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 100);
    a.comment = QStringLiteral("old");
    QVERIFY(w->write(a));
    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    ReceiptItemCommentFlow flow(w->env.get(), w->services, args);
    QCOMPARE(World::run(flow).size(), 0);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).comment, comment);
    QCOMPARE(World::outbox().size(), written);
    // The table change is announced even where no row was written, so this holds for the case with
    // 0 records as well.
    QTRY_COMPARE(tables.size(), 1);
}

// The item has a recipe price of 150, so the unit price is the value plus 150 and the total is
// that times the quantity: 1000 + 150 = 1150, and 1150 x 2 = 2300. The minimum applies to the
// value without the recipe part, and a value equal to it passes, as 500 does on menu 5.
void TstItemEditFlows::freePrice_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<double>("qty");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("total");
    QTest::newRow("qty 2, recipe 150, value 1000") << 5 << qint64(1000) << 2.0 << qint64(1150) << qint64(2300);
    QTest::newRow("exactly the minimum") << 5 << qint64(500) << 1.0 << qint64(650) << qint64(650);
    QTest::newRow("zero on an item that is not free-price, no minimum")
        << 7 << qint64(0) << 1.0 << qint64(150) << qint64(150);
    // Menu id 0 makes freePrice() send a uuid without a row, so no limit is applied and -500 goes
    // through: -500 + 150 = -350. The total does not follow the price below zero.
    QTest::newRow("unknown row: no limits, negative price, zero total")
        << 0 << qint64(-500) << 1.0 << qint64(-350) << qint64(0);
    QTest::newRow("quantity 0 never divides") << 5 << qint64(1000) << 0.0 << qint64(1150) << qint64(0);
}

// The uuid argument names the row whose limits are checked, while uuids_array names the rows that
// get the price. They differ for menu id 0, where the first is unknown but row a is still changed.
// The seeded 777 is none of the expected values, so old data can't pass for a result.
void TstItemEditFlows::freePrice()
{
    QFETCH(int, menuId);
    QFETCH(qint64, value);
    QFETCH(double, qty);
    QFETCH(qint64, price);
    QFETCH(qint64, total);
    ReceiptItem row = w->item(QStringLiteral("a"), QStringLiteral("r1"), menuId, 777, qty);
    row.recipe_price = 150;
    row.is_recipe_change = true;
    QVERIFY(w->write(row));
    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    FreePriceItemFlow flow(w->env.get(), w->services,
                           {{"uuid", menuId ? "a" : "nope"}, {"value", value}, {"uuids_array", uuids({"a"})}});
    QCOMPARE(World::run(flow).size(), 0);
    const ReceiptItem changed = w->row<ReceiptItem>(QStringLiteral("a"));
    QCOMPARE(changed.menu_price, value);
    QCOMPARE(changed.price, price);
    QCOMPARE(changed.total, total);
    const QList<Sync> outbox = World::outbox();
    QCOMPARE(outbox.size(), 1);
    QCOMPARE(changedKeys(outbox.first()), (QStringList{"menu_price", "price", "total"}));
    // Four tables are announced although a single receipt_item record is queued, so the
    // announcement does not tell which rows changed.
    QTRY_COMPARE(tables.size(), 1);
    QCOMPARE(tables.first().first().value<TableSet>(),
             (TableSet{"order", "receipt_item", "receipt", "receipt_item_recipe_change"}));
}

// The item's own price is 10000 + 500 for the recipe = 10500, and the modifier's total is spread
// over the units. Option 12 of the change group is charged per unit: 3000 x 2 = 6000, then 10500 +
// 6000 / 2 = 13500, and 13500 x 2 = 27000. Option 11 of the addition group is charged once for the
// line: with three units 3000 / 3 = 1000, so 11500 a unit and 34500 in all.
void TstItemEditFlows::recipeNewOption_data()
{
    QTest::addColumn<int>("optionId");
    QTest::addColumn<double>("itemQty");
    QTest::addColumn<double>("qty");
    QTest::addColumn<qint64>("modPrice");
    QTest::addColumn<qint64>("modTotal");
    QTest::addColumn<qint64>("itemPrice");
    QTest::addColumn<qint64>("itemTotal");
    QTest::newRow("change option on two units") << 12 << 2.0 << 1.0 << qint64(6000) << qint64(6000) << qint64(13500)
                                                << qint64(27000);
    QTest::newRow("option on one unit") << 11 << 1.0 << 1.0 << qint64(3000) << qint64(3000) << qint64(13500)
                                        << qint64(13500);
    QTest::newRow("option on three units, share truncated") << 11 << 3.0 << 1.0 << qint64(3000) << qint64(3000)
                                                            << qint64(11500) << qint64(34500);
    // A quantity of -1 takes the option away. Its price and total are then 0, and the item stays
    // at 10500.
    QTest::newRow("sub-free option taken away costs nothing") << 13 << 1.0 << -1.0 << qint64(0) << qint64(0)
                                                              << qint64(10500) << qint64(10500);
}

void TstItemEditFlows::recipeNewOption()
{
    QFETCH(int, optionId);
    QFETCH(double, itemQty);
    QFETCH(double, qty);
    QFETCH(qint64, modPrice);
    QFETCH(qint64, modTotal);
    QFETCH(qint64, itemPrice);
    QFETCH(qint64, itemTotal);
    ReceiptItem item = w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 10000, itemQty);
    item.recipe_price = 500;
    // Starts as true so that the check below shows the command clearing it.
    item.in_work = true;
    QVERIFY(w->write(item));

    ReceiptItemRecipeFlow flow(w->env.get(), w->services,
                               {{"receipt_item_uuid", "a"}, {"mod_items", modItems({option(optionId, qty, 3000)})}});
    QCOMPARE(World::run(flow).size(), 0);
    const QList<ReceiptItemRecipeChange> rows = w->rows<ReceiptItemRecipeChange>();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().receipt_item_uuid, QStringLiteral("a"));
    QCOMPARE(rows.first().recipe_change_to_id, optionId);
    // base_price keeps the 3000 that was sent, even where the price was multiplied by the units or
    // set to 0.
    QCOMPARE(rows.first().base_price, 3000);
    QCOMPARE(rows.first().price, modPrice);
    QCOMPARE(rows.first().total, modTotal);
    QCOMPARE(rows.first().quantity, qty);
    const ReceiptItem changed = w->row<ReceiptItem>(QStringLiteral("a"));
    QCOMPARE(changed.price, itemPrice);
    QCOMPARE(changed.total, itemTotal);
    QCOMPARE(changed.is_recipe_change, true);
    QCOMPARE(changed.in_work, false);
    QCOMPARE(World::outbox(QStringLiteral("receipt_item_recipe_change")).size(), 1);
    QCOMPARE(World::outbox(QStringLiteral("receipt_item")).size(), 1);
}

// Sends a set equal to the stored one in option, quantity and removal. The price sent for option
// 11 is 9999 against the stored 3000, but a different price alone does not count as a change, so
// neither the modifiers nor the item are written.
void TstItemEditFlows::recipeSameSetWritesNothing()
{
    ReceiptItem item = w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 13000);
    item.is_recipe_change = true;
    QVERIFY(w->write(item));
    QVERIFY(w->write(stored(QStringLiteral("m1"), QStringLiteral("a"), 11, 3000, 1)));
    // A removal has no option, so its option id, price and quantity are 0 and the two uuids
    // identify it.
    ReceiptItemRecipeChange removal = stored(QStringLiteral("m2"), QStringLiteral("a"), 0, 0, 0);
    removal.is_removed = true;
    removal.removed_nomenclature_uuid = QStringLiteral("nom-95");
    removal.removed_nomenclature_recipe_uuid = QStringLiteral("recipe-41");
    QVERIFY(w->write(removal));

    QSignalSpy tables(w->env.get(), &AppEnv::tablesChanged);
    const QJsonObject args{
        {"receipt_item_uuid", "a"},
        {"mod_items", modItems({option(11, 1, 9999),
                                {{"isRemoved", true}, {"remove_nomenclature_recipe_id", 41},
                                 {"remove_nomenclature_id", 95}}})}};
    ReceiptItemRecipeFlow flow(w->env.get(), w->services, args);
    QCOMPARE(World::run(flow).size(), 0);
    QCOMPARE(World::outbox().size(), 0);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).updated_at, 100);
    QCOMPARE(w->row<ReceiptItemRecipeChange>(QStringLiteral("m1")).updated_at, 100);
    // The transaction was closed: another command writes at once.
    ReceiptItemCommentFlow comment(w->env.get(), w->services, {{"comment", "ok"}, {"uuids_array", uuids({"a"})}});
    QCOMPARE(World::run(comment).size(), 0);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).comment, QStringLiteral("ok"));
    // The spy was active for both commands, yet one announcement is expected, that of the comment.
    QTRY_COMPARE(tables.size(), 1);
}

void TstItemEditFlows::recipeReplacesTheSet_data()
{
    // The terminal's clock as the flow reads it: the system's, or one that
    // moves a second on at every read (every read a second boundary); and
    // the dropped row stored with an old time or dated ahead of the clock.
    QTest::addColumn<bool>("ticking");
    QTest::addColumn<bool>("storedAhead");
    QTest::newRow("system clock") << false << false;
    QTest::newRow("a second between reads") << true << false;
    QTest::newRow("stored row dated ahead") << false << true;
    QTest::newRow("ticking, stored row dated ahead") << true << true;
}

// Covers the three outcomes of comparing the sets at once: m1 is kept and changed, m2 is dropped,
// and the removal is new. That accounts for the three modifier records queued at the end.
void TstItemEditFlows::recipeReplacesTheSet()
{
    QFETCH(bool, ticking);
    QFETCH(bool, storedAhead);
    // World outlives this test, so the guard puts the normal clock back also when a failed check
    // returns early. Otherwise the ticking clock could leak into later tests.
    const auto restoreClock = qScopeGuard([this] { w->env->setClock(LocalClock()); });
    ReceiptItem item = w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 10000);
    item.is_recipe_change = true;
    QVERIFY(w->write(item));
    QVERIFY(w->write(stored(QStringLiteral("m1"), QStringLiteral("a"), 11, 3000, 1)));
    ReceiptItemRecipeChange dropped = stored(QStringLiteral("m2"), QStringLiteral("a"), 13, 200, 1);
    // An hour is far more than the ticking clock gains in a few reads, so the stored stamp stays
    // ahead of the times the flow reads.
    const qint64 aheadAt = now + 3600;
    if (storedAhead)
        dropped.updated_at = aheadAt;
    QVERIFY(w->write(dropped));
    if (ticking) {
        // The counter is held by a shared pointer so that copies of the lambda advance the same
        // clock, and it is atomic so that reads on different threads each get a second of their
        // own.
        auto reads = std::make_shared<std::atomic<qint64>>(0);
        const QDateTime from = QDateTime::fromSecsSinceEpoch(now);
        w->env->setClock([reads, from] { return from.addSecs(reads->fetch_add(1)); });
    }
    // Read through the same clock as the flow, because the system time would not bound the stamps
    // of a ticking one.
    const qint64 before = w->env->nowSeconds();

    // Option 11 to two portions at a new price (its base price stays), 13
    // dropped, a removal added.
    ReceiptItemRecipeFlow flow(
        w->env.get(), w->services,
        {{"receipt_item_uuid", "a"},
         {"mod_items", modItems({option(11, 2, 3500),
                                 {{"isRemoved", true}, {"remove_nomenclature_recipe_id", 41},
                                  {"remove_nomenclature_id", 95}}})}});
    QCOMPARE(World::run(flow).size(), 0);
    const qint64 after = w->env->nowSeconds();
    const ReceiptItemRecipeChange m1 = w->row<ReceiptItemRecipeChange>(QStringLiteral("m1"));
    QCOMPARE(m1.quantity, 2.0);
    QCOMPARE(m1.base_price, 3000);
    QCOMPARE(m1.price, 3500);
    QCOMPARE(m1.total, 7000);
    QCOMPARE(m1.deleted_at, 0);
    // The dropped row is marked deleted at a time the flow read, and as a
    // change of the stored row it is stamped after that row (and not
    // before its deletion), so that it supersedes it everywhere.
    const ReceiptItemRecipeChange m2 = w->row<ReceiptItemRecipeChange>(QStringLiteral("m2"));
    QVERIFY2(m2.deleted_at >= before && m2.deleted_at <= after,
             qPrintable(QStringLiteral("deleted at %1, flow from %2 to %3").arg(m2.deleted_at).arg(before).arg(after)));
    QVERIFY(m2.updated_at >= m2.deleted_at);
    // With the stored stamp ahead of the clock, the new one is derived from the row: now + 3600 +
    // 1. Otherwise it is a clock reading and can't be later than the one taken after the run.
    if (storedAhead)
        QCOMPARE(m2.updated_at, aheadAt + 1);
    else
        QVERIFY(m2.updated_at <= after);
    const QList<Sync> queued = World::outbox(QStringLiteral("receipt_item_recipe_change"));
    const auto m2Queued = std::find_if(queued.begin(), queued.end(),
                                       [](const Sync &s) { return s.entity_uuid == QLatin1String("m2"); });
    QVERIFY(m2Queued != queued.end());
    // The queued record must carry the very stamps that were stored, so that its receiver and the
    // local row agree on which version is newer.
    QCOMPARE(m2Queued->body.value("updated_at").toInteger(), m2.updated_at);
    QCOMPARE(m2Queued->body.value("deleted_at").toInteger(), m2.deleted_at);
    const QList<ReceiptItemRecipeChange> removals = w->rows<ReceiptItemRecipeChange>(QStringLiteral("is_removed = 1"));
    QCOMPARE(removals.size(), 1);
    QCOMPARE(removals.first().removed_nomenclature_uuid, QStringLiteral("nom-95"));
    QCOMPARE(removals.first().total, 0);
    const ReceiptItem changed = w->row<ReceiptItem>(QStringLiteral("a"));
    // 10000 + 3500 x 2 = 17000 for the single unit. The dropped option's 200 no longer counts, and
    // the removal adds nothing.
    QCOMPARE(changed.price, 17000);
    QCOMPARE(changed.total, 17000);
    QCOMPARE(World::outbox(QStringLiteral("receipt_item_recipe_change")).size(), 3);
}

// Leaving mod_items out means an empty set, so the stored option is marked deleted and the item
// falls back to 10000 + 500 = 10500, with a total of 10500 x 2 = 21000. is_recipe_change stays
// true although no live modifier is left.
void TstItemEditFlows::recipeEmptySetDeletesStoredRows()
{
    ReceiptItem item = w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 13000, 2);
    item.menu_price = 10000;
    item.recipe_price = 500;
    item.is_recipe_change = true;
    QVERIFY(w->write(item));
    QVERIFY(w->write(stored(QStringLiteral("m1"), QStringLiteral("a"), 11, 3000, 1)));

    ReceiptItemRecipeFlow flow(w->env.get(), w->services, {{"receipt_item_uuid", "a"}});
    QCOMPARE(World::run(flow).size(), 0);
    QVERIFY(w->row<ReceiptItemRecipeChange>(QStringLiteral("m1")).deleted_at >= now);
    const ReceiptItem changed = w->row<ReceiptItem>(QStringLiteral("a"));
    QCOMPARE(changed.is_recipe_change, true);
    QCOMPARE(changed.price, 10500);
    QCOMPARE(changed.total, 21000);

    // Nothing stored and nothing sent: nothing written.
    ReceiptItemRecipeFlow again(w->env.get(), w->services, {{"receipt_item_uuid", "a"}});
    // Counted before the second run, because the outbox still holds the records of the first.
    const int queued = World::outbox().size();
    QCOMPARE(World::run(again).size(), 0);
    QCOMPARE(World::outbox().size(), queued);
}

// The texts are compared exactly: a paid order ends the message with an exclamation mark, an
// unknown item gives the same words without it. Item a is on menu 5 and f on the free-price menu
// 6, so zero on a fails as below the minimum of 500, while zero on f has a text of its own.
void TstItemEditFlows::refusals_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("tag");
    const QString comment = QStringLiteral("[FLOW][RECEIPTITEMCOMMENT]");
    const QString free = QStringLiteral("[FLOW][FREEPRICEITEM]");
    const QString recipe = QStringLiteral("[FLOW][RECEIPTITEMRECIPE]");
    QTest::newRow("comment: no uuids") << "comment" << QJsonObject{{"comment", "x"}} << false << "Не найдены позиции"
                                       << "" << comment;
    QTest::newRow("comment: order paid") << "comment" << QJsonObject{{"uuids_array", uuids({"a"})}} << true
                                         << "Невозможно изменить заказ!" << "Заказ оплачен" << comment;
    QTest::newRow("free price: below the minimum")
        << "free" << QJsonObject{{"uuid", "a"}, {"value", 499}, {"uuids_array", uuids({"a"})}} << false
        << "Невозможно применить цену" << "Свободная цена должна быть выше минимальной" << free;
    QTest::newRow("free price: zero below the minimum")
        << "free" << QJsonObject{{"uuid", "a"}, {"value", 0}, {"uuids_array", uuids({"a"})}} << false
        << "Невозможно применить цену" << "Свободная цена должна быть выше минимальной" << free;
    QTest::newRow("free price: zero on a free-price item")
        << "free" << QJsonObject{{"uuid", "f"}, {"value", 0}, {"uuids_array", uuids({"f"})}} << false
        << "Невозможно применить цену" << "Свободная цена не может быть нулевой" << free;
    QTest::newRow("free price: order paid")
        << "free" << QJsonObject{{"uuid", "a"}, {"value", 1000}, {"uuids_array", uuids({"a"})}} << true
        << "Невозможно изменить заказ!" << "Заказ оплачен" << free;
    QTest::newRow("recipe: order paid") << "recipe"
                                        << QJsonObject{{"receipt_item_uuid", "a"},
                                                       {"mod_items", modItems({option(11, 1, 100)})}}
                                        << true << "Невозможно изменить заказ!" << "Заказ оплачен" << recipe;
    QTest::newRow("recipe: unknown item") << "recipe"
                                          << QJsonObject{{"receipt_item_uuid", "nope"},
                                                         {"mod_items", modItems({option(11, 1, 100)})}}
                                          << false << "Невозможно изменить заказ" << "Позиция не найдена" << recipe;
}

void TstItemEditFlows::refusals()
{
    QFETCH(QString, flow);
    QFETCH(QJsonObject, args);
    QFETCH(bool, paid);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(QString, tag);
    QVERIFY(w->write(w->item(QStringLiteral("a"), QStringLiteral("r1"), 5, 10000)));
    QVERIFY(w->write(w->item(QStringLiteral("f"), QStringLiteral("r1"), 6, 900)));
    if (paid)
        payOrder();

    // Capturing starts after the seeding, so that the one record expected is the flow's own.
    dbtest::LogCapture capture;
    std::unique_ptr<IFlow> f;
    // The last branch takes any other name, so a misspelt flow in the data would run the recipe
    // command.
    if (flow == "comment")
        f = std::make_unique<ReceiptItemCommentFlow>(w->env.get(), w->services, args);
    else if (flow == "free")
        f = std::make_unique<FreePriceItemFlow>(w->env.get(), w->services, args);
    else
        f = std::make_unique<ReceiptItemRecipeFlow>(w->env.get(), w->services, args);
    const QList<QJSValue> result = World::run(*f);
    // A refusal has two parts even when the description is empty.
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).toString(), message);
    QCOMPARE(result.at(1).toString(), description);
    QCOMPARE(World::outbox().size(), 0);
    QCOMPARE(w->rows<ReceiptItemRecipeChange>().size(), 0);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).updated_at, 100);
    QCOMPARE(w->row<ReceiptItem>(QStringLiteral("a")).menu_price, 10000);
    const QList<dbtest::LogRecord> records = dbtest::LogCapture::records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text,
             tag + QStringLiteral(" status=error msg=") + quoted(message) + QStringLiteral(" desc=") + quoted(description));
    QCOMPARE(records.first().level, 2);
    // The log call sits in a lambda, whose function name reads operator(). Moving the call into a
    // named method would fail this check.
    QCOMPARE(records.first().function, QStringLiteral("operator()"));
}

QTEST_GUILESS_MAIN(TstItemEditFlows)
#include "tst_itemeditflows.moc"
