/*
 * Exercises the receipt queries of LogicService: finding a receipt, listing and counting its
 * items, summing totals, and following links to the order, legal entity, menus, payments and
 * fiscal record. Each case starts from an emptied database, seeds rows that should match next to
 * near misses, and compares what the query returns. The queries differ in two ways that matter to
 * callers: some need the receipt row itself while others go by the receipt uuid stored on the
 * items, and some skip deleted rows while others return them. Those differences are fixed here
 * case by case.
 */
#include <QTest>

#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

// A slot with a _data partner runs once for each row that partner adds, and init() runs before
// each of those runs, so rows never share seeded data.
class TstReceiptLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void search_data();
    void search();
    void receiptByKey();
    void itemsAndPaymentsNeedTheReceiptRow();
    void groupsItems_data();
    void groupsItems();
    void countInWork();
    void totalItems_data();
    void totalItems();
    void hasBlockItemsAndNeedEgais_data();
    void hasBlockItemsAndNeedEgais();
    void existItem_data();
    void existItem();
    void orderReadsTheOrdersOwnColumns();
    void legalEntity_data();
    void legalEntity();
    void menusOncePerItem();
    void receiptFiscalIsTheNewest();

private:
    // Sole owner of the database; cleanupTestCase() releases it while the run is still active
    // instead of leaving that to the destruction of the test object.
    std::unique_ptr<LogicDatabase> m_db;
};

void TstReceiptLogic::initTestCase()
{
    setApplicationNames("tst_receiptlogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstReceiptLogic::cleanupTestCase()
{
    m_db.reset();
}

void TstReceiptLogic::init()
{
    // Must come before clear(): a pool task left over from the last case could otherwise still be
    // using the tables.
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

void TstReceiptLogic::search_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("legalEntity");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("live sale") << "o-1" << "le-1" << "osn" << "r-sale";
    // Only r-deleted has legal entity le-2, so this row proves that search() does not filter out
    // deleted receipts.
    QTest::newRow("deleted receipt") << "o-1" << "le-2" << "osn" << "r-deleted";
    // The type of the receipt is not a criterion either: le-1 with usn fits only the return
    // receipt, and it is found.
    QTest::newRow("return receipt") << "o-1" << "le-1" << "usn" << "r-return";
    // All three arguments have to match together; o-1 and le-1 exist, but not with this taxation.
    QTest::newRow("other taxation") << "o-1" << "le-1" << "patent" << "";
    QTest::newRow("NULL legal entity, empty argument") << "o-2" << "" << "osn" << "";
    QTest::newRow("other order") << "o-3" << "le-1" << "osn" << "";
}

void TstReceiptLogic::search()
{
    QFETCH(QString, order);
    QFETCH(QString, legalEntity);
    QFETCH(QString, taxation);
    QFETCH(QString, expected);
    QVERIFY(seedReceipt(*m_db, "r-sale", "o-1", {{"legal_entity_uuid", "le-1"}, {"taxation", "osn"}}));
    QVERIFY(seedReceipt(*m_db, "r-deleted", "o-1",
                        {{"legal_entity_uuid", "le-2"}, {"taxation", "osn"}, {"deleted_at", 5}}));
    QVERIFY(seedReceipt(*m_db, "r-return", "o-1", {{"legal_entity_uuid", "le-1"}, {"taxation", "usn"}, {"type", "return"}}));
    QVERIFY(seedReceipt(*m_db, "r-null", "o-2", {{"taxation", "osn"}}));
    // search() depends on its arguments alone. With the key r-sale it must still find r-deleted or
    // r-return when the arguments ask for them.
    for (const QString &key : {QString(), QStringLiteral("r-sale")}) {
        LOGIC_BOTH(found, LogicService().receipt(key).search(order, legalEntity, taxation));
        QCOMPARE(found.uuid, expected);
    }
}

void TstReceiptLogic::receiptByKey()
{
    // Lookup by key also returns a deleted receipt, and its deleted_at is too large for a signed
    // 32-bit value, so it must stay 64-bit throughout.
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1",
                        {{"deleted_at", 4102444800LL}, {"is_paid", 1}, {"total_amount", 123456}, {"created_at", 10}}));
    LOGIC_BOTH(found, LogicService().receipt("r-1").receipt());
    QCOMPARE(found.uuid, QStringLiteral("r-1"));
    QCOMPARE(found.order_uuid, QStringLiteral("o-1"));
    QCOMPARE(found.deleted_at, Q_INT64_C(4102444800));
    QVERIFY(found.is_paid);
    QCOMPARE(found.total_amount, Q_INT64_C(123456));
    LOGIC_BOTH(missing, LogicService().receipt("r-2").receipt());
    QVERIFY(!missing.isValid());
}

