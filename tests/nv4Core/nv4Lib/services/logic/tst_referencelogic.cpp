/*
 * Checks the read queries reached through LogicService against rows that the tests write into one
 * shared LogicDatabase. A test seeds its rows, builds a query object from a key, runs it through
 * LOGIC_BOTH, which leaves the result in the variable named by the first argument, and compares
 * ids or fields. The database lives from initTestCase() to cleanupTestCase(), and init() empties
 * it before each test function and each data row, so ids and uuids can be reused. Many seeded rows
 * differ from a wanted one only in a column such as deleted_at, so a query that loses a condition
 * returns one row too many.
 */
#include <QTest>

#include <memory>

#include "logictestsupport.h"
#include "services/logic/logicservice.h"

using namespace logictest;

// The query objects over order statuses, clients, payments, payment types,
// departments, bookings and tables.
class TstReferenceLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void firstActive_data();
    void firstActive();
    void orderStatusByName_data();
    void orderStatusByName();
    void clients();
    void clientDiscount_data();
    void clientDiscount();
    void receiptPayments();
    void paymentTypes();
    void departments();
    void tableBooking();
    void table();

private:
    // Dereferenced by every test, so it must stay set from initTestCase() until cleanupTestCase().
    std::unique_ptr<LogicDatabase> m_db;
};

void TstReferenceLogic::initTestCase()
{
    setApplicationNames("tst_referencelogic");
    m_db = std::make_unique<LogicDatabase>();
}

void TstReferenceLogic::cleanupTestCase()
{
    m_db.reset();
}

void TstReferenceLogic::init()
{
    // Qt Test calls init() before each data row as well. Tasks left in the pool must end first, or
    // they could still use the tables while these are being cleared.
    QThreadPool::globalInstance()->waitForDone();
    m_db->clear();
}

void TstReferenceLogic::firstActive_data()
{
    // A flat list that firstActive() reads in groups of three.
    QTest::addColumn<QVariantList>("statuses");  // {id, name, is_active} ...
    QTest::addColumn<QString>("expected");
    // Ids 2 and 3 are active, so 2 wins and gives "b". Taking the first inserted row would give
    // "c", and ignoring is_active would give "a".
    QTest::newRow("smallest active id") << QVariantList{3, "c", 1, 1, "a", 0, 2, "b", 1} << "b";
    // An is_active of 2 does not count as active, so a plain non-zero test in the query would fail
    // here.
    QTest::newRow("none active") << QVariantList{1, "a", 0, 2, "b", 2} << "";
    QTest::newRow("empty table") << QVariantList{} << "";
}

void TstReferenceLogic::firstActive()
{
    QFETCH(QVariantList, statuses);
    QFETCH(QString, expected);
    // The bound i + 2 keeps all three reads inside the list: nine values give i = 0, 3 and 6, and
    // an empty list inserts nothing.
    for (int i = 0; i + 2 < statuses.size(); i += 3)
        QVERIFY(m_db->insert("order_status", {{"id", statuses[i]}, {"name", statuses[i + 1]}, {"is_active", statuses[i + 2]}}));
    // firstActive() must not depend on the key its object was built with; "a" even names an
    // inactive status in the first two data rows.
    for (const QString &key : {QString(), QStringLiteral("a")}) {
        LOGIC_BOTH(name, LogicService().orderStatus(key).firstActive());
        QCOMPARE(name, expected);
    }
}

void TstReferenceLogic::orderStatusByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    // The lookup by name does not filter on is_active, unlike firstActive().
    QTest::newRow("inactive status") << "given" << 2;
    QTest::newRow("active status") << "packaged" << 1;
    // Names match by exact case. An expected id of 0 stands for a default status, for which
    // isValid() is false.
    QTest::newRow("letter case differs") << "Packaged" << 0;
    QTest::newRow("empty name") << "" << 0;
}

