/*
 * Checks how the catalog record types turn a SQL row into fields, and how PromoImage turns those
 * fields into JSON. A typical test inserts a row with literal SQL, fetches it back as a QSqlRecord
 * through firstRow(), hands it to fromRow() and compares the fields. The tables come from
 * catalogschemafixture and live in m_db, which is rebuilt around each test run, so no test sees
 * another's rows. The recurring rules are that NULL or missing columns read as zero, false or
 * empty, that large 64-bit values survive, and that numbers stored as text are converted.
 */
#include <QJsonArray>
#include <QTest>

#include <memory>

#include "catalogschemafixture.h"
#include "entities/discount.h"
#include "entities/discountstep.h"
#include "entities/kktpaymentobject.h"
#include "entities/nomenclature.h"
#include "entities/orderdelivery.h"
#include "entities/promoimage.h"
#include "entities/recipe.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "entities/recipeitem.h"
#include "entitytestsupport.h"

using testsupport::TempDatabase;

namespace {

// An empty result gives a QSqlRecord without fields, so a query that matches nothing shows up as
// an invalid record in the caller and not as a crash on first(). No ordering is added: callers
// either keep one row in the table or select the row with a WHERE clause.
QSqlRecord firstRow(const QString &sql)
{
    const QList<QSqlRecord> rows = entitytest::rows(sql);
    return rows.isEmpty() ? QSqlRecord() : rows.first();
}

// The VALUES lists appended to this must give 24 values in this order. The column named for is
// quoted because the word is an SQL keyword, and the trailing blank separates the list from the
// appended VALUES.
const char *kDiscountColumns =
    "INSERT INTO discount (id, type, name, percent, sum, description, entity, entity_io_type, calc_type, \"for\", "
    "is_active, is_default, is_steps, birthday_bonus, birthday_before_days, birthday_after_days, welcome_bonus, "
    "bonus_expired_days, schedule, maximum_payment_with_bonus, is_replenishment_with_expense_bonus, created_at, "
    "updated_at, deleted_at) ";

} // namespace

// Qt Test runs the private slots as tests, except init() and cleanup(), which it calls around
// them, and the slots ending in _data, which supply rows to the test of the same name. A new table
// test therefore needs both slots, with matching names.
class TstCatalogRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sharedConstants_data();
    void sharedConstants();
    void defaultsAndTables();
    void discountReadsEveryColumn();
    void discountNullsAndMissingColumns();
    void discountMaximumPaymentText_data();
    void discountMaximumPaymentText();
    void discountCopyIsIndependent();
    void discountStepRead();
    void paymentObjectCode_data();
    void paymentObjectCode();
    void recipeRecords();
    void recipeRecordsWithoutRow();
    void nomenclatureRead();
    void nomenclaturePredicates_data();
    void nomenclaturePredicates();
    void orderDeliveryReadsArrivalColumn();
    void promoImageForms();
    void promoImageScheduleAndCreator_data();
    void promoImageScheduleAndCreator();

private:
    // Owned here and replaced by init(); it is null before the first init() and after each
    // cleanup(), so a test must not keep a connection or query beyond its own run.
    std::unique_ptr<TempDatabase> m_db;
};

// Runs before each test function and also before each data row. That is why the data-driven tests
// can insert the same fixed id again and again without meeting the row of the previous case. When
// the QVERIFY fails, Qt Test does not go on to the test body.
void TstCatalogRecords::init()
{
    m_db = std::make_unique<TempDatabase>();
    QVERIFY(catalogschemafixture::createTables(m_db->db(), catalogschemafixture::allTables()));
}

// Dropping the database here, and not at the next init(), means it is also released after the last
// test and after one that stopped early at a failed check.
void TstCatalogRecords::cleanup()
{
    m_db.reset();
}

