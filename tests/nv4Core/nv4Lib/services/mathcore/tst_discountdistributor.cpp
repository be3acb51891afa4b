/*
 * Checks how a discount is spread over receipt items, their modifiers, the receipts and the order
 * by DiscountDistributor::distribute(). Scope 1 is receipt mode, where one discount is divided
 * among the items and then totalled per receipt; scope 0 is item mode, where the discount applies
 * to each live item in full. Table rows and inline fixtures pin the rounding, the menu caps and
 * the change flags. A final randomized test repeats the share arithmetic on its own and compares
 * the totals.
 */
#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

#include "pricingsupport.h"
#include "services/mathcore/discountdistributor.h"
#include "shared/money.h"

using namespace pricingtest;

namespace {

using Amounts = QList<qint64>;
using Reals = QList<double>;

// A lookup over a fixed set of menu items.
DiscountDistributor::MenuLookup lookupOf(const QList<Menu> &menus)
{
    // An id missing from the hash yields a default Menu, which the distributor treats as unknown.
    // The hash is captured by copy, so the lookup stays valid after this function returns.
    QHash<int, Menu> byId;
    for (const Menu &m : menus)
        byId.insert(m.id, m);
    return [byId](int id) { return byId.value(id); };
}

QSet<QString> keys(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

class TstDiscountDistributor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shares_data();
    void shares();
    void receiptModeWritesReceiptsAndOrderAsChanged();
    void itemModeLeavesReceiptsAndOrder();
    void nothingToSpreadLeavesTheInput_data();
    void nothingToSpreadLeavesTheInput();
    void deletedItemKeepsItsFields();
    void modifierShares_data();
    void modifierShares();
    void zeroQuantityNeverDivides();
    void sharesAddUpToTheTargetLessTheDroppedRemainder();
};

// One row per item: menu price, quantity, the item's other discount
// (discount_amount in receipt mode, discount_receipt in item mode) and the
// menu's max_discount_percent (negative: the menu is unknown).
void TstDiscountDistributor::shares_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<Amounts>("prices");
    QTest::addColumn<Reals>("quantities");
    QTest::addColumn<Amounts>("other");
    QTest::addColumn<Reals>("caps");
    QTest::addColumn<Amounts>("shares");
    QTest::addColumn<Amounts>("totals");
    QTest::addColumn<Amounts>("unitPrices");

    // The worked examples.
    QTest::newRow("receipt sum 100 over three bases of 1000")
        << 1 << "sum" << 0 << qint64(100) << Amounts{1000, 1000, 1000} << Reals{1, 1, 1}
        << Amounts{0, 0, 0} << Reals{-1, -1, -1} << Amounts{34, 33, 33}
        << Amounts{966, 967, 967} << Amounts{966, 967, 967};
    QTest::newRow("receipt 10 % over 1555 x2 gives one back")
        << 1 << "percent" << 1000 << qint64(0) << Amounts{1555, 1555} << Reals{1, 1}
        << Amounts{0, 0} << Reals{-1, -1} << Amounts{155, 156} << Amounts{1400, 1399}
        << Amounts{1400, 1399};
    QTest::newRow("receipt cap 15 % of the full base")
        << 1 << "percent" << 5000 << qint64(0) << Amounts{1000} << Reals{1} << Amounts{100}
        << Reals{15.0} << Amounts{50} << Amounts{850} << Amounts{850};
    QTest::newRow("item sum 50 over two")
        << 0 << "sum" << 0 << qint64(50) << Amounts{1000, 700} << Reals{1, 1} << Amounts{0, 0}
        << Reals{-1, -1} << Amounts{50, 50} << Amounts{950, 650} << Amounts{950, 650};

