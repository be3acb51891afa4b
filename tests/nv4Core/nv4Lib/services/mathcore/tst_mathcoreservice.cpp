/*
 * Tests MathCoreService on a temporary database with an AppEnv on top: its two discount views, the
 * spreading of a discount over receipt items, the bonus sums and the percent a client is entitled
 * to. Before each test init() creates and fills the tables and loads the menu model; cleanup()
 * takes everything down in the opposite order. The distribution and bonus tests depend on the menu
 * limits held in that model, whereas the client percent tests depend on rows in the client,
 * discount and discount_step tables. Some calls run on a pool thread and some on the test's own
 * thread, and both must give correct results.
 */
#include <QMetaProperty>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include "appcore/appenv.h"
#include "catalogschemafixture.h"
#include "modelsupport.h"
#include "pricingsupport.h"
#include "schemafixture.h"
#include "services/logic/logicservice.h"
#include "services/mathcore/mathcoreservice.h"
#include "shared/appexception.h"
#include "testsupport.h"

using namespace pricingtest;

class TstMathCoreService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void metaObject();
    void listsFollowTheDiscountModel();
    void distributionReadsTheMenuModel();
    void distributionOnAPoolThread();
    void bonusMathReadsTheMenuModel();
    void clientDiscountPercent_data();
    void clientDiscountPercent();
    void clientDiscountPercentOnTheGuiThread();
    void clientDiscountPercentPassesAFailedQueryOn();

private:
    // The database is declared first, so even default destruction would remove the environment
    // before the database it works on.
    std::unique_ptr<testsupport::TempDatabase> m_db;
    std::unique_ptr<AppEnv> m_env;
};

void TstMathCoreService::init()
{
    // QtTest calls init() before every test function and also before every data row, so each row
    // starts with a fresh database and can store client "c-1" again. A failed QVERIFY leaves
    // init() at once, and QtTest then skips the test itself.
    m_db = std::make_unique<testsupport::TempDatabase>();
    QVERIFY(schemafixture::createTables(m_db->db(), {QStringLiteral("menu")}));
    // Menu 1 caps discounts at 15 %, spending at 5.5 % and crediting at 5 %.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
        "sort_position, max_discount_percent, max_expense_bonus_percent, "
        "max_replenishment_bonus_percent, created_at, updated_at) "
        "VALUES (1, 'menu-1', 'Soup', 1000, 0, 1, 0, 1, 15, 5.5, 5, 1, 1)")));
    QVERIFY(schemafixture::createTables(m_db->db(), {QStringLiteral("client")}));
    QVERIFY(catalogschemafixture::createTables(
        m_db->db(), {QStringLiteral("discount"), QStringLiteral("discount_step")}));
    // Discounts: 1 a client discount of 5 %, 2 the same with steps above
    // 1000 (7 %) and 5000 (9 %), 3 an inactive client discount of 4 %, 4 a
    // bonus programme, 5 a type in other letter case.
    const QString discount = QStringLiteral(
        "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, "
        "is_active, is_steps) VALUES (%1, '%2', 'd', %3, 0, 'non_entity', 'in', 'percent', %4, %5)");
    // Percents are stored in hundredths, so 500 is 5 %. Each arg() call fills the lowest-numbered
    // placeholder still left, so the calls must follow the order id, type, percent, is_active,
    // is_steps.
    QVERIFY(m_db->exec(discount.arg(1).arg("client_simple").arg(500).arg(1).arg(0)));
    QVERIFY(m_db->exec(discount.arg(2).arg("client_simple").arg(500).arg(1).arg(1)));
    QVERIFY(m_db->exec(discount.arg(3).arg("client_simple").arg(400).arg(0).arg(0)));
    QVERIFY(m_db->exec(discount.arg(4).arg("client_bonus").arg(300).arg(1).arg(0)));
    QVERIFY(m_db->exec(discount.arg(5).arg("Client_simple").arg(200).arg(1).arg(0)));
    // The third step belongs to discount 1, which has is_steps 0. Its limit is 0, so any spending
    // would reach it and give 800 instead of 500 if the flag were ignored.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO discount_step (id, discount_id, step, percent, up_amount) VALUES "
        "(1, 2, 1, 700, 1000), (2, 2, 2, 900, 5000), (3, 1, 1, 800, 0)")));
    m_env = std::make_unique<AppEnv>();
    // The tables must be filled by now, since this loads the menu rows into memory. The check
    // after it makes sure that menu 1 with its caps has arrived; without it the distribution tests
    // would fail with misleading numbers.
    QVERIFY(modelsupport::waitForModel(m_env->menuModel.update()));
    QVERIFY(m_env->menuModel.byId(1).isValid());
}

