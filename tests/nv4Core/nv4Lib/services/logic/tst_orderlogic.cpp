/*
 * Checks what the query object made by LogicService().order(uuid) derives from an order's
 * receipts, items, payments, menu rows, kegs and modifiers. Several tests share one set of rows
 * from seedOrderWithReceipts(), in which deleted rows and rows of a second order lie beside the
 * expected ones, so a missing filter shows up as an extra uuid. Results are compared as sorted
 * uuids where the order of rows is left open. The queries do not treat deletion alike: some ignore
 * it, some look at the item and some at the receipt, so each expectation holds for its own query
 * only.
 */
#include <QTest>

#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

class TstOrderLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void orderByKey_data();
    void orderByKey();
    void tableBookingIsTheLiveOne();
    void lists_data();
    void lists();
    void notReturnItemsAfterTheReturnIsDeleted();
    void receiptItemCountCountsEveryReceiptType();
    void isClosedOrder_data();
    void isClosedOrder();
    void haveItemsForWork_data();
    void haveItemsForWork();
    void haveItemsInWork_data();
    void haveItemsInWork();
    void anyUuids_data();
    void anyUuids();
    void unknownOrderGivesEmptyResults();
    void delivery();
    void receiptsFiscal();
    void kegsAndKegActions();
    void receiptItemRecipeChangeReadsItsOwnColumns();

private:
    // Not a slot, so Qt Test does not run it as a test. Callers that go on to use its rows can
    // check QTest::currentTestFailed(), because a failing QVERIFY inside it ends only the helper.
    void seedOrderWithReceipts();

    // Shared by all tests from initTestCase() to cleanupTestCase(); init() clears its content in
    // between.
    std::unique_ptr<LogicDatabase> m_db;
};

