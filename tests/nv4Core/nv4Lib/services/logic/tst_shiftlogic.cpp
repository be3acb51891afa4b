/*
 * Checks which orders, receipts and shifts the ShiftLogic queries pick, and how they derive the
 * numbers they return. LogicService().personalShift(key) binds a key; some queries treat it as a
 * shift or parent uuid, while others, such as lastGeneral(), must give the same answer whatever it
 * is. Each test seeds its rows, runs the query through LOGIC_BOTH and compares the variable which
 * that macro fills. The tests share one database, and init() clears it before each function and
 * data row. Seeds are often inserted out of order or differ in one column, so that sorting by the
 * wrong column or losing a filter changes the result.
 */
#include <QTest>

#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

// Qt Test runs the slots in the order of declaration, but none relies on rows of an earlier one,
// because init() clears them.
class TstShiftLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void ordersAndReceiptsOfTheShift();
    void numberUnpaidOrders();
    void numberOrdersWithUnpaidReceipt();
    void maxOrderNumber_data();
    void maxOrderNumber();
    void maxOrderNumberWithoutOrders();
    void previosOrder_data();
    void previosOrder();
    void previosOrderLooksOnlyInTheBoundShift();
    void lastGeneralAndNextGeneralNumber_data();
    void lastGeneralAndNextGeneralNumber();
    void personalByUserId();
    void shiftByUuid();
    void personalShifts();
    void nextPersonalShiftNumber();
    void numberReceipt_data();
    void numberReceipt();

private:
    std::unique_ptr<LogicDatabase> m_db;
};