void TstMathCoreService::cleanup()
{
    // Pool jobs may still be using the environment, so they have to finish first. Events they
    // posted to this thread are then delivered while their receivers exist, and only after that do
    // the environment and the database go.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_env.reset();
    m_db.reset();
}

void TstMathCoreService::metaObject()
{
    MathCoreService service(m_env.get(), nullptr);
    const QMetaObject *meta = service.metaObject();
    QCOMPARE(meta->className(), "MathCoreService");
    QVERIFY(service.inherits("IService"));
    QVERIFY(qobject_cast<IService *>(&service));
    QVERIFY(meta->indexOfSlot("run()") >= 0);
    QVERIFY(meta->indexOfSlot("stop()") >= 0);

    // propertyCount() includes inherited properties and propertyOffset() is the index of the first
    // one the class declares itself, so the difference counts its own. The lookups below also fix
    // their order: item view first, receipt view second.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 2);
    const QMetaProperty item = meta->property(meta->propertyOffset());
    const QMetaProperty receipt = meta->property(meta->propertyOffset() + 1);
    QCOMPARE(item.name(), "discountReceiptItemViewModel");
    QCOMPARE(receipt.name(), "discountReceiptViewModel");
    // A constant property promises that its value never changes, so each view pointer has to stay
    // the same for the life of the service.
    for (const QMetaProperty &p : {item, receipt}) {
        QVERIFY(p.isConstant());
        QVERIFY(p.isFinal());
        QVERIFY(!p.isWritable());
    }
    QCOMPARE(item.read(&service).value<DiscountReceiptItemViewModel *>(),
             service.discountReceiptItemViewModel());
    QCOMPARE(receipt.read(&service).value<DiscountReceiptViewModel *>(),
             service.discountReceiptViewModel());
    // Both views read the environment's own discount model, which means the environment must
    // outlive the service.
    QCOMPARE(service.discountReceiptItemViewModel()->sourceModel(), &m_env->discountModel);
    QCOMPARE(service.discountReceiptViewModel()->sourceModel(), &m_env->discountModel);

    // No LogicService was passed in, so starting and stopping must work without one.
    service.run();
    service.stop();
}

void TstMathCoreService::listsFollowTheDiscountModel()
{
    MathCoreService service(m_env.get(), nullptr);
    // init() puts discounts into the database but loads only the menu model, so the discount
    // model, and with it this list, starts empty.
    QCOMPARE(service.discountReceiptViewModel()->rowCount(), 0);

    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("simple"), QStringLiteral("receipt")},
        {QStringLiteral("simple"), QStringLiteral("receipt_item")},
        {QStringLiteral("simple"), QStringLiteral("receipt")},
        {QStringLiteral("client_simple"), QStringLiteral("receipt")},
    };
    int id = 0;
    for (const auto &[type, forEntity] : rows) {
        Discount d;
        d.id = ++id;
        d.type = type;
        d.forEntity = forEntity;
        m_env->discountModel.insertToModel(&d);
    }
    // Of the four rows two are simple receipt discounts and one is a simple item discount. The
    // client_simple row belongs in neither list, although it is aimed at the receipt.
    QCOMPARE(service.discountReceiptViewModel()->rowCount(), 2);
    QCOMPARE(service.discountReceiptItemViewModel()->rowCount(), 1);
    m_env->discountModel.clearModel();
    QCOMPARE(service.discountReceiptViewModel()->rowCount(), 0);
    QCOMPARE(service.discountReceiptItemViewModel()->rowCount(), 0);
}

void TstMathCoreService::distributionReadsTheMenuModel()
{
    MathCoreService service(m_env.get(), nullptr);
    MathCoreInput input;
    ReceiptItem capped = item(QStringLiteral("a"), 1000, 1.0, QStringLiteral("r1"), 1);
    capped.discount_amount = 100;
    input.items = {capped, item(QStringLiteral("b"), 1000, 1.0, QStringLiteral("r1"), 99)};
    // 5000 is 50 %. Item b gets its full half, 500. Item a is held at 150 - 100 = 50, and what the
    // cap cuts off there is not moved over to b.
    input.params = DiscountParams{QStringLiteral("percent"), 5000, 0, 1};

    const MathCoreResult result = service.distributeDiscount(input);
    // Menu 1: 15 % of the full base 1000 less the own 100; menu 99 is unknown.
    QCOMPARE(result.items.at(0).discount_receipt, qint64(50));
    QCOMPARE(result.items.at(1).discount_receipt, qint64(500));
}