    // Edge cases.
    QTest::newRow("type Percent selects sum arithmetic")
        << 1 << "Percent" << 1000 << qint64(100) << Amounts{1000, 1000, 1000} << Reals{1, 1, 1}
        << Amounts{0, 0, 0} << Reals{-1, -1, -1} << Amounts{34, 33, 33}
        << Amounts{966, 967, 967} << Amounts{966, 967, 967};
    // 5 / 3 is cut to 1 for each item, which already equals its base. No item can take any of the
    // 2 left over, so just 3 of the 5 is given.
    QTest::newRow("positive remainder beyond the items is dropped")
        << 1 << "sum" << 0 << qint64(5) << Amounts{1, 1, 1} << Reals{1, 1, 1} << Amounts{0, 0, 0}
        << Reals{-1, -1, -1} << Amounts{1, 1, 1} << Amounts{0, 0, 0} << Amounts{0, 0, 0};
    // 10 % of 4 rounds to 0 and the others round to 156, while the target is 311. The kopeck to
    // give back skips the first item, whose share would become negative, and comes off the second.
    QTest::newRow("negative remainder passes over a zero share")
        << 1 << "percent" << 1000 << qint64(0) << Amounts{4, 1555, 1555} << Reals{1, 1, 1}
        << Amounts{0, 0, 0} << Reals{-1, -1, -1} << Amounts{0, 155, 156}
        << Amounts{4, 1400, 1399} << Amounts{4, 1400, 1399};
    // Each item would carry 2500 of the 5000, and the cap of 100 % stops it at its base, so totals
    // do not fall below 0.
    QTest::newRow("unknown menu caps at 100 %")
        << 1 << "sum" << 0 << qint64(5000) << Amounts{1000, 1000} << Reals{1, 1}
        << Amounts{0, 0} << Reals{-1, -1} << Amounts{1000, 1000} << Amounts{0, 0}
        << Amounts{0, 0};
    // The cap of 0 less the other discount of 100 gives -100, and the total 1000 - 100 + 100
    // returns to the full base. A share may therefore be negative when a cap applies.
    QTest::newRow("cap 0 writes the negative of the other discount")
        << 1 << "percent" << 1000 << qint64(0) << Amounts{1000} << Reals{1} << Amounts{100}
        << Reals{0.0} << Amounts{-100} << Amounts{1000} << Amounts{1000};
    // 3.4 % of 1000 is 34, exactly the 33 plus the extra kopeck, which shows that the cap is
    // applied after the remainder is handed out.
    QTest::newRow("capped item keeps the kopeck it took")
        << 1 << "sum" << 0 << qint64(100) << Amounts{1000, 1000, 1000} << Reals{1, 1, 1}
        << Amounts{0, 0, 0} << Reals{3.4, -1, -1} << Amounts{34, 33, 33}
        << Amounts{966, 967, 967} << Amounts{966, 967, 967};
    // The first item falls from 34 to 20, and the 14 cut off is not given to the others, so just
    // 86 of the 100 is discounted.
    QTest::newRow("cap cuts without passing the cut on")
        << 1 << "sum" << 0 << qint64(100) << Amounts{1000, 1000, 1000} << Reals{1, 1, 1}
        << Amounts{0, 0, 0} << Reals{2.0, -1, -1} << Amounts{20, 33, 33}
        << Amounts{980, 967, 967} << Amounts{980, 967, 967};
    // The base is price times quantity cut to a whole number: 1001 x 0.5 = 500.5 becomes 500. The
    // total is divided by the quantity again for the unit price, here 450 / 0.5 = 900.
    QTest::newRow("item 10 % with quantities")
        << 0 << "percent" << 1000 << qint64(0) << Amounts{500, 1001} << Reals{3, 0.5}
        << Amounts{0, 0} << Reals{-1, -1} << Amounts{150, 50} << Amounts{1350, 450}
        << Amounts{450, 900};
    // The cap allows 150 in all and the receipt discount already takes 100, leaving 50. The
    // expected total subtracts just the item's own share, 1000 - 50, whereas receipt mode
    // subtracts both discounts.
    QTest::newRow("item cap counts the receipt discount")
        << 0 << "sum" << 0 << qint64(200) << Amounts{1000} << Reals{1} << Amounts{100}
        << Reals{15.0} << Amounts{50} << Amounts{950} << Amounts{950};
    // The item discounts are taken off first, so the bases are 900 and 600, and 90 splits into 54
    // and 36.
    QTest::newRow("receipt base excludes the own discount")
        << 1 << "sum" << 0 << qint64(90) << Amounts{1000, 1000} << Reals{1, 1}
        << Amounts{100, 400} << Reals{-1, -1} << Amounts{54, 36} << Amounts{846, 564}
        << Amounts{846, 564};
    // The price is beyond the 32-bit range, so a step that narrows the money to an int would
    // change the result.
    QTest::newRow("64-bit money")
        << 1 << "percent" << 1000 << qint64(0) << Amounts{300000000000LL} << Reals{1}
        << Amounts{0} << Reals{-1} << Amounts{30000000000LL} << Amounts{270000000000LL}
        << Amounts{270000000000LL};
}