void TstReceiptLogic::itemsAndPaymentsNeedTheReceiptRow()
{
    // Items and payments of a receipt whose row has not arrived yet.
    QVERIFY(seedItem(*m_db, "i-1", "r-1", {{"menu_id", 3}, {"in_work", 1}, {"total", 500}, {"egais_status", "blocked"}}));
    QVERIFY(seedPayment(*m_db, "p-1", "r-1"));
    // The same object is used before and after the receipt row is added, so the later checks also
    // show that it does not hold on to its earlier empty answers.
    const ReceiptLogic logic = LogicService().receipt("r-1");
    // items(), listPayment() and hasBlockItems() depend on the receipt row. Without it they report
    // nothing, although i-1 is live and blocked and p-1 exists.
    LOGIC_BOTH(items, logic.items());
    QVERIFY(items.isEmpty());
    LOGIC_BOTH(payments, logic.listPayment());
    QVERIFY(payments.isEmpty());
    LOGIC_BOTH(blocked, logic.hasBlockItems());
    QVERIFY(!blocked);
    // From here to existItem() the queries go by the receipt uuid stored on the item, so they
    // already see i-1: one item in the group, one in work, a total of 500.
    LOGIC_BOTH(groups, logic.groupsItems(3, 0));
    QCOMPARE(uuids(groups), QStringList{"i-1"});
    LOGIC_BOTH(inWork, logic.countInWork(3));
    QCOMPARE(inWork, 1);
    LOGIC_BOTH(total, logic.totalItems());
    QCOMPARE(total, Q_INT64_C(500));
    // Nothing is listed, so the live item i-1 counts as one that the list lacks.
    LOGIC_BOTH(exists, logic.existItem({}));
    QVERIFY(exists);

    // Once the receipt row exists the joined queries see them.
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1"));
    // Deleted rows are added together with the receipt to check that the joined queries start to
    // see i-1 and p-1 without picking up i-2 and p-2.
    QVERIFY(seedItem(*m_db, "i-2", "r-1", {{"deleted_at", 8}}));
    QVERIFY(seedPayment(*m_db, "p-2", "r-1", {{"deleted_at", 8}}));
    LOGIC_BOTH(itemsNow, logic.items());
    QCOMPARE(uuids(itemsNow), QStringList{"i-1"});
    LOGIC_BOTH(paymentsNow, logic.listPayment());
    QCOMPARE(uuids(paymentsNow), QStringList{"p-1"});
    LOGIC_BOTH(blockedNow, logic.hasBlockItems());
    QVERIFY(blockedNow);
}

void TstReceiptLogic::groupsItems_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<int>("recipeId");
    QTest::addColumn<QStringList>("expected");  // newest first
    // Recipe 0 switches the recipe filter off, so the item with a NULL recipe is included. The
    // order follows created_at: 300, 200, 100.
    QTest::newRow("any recipe") << 10 << 0 << QStringList{"i-null", "i-r2", "i-r1"};
    // i-del has recipe 2 as well and is newer, but it is deleted, so only i-r2 remains.
    QTest::newRow("recipe 2") << 10 << 2 << QStringList{"i-r2"};
    QTest::newRow("recipe 3") << 10 << 3 << QStringList{};
    QTest::newRow("other menu") << 11 << 0 << QStringList{"i-other"};
}

