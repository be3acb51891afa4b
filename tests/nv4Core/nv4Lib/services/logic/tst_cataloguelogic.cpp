/*
 * Checks the LogicService query objects for catalogue tables against one database that lives for
 * the whole run. A test inserts its rows, runs a query through LOGIC_BOTH, which leaves the value
 * in a variable of the given name, and compares fields of that value. A lookup that finds nothing
 * is expected to give a record whose isValid() is false, not an error. The tables are cleared
 * before each test and each data row, so the tests reuse the same ids without disturbing one
 * another. Many seeded rows carry deleted_at, because these lookups are expected to return
 * soft-deleted rows too.
 */
#include <QTest>

#include <algorithm>
#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

// The query objects over kegs and taps, menu rows and their modifier groups,
// modifiers, recipes, nomenclature, discounts and discount steps.
class TstCatalogueLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void kegAndKegAction();
    void tap_data();
    void tap();
    void tapKeg_data();
    void tapKeg();

    void menuRowNomenclatureAndPaymentObject_data();
    void menuRowNomenclatureAndPaymentObject();
    void byNomenclature();
    void groupsRecipeChange_data();
    void groupsRecipeChange();
    void isMod_data();
    void isMod();

    void recipeChanges();
    void recipeChangeTo();
    void recipe_data();
    void recipe();
    void nomenclature();
    void discount();
    void discountStepByAmount_data();
    void discountStepByAmount();
    void discountStep();

private:
    // Declared outside the private slots, because Qt Test would otherwise run it as a test. A
    // QVERIFY that fails inside it returns from this helper only, so the caller goes on unless it
    // asks QTest::currentTestFailed().
    void seedGroupRules();

    // Created in initTestCase() and released in cleanupTestCase(), so every test in between can
    // use it without a null check.
    std::unique_ptr<LogicDatabase> m_db;
};