// The row names are the constants' own names, so a failure tells which one changed. The expected
// texts are spelled out as literals on purpose: comparing a constant with itself would prove
// nothing.
void TstCatalogRecords::sharedConstants_data()
{
    QTest::addColumn<QString>("constant");
    QTest::addColumn<QString>("value");

    QTest::newRow("Discount::TYPE_SIMPLE") << Discount::TYPE_SIMPLE << "simple";
    QTest::newRow("Discount::TYPE_N_PLUS_ONE") << Discount::TYPE_N_PLUS_ONE << "n_plus_one";
    QTest::newRow("Discount::TYPE_CLIENT_SIMPLE") << Discount::TYPE_CLIENT_SIMPLE << "client_simple";
    QTest::newRow("Discount::TYPE_CLIENT_BONUS") << Discount::TYPE_CLIENT_BONUS << "client_bonus";
    QTest::newRow("Discount::ENTITY_NONE") << Discount::ENTITY_NONE << "non_entity";
    QTest::newRow("Discount::ENTITY_MENU") << Discount::ENTITY_MENU << "menu";
    QTest::newRow("Discount::ENTITY_MENU_CATEGORY") << Discount::ENTITY_MENU_CATEGORY << "menu_category";
    QTest::newRow("Discount::FOR_RECEIPT") << Discount::FOR_RECEIPT << "receipt";
    QTest::newRow("Discount::FOR_RECEIPT_ITEM") << Discount::FOR_RECEIPT_ITEM << "receipt_item";
    QTest::newRow("Discount::staticTableName") << Discount::staticTableName << "discount";
    QTest::newRow("Nomenclature::TYPE_RECIPE") << Nomenclature::TYPE_RECIPE << "recipe";
    QTest::newRow("Nomenclature::TYPE_PRODUCT") << Nomenclature::TYPE_PRODUCT << "product";
    QTest::newRow("SALE_SPECIFICATION_SIMPLE") << Nomenclature::SALE_SPECIFICATION_SIMPLE << "simple";
    QTest::newRow("SALE_SPECIFICATION_CIGARETTE") << Nomenclature::SALE_SPECIFICATION_CIGARETTE << "cigarette";
    QTest::newRow("SALE_SPECIFICATION_LIGHT_ALCOHOL")
        << Nomenclature::SALE_SPECIFICATION_LIGHT_ALCOHOL << "light_alcohol";
    QTest::newRow("SALE_SPECIFICATION_STRONG_ALCOHOL")
        << Nomenclature::SALE_SPECIFICATION_STRONG_ALCOHOL << "strong_alcohol";
    QTest::newRow("SALE_SPECIFICATION_KEG_ALCOHOL") << Nomenclature::SALE_SPECIFICATION_KEG_ALCOHOL << "keg_alcohol";
    QTest::newRow("SALE_SPECIFICATION_KEG_NON_ALCOHOL")
        << Nomenclature::SALE_SPECIFICATION_KEG_NON_ALCOHOL << "keg_non_alcohol";
}

// These texts also appear as plain literals in the SQL of other tests here, for example
// 'client_simple' and 'keg_alcohol', so renaming a value means changing stored data as well as the
// constant.
void TstCatalogRecords::sharedConstants()
{
    QFETCH(QString, constant);
    QFETCH(QString, value);
    QCOMPARE(constant, value);
}

// Looks at records that were never read from a row. Most of the Discount fields start out empty,
// zero or false, but the flag is_replenishment_with_expense_bonus starts out true, which matters
// later when a row holds NULL in that column.
void TstCatalogRecords::defaultsAndTables()
{
    const Discount d;
    QVERIFY(!d.isValid());
    QCOMPARE(d.tableName(), QStringLiteral("discount"));
    QVERIFY(d.type.isEmpty() && d.name.isEmpty() && d.forEntity.isEmpty() && d.schedule.isEmpty());
    QCOMPARE(d.percent, 0);
    QCOMPARE(d.sum, 0);
    QCOMPARE(d.deleted_at, 0);
    QVERIFY(!d.is_active);
    QVERIFY(!d.is_default);
    QVERIFY(!d.is_steps);
    QVERIFY(d.is_replenishment_with_expense_bonus);

    QVERIFY(!DiscountStep().isValid());
    QCOMPARE(DiscountStep().tableName(), QStringLiteral("discount_step"));
    QVERIFY(!KktPaymentObject().isValid());
    QCOMPARE(KktPaymentObject().tableName(), QStringLiteral("kkt_payment_object"));
    QCOMPARE(Recipe().tableName(), QStringLiteral("recipe"));
    QCOMPARE(RecipeItem().tableName(), QStringLiteral("recipe_item"));
    QCOMPARE(RecipeChange().tableName(), QStringLiteral("recipe_change"));
    QCOMPARE(RecipeChangeTo().tableName(), QStringLiteral("recipe_change_to"));
    QVERIFY(!Recipe().isValid() && !RecipeItem().isValid() && !RecipeChange().isValid()
            && !RecipeChangeTo().isValid());
    QCOMPARE(Nomenclature().tableName(), QStringLiteral("nomenclature"));
    QCOMPARE(OrderDelivery().tableName(), QStringLiteral("order_delivery"));
    QCOMPARE(PromoImage().tableName(), QStringLiteral("promo_image"));

    // Validity follows the id, not the uuid (the promo image has no id).
    Nomenclature n;
    // Both directions are tried: a uuid without an id must stay invalid, and an id of 4 without a
    // uuid must be valid. Testing one of them alone would also pass for a check that looks at both
    // fields.
    n.uuid = "n-1";
    QVERIFY(!n.isValid());
    n.uuid.clear();
    n.id = 4;
    QVERIFY(n.isValid());
    OrderDelivery od;
    od.uuid = "d-1";
    QVERIFY(!od.isValid());
    od.id = 1;
    od.uuid.clear();
    QVERIFY(od.isValid());
    // For this type the uuid alone decides, so setting it to any non-empty text such as "p" is
    // enough to turn the record valid.
    PromoImage p;
    QVERIFY(!p.isValid());
    p.uuid = "p";
    QVERIFY(p.isValid());
}

