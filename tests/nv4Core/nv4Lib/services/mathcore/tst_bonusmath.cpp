/*
 * Checks how client bonuses are worked out, credited and spent across receipt items, by calling
 * the BonusMath functions on small fixtures with known totals. The table-driven tests come in
 * pairs: Qt Test runs a slot once for each row built by the slot of the same name with the _data
 * suffix, and QFETCH reads the row's columns by name. The remaining slots build their input
 * inline. Expected money is written as whole 64-bit integers, so many rows also pin a rounding
 * rule.
 */
#include <QDateTime>
#include <QTest>

#include "pricingsupport.h"
#include "services/mathcore/bonusmath.h"

using namespace pricingtest;

namespace {

using Amounts = QList<qint64>;

// Percents are in hundredths of a percent, so 1000 means 10 %, while sum is in the same unit as
// the item totals. The id matches the discount_id that step() sets.
Discount discount(int percent, qint64 sum, bool active = true, bool steps = false)
{
    Discount d;
    d.id = 7;
    d.type = Discount::TYPE_CLIENT_BONUS;
    d.percent = percent;
    d.sum = sum;
    d.is_active = active;
    d.is_steps = steps;
    return d;
}

// A filled step stands in for the discount's percent when the discount has is_steps set. Rows
// without a step pass a default DiscountStep, whose isValid() decides that the discount's own
// percent stays.
DiscountStep step(int percent)
{
    DiscountStep s;
    s.id = 3;
    s.discount_id = 7;
    s.percent = percent;
    return s;
}

// Items with the given totals (price = total, quantity 1), menu ids 1, 2, ...
QList<ReceiptItem> itemsOf(const Amounts &totals)
{
    QList<ReceiptItem> items;
    for (qsizetype i = 0; i < totals.size(); ++i) {
        // The menu id is the index plus one, so with limitedFirstMenu() the first item meets the
        // limited menu and later items meet an unknown one.
        ReceiptItem it = item(QStringLiteral("i%1").arg(i), totals.at(i), 1.0, QStringLiteral("r1"),
                              int(i) + 1);
        items.append(it);
    }
    return items;
}

// Menu 1 limits replenishment to 5 % and spending to 5.5 %; menu 2 is unknown.
MenuLookup limitedFirstMenu()
{
    const Menu first = menu(1, 100.0, 5.5, 5.0);
    // The menu is captured by copy because the lookup outlives this function. Any id other than 1
    // yields a default Menu, which stands for an unknown menu.
    return [first](int id) { return id == 1 ? first : Menu(); };
}

// A set, so the comparison with changedKeys() does not depend on the order of the fields.
QSet<QString> keys(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

} // namespace

class TstBonusMath : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ceiling_data();
    void ceiling();
    void sumsIncludeDeletedItems();
    void maxCanExpense_data();
    void maxCanExpense();
    void replenishment_data();
    void replenishment();
    void replenishmentLeavesItemsOfAnUnusableDiscount();
    void expense_data();
    void expense();
    void expenseWithZeroDivisors();
};

void TstBonusMath::ceiling_data()
{
    QTest::addColumn<Discount>("d");
    QTest::addColumn<DiscountStep>("s");
    QTest::addColumn<bool>("limitedMenus");
    QTest::addColumn<qint64>("ceiling");

    // Items: totals 1000 and 2555.
    QTest::newRow("invalid discount") << Discount() << DiscountStep() << false << qint64(0);
    QTest::newRow("inactive discount") << discount(1000, 300, false) << DiscountStep() << false
                                       << qint64(0);
    QTest::newRow("percent 0 gives the sum") << discount(0, 500) << DiscountStep() << false
                                             << qint64(500);
    // A discount percent of 0 settles the result before the step is looked at: 20 % of the items
    // would be 711, yet the sum of 500 is returned.
    QTest::newRow("percent 0 ignores the steps") << discount(0, 500, true, true) << step(2000)
                                                 << false << qint64(500);
    QTest::newRow("10 %: 100 + 255.5 up") << discount(1000, 0) << DiscountStep() << false
                                          << qint64(356);
    // 356 from the percent plus 300 once gives 656; adding the sum for both items would give 956.
    QTest::newRow("the sum counts once") << discount(1000, 300) << DiscountStep() << false
                                         << qint64(656);
    // 20 % of 1000 and 2555 is 200 + 511 = 711, in place of the 356 that the discount's own 10 %
    // would give.
    QTest::newRow("the step's percent") << discount(1000, 0, true, true) << step(2000) << false
                                        << qint64(711);
    QTest::newRow("an empty step keeps the discount's")
        << discount(1000, 0, true, true) << DiscountStep() << false << qint64(356);
    // Menu 1 cuts the first item's 10 % to 5 %, so 50 instead of 100. The second item keeps its
    // full 10 %, 255.5 rounded up to 256.
    QTest::newRow("menu limit; unknown menu 100 %")
        << discount(1000, 0) << DiscountStep() << true << qint64(50 + 256);
}