void TstCatalogueLogic::initTestCase()
{
    setApplicationNames("tst_cataloguelogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstCatalogueLogic::cleanupTestCase()
{
    m_db.reset();
}

// Qt Test calls this before each test function and again before each data row. The wait comes
// first so that a task still in the global pool cannot touch the tables while they are being
// cleared.
void TstCatalogueLogic::init()
{
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

// Both rows carry deleted_at 9 and must still be found, so a lookup by uuid does not filter on
// deletion. The opened_at value 4102444800 is above 2147483647, the signed 32-bit maximum, so a
// time read through an int would not compare equal.
void TstCatalogueLogic::kegAndKegAction()
{
    QVERIFY(m_db->insert("keg", {{"uuid", "k-1"}, {"tap_id", 3}, {"quantity", 30}, {"opened_at", 4102444800LL},
                                 {"deleted_at", 9}}));
    QVERIFY(m_db->insert("keg_action", {{"uuid", "a-1"}, {"keg_uuid", "k-1"}, {"type", "spill"}, {"deleted_at", 9}}));
    LOGIC_BOTH(keg, LogicService().keg("k-1").keg());
    QCOMPARE(keg.uuid, QStringLiteral("k-1"));
    // The column is filled with the number 3, but the record holds the tap id as text.
    QCOMPARE(keg.tap_id, QStringLiteral("3"));
    QCOMPARE(keg.quantity, 30.0);
    QCOMPARE(keg.opened_at, Q_INT64_C(4102444800));
    QCOMPARE(keg.deleted_at, Q_INT64_C(9));
    LOGIC_BOTH(action, LogicService().kegAction("a-1").kegAction());
    QCOMPARE(action.keg_uuid, QStringLiteral("k-1"));
    QCOMPARE(action.type, QStringLiteral("spill"));
    // A null key and an unknown one must end alike, with an invalid record from both query
    // objects.
    for (const QString &key : {QString(), QStringLiteral("k-9")}) {
        LOGIC_BOTH(noKeg, LogicService().keg(key).keg());
        QVERIFY(!noKeg.isValid());
        LOGIC_BOTH(noAction, LogicService().kegAction(key).kegAction());
        QVERIFY(!noAction.isValid());
    }
}

// The tap id is stored as a number while the key is text. "3" must match, whereas "three", the
// empty text and "3'" must find nothing instead of breaking the statement. Tap 4 is soft-deleted
// and still expected.
void TstCatalogueLogic::tap_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("id");
    QTest::newRow("decimal text") << "3" << "3";
    QTest::newRow("deleted tap") << "4" << "4";
    QTest::newRow("unknown id") << "5" << "";
    QTest::newRow("not a number") << "three" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("quote") << "3'" << "";
}

void TstCatalogueLogic::tap()
{
    QFETCH(QString, key);
    QFETCH(QString, id);
    QVERIFY(m_db->insert("tap", {{"id", 3}, {"name", "Кран 3"}, {"created_by", 2}, {"updated_at", 4102444800LL}}));
    QVERIFY(m_db->insert("tap", {{"id", 4}, {"name", "Кран 4"}, {"deleted_at", 8}}));
    LOGIC_BOTH(tap, LogicService().tap(key).tap());
    QCOMPARE(tap.id, id);
    // The expected id doubles as the found flag: an empty id in the data row means that the record
    // must be invalid.
    QCOMPARE(tap.isValid(), !id.isEmpty());
    if (id == QLatin1String("3")) {
        QCOMPARE(tap.name, QStringLiteral("Кран 3"));
        QCOMPARE(tap.created_by, 2);
        QCOMPARE(tap.updated_at, Q_INT64_C(4102444800));
    }
}

// Tap 2 has the live keg k-2 and the deleted keg k-3, and either one passes. The test therefore
// fixes neither the order of the kegs nor whether deleted ones are skipped.
void TstCatalogueLogic::tapKeg_data()
{
    QTest::addColumn<QString>("tap");
    QTest::addColumn<QStringList>("kegs");  // any of these
    QTest::newRow("one keg") << "1" << QStringList{"k-1"};
    QTest::newRow("two kegs, one deleted") << "2" << QStringList{"k-2", "k-3"};
    // An invalid keg has an empty uuid, so a list holding one empty text means that no keg is
    // expected.
    QTest::newRow("tap without keg") << "3" << QStringList{""};
    QTest::newRow("no such tap") << "9" << QStringList{""};
}

void TstCatalogueLogic::tapKeg()
{
    QFETCH(QString, tap);
    QFETCH(QStringList, kegs);
    for (int id : {1, 2, 3})
        QVERIFY(m_db->insert("tap", {{"id", id}, {"name", QStringLiteral("t%1").arg(id)}}));
    QVERIFY(m_db->insert("keg", {{"uuid", "k-1"}, {"tap_id", 1}}));
    QVERIFY(m_db->insert("keg", {{"uuid", "k-2"}, {"tap_id", 2}}));
    QVERIFY(m_db->insert("keg", {{"uuid", "k-3"}, {"tap_id", 2}, {"deleted_at", 5}}));
    LOGIC_BOTH(keg, LogicService().tap(tap).keg());
    QVERIFY2(kegs.contains(keg.uuid), qPrintable(keg.uuid));
    QCOMPARE(keg.isValid(), !keg.uuid.isEmpty());
    // When no keg is found, both times must be 0 as well, so a caller cannot mistake the empty
    // record for one with a real creation time.
    if (!keg.isValid()) {
        QCOMPARE(keg.created_at, Q_INT64_C(0));
        QCOMPARE(keg.updated_at, Q_INT64_C(0));
    }
}

// An id of 0 means that no linked row is expected. Menu 11 exists without links and menu 12 does
// not exist, yet both must give 0 for the nomenclature and the payment object.
void TstCatalogueLogic::menuRowNomenclatureAndPaymentObject_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<QString>("menuUuid");
    QTest::addColumn<int>("nomenclatureId");
    QTest::addColumn<int>("paymentObjectId");
    QTest::newRow("complete row") << 10 << "m-10" << 70 << 4;
    QTest::newRow("deleted row without links") << 11 << "m-11" << 0 << 0;
    QTest::newRow("unknown menu id") << 12 << "" << 0 << 0;
    // Ids are not limited to positive numbers. The seeded uuid is "m-" followed by the id, which
    // gives "m--3" here.
    QTest::newRow("negative id") << -3 << "m--3" << 0 << 0;
}

void TstCatalogueLogic::menuRowNomenclatureAndPaymentObject()
{
    QFETCH(int, menuId);
    QFETCH(QString, menuUuid);
    QFETCH(int, nomenclatureId);
    QFETCH(int, paymentObjectId);
    QVERIFY(seedNomenclature(*m_db, 70, {{"name", "Пиво"}, {"sale_specification", "keg_alcohol"}}));
    // The code is inserted as the text "31" and is expected back as the integer 31.
    QVERIFY(m_db->insert("kkt_payment_object", {{"id", 4}, {"system_code", "31"}, {"system_name", "excise"}}));
    QVERIFY(seedMenu(*m_db, 10, {{"nomenclature_id", 70}, {"kkt_payment_object_id", 4}, {"price", 25000}}));
    QVERIFY(seedMenu(*m_db, 11, {{"deleted_at", 5}}));
    QVERIFY(seedMenu(*m_db, -3));
    // One MenuLogic serves all three queries. The nomenclature and the payment object are reached
    // through the ids stored in the menu row, so the caller passes nothing but the menu id.
    const MenuLogic logic = LogicService().menu(menuId);
    LOGIC_BOTH(menu, logic.menu());
    QCOMPARE(menu.uuid, menuUuid);
    LOGIC_BOTH(nomenclature, logic.nomenclature());
    QCOMPARE(nomenclature.id, nomenclatureId);
    LOGIC_BOTH(paymentObject, logic.kktPaymentObject());
    QCOMPARE(paymentObject.id, paymentObjectId);
    if (menuId == 10) {
        QCOMPARE(menu.price, 25000);
        QCOMPARE(nomenclature.sale_specification, QStringLiteral("keg_alcohol"));
        QVERIFY(nomenclature.isKeg());
        QCOMPARE(paymentObject.system_code, 31);
    }
}

// The menu id given to menu() must not influence this lookup. Key 0 has no row and key 11 belongs
// to nomenclature 71, yet both must find menu 10 when asked for nomenclature 70.
void TstCatalogueLogic::byNomenclature()
{
    QVERIFY(seedMenu(*m_db, 10, {{"nomenclature_id", 70}}));
    QVERIFY(seedMenu(*m_db, 11, {{"nomenclature_id", 71}}));
    for (int key : {0, 11}) {
        LOGIC_BOTH(menu, LogicService().menu(key).byNomenclature(70));
        QCOMPARE(menu.id, 10);
        LOGIC_BOTH(none, LogicService().menu(key).byNomenclature(72));
        QVERIFY(!none.isValid());
    }
}

// Modifier-group rules: menu 10 of category 5, menu 11 of category 9.
void TstCatalogueLogic::seedGroupRules()
{
    int id = 0;
    // Inserts one rule row for a group; an argument passed as none leaves its column without a
    // value. The id counter is local to the call, so rules are numbered 1 to 11 each time, which
    // relies on init() having cleared the table.
    auto rule = [this, &id](int group, const QVariant &category, const QVariant &menu, const QVariant &exclude,
                            const QVariant &deletedAt) {
        return m_db->insert("recipe_change_group_rule",
                            {{"id", ++id}, {"recipe_change_group_id", group}, {"include_menu_category_id", category},
                             {"include_menu_id", menu}, {"exclude_menu_id", exclude}, {"created_at", 1},
                             {"updated_at", 1}, {"deleted_at", deletedAt}});
    };
    const QVariant none;
    QVERIFY(rule(1, none, 10, none, none));  // includes menu 10
    QVERIFY(rule(2, 5, none, none, none));   // includes category 5
    QVERIFY(rule(3, none, 10, none, none));  // includes menu 10 ...
    QVERIFY(rule(3, none, none, 10, none));  // ... but excludes it
    QVERIFY(rule(4, none, 10, none, none));  // includes menu 10 ...
    QVERIFY(rule(4, none, none, 10, 7));     // ... a deleted rule excludes it
    QVERIFY(rule(5, none, 10, none, 7));     // a deleted inclusion
    QVERIFY(rule(6, none, 10, none, none));  // included twice
    QVERIFY(rule(6, 5, none, none, none));
    QVERIFY(rule(7, none, 11, none, none));  // another menu row
    QVERIFY(rule(8, 9, none, 10, none));     // category 9, excluding menu 10
}

// For menu 10 in category 5, group 1 matches by menu, group 2 by category and group 6 by both, so
// 6 appears twice. Group 3 is excluded, and so is group 4, although its excluding rule is deleted.
// A deleted inclusion does not count, which leaves out group 5. In category 9 the category rules
// of 2 and 6 no longer match, and group 8 excludes menu 10, so 1 and a single 6 remain.
void TstCatalogueLogic::groupsRecipeChange_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<QStringList>("groups");  // sorted
    QTest::newRow("menu 10 in category 5") << 10 << 5 << QStringList{"1", "2", "6", "6"};
    QTest::newRow("menu 10 in category 9 (excluded there)") << 10 << 9 << QStringList{"1", "6"};
    QTest::newRow("menu 11 in category 9") << 11 << 9 << QStringList{"7", "8"};
    QTest::newRow("menu without rules") << 12 << 4 << QStringList{};
}