void TstCatalogRecords::discountReadsEveryColumn()
{
    // The numbers differ between neighbouring columns (300, 3, 4, 500, 30), so a field that reads
    // the wrong column is noticed. The sum 5000000000 and updated_at 6000000000 are both above
    // 4294967295, the largest unsigned 32-bit value, and would come back changed if they passed
    // through an int.
    QVERIFY(m_db->exec(QString::fromLatin1(kDiscountColumns)
                       + "VALUES (7, 'client_simple', 'Gold', 1500, 5000000000, 'd', 'menu', 'io', 'percent', "
                         "'receipt', 1, 1, 1, 300, 3, 4, 500, 30, '{\"days\":[1]}', 1250, 1, 10, 6000000000, 12)"));
    Discount d;
    d.fromRow(firstRow("SELECT * FROM discount"));
    QVERIFY(d.isValid());
    QCOMPARE(d.id, 7);
    QCOMPARE(d.type, Discount::TYPE_CLIENT_SIMPLE);
    QCOMPARE(d.name, QStringLiteral("Gold"));
    QCOMPARE(d.percent, 1500);
    QCOMPARE(d.sum, 5000000000LL);  // kopecks beyond 32 bits
    QCOMPARE(d.description, QStringLiteral("d"));
    QCOMPARE(d.entity, Discount::ENTITY_MENU);
    QCOMPARE(d.entity_io_type, QStringLiteral("io"));
    QCOMPARE(d.calc_type, QStringLiteral("percent"));
    // The member has another name than its column because for is a C++ keyword; it is filled from
    // the column "for".
    QCOMPARE(d.forEntity, Discount::FOR_RECEIPT);
    QVERIFY(d.is_active && d.is_default && d.is_steps);
    QCOMPARE(d.birthday_bonus, 300);
    QCOMPARE(d.birthday_before_days, 3);
    QCOMPARE(d.birthday_after_days, 4);
    QCOMPARE(d.welcome_bonus, 500);
    QCOMPARE(d.bonus_expired_days, 30);
    QCOMPARE(d.schedule, QStringLiteral("{\"days\":[1]}"));
    QCOMPARE(d.maximum_payment_with_bonus, 1250);
    QVERIFY(d.is_replenishment_with_expense_bonus);
    QCOMPARE(d.created_at, 10);
    QCOMPARE(d.updated_at, 6000000000LL);
    QCOMPARE(d.deleted_at, 12);

    // Reading another row leaves no trace of the first.
    QVERIFY(m_db->exec(QString::fromLatin1(kDiscountColumns)
                       + "VALUES (8, 'simple', 'Plain', 0, 0, NULL, 'non_entity', '', 'sum', NULL, 0, 0, 0, "
                         "NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL)"));
    // The same object is reused on purpose, so that a field which fromRow() skipped would still
    // show the value of row 7, such as 300 for birthday_bonus. The WHERE clause is needed because
    // row 7 is still in the table.
    d.fromRow(firstRow("SELECT * FROM discount WHERE id = 8"));
    QCOMPARE(d.id, 8);
    // The row holds NULL for these three texts, and a NULL text must read as an empty string.
    QVERIFY(d.description.isEmpty() && d.forEntity.isEmpty() && d.schedule.isEmpty());
    QVERIFY(!d.is_active && !d.is_default && !d.is_steps && !d.is_replenishment_with_expense_bonus);
    QCOMPARE(d.birthday_bonus, 0);
    QCOMPARE(d.welcome_bonus, 0);
    QCOMPARE(d.maximum_payment_with_bonus, 0);
    QCOMPARE(d.updated_at, 0);
    QCOMPARE(d.deleted_at, 0);
}

// Separates three sources of a value that are easy to mix up: the default of the table column, the
// default of the C++ member, and what fromRow() stores when the column is NULL or not in the
// result.
void TstCatalogRecords::discountNullsAndMissingColumns()
{
    // The column defaults of a row inserted without the flags.
    QVERIFY(m_db->exec("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type) "
                       "VALUES (1, 'simple', 'A', 5, 0, 'menu', '', 'percent')"));
    Discount d;
    d.fromRow(firstRow("SELECT * FROM discount"));
    QVERIFY(!d.is_active && !d.is_steps);
    // The INSERT names no flags, so this true comes from the column default in the table. It does
    // not by itself show that the column was read, since a new Discount has true here as well; the
    // NULL case below does.
    QVERIFY(d.is_replenishment_with_expense_bonus);
    QCOMPARE(d.deleted_at, 0);

    // NULL in the column reads false although the record's default is true.
    QVERIFY(m_db->exec("UPDATE discount SET is_replenishment_with_expense_bonus = NULL"));
    // The flag was true from the previous read and has to become false, so fromRow() must assign
    // it for NULL too and may not leave the old value standing.
    d.fromRow(firstRow("SELECT * FROM discount"));
    QVERIFY(!d.is_replenishment_with_expense_bonus);

    // A narrower result: the missing columns read empty, the others are read.
    QVERIFY(m_db->exec("UPDATE discount SET welcome_bonus = 40, deleted_at = 9"));
    Discount narrow;
    // The table holds welcome_bonus 40 and percent 5, but neither is selected, so both must read
    // 0. The bonus flag also turns from its initial true to false: a missing column is treated
    // like NULL and does not keep the member's default.
    narrow.fromRow(firstRow("SELECT id, name, deleted_at FROM discount"));
    QCOMPARE(narrow.id, 1);
    QCOMPARE(narrow.name, QStringLiteral("A"));
    QCOMPARE(narrow.deleted_at, 9);
    QCOMPARE(narrow.welcome_bonus, 0);
    QCOMPARE(narrow.percent, 0);
    QVERIFY(!narrow.is_replenishment_with_expense_bonus);
}