void TstReceiptLogic::groupsItems()
{
    QFETCH(int, menuId);
    QFETCH(int, recipeId);
    QFETCH(QStringList, expected);
    QVERIFY(seedItem(*m_db, "i-r1", "r-1", {{"menu_id", 10}, {"recipe_id", 1}, {"created_at", 100}}));
    QVERIFY(seedItem(*m_db, "i-r2", "r-1", {{"menu_id", 10}, {"recipe_id", 2}, {"created_at", 200}}));
    QVERIFY(seedItem(*m_db, "i-null", "r-1", {{"menu_id", 10}, {"created_at", 300}}));
    QVERIFY(seedItem(*m_db, "i-del", "r-1", {{"menu_id", 10}, {"recipe_id", 2}, {"created_at", 400}, {"deleted_at", 1}}));
    // This item and i-foreign below are the newest of all. If the menu or the receipt filter let
    // them through, they would head the list for menu 10.
    QVERIFY(seedItem(*m_db, "i-other", "r-1", {{"menu_id", 11}, {"created_at", 500}}));
    QVERIFY(seedItem(*m_db, "i-foreign", "r-2", {{"menu_id", 10}, {"created_at", 600}}));
    LOGIC_BOTH(items, LogicService().receipt("r-1").groupsItems(menuId, recipeId));
    // The uuids are compared as returned, without sorting, so the order of the items is part of
    // the check.
    QCOMPARE(uuids(items), expected);
}

void TstReceiptLogic::countInWork()
{
    // Of the five items only i-1 and i-2 count: i-3 is not in work, i-4 is deleted and i-5 is on
    // another menu.
    QVERIFY(seedItem(*m_db, "i-1", "r-1", {{"menu_id", 10}, {"in_work", 1}}));
    QVERIFY(seedItem(*m_db, "i-2", "r-1", {{"menu_id", 10}, {"in_work", 1}}));
    QVERIFY(seedItem(*m_db, "i-3", "r-1", {{"menu_id", 10}, {"in_work", 0}}));
    QVERIFY(seedItem(*m_db, "i-4", "r-1", {{"menu_id", 10}, {"in_work", 1}, {"deleted_at", 3}}));
    QVERIFY(seedItem(*m_db, "i-5", "r-1", {{"menu_id", 11}, {"in_work", 1}}));
    LOGIC_BOTH(ten, LogicService().receipt("r-1").countInWork(10));
    QCOMPARE(ten, 2);
    LOGIC_BOTH(none, LogicService().receipt("r-2").countInWork(10));
    QCOMPARE(none, 0);
}

void TstReceiptLogic::totalItems_data()
{
    QTest::addColumn<QVariantList>("totals");  // {total, deleted_at} pairs
    QTest::addColumn<qint64>("expected");
    QTest::newRow("no items") << QVariantList{} << Q_INT64_C(0);
    // 1500 + 250 = 1750; the 999 belongs to a deleted item and is left out.
    QTest::newRow("live and deleted") << QVariantList{1500, QVariant(), 250, QVariant(), 999, 7} << Q_INT64_C(1750);
    // Each total alone is already above the signed 32-bit limit and the sum is 6000000000, so both
    // the column and the sum need 64 bits.
    QTest::newRow("beyond 32 bits") << QVariantList{Q_INT64_C(3000000000), QVariant(), Q_INT64_C(3000000000), QVariant()}
                                    << Q_INT64_C(6000000000);
}

void TstReceiptLogic::totalItems()
{
    QFETCH(QVariantList, totals);
    QFETCH(qint64, expected);
    // Steps through pairs, so the items are named i-0, i-2, i-4. The names only have to be
    // distinct.
    for (int i = 0; i + 1 < totals.size(); i += 2)
        QVERIFY(seedItem(*m_db, QStringLiteral("i-%1").arg(i), "r-1", {{"total", totals[i]}, {"deleted_at", totals[i + 1]}}));
    LOGIC_BOTH(total, LogicService().receipt("r-1").totalItems());
    QCOMPARE(total, expected);
}

void TstReceiptLogic::hasBlockItemsAndNeedEgais_data()
{
    // Fields laid over the default menu_id 10 when the item is seeded; a row may replace that
    // default, as the one with menu 99 does.
    QTest::addColumn<QVariantMap>("item");
    QTest::addColumn<QString>("saleSpecification");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<bool>("egais");
    // The two answers come from different places: blocked from egais_status on the item, egais
    // from the sale specification reached through menu 10 and nomenclature 7.
    QTest::newRow("blocked strong alcohol") << QVariantMap{{"egais_status", "blocked"}} << "strong_alcohol" << true << true;
    // The two queries treat deletion differently: hasBlockItems() skips the deleted item, while
    // needEgais() still counts it.
    QTest::newRow("deleted blocked strong alcohol")
        << QVariantMap{{"egais_status", "blocked"}, {"deleted_at", 5}} << "strong_alcohol" << false << true;
    QTest::newRow("success, simple") << QVariantMap{{"egais_status", "success"}} << "simple" << false << false;
    // Menu 99 has no row, so the nomenclature cannot be reached and needEgais() is false in spite
    // of strong_alcohol.
    QTest::newRow("menu row missing") << QVariantMap{{"menu_id", 99}} << "strong_alcohol" << false << false;
}