void TstBonusMath::ceiling()
{
    QFETCH(Discount, d);
    QFETCH(DiscountStep, s);
    QFETCH(bool, limitedMenus);
    QFETCH(qint64, ceiling);

    // An empty lookup stands for no menu limits at all, which differs from a lookup that answers
    // with an unknown menu.
    const MenuLookup lookup = limitedMenus ? limitedFirstMenu() : MenuLookup();
    QCOMPARE(BonusMath::calculateBonusesForClient(d, s, itemsOf({1000, 2555}), lookup), ceiling);
}

void TstBonusMath::sumsIncludeDeletedItems()
{
    QList<ReceiptItem> items = itemsOf({100, 200, 300});
    items[0].replenishment_bonus = 10;
    items[1].replenishment_bonus = 20;
    items[1].deleted_at = 4;
    // Above the 32-bit range, so a sum kept in an int would show up here.
    items[2].expense_bonus = 5000000000LL;
    items[1].expense_bonus = 7;
    QCOMPARE(BonusMath::sumReplenishmentBonuses(items), qint64(30));
    QCOMPARE(BonusMath::sumExpenseBonuses(items), qint64(5000000007LL));
    QCOMPARE(BonusMath::sumExpenseBonuses({}), qint64(0));
}

void TstBonusMath::maxCanExpense_data()
{
    QTest::addColumn<Discount>("d");
    QTest::addColumn<bool>("limitedMenus");
    QTest::addColumn<qint64>("most");

    // Inactive and with percent 0, so just the payment limit can affect the result. It holds even
    // though the discount itself grants nothing.
    Discount limited = discount(0, 0, false);
    limited.maximum_payment_with_bonus = 1250;
    // Items: totals 1000 and 2555.
    QTest::newRow("no discount: whole totals") << Discount() << false << qint64(3555);
    // The limit loses its fraction before it is applied: 12 % gives 120 and 306.6, rounded to 307.
    // With 12.5 % the first item alone would give 125.
    QTest::newRow("1250 counts as 12 %, inactive or not") << limited << false
                                                          << qint64(120 + 307);
    QTest::newRow("menu 5.5 % counts as 5 %") << Discount() << true << qint64(50 + 2555);
    // The limits are compared item by item: the first takes the menu's 5 % over the discount's 12
    // %, the second has just the 12 %.
    QTest::newRow("the smaller limit") << limited << true << qint64(50 + 307);
}

void TstBonusMath::maxCanExpense()
{
    QFETCH(Discount, d);
    QFETCH(bool, limitedMenus);
    QFETCH(qint64, most);

    const MenuLookup lookup = limitedMenus ? limitedFirstMenu() : MenuLookup();
    QCOMPARE(BonusMath::maxCanExpenseBonuses(itemsOf({1000, 2555}), d, lookup), most);
}

void TstBonusMath::replenishment_data()
{
    QTest::addColumn<Discount>("d");
    QTest::addColumn<DiscountStep>("s");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("limitedMenus");
    QTest::addColumn<Amounts>("totals");
    QTest::addColumn<Amounts>("bonuses");

    // Every item starts with replenishment_bonus 1000.
    QTest::newRow("10 % credited")
        << discount(1000, 0) << DiscountStep() << true << false << Amounts{1000, 2555}
        << Amounts{1100, 1256};
    // Mirrors the row above with the same rounded shares of 100 and 256, so crediting and then
    // taking back returns to the starting value.
    QTest::newRow("10 % taken back")
        << discount(1000, 0) << DiscountStep() << false << false << Amounts{1000, 2555}
        << Amounts{900, 744};
    QTest::newRow("whole percent: 10.99 % counts as 10 %")
        << discount(1099, 0) << DiscountStep() << true << false << Amounts{1000}
        << Amounts{1100};
    // The first item carries the whole fixed sum: 1000 + 100 + 300 = 1400. The others get their
    // percent alone, 256 and 50.
    QTest::newRow("fixed sum once per call")
        << discount(1000, 300) << DiscountStep() << true << false << Amounts{1000, 2555, 500}
        << Amounts{1400, 1256, 1050};
    QTest::newRow("fixed sum taken back once")
        << discount(0, 300) << DiscountStep() << false << false << Amounts{1000, 2555}
        << Amounts{700, 1000};
    // The 5 % limit of menu 1 carries over to the second item: 5 % of 2555 is 127.75, rounded to
    // 128. The ceiling test differs here, since there an unknown menu leaves the full percent.
    QTest::newRow("unknown menu keeps the cap before it")
        << discount(1000, 0) << DiscountStep() << true << true << Amounts{1000, 2555}
        << Amounts{1050, 1128};
    // The ceiling comes from the discount's own percent of 0 and is therefore its sum, 100. The
    // first item gains 200 in total, and the second gains nothing although 20 % of it would be
    // 511.
    QTest::newRow("step percent within the ceiling of the sum")
        << discount(0, 100, true, true) << step(2000) << true << false << Amounts{1000, 2555}
        << Amounts{1200, 1000};
}