void TstReferenceLogic::orderStatusByName()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    // The updated_at value is above 2147483647, so reading it through a signed 32-bit integer
    // would break the comparison below.
    QVERIFY(m_db->insert("order_status", {{"id", 1}, {"name", "packaged"}, {"title", "Упакован"}, {"color", "#fff"},
                                          {"is_active", 1}, {"created_at", 10}, {"updated_at", 4102444800LL}}));
    QVERIFY(m_db->insert("order_status", {{"id", 2}, {"name", "given"}, {"is_active", 0}}));
    LOGIC_BOTH(status, LogicService().orderStatus(name).orderStatus());
    QCOMPARE(status.id, id);
    QCOMPARE(status.isValid(), id != 0);
    // Only the "packaged" row is seeded with a title and a color, so the field checks are limited
    // to it.
    if (id == 1) {
        QCOMPARE(status.title, QStringLiteral("Упакован"));
        QCOMPARE(status.color, QStringLiteral("#fff"));
        QVERIFY(status.is_active);
        QCOMPARE(status.updated_at, Q_INT64_C(4102444800));
    }
}

void TstReferenceLogic::clients()
{
    // A null QVariant leaves deleted_at NULL, which marks a live client; a number marks a deleted
    // one. The balance of 5000000000 does not fit in 32 bits.
    auto client = [this](const QString &uuid, const QVariant &deletedAt) {
        return m_db->insert("client", {{"uuid", uuid}, {"is_active", 1}, {"is_male", 0}, {"firstname", "Анна"},
                                       {"bonus_balance", 5000000000LL}, {"deleted_at", deletedAt}});
    };
    QVERIFY(client("c-1", QVariant()));
    QVERIFY(client("c-del", 7));
    // Asking for one client by uuid also finds a deleted one, while clients() further down leaves
    // it out.
    LOGIC_BOTH(deleted, LogicService().client("c-del").client());
    QCOMPARE(deleted.uuid, QStringLiteral("c-del"));
    QCOMPARE(deleted.firstname, QStringLiteral("Анна"));
    QCOMPARE(deleted.bonus_balance, Q_INT64_C(5000000000));
    LOGIC_BOTH(missing, LogicService().client("c-9").client());
    QVERIFY(!missing.isValid());
    // The list is the same with an empty key and with the key of a deleted client, so clients()
    // ignores the key.
    for (const QString &key : {QString(), QStringLiteral("c-del")}) {
        LOGIC_BOTH(live, LogicService().client(key).clients());
        QCOMPARE(uuids(live), QStringList{"c-1"});
    }
}

void TstReferenceLogic::clientDiscount_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("discountId");
    QTest::newRow("joined") << "c-1" << 3;
    // Neither side of the join filters on deleted_at: both "c-del" and discount 4 are seeded as
    // deleted.
    QTest::newRow("deleted client and discount still joined") << "c-del" << 4;
    QTest::newRow("NULL discount_id") << "c-none" << 0;
    // "c-lost" refers to discount 77, which is not inserted. A dangling reference ends like a NULL
    // one, in a default discount with id 0.
    QTest::newRow("unknown discount") << "c-lost" << 0;
    QTest::newRow("unknown client") << "c-9" << 0;
}

void TstReferenceLogic::clientDiscount()
{
    QFETCH(QString, client);
    QFETCH(int, discountId);
    auto discount = [this](int id, const QVariant &deletedAt) {
        return m_db->insert("discount", {{"id", id}, {"type", "client_simple"}, {"name", "d"}, {"percent", 500}, {"sum", 0},
                                         {"entity", "non_entity"}, {"entity_io_type", "in"}, {"calc_type", "percent"},
                                         {"deleted_at", deletedAt}});
    };
    // The parameter discountId hides the fetched column of the same name, so the row gets the
    // value passed by the caller and not the expected id.
    auto person = [this](const QString &uuid, const QVariant &discountId, const QVariant &deletedAt) {
        return m_db->insert("client", {{"uuid", uuid}, {"is_active", 1}, {"is_male", 1}, {"discount_id", discountId},
                                       {"deleted_at", deletedAt}});
    };
    QVERIFY(discount(3, QVariant()));
    QVERIFY(discount(4, 8));
    QVERIFY(person("c-1", 3, QVariant()));
    QVERIFY(person("c-del", 4, 8));
    QVERIFY(person("c-none", QVariant(), QVariant()));
    QVERIFY(person("c-lost", 77, QVariant()));
    LOGIC_BOTH(found, LogicService().client(client).discount());
    QCOMPARE(found.id, discountId);
    if (discountId == 3) {
        QCOMPARE(found.percent, 500);
        QCOMPARE(found.type, QStringLiteral("client_simple"));
    }
}