void TstMathCoreService::distributionOnAPoolThread()
{
    MathCoreService service(m_env.get(), nullptr);
    MathCoreInput input;
    input.items = {item(QStringLiteral("a"), 1000, 1.0, QStringLiteral("r1"), 1),
                   item(QStringLiteral("b"), 1000), item(QStringLiteral("c"), 1000)};
    // A fixed sum of 100 over three equal items is 33.33 each. Rounded down that makes 99, and the
    // unit left over goes to the first item, so 34 + 33 + 33 gives exactly 100. Menu 1's cap of
    // 150 doesn't come into play.
    input.params = DiscountParams{QStringLiteral("sum"), 0, 100, 1};

    // The job works on its own copy of the input but refers to the service, which therefore has to
    // live until the result is back.
    const MathCoreResult result =
        modelsupport::runOnPool([&service, input] { return service.distributeDiscount(input); });
    QCOMPARE(result.items.at(0).discount_receipt, qint64(34));
    QCOMPARE(result.items.at(1).discount_receipt, qint64(33));
    QCOMPARE(result.items.at(2).discount_receipt, qint64(33));
}

void TstMathCoreService::bonusMathReadsTheMenuModel()
{
    MathCoreService service(m_env.get(), nullptr);
    QList<ReceiptItem> items = {item(QStringLiteral("a"), 1000, 1.0, QStringLiteral("r1"), 1),
                                item(QStringLiteral("b"), 2555, 1.0, QStringLiteral("r1"), 99)};
    // Bonuses already on the items let the test see that the sums read them and that crediting and
    // spending add to them instead of replacing them.
    items[0].replenishment_bonus = 4;
    items[1].expense_bonus = 6;
    Discount loyalty;
    loyalty.id = 3;
    // 1000 is 10 %. For item a that would be 100, which the menu cap lowers to 50; for item b it
    // is 255.5, rounded to 256.
    loyalty.percent = 1000;
    loyalty.is_active = true;
    loyalty.maximum_payment_with_bonus = 10000;

    // Menu 1 allows 5 % of 1000; menu 99 is unknown (100 %).
    QCOMPARE(service.calculateBonusesForClient(loyalty, DiscountStep(), items),
             qint64(50 + 256));
    QCOMPARE(service.maxCanExpenseBonuses(items, loyalty), qint64(50 + 2555));
    QCOMPARE(service.sumReplenishmentBonuses(items), qint64(4));
    QCOMPARE(service.sumExpenseBonuses(items), qint64(6));

    // The unknown menu 99 keeps the cap of menu 1 before it.
    const QList<ReceiptItem> credited =
        service.accureReplenishmentBonus(items, loyalty, DiscountStep(), true);
    // The new 50 is added to the 4 already there. Item b would earn 256 at 10 %, but the 5 % cap
    // carried over from item a leaves 127.75, rounded to 128. The result therefore depends on the
    // order of the items.
    QCOMPARE(credited.at(0).replenishment_bonus, qint64(4 + 50));
    QCOMPARE(credited.at(1).replenishment_bonus, qint64(128));
    // 1000 is offered, but only 50 + 128 = 178 is newly placed, because the limits on the items
    // are reached before the amount runs out. The 6 already on item b is kept.
    const ExpenseBonusResult spent = service.accureExpenseBonus(items, 1000, true);
    QCOMPARE(spent.items.at(0).expense_bonus, qint64(50));
    QCOMPARE(spent.items.at(1).expense_bonus, qint64(6 + 128));
}

namespace {

// Stores a client with a discount and a spent amount.
bool storeClient(testsupport::TempDatabase &db, const QString &uuid, int discountId,
                 qint64 totalSpent)
{
    // Returns false when the insert fails, so callers wrap it in QVERIFY. The discount id need not
    // exist: the tests also store a client with id 42, which no discount has.
    return db.exec(QStringLiteral("INSERT INTO client (uuid, is_active, is_male, discount_id, "
                                  "total_spent) VALUES ('%1', 1, 1, %2, %3)")
                       .arg(uuid)
                       .arg(discountId)
                       .arg(totalSpent));
}

} // namespace