void TstCatalogueLogic::groupsRecipeChange()
{
    QFETCH(int, menuId);
    QFETCH(int, categoryId);
    QFETCH(QStringList, groups);
    seedGroupRules();
    // A QVERIFY that failed in the seeding has returned from the helper only. Without this check
    // the comparison would run on half-seeded rules and report a misleading second failure.
    if (QTest::currentTestFailed())
        return;
    LOGIC_BOTH(text, LogicService().menu(menuId).groupsRecipeChange(categoryId));
    // Splitting an empty text would give a list with one empty element, which is not equal to the
    // empty list expected for a menu without rules.
    QStringList got = text.isEmpty() ? QStringList{} : text.split(',');
    got.sort();
    QCOMPARE(got, groups);
    QVERIFY(!text.contains(' '));
}

// The answer is true only when the menu's nomenclature has recipe rows and at least one group
// applies. Menu 13 shares nomenclature 70 with menu 10 but matches no rule in category 4. Menus 14
// and 99 match the category 5 rules of groups 2 and 6, yet have no nomenclature through which to
// reach a recipe.
void TstCatalogueLogic::isMod_data()
{
    QTest::addColumn<int>("menuId");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<bool>("expected");
    QTest::newRow("recipe and groups") << 10 << 5 << true;
    QTest::newRow("groups but no recipe") << 11 << 9 << false;
    QTest::newRow("recipe but no groups") << 13 << 4 << false;
    QTest::newRow("no nomenclature") << 14 << 5 << false;
    QTest::newRow("unknown menu") << 99 << 5 << false;
}