// The same integer field has to cope with a column that may hold text, a number or NULL. '500' is
// converted to 500, while text that is no number, such as 'abc', falls back to 0 and raises no
// error.
void TstCatalogRecords::discountMaximumPaymentText_data()
{
    QTest::addColumn<QString>("stored");  // SQL literal
    QTest::addColumn<int>("value");

    QTest::newRow("numeric text") << "'500'" << 500;
    QTest::newRow("integer") << "1250" << 1250;
    QTest::newRow("not a number") << "'abc'" << 0;
    QTest::newRow("empty text") << "''" << 0;
    QTest::newRow("null") << "NULL" << 0;
}

void TstCatalogRecords::discountMaximumPaymentText()
{
    QFETCH(QString, stored);
    QFETCH(int, value);
    // The literal is pasted into the statement unquoted, so the data row decides the SQL type:
    // '500' with its quotes arrives as text, 1250 as an integer and NULL as a real NULL.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, "
                                      "calc_type, maximum_payment_with_bonus) "
                                      "VALUES (2, 'client_bonus', 'B', 0, 0, 'menu', '', 'sum', %1)")
                           .arg(stored)));
    Discount d;
    d.fromRow(firstRow("SELECT * FROM discount"));
    QCOMPARE(d.maximum_payment_with_bonus, value);
}

void TstCatalogRecords::discountCopyIsIndependent()
{
    Discount a;
    a.id = 3;
    a.name = "Happy hour";
    a.schedule = "{}";
    a.sum = 700;
    a.is_steps = true;
    Discount b(a);
    QCOMPARE(b.id, a.id);
    QCOMPARE(b.name, a.name);
    QCOMPARE(b.schedule, a.schedule);
    QCOMPARE(b.sum, a.sum);
    QCOMPARE(b.is_steps, a.is_steps);
    b.name = "Other";
    QCOMPARE(a.name, QStringLiteral("Happy hour"));
    Discount c;
    c = a;
    QCOMPARE(c.name, QStringLiteral("Happy hour"));
}

// up_amount is 3000000000, above the signed 32-bit limit of 2147483647, and updated_at is larger
// still, so both fields have to be 64 bits wide from the query to the member.
void TstCatalogRecords::discountStepRead()
{
    QVERIFY(m_db->exec("INSERT INTO discount_step (id, discount_id, step, percent, up_amount, created_at, "
                       "updated_at, deleted_at) VALUES (4, 7, 2, 1000, 3000000000, 1, 5000000000, 9)"));
    DiscountStep s;
    s.fromRow(firstRow("SELECT * FROM discount_step"));
    QVERIFY(s.isValid());
    QCOMPARE(s.id, 4);
    QCOMPARE(s.discount_id, 7);
    QCOMPARE(s.step, 2);
    QCOMPARE(s.percent, 1000);
    QCOMPARE(s.up_amount, 3000000000LL);
    QCOMPARE(s.created_at, 1);
    QCOMPARE(s.updated_at, 5000000000LL);
}

// The code is given as text and read into an integer member: "31" becomes 31, while "service" and
// the empty text both become 0. A reader of the record therefore cannot tell an unreadable code
// from one stored as zero.
void TstCatalogRecords::paymentObjectCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("value");

    QTest::newRow("digits") << "31" << 31;
    QTest::newRow("other digits") << "4" << 4;
    QTest::newRow("not a number") << "service" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TstCatalogRecords::paymentObjectCode()
{
    QFETCH(QString, code);
    QFETCH(int, value);
    QSqlQuery q(m_db->db());
    QVERIFY(q.prepare("INSERT INTO kkt_payment_object (id, system_code, system_name, name, created_at, updated_at) "
                      "VALUES (1, ?, 'commodity', 'Goods', 5, 6)"));
    // The code is bound and not pasted into the SQL, so the data rows carry the bare text without
    // quotes. It fills the single placeholder, which stands for system_code, the second column.
    q.addBindValue(code);
    QVERIFY(q.exec());
    KktPaymentObject o;
    o.fromRow(firstRow("SELECT * FROM kkt_payment_object"));
    QCOMPARE(o.system_code, value);
    QCOMPARE(o.system_name, QStringLiteral("commodity"));
    QCOMPARE(o.name, QStringLiteral("Goods"));
    QCOMPARE(o.created_at, 5);
    QCOMPARE(o.updated_at, 6);
}