void TstDiscountDistributor::shares()
{
    QFETCH(int, scope);
    QFETCH(QString, type);
    QFETCH(int, percent);
    QFETCH(qint64, sum);
    QFETCH(Amounts, prices);
    QFETCH(Reals, quantities);
    QFETCH(Amounts, other);
    QFETCH(Reals, caps);
    QFETCH(Amounts, shares);
    QFETCH(Amounts, totals);
    QFETCH(Amounts, unitPrices);

    MathCoreInput input;
    input.params.type = type;
    input.params.percent = percent;
    input.params.sum = sum;
    input.params.scope = scope;
    QList<Menu> menus;
    for (qsizetype i = 0; i < prices.size(); ++i) {
        ReceiptItem it = item(QStringLiteral("i%1").arg(i), prices.at(i), quantities.at(i),
                              QStringLiteral("r1"), int(i) + 1);
        if (scope == 1)
            it.discount_amount = other.at(i);
        else
            it.discount_receipt = other.at(i);
        input.items.append(it);
        // A negative cap adds no menu, so the lookup answers with an unknown one. The id i + 1
        // matches the menu id given to the item above.
        if (caps.at(i) >= 0)
            menus.append(menu(int(i) + 1, caps.at(i)));
    }

    // The stamp has a resolution of one second, so the test accepts the range between the two
    // clock readings.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    DiscountDistributor distributor(lookupOf(menus));
    const MathCoreResult result = distributor.distribute(input);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(result.items.size(), input.items.size());
    QVERIFY(result.undivided.isEmpty());
    for (qsizetype i = 0; i < shares.size(); ++i) {
        const ReceiptItem &it = result.items.at(i);
        // The share lands in the field of the current mode; the other discount field must keep its
        // input value, which is checked below.
        const qint64 share = scope == 1 ? it.discount_receipt : it.discount_amount;
        QCOMPARE(share, shares.at(i));
        QCOMPARE(it.total, totals.at(i));
        QCOMPARE(it.price, unitPrices.at(i));
        QVERIFY(it.updated_at >= before && it.updated_at <= after);
        if (scope == 1) {
            QCOMPARE(changedKeys(it), keys({"discount_receipt", "price", "total"}));
            QCOMPARE(it.discount_amount, other.at(i));
        } else {
            QCOMPARE(changedKeys(it), keys({"discount_amount", "discount_base_sum",
                                            "discount_base_percent", "price", "total"}));
            QCOMPARE(it.discount_receipt, other.at(i));
            if (type == QLatin1String("percent")) {
                // The base percent is stored in hundredths, as it was passed, and is not divided
                // by 100.
                QCOMPARE(it.discount_base_percent, double(percent));
                QCOMPARE(it.discount_base_sum, qint64(0));
            } else {
                // The stored base sum is the share after capping, not the sum asked for: in the
                // row with the 15 % cap it is 50, not 200.
                QCOMPARE(it.discount_base_sum, share);
                QCOMPARE(it.discount_base_percent, 0.0);
            }
        }
        const QJsonObject body = it.changedToJson();
        QCOMPARE(body.value(QStringLiteral("total")).toInteger(), totals.at(i));
        // updated_at is not among the keys of changedKeys(), but it must still be part of the body
        // that carries the changes.
        QCOMPARE(body.value(QStringLiteral("updated_at")).toInteger(), it.updated_at);
    }
}