void TstCatalogueLogic::isMod()
{
    QFETCH(int, menuId);
    QFETCH(int, categoryId);
    QFETCH(bool, expected);
    seedGroupRules();
    QVERIFY(seedMenu(*m_db, 10, {{"nomenclature_id", 70}}));
    QVERIFY(seedMenu(*m_db, 11, {{"nomenclature_id", 71}}));
    QVERIFY(seedMenu(*m_db, 13, {{"nomenclature_id", 70}}));
    QVERIFY(seedMenu(*m_db, 14));
    // Every recipe row counts, a deleted one included.
    QVERIFY(m_db->insert("recipe", {{"id", 1}, {"uuid", "rc-1"}, {"nomenclature_id", 70}, {"created_at", 1},
                                    {"updated_at", 1}, {"deleted_at", 3}}));
    QVERIFY(m_db->insert("recipe", {{"id", 2}, {"uuid", "rc-2"}, {"nomenclature_id", 70}, {"created_at", 1},
                                    {"updated_at", 1}}));
    LOGIC_BOTH(value, LogicService().menu(menuId).isMod(categoryId));
    QCOMPARE(value, expected);
}

// listChangeId() and byId() work on the whole table, so the uuid bound by recipeChange() must not
// matter to them. Only recipeChange() itself looks the row up by that uuid.
void TstCatalogueLogic::recipeChanges()
{
    auto change = [this](int id, const QString &uuid, const QString &type, const QVariant &deletedAt) {
        return m_db->insert("recipe_change", {{"id", id}, {"uuid", uuid}, {"type", type}, {"name", "mod"},
                                              {"is_required", 1}, {"deleted_at", deletedAt}});
    };
    QVERIFY(change(1, "rc-1", "change", QVariant()));
    QVERIFY(change(2, "rc-2", "add", QVariant()));
    QVERIFY(change(3, "rc-3", "change", 9));
    QVERIFY(change(4, "rc-4", "Change", QVariant()));
    for (const QString &key : {QString(), QStringLiteral("rc-2")}) {
        LOGIC_BOTH(ids, LogicService().recipeChange(key).listChangeId());
        // The order of the ids is left open, so a sorted copy is compared.
        QList<int> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        // Row 3 counts although it is deleted. Row 2 has the type "add", and row 4 is left out
        // because "Change" differs from "change" in case.
        QCOMPARE(sorted, (QList<int>{1, 3}));
        LOGIC_BOTH(byId, LogicService().recipeChange(key).byId(3));
        QCOMPARE(byId.uuid, QStringLiteral("rc-3"));
        QCOMPARE(byId.deleted_at, Q_INT64_C(9));
    }
    LOGIC_BOTH(byUuid, LogicService().recipeChange("rc-2").recipeChange());
    QCOMPARE(byUuid.id, 2);
    QVERIFY(byUuid.is_required);
    LOGIC_BOTH(none, LogicService().recipeChange("rc-9").recipeChange());
    QVERIFY(!none.isValid());
    LOGIC_BOTH(noId, LogicService().recipeChange("").byId(99));
    QVERIFY(!noId.isValid());
}