void TstReceiptLogic::hasBlockItemsAndNeedEgais()
{
    QFETCH(QVariantMap, item);
    QFETCH(QString, saleSpecification);
    QFETCH(bool, blocked);
    QFETCH(bool, egais);
    // hasBlockItems() answers false without this row, whatever the items hold.
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1"));
    QVERIFY(seedNomenclature(*m_db, 7, {{"sale_specification", saleSpecification}}));
    QVERIFY(seedMenu(*m_db, 10, {{"nomenclature_id", 7}}));
    QVERIFY(seedItem(*m_db, "i-1", "r-1", withDefaults({{"menu_id", 10}}, item)));
    LOGIC_BOTH(hasBlock, LogicService().receipt("r-1").hasBlockItems());
    QCOMPARE(hasBlock, blocked);
    LOGIC_BOTH(needEgais, LogicService().receipt("r-1").needEgais());
    QCOMPARE(needEgais, egais);
}

void TstReceiptLogic::existItem_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<bool>("expected");
    // existItem() tells whether the receipt has a live item that is not in the list. Here i-1 and
    // i-2 are both listed; i-3 is deleted and i-4 is on another receipt, so neither turns the
    // answer to true.
    QTest::newRow("all live items listed") << QStringList{"i-1", "i-2"} << false;
    QTest::newRow("one live item missing") << QStringList{"i-1"} << true;
    QTest::newRow("empty list") << QStringList{} << true;
    // An extra unknown element changes nothing, and its quote must not upset the matching of the
    // others.
    QTest::newRow("listed with a quote") << QStringList{"i-1", "i-2", "x'y"} << false;
    // The list is not empty, but neither i-1 nor i-2 is in it.
    QTest::newRow("unknown uuids only") << QStringList{"nobody"} << true;
}

void TstReceiptLogic::existItem()
{
    QFETCH(QStringList, listed);
    QFETCH(bool, expected);
    QVERIFY(seedItem(*m_db, "i-1", "r-1"));
    QVERIFY(seedItem(*m_db, "i-2", "r-1"));
    QVERIFY(seedItem(*m_db, "i-3", "r-1", {{"deleted_at", 4}}));
    QVERIFY(seedItem(*m_db, "i-4", "r-2"));
    LOGIC_BOTH(value, LogicService().receipt("r-1").existItem(listed));
    QCOMPARE(value, expected);
    // A receipt without live items.
    LOGIC_BOTH(empty, LogicService().receipt("r-9").existItem(listed));
    // False for every list, the empty one included: with no live items there is nothing the list
    // could lack.
    QVERIFY(!empty);
}

void TstReceiptLogic::orderReadsTheOrdersOwnColumns()
{
    // Order and receipt both have id and created_at, with different values. If the receipt's
    // columns were read by mistake, the checks would see 22 and 3000 instead of 11 and 1000. The
    // order is deleted and still returned.
    QVERIFY(seedOrder(*m_db, "o-1", {{"id", 11}, {"number", "5"}, {"created_at", 1000}, {"deleted_at", 2000}}));
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1", {{"id", 22}, {"created_at", 3000}}));
    // This receipt points to an order that has no row, so order() must give a record that is not
    // valid.
    QVERIFY(seedReceipt(*m_db, "r-2", "o-missing"));
    LOGIC_BOTH(order, LogicService().receipt("r-1").order());
    QCOMPARE(order.uuid, QStringLiteral("o-1"));
    QCOMPARE(order.id, 11);
    QCOMPARE(order.created_at, Q_INT64_C(1000));
    QCOMPARE(order.deleted_at, Q_INT64_C(2000));
    LOGIC_BOTH(none, LogicService().receipt("r-2").order());
    QVERIFY(!none.isValid());
}