void TstDiscountDistributor::receiptModeWritesReceiptsAndOrderAsChanged()
{
    MathCoreInput input;
    input.order.uuid = QStringLiteral("o1");
    input.order.status = QStringLiteral("new");
    input.order.updated_at = 5;
    Receipt deletedReceipt = receipt(QStringLiteral("r3"), QStringLiteral("o1"));
    // The non-zero start shows that the old amount is replaced. If it were kept and counted, the
    // order's sum would be 170 instead of 100.
    deletedReceipt.discount_amount = 70;  // a deleted receipt does not count for the order
    deletedReceipt.deleted_at = 9;
    input.receipts = {receipt(QStringLiteral("r1"), QStringLiteral("o1")),
                      receipt(QStringLiteral("r2"), QStringLiteral("o1")), deletedReceipt,
                      receipt(QStringLiteral("r4"), QStringLiteral("other order"))};
    input.items = {item(QStringLiteral("a"), 1000, 1, QStringLiteral("r1")),
                   item(QStringLiteral("b"), 1000, 1, QStringLiteral("r1")),
                   item(QStringLiteral("c"), 1000, 1, QStringLiteral("r2"))};

    for (const QString &type : {QStringLiteral("sum"), QStringLiteral("percent")}) {
        // Both percent and sum are filled in each round, so a result based on the wrong one would
        // stand out: the sum gives 100 over the items, the percent 300.
        input.params = DiscountParams{type, 1000, 100, 1};
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const MathCoreResult result = DiscountDistributor({}).distribute(input);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const bool percent = type == QLatin1String("percent");

        // sum: 34+33 and 33; percent: 100 each.
        const qint64 r1 = percent ? 200 : 67;
        const qint64 r2 = percent ? 100 : 33;
        QCOMPARE(result.receipts.at(0).discount_amount, r1);
        QCOMPARE(result.receipts.at(1).discount_amount, r2);
        QCOMPARE(result.receipts.at(2).discount_amount, qint64(0));  // no live items of its own
        // Covers all four receipts: the deleted one and the one of another order are rewritten and
        // stamped as well, with an amount of 0.
        for (const Receipt &r : result.receipts) {
            QCOMPARE(changedKeys(r), keys({"discount_amount", "discount_base_sum",
                                           "discount_base_percent"}));
            QCOMPARE(r.discount_base_percent, percent ? 1000 : 0);
            // For a sum discount a receipt stores its own part, 67 or 33, and not the full 100;
            // the order stores the parts added up.
            QCOMPARE(r.discount_base_sum, percent ? qint64(0) : r.discount_amount);
            QVERIFY(r.updated_at >= before && r.updated_at <= after);
            const QJsonObject body = r.changedToJson();
            QCOMPARE(body.value(QStringLiteral("discount_amount")).toInteger(),
                     r.discount_amount);
            QCOMPARE(body.value(QStringLiteral("updated_at")).toInteger(), r.updated_at);
        }

        const Order &order = result.order;
        // The order gets the base fields alone, with no discount_amount among its changed keys.
        QCOMPARE(changedKeys(order), keys({"discount_base_sum", "discount_base_percent"}));
        QCOMPARE(order.discount_base_sum, percent ? qint64(0) : r1 + r2);
        QCOMPARE(order.discount_base_percent, percent ? 1000 : 0);
        QVERIFY(order.updated_at >= before && order.updated_at <= after);
        QCOMPARE(order.status, QStringLiteral("new"));
        const QJsonObject body = order.changedToJson();
        QCOMPARE(body.value(QStringLiteral("discount_base_sum")).toInteger(),
                 order.discount_base_sum);
        QCOMPARE(body.value(QStringLiteral("updated_at")).toInteger(), order.updated_at);
    }
}