void TstMathCoreService::clientDiscountPercent_data()
{
    // The expected percent is in hundredths, and 0 is the answer whenever no client discount
    // applies, be it a missing discount or one of another type.
    QTest::addColumn<int>("discountId");
    QTest::addColumn<qint64>("totalSpent");
    QTest::addColumn<int>("percent");

    // Discount 1 has a step, but no is_steps: the step is not read.
    QTest::newRow("client discount") << 1 << qint64(100000) << 500;
    QTest::newRow("inactive client discount still counts") << 3 << qint64(0) << 400;
    QTest::newRow("bonus programme") << 4 << qint64(0) << 0;
    QTest::newRow("type in other letter case") << 5 << qint64(0) << 0;
    QTest::newRow("missing discount") << 42 << qint64(0) << 0;
    QTest::newRow("no discount") << 0 << qint64(0) << 0;
    QTest::newRow("nothing spent: own percent") << 2 << qint64(0) << 500;
    // A step counts only when the spending is strictly above its limit: 1000 still gives the
    // discount's own 500, while 1001 gives 700.
    QTest::newRow("spent equals the first step: own percent") << 2 << qint64(1000) << 500;
    QTest::newRow("one kopeck above the first step") << 2 << qint64(1001) << 700;
    QTest::newRow("spent equals the second step") << 2 << qint64(5000) << 700;
    // 5001 is above both limits, and the higher step decides. At exactly 5000 only the first one
    // has been passed, hence 700 in the row before.
    QTest::newRow("above the second step") << 2 << qint64(5001) << 900;
    QTest::newRow("beyond 32 bits") << 2 << qint64(5000000000LL) << 900;
}

void TstMathCoreService::clientDiscountPercent()
{
    QFETCH(int, discountId);
    QFETCH(qint64, totalSpent);
    QFETCH(int, percent);

    QVERIFY(storeClient(*m_db, QStringLiteral("c-1"), discountId, totalSpent));
    // Declared before the service that receives its address, so it is destroyed after it.
    LogicService logic(m_env.get());
    MathCoreService service(m_env.get(), &logic);
    // As the flows call it: on a pool thread.
    QCOMPARE(modelsupport::runOnPool(
                 [&service] { return service.clientDiscountPercent(QStringLiteral("c-1")); }),
             percent);
    // An unknown client, and below it an empty uuid, give 0 instead of an exception.
    QCOMPARE(modelsupport::runOnPool(
                 [&service] { return service.clientDiscountPercent(QStringLiteral("c-2")); }),
             0);
    QCOMPARE(modelsupport::runOnPool([&service] { return service.clientDiscountPercent({}); }),
             0);
}

void TstMathCoreService::clientDiscountPercentOnTheGuiThread()
{
    QVERIFY(storeClient(*m_db, QStringLiteral("c-1"), 2, 2000));
    LogicService logic(m_env.get());
    MathCoreService service(m_env.get(), &logic);
    // Called directly, without the pool, on the thread that runs the tests. Spending 2000 lies
    // above the step at 1000 and below the one at 5000, so the answer is 700.
    QCOMPARE(service.clientDiscountPercent(QStringLiteral("c-1")), 700);
}

void TstMathCoreService::clientDiscountPercentPassesAFailedQueryOn()
{
    QVERIFY(storeClient(*m_db, QStringLiteral("c-1"), 2, 2000));
    // Client and discount can still be read; only the step query fails. The client needs discount
    // 2 for this, because with is_steps 0 the steps are not read and no error would appear.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE discount_step")));
    LogicService logic(m_env.get());
    MathCoreService service(m_env.get(), &logic);
    // The exception is caught inside the job and turned into text, so the outcome comes back from
    // the pool thread as an ordinary value. A number here would mean that the failed query had
    // been passed off as a percent.
    const QString outcome = modelsupport::runOnPool([&service]() -> QString {
        try {
            return QString::number(service.clientDiscountPercent(QStringLiteral("c-1")));
        } catch (const DBException &) {
            return QStringLiteral("DBException");
        }
    });
    QCOMPARE(outcome, QStringLiteral("DBException"));
}

// Provides the QCoreApplication whose event queue cleanup() empties, without needing a display.
QTEST_GUILESS_MAIN(TstMathCoreService)
#include "tst_mathcoreservice.moc"