void TstReceiptLogic::legalEntity_data()
{
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<int>("id");
    QTest::newRow("joined") << "r-1" << 31;
    // This row and the two after it break the link in different places: no link set, a link to a
    // missing entity, no receipt at all. Each gives an entity with id 0.
    QTest::newRow("NULL legal entity") << "r-2" << 0;
    QTest::newRow("unknown legal entity") << "r-3" << 0;
    QTest::newRow("no receipt") << "r-9" << 0;
}

void TstReceiptLogic::legalEntity()
{
    QFETCH(QString, receipt);
    QFETCH(int, id);
    QVERIFY(m_db->insert("legal_entity",
                         {{"id", 31}, {"uuid", "le-1"}, {"name", "ООО Ромашка"}, {"inn", "7700000000"}, {"created_at", 5}}));
    // The receipt's id 99 and created_at 777 share their column names with the entity, whose
    // values are 31 and 5, so a mix-up of the joined columns shows.
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1", {{"id", 99}, {"legal_entity_uuid", "le-1"}, {"created_at", 777}}));
    QVERIFY(seedReceipt(*m_db, "r-2", "o-1"));
    QVERIFY(seedReceipt(*m_db, "r-3", "o-1", {{"legal_entity_uuid", "le-9"}}));
    LOGIC_BOTH(entity, LogicService().receipt(receipt).legalEntity());
    QCOMPARE(entity.id, id);
    // The other fields are only meaningful when an entity was found.
    if (id) {
        QCOMPARE(entity.uuid, QStringLiteral("le-1"));
        QCOMPARE(entity.name, QStringLiteral("ООО Ромашка"));
        QCOMPARE(entity.created_at, Q_INT64_C(5));
    }
}

void TstReceiptLogic::menusOncePerItem()
{
    QVERIFY(seedMenu(*m_db, 10, {{"name", "Борщ"}}));
    QVERIFY(seedMenu(*m_db, 11));
    QVERIFY(seedItem(*m_db, "i-1", "r-1", {{"menu_id", 10}}));
    QVERIFY(seedItem(*m_db, "i-2", "r-1", {{"menu_id", 10}}));
    QVERIFY(seedItem(*m_db, "i-3", "r-1", {{"menu_id", 10}, {"deleted_at", 3}}));
    QVERIFY(seedItem(*m_db, "i-4", "r-1", {{"menu_id", 99}}));
    QVERIFY(seedItem(*m_db, "i-5", "r-2", {{"menu_id", 11}}));
    LOGIC_BOTH(menus, LogicService().receipt("r-1").menus());
    // One menu per item, not per distinct menu: i-1, i-2 and the deleted i-3 each bring menu 10.
    // i-4 adds nothing because menu 99 has no row, and i-5 is on another receipt.
    QCOMPARE(menus.size(), 3);
    for (const Menu &m : menus) {
        QCOMPARE(m.id, 10);
        QCOMPARE(m.uuid, QStringLiteral("m-10"));
    }
}

void TstReceiptLogic::receiptFiscalIsTheNewest()
{
    // The receipt's created_at of 999 differs from both fiscal records, so the 200 checked below
    // can only come from f-new.
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1", {{"created_at", 999}}));
    QVERIFY(m_db->insert("receipt_fiscal", {{"uuid", "f-old"}, {"receipt_uuid", "r-1"}, {"created_at", 100}}));
    QVERIFY(m_db->insert("receipt_fiscal", {{"uuid", "f-new"}, {"receipt_uuid", "r-1"}, {"created_at", 200},
                                            {"kkt_doc_number", 17}}));
    // The newest fiscal record of all, but for a receipt without a row. It must not be returned
    // for r-1, and r-2 gets nothing either, since receiptFiscal() needs the receipt row.
    QVERIFY(m_db->insert("receipt_fiscal", {{"uuid", "f-orphan"}, {"receipt_uuid", "r-2"}, {"created_at", 300}}));
    LOGIC_BOTH(fiscal, LogicService().receipt("r-1").receiptFiscal());
    QCOMPARE(fiscal.uuid, QStringLiteral("f-new"));
    QCOMPARE(fiscal.kkt_doc_number, 17);
    QCOMPARE(fiscal.created_at, Q_INT64_C(200));
    LOGIC_BOTH(orphan, LogicService().receipt("r-2").receiptFiscal());
    QVERIFY(!orphan.isValid());
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstReceiptLogic)
#include "tst_receiptlogic.moc"