void TstOrderLogic::initTestCase()
{
    setApplicationNames("tst_orderlogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstOrderLogic::cleanupTestCase()
{
    m_db.reset();
}

// Runs before every data row too, so tests can seed o-1 afresh each time. Tasks left in the pool
// are awaited first, as they might still be reading the tables.
void TstOrderLogic::init()
{
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

// Order o-1 with a printed unpaid sale receipt, a paid sale receipt, a return
// receipt and a deleted sale receipt; order o-2 beside it.
void TstOrderLogic::seedOrderWithReceipts()
{
    const LogicDatabase &db = *m_db;
    QVERIFY(seedOrder(db, "o-1", {{"number", "1"}}));
    QVERIFY(seedOrder(db, "o-2", {{"number", "2"}}));
    // No type is given here, and the tests expect such receipts under Receipt::TYPE_FULL.
    QVERIFY(seedReceipt(db, "r-full", "o-1", {{"is_printed", 1}, {"is_paid", 0}}));
    QVERIFY(seedReceipt(db, "r-paid", "o-1", {{"is_printed", 0}, {"is_paid", 1}}));
    QVERIFY(seedReceipt(db, "r-ret", "o-1", {{"type", "return"}}));
    QVERIFY(seedReceipt(db, "r-del", "o-1", {{"deleted_at", 5}}));
    QVERIFY(seedReceipt(db, "r-other", "o-2"));
    QVERIFY(seedItem(db, "i-1", "r-full", {{"menu_id", 10}, {"recipe_id", 1}, {"created_at", 100}}));
    QVERIFY(seedItem(db, "i-2", "r-full", {{"menu_id", 10}, {"recipe_id", 2}, {"created_at", 200}}));
    // A deleted item in a live receipt, the counterpart of i-5, which is a live item in a deleted
    // receipt. Together they show which of the two deletion marks a query looks at.
    QVERIFY(seedItem(db, "i-3", "r-full", {{"menu_id", 11}, {"deleted_at", 9}, {"created_at", 300}}));
    QVERIFY(seedItem(db, "i-4", "r-paid", {{"menu_id", 10}, {"created_at", 150}}));
    // return_uuid points at i-1, which marks that item as returned. This row has the earliest
    // created_at of the items for menu 10.
    QVERIFY(seedItem(db, "i-ret", "r-ret", {{"menu_id", 10}, {"return_uuid", "i-1"}, {"created_at", 50}}));
    QVERIFY(seedItem(db, "i-5", "r-del", {{"menu_id", 12}, {"created_at", 60}}));
    // The newest item for menu 10 belongs to the other order, so a search for the latest item that
    // forgot the order would pick this one.
    QVERIFY(seedItem(db, "i-other", "r-other", {{"menu_id", 10}, {"created_at", 900}}));
    QVERIFY(seedPayment(db, "p-1", "r-full"));
    QVERIFY(seedPayment(db, "p-2", "r-full", {{"deleted_at", 7}}));
    QVERIFY(seedPayment(db, "p-3", "r-ret"));
    QVERIFY(seedPayment(db, "p-4", "r-other"));
}

// A soft-deleted order is still found by its uuid, so only an unknown uuid gives an invalid
// record.
void TstOrderLogic::orderByKey_data()
{
    QTest::addColumn<QVariant>("deletedAt");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("live") << QVariant() << "o-1" << true;
    QTest::newRow("soft-deleted") << QVariant(77) << "o-1" << true;
    QTest::newRow("unknown uuid") << QVariant() << "o-9" << false;
}

void TstOrderLogic::orderByKey()
{
    QFETCH(QVariant, deletedAt);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QVERIFY(seedOrder(*m_db, "o-1", {{"number", "12"}, {"deleted_at", deletedAt}, {"created_at", 1700000000}}));
    LOGIC_BOTH(order, LogicService().order(key).order());
    QCOMPARE(order.isValid(), found);
    if (found) {
        QCOMPARE(order.uuid, QStringLiteral("o-1"));
        QCOMPARE(order.number, QStringLiteral("12"));
        // A null QVariant converts to 0, so the live order is expected to read 0 where the column
        // holds no value.
        QCOMPARE(order.deleted_at, deletedAt.toLongLong());
        QCOMPARE(order.created_at, Q_INT64_C(1700000000));
    }
}

// Unlike the lookup of the order itself, this one skips deleted rows: b-old belongs to o-1 too but
// must not be returned. Times in this table are text, not numbers.
void TstOrderLogic::tableBookingIsTheLiveOne()
{
    auto booking = [this](const QString &uuid, const QString &order, const QVariant &deletedAt) {
        return m_db->insert("table_booking", {{"uuid", uuid},
                                              {"order_uuid", order},
                                              {"number_guests", 4},
                                              {"created_at", "2024-05-01T10:00:00.000+00:00"},
                                              {"updated_at", "2024-05-01T10:00:00.000+00:00"},
                                              {"deleted_at", deletedAt}});
    };
    QVERIFY(booking("b-old", "o-1", QStringLiteral("2024-04-01T10:00:00.000+00:00")));
    QVERIFY(booking("b-live", "o-1", QVariant()));
    QVERIFY(booking("b-other", "o-2", QVariant()));
    LOGIC_BOTH(found, LogicService().order("o-1").tableBooking());
    QCOMPARE(found.uuid, QStringLiteral("b-live"));
    QCOMPARE(found.number_guests, 4);
    QCOMPARE(found.created_at, QStringLiteral("2024-05-01T10:00:00.000+00:00"));

    // The text 'x' is no date, yet it must hide the booking: what counts is that deleted_at has a
    // value, not what it says.
    QVERIFY(m_db->exec("UPDATE table_booking SET deleted_at = 'x' WHERE uuid = 'b-live'"));
    LOGIC_BOTH(none, LogicService().order("o-1").tableBooking());
    QVERIFY(!none.isValid());
}

// The call column holds the name of a query followed by its arguments, separated by spaces, and
// lists() takes it apart. The expected uuids are in sorted order.
void TstOrderLogic::lists_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("receipts full") << "receipts full" << QStringList{"r-full", "r-paid"};
    QTest::newRow("receipts return") << "receipts return" << QStringList{"r-ret"};
    // The first flag stands for printed and the second for paid, so "1 0" selects r-full and "0 1"
    // selects r-paid.
    QTest::newRow("current printed unpaid") << "current 1 0" << QStringList{"r-full"};
    QTest::newRow("current unprinted paid") << "current 0 1" << QStringList{"r-paid"};
    QTest::newRow("current unprinted unpaid") << "current 0 0" << QStringList{};
    // i-5 is expected although its receipt r-del is deleted, while the deleted item i-3 is not.
    // This query looks at the item's own deletion mark.
    QTest::newRow("items full") << "items full" << QStringList{"i-1", "i-2", "i-4", "i-5"};
    QTest::newRow("items return") << "items return" << QStringList{"i-ret"};
    // The same list as for items, without i-1, because i-ret refers to it as returned.
    QTest::newRow("not returned full") << "notReturn full" << QStringList{"i-2", "i-4", "i-5"};
    // p-2 is left out as a deleted payment, p-3 because its receipt is a return, and p-4 because
    // it belongs to the other order.
    QTest::newRow("payments full") << "payments full" << QStringList{"p-1"};
    QTest::newRow("payments return") << "payments return" << QStringList{"p-3"};
    // A recipe id of 0 means any recipe. The receipt type does not matter here, so the returned
    // item i-ret is listed beside the sold ones.
    QTest::newRow("menu 10 any recipe") << "byMenu 10 0" << QStringList{"i-1", "i-2", "i-4", "i-ret"};
    QTest::newRow("menu 10 recipe 2") << "byMenu 10 2" << QStringList{"i-2"};
    QTest::newRow("menu 11 deleted item") << "byMenu 11 0" << QStringList{};
}

void TstOrderLogic::lists()
{
    QFETCH(QString, call);
    QFETCH(QStringList, expected);
    seedOrderWithReceipts();
    if (QTest::currentTestFailed())
        return;
    const OrderLogic logic = LogicService().order("o-1");
    const QStringList words = call.split(' ');
    QStringList got;
    if (words[0] == "receipts") {
        LOGIC_BOTH(v, logic.receipts(words[1]));
        got = sortedUuids(v);
    } else if (words[0] == "current") {
        // The receipt type is fixed to TYPE_FULL, so the words of the call carry only the two
        // flags.
        LOGIC_BOTH(v, logic.currentReceipts(Receipt::TYPE_FULL, words[1] == "1", words[2] == "1"));
        got = sortedUuids(v);
    } else if (words[0] == "items") {
        LOGIC_BOTH(v, logic.items(words[1]));
        got = sortedUuids(v);
    } else if (words[0] == "notReturn") {
        LOGIC_BOTH(v, logic.notReturnItems(words[1]));
        got = sortedUuids(v);
    } else if (words[0] == "payments") {
        LOGIC_BOTH(v, logic.listPayment(words[1]));
        got = sortedUuids(v);
    } else if (words[0] == "byMenu") {
        LOGIC_BOTH(v, logic.itemsByMenuId(words[1].toInt(), words[2].toInt()));
        got = sortedUuids(v);
    } else {
        // Makes a mistyped name in the data table fail, as it could otherwise pass wherever an
        // empty list is expected.
        QFAIL("unknown call");
    }
    QCOMPARE(got, expected);
}

// Once i-ret is deleted, its reference to i-1 no longer counts. i-1 therefore comes back into the
// list, which was i-2, i-4 and i-5 before.
void TstOrderLogic::notReturnItemsAfterTheReturnIsDeleted()
{
    seedOrderWithReceipts();
    QVERIFY(m_db->exec("UPDATE receipt_item SET deleted_at = 3 WHERE uuid = 'i-ret'"));
    LOGIC_BOTH(items, LogicService().order("o-1").notReturnItems(Receipt::TYPE_FULL));
    QCOMPARE(sortedUuids(items), (QStringList{"i-1", "i-2", "i-4", "i-5"}));
    // The records carry their own columns.
    for (const ReceiptItem &i : items) {
        if (i.uuid == QLatin1String("i-2")) {
            QCOMPARE(i.menu_id, 10);
            QCOMPARE(i.recipe_id, 2);
            QCOMPARE(i.created_at, Q_INT64_C(200));
        }
    }
}

// The five are i-1, i-2, i-4, i-ret and i-5. Return receipts and deleted receipts count, and only
// the deleted item i-3 does not. The item of o-2 must not leak into the sum.
void TstOrderLogic::receiptItemCountCountsEveryReceiptType()
{
    seedOrderWithReceipts();
    LOGIC_BOTH(count, LogicService().order("o-1").receiptItemCount());
    QCOMPARE(count, 5);
    LOGIC_BOTH(other, LogicService().order("o-2").receiptItemCount());
    QCOMPARE(other, 1);
}

// An order is open only while it has a live, unpaid sale receipt. Unpaid returns and deleted
// receipts do not keep it open, and an order without receipts counts as closed. One unpaid sale is
// enough to outweigh a paid one.
void TstOrderLogic::isClosedOrder_data()
{
    QTest::addColumn<QVariantList>("receipts");  // {type, is_paid, deleted_at} triples
    QTest::addColumn<bool>("closed");
    QTest::newRow("no receipts") << QVariantList{} << true;
    QTest::newRow("unpaid sale") << QVariantList{"full", 0, QVariant()} << false;
    QTest::newRow("paid sale") << QVariantList{"full", 1, QVariant()} << true;
    QTest::newRow("deleted unpaid sale") << QVariantList{"full", 0, 5} << true;
    QTest::newRow("unpaid return") << QVariantList{"return", 0, QVariant()} << true;
    QTest::newRow("paid and unpaid sale") << QVariantList{"full", 1, QVariant(), "full", 0, QVariant()} << false;
}

void TstOrderLogic::isClosedOrder()
{
    QFETCH(QVariantList, receipts);
    QFETCH(bool, closed);
    QVERIFY(seedOrder(*m_db, "o-1"));
    // The list is flat, with three values per receipt. For two receipts i takes the values 0 and
    // 3, which gives the uuids r-0 and r-3; an incomplete triple at the end would be skipped.
    for (int i = 0; i + 2 < receipts.size(); i += 3) {
        QVERIFY(seedReceipt(*m_db, QStringLiteral("r-%1").arg(i), "o-1",
                            {{"type", receipts[i]}, {"is_paid", receipts[i + 1]}, {"deleted_at", receipts[i + 2]}}));
    }
    LOGIC_BOTH(value, LogicService().order("o-1").isClosedOrder());
    QCOMPARE(value, closed);
}

// An item waits for work when in_work is 0 and its menu row has a department. A deleted item
// counts only if it carries a write-off reason. A menu row that is missing rules the item out just
// as one without a department does.
void TstOrderLogic::haveItemsForWork_data()
{
    QTest::addColumn<QVariantMap>("item");
    QTest::addColumn<QVariant>("department");
    QTest::addColumn<bool>("expected");
    QTest::newRow("live, waiting") << QVariantMap{{"in_work", 0}} << QVariant(3) << true;
    QTest::newRow("live, in work") << QVariantMap{{"in_work", 1}} << QVariant(3) << false;
    QTest::newRow("deleted with write-off reason")
        << QVariantMap{{"in_work", 0}, {"deleted_at", 5}, {"warehouse_writeoff_reason_uuid", "w-1"}} << QVariant(3)
        << true;
    QTest::newRow("deleted without reason") << QVariantMap{{"in_work", 0}, {"deleted_at", 5}} << QVariant(3) << false;
    QTest::newRow("menu without department") << QVariantMap{{"in_work", 0}} << QVariant() << false;
    QTest::newRow("menu row missing") << QVariantMap{{"in_work", 0}, {"menu_id", 999}} << QVariant(3) << false;
}

void TstOrderLogic::haveItemsForWork()
{
    QFETCH(QVariantMap, item);
    QFETCH(QVariant, department);
    QFETCH(bool, expected);
    QVERIFY(seedOrder(*m_db, "o-1"));
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1"));
    QVERIFY(seedMenu(*m_db, 10, {{"department_id", department}}));
    // The values from the data row take precedence over the default, so the case with menu_id 999
    // points at a menu row that does not exist.
    QVERIFY(seedItem(*m_db, "i-1", "r-1", withDefaults({{"menu_id", 10}}, item)));
    LOGIC_BOTH(value, LogicService().order("o-1").haveItemsForWork());
    QCOMPARE(value, expected);
}

// Only a live item with in_work set counts. The true case seeds no menu row, so this answer does
// not depend on a department as haveItemsForWork() does.
void TstOrderLogic::haveItemsInWork_data()
{
    QTest::addColumn<QVariantMap>("item");
    QTest::addColumn<bool>("expected");
    QTest::newRow("in work") << QVariantMap{{"in_work", 1}} << true;
    QTest::newRow("waiting") << QVariantMap{{"in_work", 0}} << false;
    QTest::newRow("deleted in work") << QVariantMap{{"in_work", 1}, {"deleted_at", 4}} << false;
}

void TstOrderLogic::haveItemsInWork()
{
    QFETCH(QVariantMap, item);
    QFETCH(bool, expected);
    QVERIFY(seedOrder(*m_db, "o-1"));
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1"));
    QVERIFY(seedItem(*m_db, "i-1", "r-1", item));
    LOGIC_BOTH(value, LogicService().order("o-1").haveItemsInWork());
    QCOMPARE(value, expected);
}

// For the receipt any match is accepted, so the data row lists all candidates. The item is fixed:
// i-2 has the highest created_at, 200, among the items of o-1 for menu 10. An empty text means
// that nothing was found, as for menu 11, whose only item is deleted.
void TstOrderLogic::anyUuids_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<QStringList>("receiptUuids");
    QTest::addColumn<QString>("itemUuid");
    QTest::newRow("menu 10") << 10 << QStringList{"r-full", "r-paid", "r-ret"} << "i-2";
    QTest::newRow("menu 11, item deleted") << 11 << QStringList{""} << "";
    // A deleted receipt does not hide its items from either query, so r-del and i-5 are both
    // expected.
    QTest::newRow("menu 12, receipt deleted") << 12 << QStringList{"r-del"} << "i-5";
    QTest::newRow("unknown menu") << 99 << QStringList{""} << "";
}

void TstOrderLogic::anyUuids()
{
    QFETCH(int, menuId);
    QFETCH(QStringList, receiptUuids);
    QFETCH(QString, itemUuid);
    seedOrderWithReceipts();
    if (QTest::currentTestFailed())
        return;
    LOGIC_BOTH(receipt, LogicService().order("o-1").anyReceiptUuid(menuId));
    QVERIFY2(receiptUuids.contains(receipt), qPrintable(receipt));
    LOGIC_BOTH(item, LogicService().order("o-1").anyItemUuid(menuId));
    QCOMPARE(item, itemUuid);
}

// Rows for other orders are present, so the empty results come from the key and not from empty
// tables. isClosedOrder() is true here because there is no unpaid receipt to keep the order open.
void TstOrderLogic::unknownOrderGivesEmptyResults()
{
    seedOrderWithReceipts();
    const OrderLogic logic = LogicService().order("nobody");
    LOGIC_BOTH(order, logic.order());
    QVERIFY(!order.isValid());
    LOGIC_BOTH(receipts, logic.receipts(Receipt::TYPE_FULL));
    QVERIFY(receipts.isEmpty());
    LOGIC_BOTH(items, logic.items(Receipt::TYPE_FULL));
    QVERIFY(items.isEmpty());
    LOGIC_BOTH(count, logic.receiptItemCount());
    QCOMPARE(count, 0);
    LOGIC_BOTH(closed, logic.isClosedOrder());
    QVERIFY(closed);
    LOGIC_BOTH(forWork, logic.haveItemsForWork());
    QVERIFY(!forWork);
}

// The delivery row is deleted and still has to be found, in contrast to the table booking of an
// order.
void TstOrderLogic::delivery()
{
    QVERIFY(m_db->insert("order_delivery", {{"id", 4}, {"uuid", "d-1"}, {"order_uuid", "o-1"}, {"client_name", "Иван"},
                                            {"deleted_at", 5}}));
    LOGIC_BOTH(found, LogicService().order("o-1").delivery());
    QCOMPARE(found.id, 4);
    QCOMPARE(found.uuid, QStringLiteral("d-1"));
    QCOMPARE(found.client_name, QStringLiteral("Иван"));
    LOGIC_BOTH(none, LogicService().order("o-2").delivery());
    QVERIFY(!none.isValid());
    QVERIFY(none.uuid.isEmpty());
}

// Fiscal rows are reached through their receipt, whose type, order and deletion decide. f-4 is
// left out because r-del is deleted, and f-5 because r-other belongs to o-2. The total of
// 5000000000 does not fit 32 bits and must come back whole.
void TstOrderLogic::receiptsFiscal()
{
    seedOrderWithReceipts();
    auto fiscal = [this](const QString &uuid, const QString &receipt) {
        return m_db->insert("receipt_fiscal", {{"uuid", uuid}, {"receipt_uuid", receipt}, {"kkt_total", 5000000000LL}});
    };
    QVERIFY(fiscal("f-1", "r-full"));
    QVERIFY(fiscal("f-2", "r-paid"));
    QVERIFY(fiscal("f-3", "r-ret"));
    QVERIFY(fiscal("f-4", "r-del"));
    QVERIFY(fiscal("f-5", "r-other"));
    LOGIC_BOTH(full, LogicService().order("o-1").receiptsFiscal(Receipt::TYPE_FULL));
    QCOMPARE(sortedUuids(full), (QStringList{"f-1", "f-2"}));
    QCOMPARE(full.first().kkt_total, Q_INT64_C(5000000000));
    LOGIC_BOTH(ret, LogicService().order("o-1").receiptsFiscal(Receipt::TYPE_RETURN));
    QCOMPARE(uuids(ret), QStringList{"f-3"});
}

// Kegs are reached from the order through the items that the keg actions refer to. An action on
// the deleted item i-3 or on the item of another order contributes neither a keg nor an action.
void TstOrderLogic::kegsAndKegActions()
{
    seedOrderWithReceipts();
    auto keg = [this](const QString &uuid) { return m_db->insert("keg", {{"uuid", uuid}, {"tap_id", 3}, {"quantity", 30}}); };
    auto action = [this](const QString &uuid, const QString &kegUuid, const QString &item) {
        return m_db->insert("keg_action", {{"uuid", uuid}, {"keg_uuid", kegUuid}, {"type", "sale"}, {"receipt_item_uuid", item}});
    };
    QVERIFY(keg("k-1"));
    QVERIFY(keg("k-2"));
    QVERIFY(keg("k-3"));
    QVERIFY(action("a-1", "k-1", "i-1"));
    QVERIFY(action("a-2", "k-1", "i-2"));
    QVERIFY(action("a-3", "k-2", "i-3"));      // deleted item
    QVERIFY(action("a-4", "k-3", "i-other"));  // another order
    LOGIC_BOTH(kegs, LogicService().order("o-1").kegs());
    // One entry is expected per matching action, so k-1 appears twice, for a-1 and a-2. A caller
    // that needs distinct kegs has to remove the repeats.
    QCOMPARE(sortedUuids(kegs), (QStringList{"k-1", "k-1"}));
    QCOMPARE(kegs.first().tap_id, QStringLiteral("3"));
    LOGIC_BOTH(actions, LogicService().order("o-1").kegActions());
    QCOMPARE(sortedUuids(actions), (QStringList{"a-1", "a-2"}));
    QCOMPARE(actions.first().type, QStringLiteral("sale"));
}

// A modifier has to be live itself and belong to a live item. m-2 fails the first condition and
// m-3 the second. m-4 hangs on an item of the return receipt and still counts, so the receipt type
// is not filtered.
void TstOrderLogic::receiptItemRecipeChangeReadsItsOwnColumns()
{
    seedOrderWithReceipts();
    auto change = [this](const QString &uuid, const QString &item, const QVariant &deletedAt) {
        return m_db->insert("receipt_item_recipe_change", {{"id", 500}, {"uuid", uuid}, {"receipt_item_uuid", item},
                                                           {"price", 700}, {"created_at", 4102444800LL},
                                                           {"deleted_at", deletedAt}});
    };
    QVERIFY(change("m-1", "i-1", QVariant()));
    QVERIFY(change("m-2", "i-1", 4));         // deleted modifier
    QVERIFY(change("m-3", "i-3", QVariant()));  // deleted item
    QVERIFY(change("m-4", "i-ret", QVariant()));
    QVERIFY(change("m-5", "i-other", QVariant()));
    LOGIC_BOTH(changes, LogicService().order("o-1").receiptItemRecipeChange());
    QCOMPARE(sortedUuids(changes), (QStringList{"m-1", "m-4"}));
    for (const ReceiptItemRecipeChange &c : changes) {
        // The seeded values differ from those of the items: created_at is 4102444800 here but 100
        // for i-1 and 50 for i-ret. A column taken from the item row instead of the modifier's own
        // would therefore show.
        QCOMPARE(c.id, 500);
        QCOMPARE(c.price, Q_INT64_C(700));
        QCOMPARE(c.created_at, Q_INT64_C(4102444800));
        QCOMPARE(c.deleted_at, Q_INT64_C(0));
    }
}

QTEST_GUILESS_MAIN(TstOrderLogic)
#include "tst_orderlogic.moc"