void TstDiscountDistributor::itemModeLeavesReceiptsAndOrder()
{
    MathCoreInput input;
    input.order.uuid = QStringLiteral("o1");
    input.order.updated_at = 5;
    input.receipts = {receipt(QStringLiteral("r1"), QStringLiteral("o1"))};
    input.items = {item(QStringLiteral("a"), 1000), item(QStringLiteral("b"), 500)};
    input.params = DiscountParams{QStringLiteral("percent"), 1000, 0, 0};

    const MathCoreResult result = DiscountDistributor({}).distribute(input);
    QCOMPARE(result.items.at(0).discount_amount, qint64(100));
    QCOMPARE(result.items.at(1).discount_amount, qint64(50));
    // The order and the receipts must come back untouched. The stamp and the change mask are
    // compared separately, so a rewrite with equal values would be noticed too.
    QVERIFY(result.order.deepEqual(input.order));
    QCOMPARE(result.order.updated_at, qint64(5));
    QCOMPARE(result.order.changedMask, quint64(0));
    QCOMPARE(result.receipts.size(), 1);
    QVERIFY(result.receipts.at(0).deepEqual(input.receipts.at(0)));
    QCOMPARE(result.receipts.at(0).updated_at, qint64(5));
    QCOMPARE(result.receipts.at(0).changedMask, quint64(0));
}

void TstDiscountDistributor::nothingToSpreadLeavesTheInput_data()
{
    QTest::addColumn<QList<ReceiptItem>>("items");

    // The live item has a price of 0 and the priced item is deleted, so the last row has a live
    // item but no base to divide the sum by.
    ReceiptItem deleted = item(QStringLiteral("a"), 1000);
    deleted.deleted_at = 7;
    ReceiptItem free = item(QStringLiteral("b"), 0);
    QTest::newRow("no items") << QList<ReceiptItem>{};
    QTest::newRow("all items deleted") << QList<ReceiptItem>{deleted};
    QTest::newRow("bases add up to 0") << QList<ReceiptItem>{free, deleted};
}

void TstDiscountDistributor::nothingToSpreadLeavesTheInput()
{
    QFETCH(QList<ReceiptItem>, items);
    MathCoreInput input;
    input.order.uuid = QStringLiteral("o1");
    input.receipts = {receipt(QStringLiteral("r1"), QStringLiteral("o1"))};
    input.items = items;
    // The sum of 100 is not 0, so the untouched result is due to the items and not to an empty
    // discount.
    input.params = DiscountParams{QStringLiteral("sum"), 0, 100, 1};

    const MathCoreResult result = DiscountDistributor({}).distribute(input);
    QCOMPARE(result.items.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVERIFY(result.items.at(i).deepEqual(items.at(i)));
        QCOMPARE(result.items.at(i).changedMask, quint64(0));
        QCOMPARE(result.items.at(i).updated_at, items.at(i).updated_at);
    }
    QCOMPARE(result.receipts.at(0).changedMask, quint64(0));
    QCOMPARE(result.order.changedMask, quint64(0));
}

void TstDiscountDistributor::deletedItemKeepsItsFields()
{
    for (int scope : {0, 1}) {
        MathCoreInput input;
        ReceiptItem deleted = item(QStringLiteral("a"), 1000);
        deleted.deleted_at = 7;
        // The deleted item has the same price as the live ones. If its 1000 counted towards the
        // base, the live items would get about 33 each in receipt mode instead of 50.
        input.items = {deleted, item(QStringLiteral("b"), 1000), item(QStringLiteral("c"), 1000)};
        input.params = DiscountParams{QStringLiteral("sum"), 0, 100, scope};

        const MathCoreResult result = DiscountDistributor({}).distribute(input);
        QVERIFY(result.items.at(0).deepEqual(deleted));
        QCOMPARE(result.items.at(0).changedMask, quint64(0));
        // Receipt mode: 50 each; item mode: every live item the whole sum.
        const qint64 expected = scope == 1 ? 50 : 100;
        for (int i : {1, 2}) {
            const ReceiptItem &it = result.items.at(i);
            QCOMPARE(scope == 1 ? it.discount_receipt : it.discount_amount, expected);
        }
    }
}