// Reads one row for each of the four recipe tables. The ids link up (recipe 3, its item 11, change
// 5 and its option 6) so that the data is easy to follow, but each record is read on its own and
// no join takes place.
void TstCatalogRecords::recipeRecords()
{
    QVERIFY(m_db->exec("INSERT INTO recipe (id, uuid, nomenclature_id, is_default, name, recipe_size_id, price, "
                       "quantity, is_active, active_from, active_to, created_at, updated_at, deleted_at, "
                       "min_quantity_in, quantity_in, step_quantity_in, process_description) VALUES (3, 'r-3', 9, 1, "
                       "'Large', 2, 45000, 0.5, 1, 1.5, 2.25, 1, 2, NULL, 0.1, 0.3, 0.05, 'Stir')"));
    Recipe r;
    r.fromRow(firstRow("SELECT * FROM recipe"));
    QVERIFY(r.isValid());
    QCOMPARE(r.uuid, QStringLiteral("r-3"));
    QCOMPARE(r.nomenclature_id, 9);
    QCOMPARE(r.recipe_size_id, 2);
    QVERIFY(r.is_default);
    QCOMPARE(r.name, QStringLiteral("Large"));
    QCOMPARE(r.price, 45000);
    // QCOMPARE compares doubles with a relative tolerance, so values without an exact binary form,
    // such as 0.1 or 0.05 below, can be written here as plain literals.
    QCOMPARE(r.quantity, 0.5);
    QCOMPARE(r.active_from, 1.5);  // fractions are kept
    QCOMPARE(r.active_to, 2.25);
    // The row stores NULL here. Zero is how the record says that it was not deleted, as a deletion
    // time is otherwise a positive number.
    QCOMPARE(r.deleted_at, 0);
    QCOMPARE(r.min_quantity_in, 0.1);
    QCOMPARE(r.quantity_in, 0.3);
    QCOMPARE(r.step_quantity_in, 0.05);
    QCOMPARE(r.process_description, QStringLiteral("Stir"));

    // A row whose id is NULL is not valid.
    QVERIFY(m_db->exec("INSERT INTO recipe (id, uuid, created_at, updated_at) VALUES (NULL, 'r-0', 1, 1)"));
    // The table now holds two recipes, so the row is picked by uuid. The other columns must still
    // be read although the record is invalid, which the uuid check below confirms. The case relies
    // on the table keeping a NULL id and not assigning a number itself.
    Recipe noId;
    noId.fromRow(firstRow("SELECT * FROM recipe WHERE uuid = 'r-0'"));
    QVERIFY(!noId.isValid());
    QCOMPARE(noId.uuid, QStringLiteral("r-0"));

    QVERIFY(m_db->exec("INSERT INTO recipe_item (id, recipe_id, nomenclature_id, nomenclature_recipe_id, "
                       "quantity_writeoff, quantity_gross, quantity_net, cold_percent, hot_percent, quantity, "
                       "can_modified, min_quantity, max_quantity, prepare_description, created_at, updated_at, "
                       "deleted_at) VALUES (11, 3, 20, 0, 0.2, 0.25, 0.18, 5.5, 12, 0.2, 1, 0.1, 0.4, 'Chop', 1, 2, 3)"));
    RecipeItem item;
    item.fromRow(firstRow("SELECT * FROM recipe_item"));
    QCOMPARE(item.id, 11);
    QCOMPARE(item.recipe_id, 3);
    QCOMPARE(item.nomenclature_id, 20);
    QCOMPARE(item.nomenclature_recipe_id, 0);
    QCOMPARE(item.quantity_writeoff, 0.2);
    QCOMPARE(item.quantity_gross, 0.25);
    QCOMPARE(item.quantity_net, 0.18);
    QCOMPARE(item.cold_percent, 5.5);
    QCOMPARE(item.hot_percent, 12.0);
    QCOMPARE(item.quantity, 0.2);
    // can_remove is left out of the INSERT while can_modified is given as 1, so the pair also
    // shows that the two flags are not read from each other's column.
    QVERIFY(!item.can_remove);  // the column's default 0
    QVERIFY(item.can_modified);
    QCOMPARE(item.min_quantity, 0.1);
    QCOMPARE(item.max_quantity, 0.4);
    QCOMPARE(item.prepare_description, QStringLiteral("Chop"));
    QCOMPARE(item.deleted_at, 3);

    QVERIFY(m_db->exec("INSERT INTO recipe_change (id, uuid, recipe_change_group_id, nomenclature_id, "
                       "nomenclature_recipe_id, is_active, is_required, is_multiple, max_steps, name, type, created_at, "
                       "updated_at, deleted_at) VALUES (5, 'rc-5', 2, 20, 3, 1, 1, 0, 4, 'Milk', 'change', 1, 2, NULL)"));
    RecipeChange rc;
    rc.fromRow(firstRow("SELECT * FROM recipe_change"));
    QCOMPARE(rc.id, 5);
    QCOMPARE(rc.uuid, QStringLiteral("rc-5"));
    QCOMPARE(rc.recipe_change_group_id, 2);
    QCOMPARE(rc.nomenclature_id, 20);
    QCOMPARE(rc.nomenclature_recipe_id, 3);
    // is_required and is_multiple are stored as 1 and 0 so that swapping them in fromRow() would
    // fail one of the two checks.
    QVERIFY(rc.is_required);
    QVERIFY(!rc.is_multiple);
    QCOMPARE(rc.max_steps, 4);
    QCOMPARE(rc.name, QStringLiteral("Milk"));
    QCOMPARE(rc.type, QStringLiteral("change"));
    QCOMPARE(rc.deleted_at, 0);

    QVERIFY(m_db->exec("INSERT INTO recipe_change_to (id, recipe_change_id, nomenclature_id, nomenclature_recipe_id, "
                       "price, step_quantity, step_max, step_min, is_sub_free, is_active, by_writeoff, created_at, "
                       "updated_at, deleted_at) VALUES (6, 5, 21, 4, 3000000000, 0.05, 3, 1, 1, 1, 0, 1, 2, 8)"));
    RecipeChangeTo opt;
    opt.fromRow(firstRow("SELECT * FROM recipe_change_to"));
    QCOMPARE(opt.id, 6);
    QCOMPARE(opt.recipe_change_id, 5);
    QCOMPARE(opt.nomenclature_id, 21);
    QCOMPARE(opt.nomenclature_recipe_id, 4);
    // Prices of this record are 64-bit as well; 3000000000 read as a signed 32-bit number would
    // not come back as itself.
    QCOMPARE(opt.price, 3000000000LL);
    QCOMPARE(opt.step_quantity, 0.05);
    QCOMPARE(opt.step_max, 3);
    QCOMPARE(opt.step_min, 1);
    QVERIFY(opt.is_sub_free);
    QCOMPARE(opt.deleted_at, 8);
}

