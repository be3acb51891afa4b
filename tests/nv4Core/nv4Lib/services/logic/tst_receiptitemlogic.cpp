/*
 * Exercises the receipt item queries of LogicService: lookups by key, by return link and by uuid
 * list, the mark code check, the nomenclature lookup, and the keg actions, recipe changes and
 * status times tied to an item. One LogicDatabase serves the whole run and is emptied before each
 * case, so a case seeds the rows it needs and then asks a newly made LogicService. LOGIC_BOTH
 * binds the outcome of a call to the name that the following checks use. Much of what is pinned
 * down here is which queries still see deleted rows and which skip them.
 */
#include <QTest>

#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

// Qt Test runs the private slots in declaration order; initTestCase, cleanupTestCase, init and the
// _data slots are called around them and are not tests themselves.
class TstReceiptItemLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void itemByKey();
    void byReturnItem();
    void listByUuids_data();
    void listByUuids();
    void isContainsCode_data();
    void isContainsCode();
    void nomenclatureId_data();
    void nomenclatureId();

    void kegAction();
    void receiptItemRecipeChanges();

    void statusAtByUuid();
    void statusAtNewestLiveRecordOfAnItem_data();
    void statusAtNewestLiveRecordOfAnItem();

private:
    // Exists from initTestCase to cleanupTestCase. The tests dereference it without a null check,
    // so it must be created before the first init().
    std::unique_ptr<LogicDatabase> m_db;
};

void TstReceiptItemLogic::initTestCase()
{
    setApplicationNames("tst_receiptitemlogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstReceiptItemLogic::cleanupTestCase()
{
    m_db.reset();
}

void TstReceiptItemLogic::init()
{
    // Work still queued on the global pool by the previous case has to end before the tables are
    // emptied, or it could touch the rows of the next case.
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

void TstReceiptItemLogic::itemByKey()
{
    // The row is marked deleted on purpose: item() goes by key alone and hands back deleted rows
    // with their deleted_at.
    QVERIFY(seedItem(*m_db, "i-1", "r-1",
                     {{"menu_id", 4}, {"status", "pending"}, {"quantity", 1.5}, {"price", 12000}, {"deleted_at", 9}}));
    LOGIC_BOTH(item, LogicService().receiptItem("i-1").item());
    QCOMPARE(item.uuid, QStringLiteral("i-1"));
    QCOMPARE(item.receipt_uuid, QStringLiteral("r-1"));
    QCOMPARE(item.status, QStringLiteral("pending"));
    QCOMPARE(item.quantity, 1.5);
    QCOMPARE(item.price, Q_INT64_C(12000));
    QCOMPARE(item.deleted_at, Q_INT64_C(9));
    // A record fresh from the database carries no changed fields.
    QCOMPARE(item.changedMask, quint64(0));
    LOGIC_BOTH(missing, LogicService().receiptItem("i-2").item());
    // An unknown key gives a record that is not valid, so callers must test isValid() before using
    // the fields.
    QVERIFY(!missing.isValid());
}

void TstReceiptItemLogic::byReturnItem()
{
    QVERIFY(seedItem(*m_db, "i-sold", "r-1"));
    QVERIFY(seedItem(*m_db, "i-kept", "r-1"));
    // The link runs from the return line to the sold item: i-ret names i-sold in return_uuid. It
    // is deleted and sits on another receipt, and is still expected to be found.
    QVERIFY(seedItem(*m_db, "i-ret", "r-2", {{"return_uuid", "i-sold"}, {"deleted_at", 3}}));
    // The sold item comes from the argument, not from the key given to receiptItem(), so an empty
    // key and the key of an unrelated item must give the same answer.
    for (const QString &key : {QString(), QStringLiteral("i-kept")}) {
        LOGIC_BOTH(line, LogicService().receiptItem(key).byReturnItem("i-sold"));
        QCOMPARE(line.uuid, QStringLiteral("i-ret"));
        LOGIC_BOTH(none, LogicService().receiptItem(key).byReturnItem("i-kept"));
        QVERIFY(!none.isValid());
    }
}

void TstReceiptItemLogic::listByUuids_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("expected");
    // Expected lists are in sorted order because the test sorts the uuids it gets: i-del, i-1 goes
    // in and i-1, i-del is compared.
    QTest::newRow("live and deleted") << QStringList{"i-del", "i-1"} << QStringList{"i-1", "i-del"};
    QTest::newRow("unknown skipped") << QStringList{"i-1", "nobody"} << QStringList{"i-1"};
    QTest::newRow("twice gives once") << QStringList{"i-1", "i-1"} << QStringList{"i-1"};
    // An empty list selects nothing; it does not mean "no filter", although three items are
    // seeded.
    QTest::newRow("empty list") << QStringList{} << QStringList{};
    // The element must be compared as plain text. Pasted raw into a query, its OR part would hold
    // for every row and bring in i-2 and i-del as well.
    QTest::newRow("quote in an element") << QStringList{"i-1", "') OR ('1'='1"} << QStringList{"i-1"};
}

void TstReceiptItemLogic::listByUuids()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, expected);
    QVERIFY(seedItem(*m_db, "i-1", "r-1"));
    QVERIFY(seedItem(*m_db, "i-2", "r-1"));
    QVERIFY(seedItem(*m_db, "i-del", "r-1", {{"deleted_at", 1}}));
    // The key i-2 is a live item that no row lists, so it would show up in the result if the key
    // had any influence.
    LOGIC_BOTH(items, LogicService().receiptItem("i-2").listByUuids(listed));
    QCOMPARE(sortedUuids(items), expected);
}