void TstDiscountDistributor::modifierShares_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Amounts>("modifierShares");
    QTest::addColumn<Amounts>("modifierTotals");
    QTest::addColumn<Amounts>("modifierPrices");

    // Item: menu price 1500; modifiers m1 100 (quantity 1), m2 400 (quantity
    // 2), m3 removed 50, m4 deleted 60 (outside the base but shared); base
    // 1500 + 100 + 400 + 50 = 2050 in both modes.
    // percent 10 %: the modifiers' discount is 10 % of 550 = 55.
    QTest::newRow("item percent")
        << 0 << "percent" << Amounts{10, 40, 0, 6} << Amounts{90, 360, 50, 54}
        << Amounts{90, 180, 50, 54};
    QTest::newRow("receipt percent")
        << 1 << "percent" << Amounts{10, 40, 0, 6} << Amounts{90, 360, 50, 54}
        << Amounts{90, 180, 50, 54};
    // sum 410: the modifiers' part is 550 / 2050 of it, 110.
    QTest::newRow("item sum")
        << 0 << "sum" << Amounts{20, 80, 0, 12} << Amounts{80, 320, 50, 48}
        << Amounts{80, 160, 50, 48};
}

void TstDiscountDistributor::modifierShares()
{
    QFETCH(int, scope);
    QFETCH(QString, type);
    QFETCH(Amounts, modifierShares);
    QFETCH(Amounts, modifierTotals);
    QFETCH(Amounts, modifierPrices);

    MathCoreInput input;
    ReceiptItem it = item(QStringLiteral("a"), 1500);
    // With this flag set, the item's base includes its modifiers.
    it.is_recipe_change = true;
    input.items = {it};
    ReceiptItemRecipeChange removed = change(QStringLiteral("m3"), QStringLiteral("a"), 50);
    removed.is_removed = true;
    ReceiptItemRecipeChange deleted = change(QStringLiteral("m4"), QStringLiteral("a"), 60);
    deleted.deleted_at = 3;
    // The last change belongs to another item, so it must neither enter the base nor be altered.
    input.recipeChanges = {change(QStringLiteral("m1"), QStringLiteral("a"), 100),
                           change(QStringLiteral("m2"), QStringLiteral("a"), 400, 2.0), removed,
                           deleted, change(QStringLiteral("x"), QStringLiteral("other"), 700)};
    // Half of m1's amount sits in its old share of this mode's discount.
    ReceiptItemRecipeChange &m1 = input.recipeChanges[0];
    m1.total = 50;
    if (scope == 1)
        m1.discount_receipt_amount = 50;
    else
        m1.discount_amount = 50;
    input.params = DiscountParams{type, 1000, 410, scope};

    DiscountDistributor distributor({});
    // 100 + 400 + 50: the removed m3 counts, while the deleted m4 and the change of the other item
    // do not.
    QCOMPARE(distributor.sumRecipeChangeBase(input.recipeChanges, QStringLiteral("a")),
             qint64(550));
    const MathCoreResult result = distributor.distribute(input);
    QVERIFY(result.undivided.isEmpty());

    // 10 % of 2050 is 205. The modifiers' shares are a part of the item's share, not an addition
    // to it, so the item's total is simply 2050 less this value.
    const qint64 itemShare = type == QLatin1String("percent") ? 205 : 410;
    const ReceiptItem &out = result.items.at(0);
    QCOMPARE(scope == 1 ? out.discount_receipt : out.discount_amount, itemShare);
    QCOMPARE(out.total, 2050 - itemShare);

    for (int i = 0; i < 4; ++i) {
        const ReceiptItemRecipeChange &c = result.recipeChanges.at(i);
        if (i == 2) {  // removed
            QVERIFY(c.deepEqual(input.recipeChanges.at(2)));
            QCOMPARE(c.changedMask, quint64(0));
            continue;
        }
        QCOMPARE(scope == 1 ? c.discount_receipt_amount : c.discount_amount,
                 modifierShares.at(i));
        QCOMPARE(c.total, modifierTotals.at(i));
        QCOMPARE(c.price, modifierPrices.at(i));
        // The modifiers keep the fixture's stamp even though their amounts change, unlike items,
        // receipts and the order, which receive the current time.
        QCOMPARE(c.updated_at, qint64(5));
        QCOMPARE(changedKeys(c), scope == 1 ? keys({"discount_receipt_amount", "total", "price"})
                                            : keys({"discount_amount", "total", "price"}));
    }
    QVERIFY(result.recipeChanges.at(4).deepEqual(input.recipeChanges.at(4)));
}