void TstCatalogRecords::recipeRecordsWithoutRow()
{
    // A record that held a row, read from an empty result (no row) or a
    // narrower one: every field that is missing goes back to zero.
    Recipe r;
    r.id = 3;
    r.name = "x";
    r.active_from = 2;
    r.is_default = true;
    // A default QSqlRecord has no fields at all, the same thing firstRow() returns for an empty
    // result. The fields were filled beforehand so that the zeros checked below can only come from
    // fromRow().
    r.fromRow(QSqlRecord());
    QVERIFY(!r.isValid());
    QVERIFY(r.name.isEmpty());
    QCOMPARE(r.active_from, 0.0);
    QVERIFY(!r.is_default);

    QVERIFY(m_db->exec("INSERT INTO recipe_change (id, uuid, name) VALUES (5, 'rc', 'Milk')"));
    RecipeChange rc;
    // A leftover value that the query cannot supply, because max_steps is not selected. It must
    // drop from 9 to 0, and uuid must read empty even though the stored row has one.
    rc.max_steps = 9;
    rc.fromRow(firstRow("SELECT id, name FROM recipe_change"));
    QCOMPARE(rc.id, 5);
    QCOMPARE(rc.name, QStringLiteral("Milk"));
    QVERIFY(rc.uuid.isEmpty());
    QCOMPARE(rc.max_steps, 0);
}