void TstReceiptItemLogic::isContainsCode_data()
{
    // Selects the return line added for i-sold: none at all, a live one or a deleted one.
    QTest::addColumn<QString>("returnState");  // "none", "live", "deleted"
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");
    QTest::newRow("sold, not returned") << "none" << "CODE-1" << true;
    // A code counts only while no live return line points at its item. With i-ret live CODE-1 is
    // gone; once i-ret is deleted CODE-1 counts again.
    QTest::newRow("taken back by a live return") << "live" << "CODE-1" << false;
    QTest::newRow("return line deleted") << "deleted" << "CODE-1" << true;
    // The match is exact: a change of case, or the extra space in the next row, is enough to miss.
    QTest::newRow("case differs") << "none" << "code-1" << false;
    QTest::newRow("trailing character") << "none" << "CODE-1 " << false;
    // i-rline is live and holds CODE-R, but it is itself a return line, so its code is not
    // reported as sold.
    QTest::newRow("only on a return line") << "none" << "CODE-R" << false;
    QTest::newRow("only on a deleted item") << "none" << "CODE-D" << false;
    QTest::newRow("empty code, NULL markcodes") << "none" << "" << false;
    QTest::newRow("quote in the code") << "none" << "A'B" << true;
}

void TstReceiptItemLogic::isContainsCode()
{
    QFETCH(QString, returnState);
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QVERIFY(seedItem(*m_db, "i-sold", "r-1", {{"markcode", "CODE-1"}}));
    QVERIFY(seedItem(*m_db, "i-quote", "r-1", {{"markcode", "A'B"}}));
    QVERIFY(seedItem(*m_db, "i-plain", "r-1"));
    QVERIFY(seedItem(*m_db, "i-rline", "r-2", {{"markcode", "CODE-R"}, {"return_uuid", "i-plain"}}));
    QVERIFY(seedItem(*m_db, "i-deleted", "r-1", {{"markcode", "CODE-D"}, {"deleted_at", 2}}));
    if (returnState != QLatin1String("none")) {
        // An empty QVariant stores NULL, which marks the line as live; 5 marks it as deleted.
        QVERIFY(seedItem(*m_db, "i-ret", "r-2",
                         {{"return_uuid", "i-sold"},
                          {"deleted_at", returnState == QLatin1String("deleted") ? QVariant(5) : QVariant()}}));
    }
    // The key names no seeded item, which shows that the check searches the items by code rather
    // than looking at one item.
    LOGIC_BOTH(value, LogicService().receiptItem("anything").isContainsCode(code));
    QCOMPARE(value, expected);
}