void TstReferenceLogic::receiptPayments()
{
    QVERIFY(seedPayment(*m_db, "p-1", "r-1", {{"amount", 1500}}));
    // Same receipt as "p-1" but deleted: it can be fetched by its own uuid, yet must be absent
    // from both lists below.
    QVERIFY(seedPayment(*m_db, "p-2", "r-1", {{"deleted_at", 3}}));
    QVERIFY(seedPayment(*m_db, "p-3", "r-2"));
    LOGIC_BOTH(deleted, LogicService().receiptPayment("p-2").receiptPayment());
    QCOMPARE(deleted.uuid, QStringLiteral("p-2"));
    QCOMPARE(deleted.deleted_at, Q_INT64_C(3));
    LOGIC_BOTH(missing, LogicService().receiptPayment("p-9").receiptPayment());
    QVERIFY(!missing.isValid());
    for (const QString &key : {QString(), QStringLiteral("p-1")}) {
        LOGIC_BOTH(all, LogicService().receiptPayment(key).receiptPayments());
        QCOMPARE(sortedUuids(all), (QStringList{"p-1", "p-3"}));
        LOGIC_BOTH(ofReceipt, LogicService().receiptPayment(key).byReceipt("r-1"));
        QCOMPARE(uuids(ofReceipt), QStringList{"p-1"});
        // first() needs a non-empty list. The comparison above returns from the test on a
        // mismatch, so this runs only with exactly one payment.
        QCOMPARE(ofReceipt.first().amount, Q_INT64_C(1500));
        LOGIC_BOTH(none, LogicService().receiptPayment(key).byReceipt("r-9"));
        QVERIFY(none.isEmpty());
    }
}

void TstReferenceLogic::paymentTypes()
{
    auto type = [this](int id, const QString &code, const QVariant &active, const QVariant &deletedAt) {
        return m_db->insert("payment_type", {{"id", id}, {"type", code}, {"name", QStringLiteral("pt %1").arg(id)},
                                             {"icon", "cash"}, {"is_active", active}, {"deleted_at", deletedAt}});
    };
    // types() keeps rows whose is_active is 1 and whose deleted_at is NULL, which leaves 1 and 5.
    // Row 2 is inactive, row 3 is deleted and row 4 has a NULL is_active.
    QVERIFY(type(1, "cash", 1, QVariant()));
    QVERIFY(type(2, "cash", 0, QVariant()));
    QVERIFY(type(3, "card", 1, 9));
    QVERIFY(type(4, "card", QVariant(), QVariant()));
    QVERIFY(type(5, "Cash", 1, QVariant()));
    LOGIC_BOTH(active, LogicService().paymentType(0).types());
    QList<int> ids;
    for (const PaymentType &t : active)
        ids << t.id;
    // Sorted because the order of the result is not part of what is checked.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 5}));
    // paymentTypesId() compares only the code, by exact case: inactive row 2 is included, "Cash"
    // in row 5 is not.
    LOGIC_BOTH(cash, LogicService().paymentType(0).paymentTypesId("cash"));
    QList<int> cashIds = cash;
    std::sort(cashIds.begin(), cashIds.end());
    QCOMPARE(cashIds, (QList<int>{1, 2}));
    // The two hits are deleted row 3 and row 4 with its NULL is_active, so neither column filters
    // this query.
    LOGIC_BOTH(card, LogicService().paymentType(3).paymentTypesId("card"));
    QCOMPARE(card.size(), 2);
    LOGIC_BOTH(empty, LogicService().paymentType(0).paymentTypesId(""));
    QVERIFY(empty.isEmpty());
}

void TstReferenceLogic::departments()
{
    QVERIFY(m_db->insert("department", {{"id", 1}, {"name", "Кухня"}}));
    QVERIFY(m_db->insert("department", {{"id", 2}, {"name", "Бар"}, {"deleted_at", 5}}));
    // Key 2 is the deleted department itself; the list still holds only department 1.
    for (int key : {0, 2}) {
        LOGIC_BOTH(list, LogicService().department(key).departments());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().id, 1);
        QCOMPARE(list.first().name, QStringLiteral("Кухня"));
    }
}