void TstShiftLogic::initTestCase()
{
    setApplicationNames("tst_shiftlogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstShiftLogic::cleanupTestCase()
{
    m_db.reset();
}

void TstShiftLogic::init()
{
    // Waiting comes before clearing, so that no pool task from the previous test is still at work
    // on the rows being removed.
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

void TstShiftLogic::ordersAndReceiptsOfTheShift()
{
    QVERIFY(seedOrder(*m_db, "o-1", {{"shift_uuid", "s-1"}}));
    QVERIFY(seedOrder(*m_db, "o-2", {{"shift_uuid", "s-1"}, {"deleted_at", 4}}));
    QVERIFY(seedOrder(*m_db, "o-3", {{"shift_uuid", "s-2"}}));
    QVERIFY(seedReceipt(*m_db, "r-1", "o-1", {{"shift_uuid", "s-1"}}));
    QVERIFY(seedReceipt(*m_db, "r-2", "o-1", {{"shift_uuid", "s-1"}, {"deleted_at", 4}}));
    QVERIFY(seedReceipt(*m_db, "r-3", "o-3", {{"shift_uuid", "s-2"}}));
    // One const object serves both queries, so orders() and receipts() have to remain const
    // members.
    const ShiftLogic logic = LogicService().personalShift("s-1");
    LOGIC_BOTH(orders, logic.orders());
    QCOMPARE(uuids(orders), QStringList{"o-1"});
    LOGIC_BOTH(receipts, logic.receipts());
    QCOMPARE(uuids(receipts), QStringList{"r-1"});
    // An empty uuid must select nothing; it does not mean every shift.
    LOGIC_BOTH(none, LogicService().personalShift("").orders());
    QVERIFY(none.isEmpty());
}

void TstShiftLogic::numberUnpaidOrders()
{
    // Only "o-1" and "o-5" qualify: "o-2" is paid, "o-3" is deleted and "o-4" is in another shift.
    // Seeds that name no shift count as part of "s-1".
    QVERIFY(seedOrder(*m_db, "o-1", {{"number", "1"}, {"is_paid", 0}}));
    QVERIFY(seedOrder(*m_db, "o-2", {{"number", "2"}, {"is_paid", 1}}));
    QVERIFY(seedOrder(*m_db, "o-3", {{"number", "3"}, {"is_paid", 0}, {"deleted_at", 9}}));
    QVERIFY(seedOrder(*m_db, "o-4", {{"number", "4"}, {"is_paid", 0}, {"shift_uuid", "s-2"}}));
    // No number is given here. The order is still reported, as an empty string, rather than
    // dropped.
    QVERIFY(seedOrder(*m_db, "o-5", {{"is_paid", 0}}));
    LOGIC_BOTH(numbers, LogicService().personalShift("s-1").numberUnpaidOrders());
    QStringList sorted = numbers;
    sorted.sort();
    QCOMPARE(sorted, (QStringList{"", "1"}));
}

void TstShiftLogic::numberOrdersWithUnpaidReceipt()
{
    // The numbers are stored as text, where "10" sorts before "9"; the expected list needs them
    // compared as numbers.
    QVERIFY(seedOrder(*m_db, "o-9", {{"number", "9"}}));
    QVERIFY(seedOrder(*m_db, "o-10", {{"number", "10"}}));
    QVERIFY(seedOrder(*m_db, "o-2", {{"number", "2"}}));
    QVERIFY(seedOrder(*m_db, "o-3", {{"number", "3"}}));
    // Order 10 with two unpaid receipts is listed once; 9 before 10.
    QVERIFY(seedReceipt(*m_db, "r-10a", "o-10", {{"is_paid", 0}}));
    QVERIFY(seedReceipt(*m_db, "r-10b", "o-10", {{"is_paid", 0}}));
    QVERIFY(seedReceipt(*m_db, "r-9", "o-9", {{"is_paid", 0}}));
    // Order 2: paid or deleted only. Order 3: unpaid in another shift.
    QVERIFY(seedReceipt(*m_db, "r-2a", "o-2", {{"is_paid", 1}}));
    QVERIFY(seedReceipt(*m_db, "r-2b", "o-2", {{"is_paid", 0}, {"deleted_at", 3}}));
    QVERIFY(seedReceipt(*m_db, "r-3", "o-3", {{"is_paid", 0}, {"shift_uuid", "s-2"}}));
    // An unpaid receipt whose order row is missing gives nothing.
    QVERIFY(seedReceipt(*m_db, "r-x", "o-missing", {{"is_paid", 0}}));
    LOGIC_BOTH(numbers, LogicService().personalShift("s-1").numberOrdersWithUnpaidReceipt());
    // Compared without sorting, because the order is part of the result here. The receipts of
    // order 10 were inserted first, so insertion order would not pass.
    QCOMPARE(numbers, (QStringList{"9", "10"}));
}

void TstShiftLogic::maxOrderNumber_data()
{
    // withDeleted also admits deleted orders, and inShift limits the search to the bound shift.
    // What comes back is the number of the newest order by created_at, not the largest number.
    QTest::addColumn<bool>("withDeleted");
    QTest::addColumn<bool>("inShift");
    QTest::addColumn<QString>("expected");
    // Orders by created_at: "12" (s-1, 10), "7" (s-1, 20), "30" (s-1,
    // deleted, 30), "5" (s-2, 40), "99" (s-2, deleted, 50).
    QTest::newRow("live, every shift") << false << false << "5";
    // Live orders of "s-1" are "12" at 10 and "7" at 20, so the later "7" wins although 12 is
    // larger.
    QTest::newRow("live, bound shift") << false << true << "7";
    QTest::newRow("with deleted, every shift") << true << false << "99";
    QTest::newRow("with deleted, bound shift") << true << true << "30";
}

void TstShiftLogic::maxOrderNumber()
{
    QFETCH(bool, withDeleted);
    QFETCH(bool, inShift);
    QFETCH(QString, expected);
    QVERIFY(seedOrder(*m_db, "o-12", {{"number", "12"}, {"created_at", 10}}));
    QVERIFY(seedOrder(*m_db, "o-7", {{"number", "7"}, {"created_at", 20}}));
    QVERIFY(seedOrder(*m_db, "o-30", {{"number", "30"}, {"created_at", 30}, {"deleted_at", 31}}));
    QVERIFY(seedOrder(*m_db, "o-5", {{"number", "5"}, {"created_at", 40}, {"shift_uuid", "s-2"}}));
    QVERIFY(seedOrder(*m_db, "o-99", {{"number", "99"}, {"created_at", 50}, {"shift_uuid", "s-2"}, {"deleted_at", 51}}));
    // The newest row of all, but without a number. It has to be passed over, or every data row
    // would yield an empty result.
    QVERIFY(seedOrder(*m_db, "o-null", {{"created_at", 60}}));
    LOGIC_BOTH(number, LogicService().personalShift("s-1").maxOrderNumber(withDeleted, inShift));
    QCOMPARE(number, expected);
}

void TstShiftLogic::maxOrderNumberWithoutOrders()
{
    // With no numbered order to use, the answer is the text "0" and not an empty string.
    QVERIFY(seedOrder(*m_db, "o-null", {{"created_at", 60}}));
    LOGIC_BOTH(number, LogicService().personalShift("s-1").maxOrderNumber(false, true));
    QCOMPARE(number, QStringLiteral("0"));
}

void TstShiftLogic::previosOrder_data()
{
    QTest::addColumn<QStringList>("numbers");  // orders "o-<number>" in shift s-1
    QTest::addColumn<QString>("of");
    QTest::addColumn<QString>("expected");  // uuid, empty for a default Order
    QTest::newRow("1,2,3: 2 -> 1") << QStringList{"1", "2", "3"} << "o-2" << "o-1";
    QTest::newRow("1,2,3: 3 -> 2") << QStringList{"1", "2", "3"} << "o-3" << "o-2";
    // The smallest number has nothing before it, so the search turns to the next one up: 1 + 1 =
    // 2.
    QTest::newRow("1,2,3: 1 -> 2") << QStringList{"1", "2", "3"} << "o-1" << "o-2";
    // Numeric steps across a change in length: 9 is the smallest and leads to 9 + 1 = 10, and in
    // the next row 10 - 1 = 9.
    QTest::newRow("9,10: 9 -> 10") << QStringList{"9", "10"} << "o-9" << "o-10";
    QTest::newRow("9,10: 10 -> 9") << QStringList{"9", "10"} << "o-10" << "o-9";
    // Order 4 is the smallest, so 5 is looked for; no such order exists and a default Order with
    // an empty uuid is returned.
    QTest::newRow("single order") << QStringList{"4"} << "o-4" << "";
    QTest::newRow("unknown uuid") << QStringList{"1", "2"} << "o-77" << "";
}

void TstShiftLogic::previosOrder()
{
    QFETCH(QStringList, numbers);
    QFETCH(QString, of);
    QFETCH(QString, expected);
    for (const QString &n : numbers)
        QVERIFY(seedOrder(*m_db, "o-" + n, {{"number", n}}));
    LOGIC_BOTH(order, LogicService().personalShift("s-1").previosOrder(of));
    QCOMPARE(order.uuid, expected);
}

void TstShiftLogic::previosOrderLooksOnlyInTheBoundShift()
{
    // Smallest in s-1 (5) but not among all shifts (3 in s-2): looks for 4.
    QVERIFY(seedOrder(*m_db, "o-5", {{"number", "5"}}));
    QVERIFY(seedOrder(*m_db, "o-6", {{"number", "6"}}));
    QVERIFY(seedOrder(*m_db, "o-3", {{"number", "3"}, {"shift_uuid", "s-2"}}));
    // Number 3 in "s-2" keeps 5 from being the smallest, so the query wants 5 - 1 = 4 and not 5 +
    // 1 = 6. Neither "o-6" nor the order from the other shift may be returned instead.
    LOGIC_BOTH(none, LogicService().personalShift("s-1").previosOrder("o-5"));
    QVERIFY(!none.isValid());
    QVERIFY(seedOrder(*m_db, "o-4", {{"number", "4"}}));
    LOGIC_BOTH(four, LogicService().personalShift("s-1").previosOrder("o-5"));
    QCOMPARE(four.uuid, QStringLiteral("o-4"));
    // A deleted reference order gives nothing; a deleted target is skipped.
    QVERIFY(m_db->exec("UPDATE `order` SET deleted_at = 1 WHERE uuid = 'o-6'"));
    // Were "o-6" still live, 6 - 1 = 5 would find "o-5", so the empty result comes from the
    // deletion alone.
    LOGIC_BOTH(deleted, LogicService().personalShift("s-1").previosOrder("o-6"));
    QVERIFY(!deleted.isValid());
}

void TstShiftLogic::lastGeneralAndNextGeneralNumber_data()
{
    // A flat list that the test reads in groups of four.
    QTest::addColumn<QVariantList>("shifts");  // {uuid, type, number, created_at} ...
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("next");
    QTest::newRow("none") << QVariantList{} << "" << 1;
    // The last general shift is the newest by created_at, and the next number follows from it: 7 +
    // 1 = 8, even though an older shift has 9.
    QTest::newRow("newest 7, older 9") << QVariantList{"g-9", "general", 9, 100, "g-7", "general", 7, 200} << "g-7"
                                       << 8;
    // The personal shift is newer and has number 40, but only general ones count, so the next
    // number is 3 + 1 = 4.
    QTest::newRow("personal is not general")
        << QVariantList{"g-3", "general", 3, 100, "p-1", "personal", 40, 300} << "g-3" << 4;
    QTest::newRow("closed general counts")
        << QVariantList{"g-1", "general", 1, 100, "g-2", "general", 2, 200} << "g-2" << 3;
}

void TstShiftLogic::lastGeneralAndNextGeneralNumber()
{
    QFETCH(QVariantList, shifts);
    QFETCH(QString, last);
    QFETCH(int, next);
    for (int i = 0; i + 3 < shifts.size(); i += 4) {
        // Every shift is seeded as closed, ten after its creation (200 gives 210), so a query
        // limited to open shifts would find none.
        QVERIFY(seedShift(*m_db, shifts[i].toString(), shifts[i + 1].toString(), shifts[i + 2].toInt(),
                          shifts[i + 3].toLongLong(), {{"closed_at", shifts[i + 3].toLongLong() + 10}}));
    }
    // Both queries work over all shifts, so the bound key must make no difference.
    for (const QString &key : {QString(), QStringLiteral("anything")}) {
        LOGIC_BOTH(shift, LogicService().personalShift(key).lastGeneral());
        QCOMPARE(shift.uuid, last);
        LOGIC_BOTH(number, LogicService().personalShift(key).nextGeneralShiftNumber());
        QCOMPARE(number, next);
    }
}

void TstShiftLogic::personalByUserId()
{
    QVERIFY(seedShift(*m_db, "g-1", "general", 1, 100));
    QVERIFY(seedShift(*m_db, "g-2", "general", 2, 200));
    // For user 5 under "g-1" the candidates are "p-a" at 110 and "p-b" at 120. The later one wins
    // although it is closed; "p-c" is newer still but has another parent, and "p-d" belongs to
    // user 6.
    QVERIFY(seedShift(*m_db, "p-a", "personal", 1, 110, {{"user_id", 5}, {"parent_uuid", "g-1"}}));
    QVERIFY(seedShift(*m_db, "p-b", "personal", 2, 120, {{"user_id", 5}, {"parent_uuid", "g-1"}, {"closed_at", 130}}));
    QVERIFY(seedShift(*m_db, "p-c", "personal", 3, 210, {{"user_id", 5}, {"parent_uuid", "g-2"}}));
    QVERIFY(seedShift(*m_db, "p-d", "personal", 1, 140, {{"user_id", 6}, {"parent_uuid", "g-1"}}));
    LOGIC_BOTH(newest, LogicService().personalShift("g-1").personalByUserId(5));
    QCOMPARE(newest.uuid, QStringLiteral("p-b"));
    QCOMPARE(newest.closed_at, Q_INT64_C(130));
    QCOMPARE(newest.user_id, 5);
    QCOMPARE(newest.parent_uuid, QStringLiteral("g-1"));
    LOGIC_BOTH(other, LogicService().personalShift("g-1").personalByUserId(7));
    QVERIFY(!other.isValid());
    // User 5 does have shifts, but none under "g-3", so the parent condition alone empties this
    // result.
    LOGIC_BOTH(underOther, LogicService().personalShift("g-3").personalByUserId(5));
    QVERIFY(!underOther.isValid());
}

void TstShiftLogic::shiftByUuid()
{
    // Both timestamps exceed the signed 32-bit range, and they differ by one so that mixing up the
    // two columns would show.
    QVERIFY(seedShift(*m_db, "g-1", "general", 4, 100,
                      {{"created_amount", 150000}, {"closed_at", 4102444800LL}, {"updated_at", 4102444801LL}}));
    LOGIC_BOTH(shift, LogicService().personalShift("g-1").shift());
    QCOMPARE(shift.uuid, QStringLiteral("g-1"));
    QCOMPARE(shift.type, Shift::GENERAL_TYPE);
    QCOMPARE(shift.number, 4);
    QCOMPARE(shift.created_amount, Q_INT64_C(150000));
    QCOMPARE(shift.closed_at, Q_INT64_C(4102444800));
    QCOMPARE(shift.updated_at, Q_INT64_C(4102444801));
    LOGIC_BOTH(missing, LogicService().personalShift("g-2").shift());
    QVERIFY(!missing.isValid());
}

void TstShiftLogic::personalShifts()
{
    QVERIFY(seedShift(*m_db, "g-1", "general", 1, 100));
    QVERIFY(seedShift(*m_db, "p-open", "personal", 1, 110, {{"parent_uuid", "g-1"}, {"user_id", 5}}));
    QVERIFY(seedShift(*m_db, "p-closed", "personal", 2, 120, {{"parent_uuid", "g-1"}, {"closed_at", 125}}));
    // Of type general, yet expected in the result: personalShifts() selects open shifts by
    // parent_uuid and does not look at the type.
    QVERIFY(seedShift(*m_db, "odd-open", "general", 3, 130, {{"parent_uuid", "g-1"}}));
    QVERIFY(seedShift(*m_db, "p-other", "personal", 1, 140, {{"parent_uuid", "g-2"}}));
    LOGIC_BOTH(open, LogicService().personalShift("g-1").personalShifts());
    QCOMPARE(sortedUuids(open), (QStringList{"odd-open", "p-open"}));
}

void TstShiftLogic::nextPersonalShiftNumber()
{
    // User 5's newest personal shift is "p-2" with number 2, so the next is 3. Taking the highest
    // number would give 4 + 1 = 5, and counting the general shift would give 21.
    QVERIFY(seedShift(*m_db, "p-1", "personal", 4, 110, {{"parent_uuid", "g-1"}, {"user_id", 5}}));
    QVERIFY(seedShift(*m_db, "p-2", "personal", 2, 210, {{"parent_uuid", "g-2"}, {"user_id", 5}}));
    QVERIFY(seedShift(*m_db, "p-3", "personal", 9, 310, {{"parent_uuid", "g-2"}, {"user_id", 6}}));
    QVERIFY(seedShift(*m_db, "g-3", "general", 20, 400, {{"user_id", 5}}));
    // The bound key matches no shift, here and with the empty key below, because the numbering
    // follows the user across all parents.
    LOGIC_BOTH(five, LogicService().personalShift("g-9").nextPersonalShiftNumber(5));
    QCOMPARE(five, 3);
    LOGIC_BOTH(six, LogicService().personalShift("").nextPersonalShiftNumber(6));
    QCOMPARE(six, 10);
    // A user without personal shifts starts at 1.
    LOGIC_BOTH(seven, LogicService().personalShift("g-1").nextPersonalShiftNumber(7));
    QCOMPARE(seven, 1);
}

void TstShiftLogic::numberReceipt_data()
{
    // Positions count from 1, by created_at, over the live receipts of the bound shift.
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<int>("position");
    QTest::newRow("first") << "r-a" << 1;
    QTest::newRow("second") << "r-b" << 2;
    // The live receipts are at 100, 200 and 300; the deleted one at 250 is not counted, which
    // makes this the third and not the fourth.
    QTest::newRow("third, after a deleted one") << "r-d" << 3;
    // A receipt that is not among the counted ones yields 1, the same value as the first receipt,
    // so callers cannot tell the two apart by the result.
    QTest::newRow("deleted") << "r-c" << 1;
    QTest::newRow("other shift") << "r-x" << 1;
    QTest::newRow("absent") << "r-none" << 1;
}

void TstShiftLogic::numberReceipt()
{
    QFETCH(QString, receipt);
    QFETCH(int, position);
    // Inserted before the older "r-a", so counting in insertion order would swap the first two
    // positions.
    QVERIFY(seedReceipt(*m_db, "r-b", "o-1", {{"created_at", 200}}));
    QVERIFY(seedReceipt(*m_db, "r-a", "o-1", {{"created_at", 100}}));
    QVERIFY(seedReceipt(*m_db, "r-c", "o-1", {{"created_at", 250}, {"deleted_at", 260}}));
    QVERIFY(seedReceipt(*m_db, "r-d", "o-2", {{"created_at", 300}}));
    // The oldest receipt of all, in another shift; if it were counted, "r-a" would move to
    // position 2.
    QVERIFY(seedReceipt(*m_db, "r-x", "o-3", {{"created_at", 50}, {"shift_uuid", "s-2"}}));
    LOGIC_BOTH(value, LogicService().personalShift("s-1").numberReceipt(receipt));
    QCOMPARE(value, position);
}

// Creates a QCoreApplication rather than a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TstShiftLogic)
#include "tst_shiftlogic.moc"