// The six default_ quantities and percents are stored as 1 to 6 in column order, so two of these
// similar names being swapped in fromRow() shows up as a wrong digit. NULL is tried on an integer
// field, category_id, and on a fractional one, carbohydrate.
void TstCatalogRecords::nomenclatureRead()
{
    QVERIFY(m_db->exec("INSERT INTO nomenclature (id, uuid, category_id, type, name, default_quantity_gross, "
                       "default_quantity_net, default_quantity, default_quantity_writeoff, default_cold_percent, "
                       "default_hot_percent, protein, fat, carbohydrate, kilocalories, description, compound, "
                       "allergens, created_at, updated_at, deleted_at, base_price, measurement, measurement_code, "
                       "image, sale_specification) VALUES (12, 'n-12', NULL, 'product', 'IPA', 1, 2, 3, 4, 5, 6, "
                       "1.5, 2.5, NULL, 45.25, 'Beer', 'Malt', 'Gluten', 1, 2, 7000000000, 900, 'l', '112', "
                       "'ipa.png', 'keg_alcohol')"));
    Nomenclature n;
    n.fromRow(firstRow("SELECT * FROM nomenclature"));
    QVERIFY(n.isValid());
    QCOMPARE(n.uuid, QStringLiteral("n-12"));
    QCOMPARE(n.category_id, 0);  // NULL
    QCOMPARE(n.type, Nomenclature::TYPE_PRODUCT);
    QCOMPARE(n.name, QStringLiteral("IPA"));
    QCOMPARE(n.default_quantity_gross, 1);
    QCOMPARE(n.default_quantity_net, 2);
    QCOMPARE(n.default_quantity, 3);
    QCOMPARE(n.default_quantity_writeoff, 4);
    QCOMPARE(n.default_cold_percent, 5);
    QCOMPARE(n.default_hot_percent, 6);
    QCOMPARE(n.protein, 1.5);
    QCOMPARE(n.fat, 2.5);
    QCOMPARE(n.carbohydrate, 0.0);  // NULL
    QCOMPARE(n.kilocalories, 45.25);
    QCOMPARE(n.description, QStringLiteral("Beer"));
    QCOMPARE(n.compound, QStringLiteral("Malt"));
    QCOMPARE(n.allergens, QStringLiteral("Gluten"));
    QCOMPARE(n.deleted_at, 7000000000LL);
    QCOMPARE(n.measurement, QStringLiteral("l"));
    QCOMPARE(n.measurement_code, QStringLiteral("112"));
    QCOMPARE(n.image, QStringLiteral("ipa.png"));
    QCOMPARE(n.sale_specification, Nomenclature::SALE_SPECIFICATION_KEG_ALCOHOL);
    // Ties the stored text to the predicate: the value read from the row has to match exactly what
    // isKeg() compares with.
    QVERIFY(n.isKeg());
}

// The four answers are not derived from each other. keg_alcohol is both keg and alcohol but
// neither strong nor light, and keg_non_alcohol is keg without being alcohol. The match is exact,
// so "Keg_Alcohol" and a trailing blank give false for all four, as do unknown and empty texts.
void TstCatalogRecords::nomenclaturePredicates_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<bool>("keg");
    QTest::addColumn<bool>("alcohol");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<bool>("light");

    QTest::newRow("keg_alcohol") << "keg_alcohol" << true << true << false << false;
    QTest::newRow("keg_non_alcohol") << "keg_non_alcohol" << true << false << false << false;
    QTest::newRow("strong_alcohol") << "strong_alcohol" << false << true << true << false;
    QTest::newRow("light_alcohol") << "light_alcohol" << false << true << false << true;
    QTest::newRow("simple") << "simple" << false << false << false << false;
    QTest::newRow("cigarette") << "cigarette" << false << false << false << false;
    QTest::newRow("other case") << "Keg_Alcohol" << false << false << false << false;
    QTest::newRow("trailing blank") << "keg_alcohol " << false << false << false << false;
    QTest::newRow("empty") << "" << false << false << false << false;
}

void TstCatalogRecords::nomenclaturePredicates()
{
    QFETCH(QString, spec);
    QFETCH(bool, keg);
    QFETCH(bool, alcohol);
    QFETCH(bool, strong);
    QFETCH(bool, light);

    // Nothing but sale_specification is set, so the predicates must work without an id and without
    // a type.
    Nomenclature n;
    n.sale_specification = spec;
    QCOMPARE(n.isKeg(), keg);
    QCOMPARE(n.isAlcohol(), alcohol);
    QCOMPARE(n.isStrongAlcohol(), strong);
    QCOMPARE(n.isLightAlcohol(), light);
}

// Guards the one field here whose name differs from its column. courier_arivment_at must be looked
// up as arrivement_date; since a missing column reads as 0, a lookup under the member's own name
// would give 0 and not an error.
void TstCatalogRecords::orderDeliveryReadsArrivalColumn()
{
    QVERIFY(m_db->exec("INSERT INTO order_delivery (id, uuid, order_uuid, arrivement_date, change, "
                       "additional_phone_numbers, client_name, phone_number, pickup_code, real_phone_number, "
                       "created_at, updated_at, deleted_at) VALUES (2, 'd-2', 'o-1', 4102444800, 500, '+7 900', "
                       "'Ivan', '+7 901', '1234', '+7 902', 10, 20, NULL)"));
    OrderDelivery d;
    d.fromRow(firstRow("SELECT * FROM order_delivery"));
    QVERIFY(d.isValid());
    QCOMPARE(d.uuid, QStringLiteral("d-2"));
    QCOMPARE(d.order_uuid, QStringLiteral("o-1"));
    QCOMPARE(d.courier_arivment_at, 4102444800LL);  // from the table's arrivement_date
    QCOMPARE(d.additional_phone_numbers, QStringLiteral("+7 900"));
    QCOMPARE(d.client_name, QStringLiteral("Ivan"));
    QCOMPARE(d.phone_number, QStringLiteral("+7 901"));
    QCOMPARE(d.pickup_code, QStringLiteral("1234"));
    QCOMPARE(d.real_phone_number, QStringLiteral("+7 902"));
    QCOMPARE(d.created_at, 10);
    QCOMPARE(d.updated_at, 20);
    QCOMPARE(d.deleted_at, 0);
}