void TstCatalogueLogic::recipeChangeTo()
{
    QVERIFY(m_db->insert("recipe_change_to", {{"id", 6}, {"recipe_change_id", 1}, {"price", 3000}, {"step_quantity", 0.25},
                                              {"deleted_at", 4}}));
    LOGIC_BOTH(option, LogicService().recipeChangeTo(6).recipeChangeTo());
    QCOMPARE(option.id, 6);
    QCOMPARE(option.recipe_change_id, 1);
    QCOMPARE(option.step_quantity, 0.25);
    LOGIC_BOTH(none, LogicService().recipeChangeTo(7).recipeChangeTo());
    QVERIFY(!none.isValid());
}

// Recipe ids need not be unique: two rows share id 2, and either may be returned. An inactive and
// deleted recipe is still found, and -1 is an ordinary key.
void TstCatalogueLogic::recipe_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("uuids");  // any of these; empty text for none
    QTest::newRow("inactive and deleted") << 1 << QStringList{"r-1"};
    QTest::newRow("two rows with one id") << 2 << QStringList{"r-2a", "r-2b"};
    QTest::newRow("negative id") << -1 << QStringList{"r-neg"};
    QTest::newRow("unknown id") << 5 << QStringList{""};
}

void TstCatalogueLogic::recipe()
{
    QFETCH(int, key);
    QFETCH(QStringList, uuids);
    // Supplies the columns that each row here needs, while extra adds those that a single case is
    // about.
    auto recipe = [this](int id, const QString &uuid, const QVariantMap &extra) {
        return m_db->insert("recipe", withDefaults({{"id", id}, {"uuid", uuid}, {"created_at", 1}, {"updated_at", 1}}, extra));
    };
    QVERIFY(recipe(1, "r-1", {{"is_active", 0}, {"deleted_at", 6}, {"price", 9900}}));
    QVERIFY(recipe(2, "r-2a", {}));
    QVERIFY(recipe(2, "r-2b", {}));
    QVERIFY(recipe(-1, "r-neg", {}));
    LOGIC_BOTH(found, LogicService().recipe(key).recipe());
    // The uuid is passed as the message because a plain failure would not show which row had been
    // picked.
    QVERIFY2(uuids.contains(found.uuid), qPrintable(found.uuid));
    QCOMPARE(found.isValid(), !found.uuid.isEmpty());
    if (key == 1)
        QCOMPARE(found.deleted_at, Q_INT64_C(6));
}