void TstReceiptItemLogic::nomenclatureId_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("expected");
    // Traced through two links: item i-1 has menu_id 10, and menu 10 has nomenclature_id 70.
    QTest::newRow("menu with nomenclature") << "i-1" << 70;
    QTest::newRow("deleted item") << "i-del" << 70;
    // The result is a plain int, so 0 stands for each broken link: menu 11 has no nomenclature,
    // menu 12 has no row, and item i-9 does not exist.
    QTest::newRow("menu without nomenclature") << "i-2" << 0;
    QTest::newRow("menu row missing") << "i-3" << 0;
    QTest::newRow("unknown item") << "i-9" << 0;
}

void TstReceiptItemLogic::nomenclatureId()
{
    QFETCH(QString, item);
    QFETCH(int, expected);
    QVERIFY(seedMenu(*m_db, 10, {{"nomenclature_id", 70}}));
    QVERIFY(seedMenu(*m_db, 11));
    QVERIFY(seedItem(*m_db, "i-1", "r-1", {{"menu_id", 10}}));
    QVERIFY(seedItem(*m_db, "i-del", "r-1", {{"menu_id", 10}, {"deleted_at", 3}}));
    QVERIFY(seedItem(*m_db, "i-2", "r-1", {{"menu_id", 11}}));
    QVERIFY(seedItem(*m_db, "i-3", "r-1", {{"menu_id", 12}}));
    LOGIC_BOTH(value, LogicService().receiptItem(item).nomenclatureId());
    QCOMPARE(value, expected);
}

void TstReceiptItemLogic::kegAction()
{
    // The only action so far is deleted, and kegAction() must return it all the same.
    QVERIFY(m_db->insert("keg_action", {{"uuid", "a-1"}, {"keg_uuid", "k-1"}, {"type", "sale"}, {"quantity", 0.5},
                                        {"receipt_item_uuid", "i-1"}, {"deleted_at", 9}}));
    LOGIC_BOTH(action, LogicService().receiptItem("i-1").kegAction());
    QCOMPARE(action.uuid, QStringLiteral("a-1"));
    QCOMPARE(action.quantity, 0.5);
    QCOMPARE(action.deleted_at, Q_INT64_C(9));
    QVERIFY(m_db->insert("keg_action", {{"uuid", "a-2"}, {"keg_uuid", "k-1"}, {"type", "sale"}, {"receipt_item_uuid", "i-1"}}));
    LOGIC_BOTH(oneOfTwo, LogicService().receiptItem("i-1").kegAction());
    // With two actions on one item either may come back, even the deleted one. Callers cannot rely
    // on which.
    QVERIFY(oneOfTwo.uuid == QLatin1String("a-1") || oneOfTwo.uuid == QLatin1String("a-2"));
    LOGIC_BOTH(none, LogicService().receiptItem("i-2").kegAction());
    QVERIFY(!none.isValid());
}

void TstReceiptItemLogic::receiptItemRecipeChanges()
{
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "m-1"}, {"receipt_item_uuid", "i-1"}, {"quantity", 2}}));
    // Unlike kegAction(), this query leaves out deleted rows, so m-2 must not appear; m-3 belongs
    // to another item.
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "m-2"}, {"receipt_item_uuid", "i-1"}, {"deleted_at", 3}}));
    QVERIFY(m_db->insert("receipt_item_recipe_change", {{"uuid", "m-3"}, {"receipt_item_uuid", "i-2"}}));
    LOGIC_BOTH(changes, LogicService().receiptItem("i-1").receiptItemRecipeChanges());
    QCOMPARE(uuids(changes), QStringList{"m-1"});
    // A failed comparison above ends the test, so first() is reached only with one element in the
    // list.
    QCOMPARE(changes.first().quantity, 2.0);
    LOGIC_BOTH(none, LogicService().receiptItem("i-9").receiptItemRecipeChanges());
    QVERIFY(none.isEmpty());
}