void TstDiscountDistributor::zeroQuantityNeverDivides()
{
    MathCoreInput input;
    ReceiptItem zero = item(QStringLiteral("a"), 1000, 0.0);
    zero.is_recipe_change = true;  // its modifiers give it a base
    input.items = {zero, item(QStringLiteral("b"), 1000)};
    input.recipeChanges = {change(QStringLiteral("m1"), QStringLiteral("a"), 200, 0.0)};
    input.params = DiscountParams{QStringLiteral("percent"), 1000, 0, 0};

    const MathCoreResult result = DiscountDistributor({}).distribute(input);
    const ReceiptItem &a = result.items.at(0);
    // 1000 x 0 adds nothing, so the base is the modifier's 200 alone and 10 % of it is 20.
    QCOMPARE(a.discount_amount, qint64(20));
    QCOMPARE(a.total, qint64(180));
    // The unit price is 0 where 180 would have to be divided by 0, and the uuid goes into
    // undivided. The bonus calculation differs: there a zero quantity leaves the old price.
    QCOMPARE(a.price, qint64(0));
    QCOMPARE(result.recipeChanges.at(0).discount_amount, qint64(20));
    QCOMPARE(result.recipeChanges.at(0).total, qint64(180));
    QCOMPARE(result.recipeChanges.at(0).price, qint64(0));
    QCOMPARE(result.items.at(1).price, qint64(900));
    QCOMPARE(result.undivided, (QStringList{QStringLiteral("a"), QStringLiteral("m1")}));

    // A sum share of a modifier whose item base is 0: share 0, said so.
    QList<ReceiptItemRecipeChange> changes = {change(QStringLiteral("m2"), QStringLiteral("c"), 300)};
    QStringList undivided;
    // Called directly with an item base of 0. The list is changed in place, and the uuids of
    // modifiers that got no proportional share are added through the last argument.
    DiscountDistributor({}).distributeToRecipeChanges(
        changes, QStringLiteral("c"), 0, DiscountParams{QStringLiteral("sum"), 0, 100, 0}, 300,
        &undivided);
    QCOMPARE(changes.at(0).discount_amount, qint64(0));
    QCOMPARE(changes.at(0).total, qint64(300));
    QCOMPARE(undivided, QStringList{QStringLiteral("m2")});
}