void TstBonusMath::replenishment()
{
    QFETCH(Discount, d);
    QFETCH(DiscountStep, s);
    QFETCH(bool, add);
    QFETCH(bool, limitedMenus);
    QFETCH(Amounts, totals);
    QFETCH(Amounts, bonuses);

    QList<ReceiptItem> items = itemsOf(totals);
    // A non-zero start tells adding and subtracting apart from overwriting the field.
    for (ReceiptItem &it : items)
        it.replenishment_bonus = 1000;
    const MenuLookup lookup = limitedMenus ? limitedFirstMenu() : MenuLookup();

    // The stamp comes from the clock in whole seconds, so it is checked against a range; an exact
    // comparison could fail when a second passes during the call.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QList<ReceiptItem> out = BonusMath::accureReplenishmentBonus(items, d, s, add, lookup);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QCOMPARE(out.size(), items.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        QCOMPARE(out.at(i).uuid, items.at(i).uuid);
        QCOMPARE(out.at(i).replenishment_bonus, bonuses.at(i));
        QCOMPARE(out.at(i).total, items.at(i).total);
        QVERIFY(out.at(i).updated_at >= before && out.at(i).updated_at <= after);
        // Repeats the choice of percent made for the call, so that the expected change flags can
        // be derived for each row.
        const int percent = d.is_steps && s.isValid() ? s.percent : d.percent;
        // A field counts as written even when its value stays the same: with a step of 20 % the
        // second item keeps 1000 but is still flagged. With percent 0 just the first item is
        // flagged, for the fixed sum, while updated_at moves on all items.
        const bool written = percent != 0 || (i == 0 && d.sum != 0);
        QCOMPARE(changedKeys(out.at(i)),
                 written ? keys({"replenishment_bonus"}) : QSet<QString>());
    }
}

void TstBonusMath::replenishmentLeavesItemsOfAnUnusableDiscount()
{
    const QList<ReceiptItem> items = itemsOf({1000, 2555});
    // Here even updated_at stays as it was, unlike a usable discount that adds nothing to an item.
    for (const Discount &d : {Discount(), discount(1000, 300, false)}) {
        const QList<ReceiptItem> out =
            BonusMath::accureReplenishmentBonus(items, d, DiscountStep(), true, {});
        QCOMPARE(out.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(out.at(i).deepEqual(items.at(i)));
            QCOMPARE(out.at(i).updated_at, items.at(i).updated_at);
            QCOMPARE(out.at(i).changedMask, quint64(0));
        }
    }
    QVERIFY(BonusMath::accureReplenishmentBonus({}, discount(1000, 0), DiscountStep(), true, {})
                .isEmpty());
}