void TstReceiptItemLogic::statusAtByUuid()
{
    // 4102444800 is above 2147483647, the largest signed 32-bit value, so a time narrowed to int
    // on the way would fail the checks.
    QVERIFY(m_db->insert("receipt_item_status_at", {{"uuid", "st-1"},
                                                    {"receipt_item_uuid", "i-1"},
                                                    {"preparing_at", 4102444800LL},
                                                    {"ready_at", QVariant()},
                                                    {"created_by", 7},
                                                    {"created_at", 4102444800LL},
                                                    {"updated_at", 4102444801LL},
                                                    {"deleted_at", 4102444900LL}}));
    LOGIC_BOTH(record, LogicService().receiptItemStatusAt("st-1").itemStatusAt());
    QCOMPARE(record.uuid, QStringLiteral("st-1"));
    QCOMPARE(record.receipt_item_uuid, QStringLiteral("i-1"));
    QCOMPARE(record.preparing_at, Q_INT64_C(4102444800));
    // A NULL time reads back as 0.
    QCOMPARE(record.ready_at, Q_INT64_C(0));
    QCOMPARE(record.created_by, Q_INT64_C(7));
    QCOMPARE(record.updated_at, Q_INT64_C(4102444801));
    QCOMPARE(record.deleted_at, Q_INT64_C(4102444900));
    QCOMPARE(record.changedMask, quint64(0));
    // itemStatusAt() takes the key as the uuid of the record. lastByReceiptItem(), tested below,
    // takes the same key as the uuid of the item.
    LOGIC_BOTH(byItemUuid, LogicService().receiptItemStatusAt("i-1").itemStatusAt());
    QVERIFY(!byItemUuid.isValid());
}

void TstReceiptItemLogic::statusAtNewestLiveRecordOfAnItem_data()
{
    QTest::addColumn<QVariantList>("records");  // {uuid, item, created_at, deleted_at} ...
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one record") << QVariantList{"st-1", "i-1", 100, QVariant()} << "i-1" << "st-1";
    // The newer record is inserted first, so picking by insertion order would wrongly give st-1.
    QTest::newRow("newest wins") << QVariantList{"st-2", "i-1", 200, QVariant(), "st-1", "i-1", 100, QVariant()} << "i-1"
                                 << "st-2";
    QTest::newRow("deleted newer is skipped") << QVariantList{"st-1", "i-1", 100, QVariant(), "st-2", "i-1", 200, 250}
                                              << "i-1" << "st-1";
    // Equal created_at values are settled by insertion order: st-b is written second and wins.
    QTest::newRow("same time, written last wins")
        << QVariantList{"st-a", "i-1", 100, QVariant(), "st-b", "i-1", 100, QVariant()} << "i-1" << "st-b";
    QTest::newRow("other item") << QVariantList{"st-1", "i-2", 100, QVariant()} << "i-1" << "";
    QTest::newRow("only deleted") << QVariantList{"st-1", "i-1", 100, 150} << "i-1" << "";
    QTest::newRow("by record uuid finds nothing") << QVariantList{"st-1", "i-1", 100, QVariant()} << "st-1" << "";
}

void TstReceiptItemLogic::statusAtNewestLiveRecordOfAnItem()
{
    QFETCH(QVariantList, records);
    QFETCH(QString, item);
    QFETCH(QString, expected);
    // Takes four entries per record: a list of eight runs with i = 0 and i = 4. The bound keeps
    // records[i + 3] inside the list.
    for (int i = 0; i + 3 < records.size(); i += 4) {
        QVERIFY(m_db->insert("receipt_item_status_at", {{"uuid", records[i]},
                                                        {"receipt_item_uuid", records[i + 1]},
                                                        {"preparing_at", records[i + 2]},
                                                        {"created_at", records[i + 2]},
                                                        {"updated_at", records[i + 2]},
                                                        {"deleted_at", records[i + 3]}}));
    }
    LOGIC_BOTH(record, LogicService().receiptItemStatusAt(item).lastByReceiptItem());
    QCOMPARE(record.uuid, expected);
}

QTEST_GUILESS_MAIN(TstReceiptItemLogic)
#include "tst_receiptitemlogic.moc"