// Follows one row from SQL to fields to JSON. It mixes the forms a time can take: NULL, with a Z
// suffix, with an offset, without a zone, and text that is not a time at all.
void TstCatalogRecords::promoImageForms()
{
    QVERIFY(m_db->exec("INSERT INTO `promo_image` (uuid, name, is_active, image, is_order_screen, is_queue, start_at, "
                       "end_at, schedule, timeout, created_by, created_at, updated_at, deleted_at) VALUES ('p-1', "
                       "'Spring', 0, 'spring.png', 1, 0, NULL, '2024-05-01T10:00:00Z', '{\"mon\":[\"10:00\"]}', 15, "
                       "'42', '2024-04-01T08:30:15', 'not a time', '2024-06-01T00:00:00+03:00')"));
    PromoImage p;
    p.fromRow(firstRow("SELECT * FROM `promo_image`"));
    QVERIFY(p.isValid());
    QVERIFY(!p.is_active);
    QVERIFY(p.is_order_screen);
    QVERIFY(!p.is_queue);
    QVERIFY(p.start_at.isNull());
    // Unreadable time text becomes an invalid date and does not make the record invalid. toJson()
    // then writes it as "", just as it does for the NULL start_at.
    QVERIFY(!p.updated_at.isValid());
    QCOMPARE(p.created_by, 42);
    QCOMPARE(p.timeout, 15);

    const QJsonObject json = p.toJson();
    // The whole object is compared, so an extra or lost key fails too, while the order of keys
    // does not matter. Times must keep their original form: the Z, the +03:00 offset and the
    // missing zone each come out as they went in, without conversion to a common zone. created_by
    // was stored as the text '42' and is written as a number.
    QCOMPARE(json, QJsonObject({{"uuid", "p-1"},
                                {"name", "Spring"},
                                {"is_active", false},
                                {"image", "spring.png"},
                                {"is_order_screen", true},
                                {"is_queue", false},
                                {"start_at", ""},
                                {"end_at", "2024-05-01T10:00:00Z"},
                                {"schedule", QJsonObject{{"mon", QJsonArray{"10:00"}}}},
                                {"created_by", 42},
                                {"created_at", "2024-04-01T08:30:15"},
                                {"updated_at", ""},
                                {"deleted_at", "2024-06-01T00:00:00+03:00"},
                                {"timeout", 15}}));

    // An empty record: empty texts, false flags, empty times and object.
    const QJsonObject empty = PromoImage().toJson();
    // All 14 keys are present even when there is nothing to say. Checking for "" also proves
    // presence, because value() returns an undefined value for a missing key and that does not
    // equal an empty string.
    QCOMPARE(empty.size(), 14);
    QCOMPARE(empty.value("uuid"), QJsonValue(""));
    QCOMPARE(empty.value("start_at"), QJsonValue(""));
    QCOMPARE(empty.value("schedule"), QJsonValue(QJsonObject()));
    QCOMPARE(empty.value("is_active"), QJsonValue(false));
}

// A schedule is accepted only as a JSON object: an array, plain text and NULL all read as an empty
// object. The creator is converted as a whole, so 'u17' gives 0 and not 17, while both the text
// '17' and the integer 5 are read as numbers.
void TstCatalogRecords::promoImageScheduleAndCreator_data()
{
    QTest::addColumn<QString>("schedule");   // SQL literal
    QTest::addColumn<QString>("createdBy");  // SQL literal
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("creator");

    QTest::newRow("object, digits") << "'{\"a\":1}'" << "'17'" << QJsonObject{{"a", 1}} << 17;
    QTest::newRow("array, letters") << "'[1,2]'" << "'u17'" << QJsonObject() << 0;
    QTest::newRow("not JSON, null") << "'every day'" << "NULL" << QJsonObject() << 0;
    QTest::newRow("null, integer") << "NULL" << "5" << QJsonObject() << 5;
}

void TstCatalogRecords::promoImageScheduleAndCreator()
{
    QFETCH(QString, schedule);
    QFETCH(QString, createdBy);
    QFETCH(QJsonObject, object);
    QFETCH(int, creator);

    // Passing both texts to one arg() call replaces %1 and %2 in a single pass, so a percent sign
    // inside the schedule would not be taken for a placeholder. The flags are left out for the
    // last check of this test.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO `promo_image` (uuid, image, schedule, created_by) "
                                      "VALUES ('p', 'i.png', %1, %2)")
                           .arg(schedule, createdBy)));
    PromoImage p;
    p.fromRow(firstRow("SELECT * FROM `promo_image`"));
    QCOMPARE(p.schedule, object);
    QCOMPARE(p.created_by, creator);
    QCOMPARE(p.toJson().value("schedule"), QJsonValue(object));
    QVERIFY(p.is_active && p.is_order_screen && p.is_queue);  // the columns' defaults
}

QTEST_GUILESS_MAIN(TstCatalogRecords)
#include "tst_catalogrecords.moc"