// Without caps the items' shares add up to the discount's target less the
// remainder left over once every item that could move has taken or given
// back its one kopeck.
void TstDiscountDistributor::sharesAddUpToTheTargetLessTheDroppedRemainder()
{
    // The fixed seed gives the same sequence in each run, so a failing round can be reproduced.
    QRandomGenerator rng(20240611);
    const Reals quantities{1.0, 2.0, 0.5, 3.0, 1.25};
    for (int round = 0; round < 500; ++round) {
        MathCoreInput input;
        const int n = rng.bounded(1, 9);
        const bool small = rng.bounded(4) == 0;  // tiny bases leave remainders over
        QList<qint64> bases;
        double totalBase = 0;
        for (int i = 0; i < n; ++i) {
            // The upper bound is exclusive: small prices run from 1 to 5, where rounding weighs
            // most against the base.
            const qint64 price = small ? rng.bounded(1, 6) : rng.bounded(1, 200000);
            const double q = quantities.at(rng.bounded(int(quantities.size())));
            ReceiptItem it = item(QStringLiteral("i%1").arg(i), price, q);
            input.items.append(it);
            // Cut like the distributor's own base, so a price of 1 with quantity 0.5 has a base of
            // 0.
            const qint64 b = qint64(std::trunc(double(price) * q));
            bases.append(b);
            totalBase += double(b);
        }
        // With no base there is nothing to spread; the input would come back unchanged, and the
        // division below would be by 0.
        if (totalBase == 0)
            continue;
        const bool percent = rng.bounded(2) == 0;
        input.params.scope = 1;
        input.params.type = percent ? QStringLiteral("percent") : QStringLiteral("sum");
        // From 0.01 % to 100 %, in hundredths of a percent.
        input.params.percent = rng.bounded(1, 10001);
        // No cap bites: at most the total base.
        input.params.sum = rng.bounded(qint64(totalBase) + 1);

        // The target and the first shares as the arithmetic specifies them.
        qint64 target = 0;
        QList<qint64> first;
        for (qint64 b : std::as_const(bases)) {
            if (percent) {
                first.append(Money::integerDiscount(input.params.percent / 100.0, b));
            } else {
                // Single precision is deliberate in this check: the product is cut to a whole
                // number, so working in double could move a share by a kopeck and no longer match
                // the distributor.
                const float f = float(double(float(b)) / totalBase);
                first.append(qint64(std::trunc(f * float(input.params.sum))));
            }
        }
        // The percent target is taken from the whole base and not from the rounded shares: two
        // bases of 1555 at 10 % give 311, while their shares add up to 312.
        target = percent ? Money::integerDiscount(input.params.percent / 100.0,
                                                  qint64(std::trunc(totalBase)))
                         : input.params.sum;
        qint64 remainder = target;
        for (qint64 d : std::as_const(first))
            remainder -= d;
        // Counts the items that may move by one kopeck: upwards while the share is below the base,
        // downwards while it is above 0.
        qint64 movable = 0;
        for (int i = 0; i < n; ++i) {
            if ((remainder > 0 && first.at(i) < bases.at(i)) || (remainder < 0 && first.at(i) > 0))
                ++movable;
        }
        // What remains after one pass over the items. A remainder of 3 with 2 movable items leaves
        // 1, a remainder of -3 leaves -1, and with enough movable items nothing is left.
        const qint64 left = remainder > 0 ? std::max<qint64>(0, remainder - movable)
                                          : std::min<qint64>(0, remainder + movable);

        const MathCoreResult result = DiscountDistributor({}).distribute(input);
        qint64 total = 0;
        for (int i = 0; i < n; ++i) {
            const ReceiptItem &it = result.items.at(i);
            // An item moves by one kopeck at most, since the remainder is handed out in a single
            // pass and no cap applies with an empty lookup.
            QVERIFY(qAbs(it.discount_receipt - first.at(i)) <= 1);
            QVERIFY(it.discount_receipt >= 0 && it.discount_receipt <= bases.at(i));
            QCOMPARE(it.total, bases.at(i) - it.discount_receipt);
            total += it.discount_receipt;
        }
        // A plain comparison with QFAIL, so that the message names the round and the figures
        // needed to trace it.
        if (total != target - left)
            QFAIL(qPrintable(QStringLiteral("round %1: shares %2, target %3, left %4")
                                 .arg(round).arg(total).arg(target).arg(left)));
    }
}

QTEST_GUILESS_MAIN(TstDiscountDistributor)
#include "tst_discountdistributor.moc"