void TstBonusMath::expense_data()
{
    QTest::addColumn<Amounts>("totals");
    QTest::addColumn<Amounts>("spent");  // expense_bonus before
    QTest::addColumn<double>("quantity");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("limitedMenus");
    QTest::addColumn<Amounts>("expense");
    QTest::addColumn<Amounts>("newTotals");
    QTest::addColumn<Amounts>("newPrices");

    // 300 / 1000 of 101 is 30.3, rounded to 30, and the last item takes the other 71, so the
    // shares add up to the amount.
    QTest::newRow("worked example") << Amounts{300, 700} << Amounts{0, 0} << 1.0 << qint64(101)
                                    << true << false << Amounts{30, 71} << Amounts{270, 629}
                                    << Amounts{270, 629};
    // The exact reverse of the row above: the same split of 101 is found from the reduced totals,
    // and expenses, totals and prices return to their start.
    QTest::newRow("given back") << Amounts{270, 629} << Amounts{30, 71} << 1.0 << qint64(101)
                                << false << false << Amounts{0, 0} << Amounts{300, 700}
                                << Amounts{300, 700};
    // The total of 950 already has the earlier 50 taken off, so it drops by the new 100 alone
    // while expense_bonus grows to 150.
    QTest::newRow("earlier spending is not taken again")
        << Amounts{950} << Amounts{50} << 1.0 << qint64(100) << true << false << Amounts{150}
        << Amounts{850} << Amounts{850};
    // The unit price is reduced by the rounded share per unit: 101 / 2 = 50.5 becomes 51, and 500
    // - 51 = 449. Rounding 899 / 2 the same way would give 450.
    QTest::newRow("unit price by quantity, half away from zero")
        << Amounts{1000} << Amounts{0} << 2.0 << qint64(101) << true << false << Amounts{101}
        << Amounts{899} << Amounts{449};
    // The menu's 5.5 % counts as 5 %, which allows 50 on each item; the other 900 of the amount is
    // not spent.
    QTest::newRow("unknown menu keeps the cap before it, whole percent")
        << Amounts{1000, 1000} << Amounts{0, 0} << 1.0 << qint64(1000) << true << true
        << Amounts{50, 50} << Amounts{950, 950} << Amounts{950, 950};
    // Two thirds round up to 1 for each of the first two items. That uses up the amount of 2, so
    // the last item gets 0.
    QTest::newRow("last item ignores the others' rounding")
        << Amounts{1, 1, 1} << Amounts{0, 0, 0} << 1.0 << qint64(2) << true << false
        << Amounts{1, 1, 0} << Amounts{0, 0, 1} << Amounts{0, 0, 1};
    // The amount exceeds the receipt, so both items stop at their own total and 1000 remains
    // unspent.
    QTest::newRow("last item within its cap")
        << Amounts{300, 700} << Amounts{0, 0} << 1.0 << qint64(2000) << true << false
        << Amounts{300, 700} << Amounts{0, 0} << Amounts{0, 0};
}

void TstBonusMath::expense()
{
    QFETCH(Amounts, totals);
    QFETCH(Amounts, spent);
    QFETCH(double, quantity);
    QFETCH(qint64, amount);
    QFETCH(bool, add);
    QFETCH(bool, limitedMenus);
    QFETCH(Amounts, expense);
    QFETCH(Amounts, newTotals);
    QFETCH(Amounts, newPrices);

    QList<ReceiptItem> items = itemsOf(totals);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i].expense_bonus = spent.at(i);
        items[i].quantity = quantity;
        // Keeps price and total consistent for the row's quantity, for example 1000 / 2 = 500,
        // because the new price is derived from the old one.
        items[i].price = qint64(double(totals.at(i)) / quantity);
    }
    const MenuLookup lookup = limitedMenus ? limitedFirstMenu() : MenuLookup();

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const ExpenseBonusResult out = BonusMath::accureExpenseBonus(items, amount, add, lookup);
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    QVERIFY(out.undivided.isEmpty());
    QCOMPARE(out.items.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ReceiptItem &it = out.items.at(i);
        QCOMPARE(it.expense_bonus, expense.at(i));
        QCOMPARE(it.total, newTotals.at(i));
        QCOMPARE(it.price, newPrices.at(i));
        QVERIFY(it.updated_at >= before && it.updated_at <= after);
        QCOMPARE(changedKeys(it), keys({"expense_bonus", "price", "total"}));
    }
}

void TstBonusMath::expenseWithZeroDivisors()
{
    // Totals that add up to 0: no proportional share, said so.
    QList<ReceiptItem> items = itemsOf({500, -500});
    ExpenseBonusResult out = BonusMath::accureExpenseBonus(items, 100, true, {});
    QCOMPARE(out.undivided, (QStringList{QStringLiteral("i0"), QStringLiteral("i1")}));
    QCOMPARE(out.items.at(0).expense_bonus, qint64(0));
    QCOMPARE(out.items.at(0).total, qint64(500));
    // The last item's cap of a negative total is negative.
    QCOMPARE(out.items.at(1).expense_bonus, qint64(-500));

    // A zero quantity: the unit price stays, said so.
    items = itemsOf({1000, 1000});
    // Just the unit price needs the quantity. The bonus is split by totals, so this item still
    // gets half of 100 and its total drops to 950.
    items[0].quantity = 0.0;
    out = BonusMath::accureExpenseBonus(items, 100, true, {});
    QCOMPARE(out.undivided, QStringList{QStringLiteral("i0")});
    QCOMPARE(out.items.at(0).expense_bonus, qint64(50));
    QCOMPARE(out.items.at(0).total, qint64(950));
    QCOMPARE(out.items.at(0).price, qint64(1000));
    QCOMPARE(out.items.at(1).price, qint64(950));

    QVERIFY(BonusMath::accureExpenseBonus({}, 100, true, {}).items.isEmpty());
}

// The tests need no GUI, and the moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TstBonusMath)
#include "tst_bonusmath.moc"