void TstReferenceLogic::tableBooking()
{
    // The booking is deleted but must still be found by uuid. The quote in the name has to survive
    // the round trip, and min_order_amount is left out and must read as 0.
    QVERIFY(m_db->insert("table_booking", {{"uuid", "b-1"},
                                           {"order_uuid", "o-1"},
                                           {"number_guests", 3},
                                           {"start_at", "2024-05-01T18:00:00.000+00:00"},
                                           {"name", "O'Neil"},
                                           {"created_at", "2024-05-01T10:00:00.000+00:00"},
                                           {"updated_at", "2024-05-01T11:00:00.000+00:00"},
                                           {"deleted_at", "2024-05-02T10:00:00.000+00:00"}}));
    auto link = [this](const QString &uuid, const QString &booking, const QVariant &deletedAt) {
        return m_db->insert("table_booking_to_table", {{"uuid", uuid}, {"table_booking_uuid", booking}, {"table_uuid", "t-" + uuid},
                                                       {"created_at", "c"}, {"updated_at", "u"}, {"deleted_at", deletedAt}});
    };
    // Only the first two links are expected for "b-1": "l-3" is deleted and "l-4" belongs to
    // another booking.
    QVERIFY(link("l-1", "b-1", QVariant()));
    QVERIFY(link("l-2", "b-1", QVariant()));
    QVERIFY(link("l-3", "b-1", "2024-05-02T10:00:00.000+00:00"));
    QVERIFY(link("l-4", "b-2", QVariant()));

    LOGIC_BOTH(booking, LogicService().tableBooking("b-1").tableBooking());
    QCOMPARE(booking.uuid, QStringLiteral("b-1"));
    QCOMPARE(booking.order_uuid, QStringLiteral("o-1"));
    QCOMPARE(booking.number_guests, 3);
    QCOMPARE(booking.name, QStringLiteral("O'Neil"));
    QCOMPARE(booking.min_order_amount, 0);
    QCOMPARE(booking.created_at, QStringLiteral("2024-05-01T10:00:00.000+00:00"));
    QCOMPARE(booking.updated_at, QStringLiteral("2024-05-01T11:00:00.000+00:00"));
    QCOMPARE(booking.deleted_at, QStringLiteral("2024-05-02T10:00:00.000+00:00"));
    LOGIC_BOTH(links, LogicService().tableBooking("b-1").tableBookingsToTable());
    QCOMPARE(sortedUuids(links), (QStringList{"l-1", "l-2"}));

    // An empty key behaves like an unknown one: a default booking and no links, rather than all
    // rows.
    for (const QString &key : {QString(), QStringLiteral("b-9")}) {
        LOGIC_BOTH(none, LogicService().tableBooking(key).tableBooking());
        QVERIFY(!none.isValid());
        QVERIFY(none.uuid.isEmpty());
        LOGIC_BOTH(noLinks, LogicService().tableBooking(key).tableBookingsToTable());
        QVERIFY(noLinks.isEmpty());
    }
}

void TstReferenceLogic::table()
{
    // Deleted as well, and still found by uuid. The x of 1.5 would lose its fraction if it were
    // read as an integer.
    QVERIFY(m_db->insert("table", {{"id", 5}, {"uuid", "t-1"}, {"hall_uuid", "h-1"}, {"name", "Стол 5"}, {"x", 1.5},
                                   {"y", 2}, {"width", 3}, {"height", 4}, {"shape", "round"}, {"max_guests", 6},
                                   {"deleted_at", 8}}));
    LOGIC_BOTH(table, LogicService().table("t-1").tableLogic());
    QCOMPARE(table.id, 5);
    QCOMPARE(table.hall_uuid, QStringLiteral("h-1"));
    QCOMPARE(table.x, 1.5);
    QCOMPARE(table.shape, QStringLiteral("round"));
    QCOMPARE(table.max_guests, 6);
    LOGIC_BOTH(missing, LogicService().table("t-9").tableLogic());
    QVERIFY(!missing.isValid());
    QVERIFY(missing.uuid.isEmpty());
}

// The class uses Q_OBJECT inside a .cpp, so the generated .moc has to be included after the class
// definition.
QTEST_GUILESS_MAIN(TstReferenceLogic)
#include "tst_referencelogic.moc"