void TstCatalogueLogic::nomenclature()
{
    QVERIFY(seedNomenclature(*m_db, 70, {{"name", "Пиво"}, {"deleted_at", 2}}));
    LOGIC_BOTH(found, LogicService().nomenclature(70).nomenclature());
    QCOMPARE(found.uuid, QStringLiteral("n-70"));
    QCOMPARE(found.name, QStringLiteral("Пиво"));
    LOGIC_BOTH(none, LogicService().nomenclature(71).nomenclature());
    QVERIFY(!none.isValid());
}

// The discount is both inactive and deleted, and the lookup by id must return it all the same. Ids
// 0 and 4 have no row and give an invalid record.
void TstCatalogueLogic::discount()
{
    QVERIFY(m_db->insert("discount", {{"id", 3}, {"type", "simple"}, {"name", "Счастливый час"}, {"percent", 1500},
                                      {"sum", 0}, {"entity", "non_entity"}, {"entity_io_type", "in"},
                                      {"calc_type", "percent"}, {"is_active", 0}, {"deleted_at", 4}}));
    LOGIC_BOTH(found, LogicService().discount(3).discount());
    QCOMPARE(found.id, 3);
    QCOMPARE(found.name, QStringLiteral("Счастливый час"));
    QCOMPARE(found.percent, 1500);
    for (int key : {0, 4}) {
        LOGIC_BOTH(none, LogicService().discount(key).discount());
        QVERIFY(!none.isValid());
    }
}

// The step wanted is the one with the highest up_amount strictly below the amount. With 100000 the
// lowest step is not yet passed, so none applies, and 100001 gives step 1. With 900000 the deleted
// step 3 at 800000 still wins over step 2 at 500000.
void TstCatalogueLogic::discountStepByAmount_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<int>("step");  // id, 0 for none
    QTest::newRow("equal to the lowest step") << Q_INT64_C(100000) << 0;
    QTest::newRow("one kopeck more") << Q_INT64_C(100001) << 1;
    QTest::newRow("between steps") << Q_INT64_C(400000) << 1;
    QTest::newRow("above the deleted top step") << Q_INT64_C(900000) << 3;
    QTest::newRow("beyond 32 bits") << Q_INT64_C(5000000000) << 4;
}

void TstCatalogueLogic::discountStepByAmount()
{
    QFETCH(qint64, amount);
    QFETCH(int, step);
    auto row = [this](int id, int discountId, qint64 upAmount, const QVariant &deletedAt) {
        return m_db->insert("discount_step", {{"id", id}, {"discount_id", discountId}, {"step", id}, {"percent", id * 100},
                                              {"up_amount", upAmount}, {"deleted_at", deletedAt}});
    };
    QVERIFY(row(1, 3, 100000, QVariant()));
    QVERIFY(row(2, 3, 500000, QVariant()));
    QVERIFY(row(3, 3, 800000, 5));
    // This threshold does not fit a signed 32-bit integer. For the amount 5000000000, both values
    // must stay 64 bits wide for step 4 to be found.
    QVERIFY(row(4, 3, Q_INT64_C(4000000000), QVariant()));
    // Belongs to discount 4 and lies below every amount tested. If the discount were not filtered,
    // the amount 100000 would find step 5 instead of none.
    QVERIFY(row(5, 4, 1, QVariant()));
    // The step id bound by discountStep() must not matter, since this search uses only the
    // discount and the amount.
    for (int key : {0, 2}) {
        LOGIC_BOTH(found, LogicService().discountStep(key).discountStepByAmount(3, amount));
        QCOMPARE(found.id, step);
    }
}

void TstCatalogueLogic::discountStep()
{
    QVERIFY(m_db->insert("discount_step", {{"id", 8}, {"discount_id", 3}, {"percent", 700}, {"up_amount", 100}}));
    LOGIC_BOTH(found, LogicService().discountStep(8).discountStep());
    QCOMPARE(found.discount_id, 3);
    QCOMPARE(found.percent, 700);
    LOGIC_BOTH(none, LogicService().discountStep(9).discountStep());
    QVERIFY(!none.isValid());
}

// Starts a QCoreApplication, which is enough because nothing here needs a window. The class is
// declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TstCatalogueLogic)
#include "tst_cataloguelogic.moc"
