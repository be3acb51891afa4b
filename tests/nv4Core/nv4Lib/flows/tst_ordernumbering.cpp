/*
 * Checks how the order flows choose the next order number, both through a query over stored orders
 * and through the pure step from a latest number to the following one. A small flow subclass
 * exposes the protected-style call path: it computes on a pool thread and hands back an error text
 * and a number as a pair. The table-driven test crosses sets of seeded orders with numbering
 * schemes and runs each pair against one database session shared by the whole class. The last test
 * drops the order table, so it has to stay behind the tests that store orders.
 */
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "flowtestsupport.h"

#include "entities/order.h"
#include "entities/shift.h"
#include "flows/order/ichangeorder.h"
#include "services/env/pointconfig.h"
#include "shared/handoff.h"

namespace {

using N = PointConfig::TypeNumberingOrders;

// Answers the next order number, computed on a pool thread as the order
// flows do.
class NumberingProbe : public IChangeOrder
{
public:
    NumberingProbe(AppEnv *env, const AppServices &services)
        : IChangeOrder(env, services, {}, QStringLiteral("numbering_probe"))
    {
    }

    // The result has two values: on success an empty string and the number, on failure the
    // exception's message and description. Callers therefore have to look at the first value
    // before reading the second as a number.
    QFuture<QList<QJSValue>> run() override
    {
        // The lambda captures this, so the probe has to stay alive until the future has finished.
        return poolRun([this]() -> QList<QJSValue> {
            try {
                return {QJSValue(QString()), QJSValue(nextOrderNumber())};
            } catch (const AppException &e) {
                // The exception is turned into plain values here, inside the pool task, so the
                // test can compare its texts like any other result.
                return {QJSValue(e.message()), QJSValue(e.description())};
            }
        });
    }
};

// A seeded order: "number|shift|created_at|deleted" with shift "cur" or
// "old" and an empty number stored as NULL.
using Seeds = QStringList;

// A function, not a global: the scheme constants live in another file and
// may not be initialised before this file's globals.
QStringList schemes()
{
    // The position in this list is also the index into Set::expected, so adding, removing or
    // moving a scheme means changing every expected list in nextNumber_data() the same way.
    return {
    N::NUMBERING_POINT_WITHOUT_DELETED, N::NUMBERING_POINT_WITH_DELETED,
    N::NUMBERING_SHIFT_WITHOUT_DELETED, N::NUMBERING_SHIFT_WITH_DELETED,
    N::NUMBERING_LOOP_100_WITHOUT_DELETED, N::NUMBERING_LOOP_100_WITH_DELETED,
        QStringLiteral("Shift_With_Deleted"), // unknown (letter case): as point_without_deleted
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, with initTestCase() first
// and cleanupTestCase() last.
class TstOrderNumbering : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nextNumber_data();
    void nextNumber();
    void numberAfter_data();
    void numberAfter();
    void failedQueryReachesTheFlow();
    void cleanupTestCase();

private:
    // Created once and shared by the tests, so what one test stores or drops is still there for
    // the next.
    std::unique_ptr<flowtest::Session> m_s;
};

void TstOrderNumbering::initTestCase()
{
    // The names are set before the session is built, so settings or standard paths resolved from
    // then on belong to this test and not to another application.
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_ordernumbering"));
    m_s = std::make_unique<flowtest::Session>();
}

void TstOrderNumbering::cleanupTestCase()
{
    m_s.reset();
}

void TstOrderNumbering::nextNumber_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<Seeds>("seeds");
    QTest::addColumn<QString>("expected");

    struct Set
    {
        const char *name;
        Seeds seeds;
        // Expected per scheme, in the order of schemes().
        QStringList expected;
    };
    // In "deleted 100 in a loop" the schemes that skip deleted orders see 41 and give 42, while
    // those that count them see 100 and give 101, or 1 in the loop. The latest order is picked by
    // creation time, not by the highest number: 50 at 100 and 7 at 200 give 8. A latest number
    // without digits restarts at 1 instead of falling back to an earlier order, so 12 followed by
    // ABC gives 1, but an order with no number is passed over.
    const QList<Set> sets = {
        {"no order", {}, {"1", "1", "1", "1", "1", "1", "1"}},
        {"latest 99", {"5|cur|100|0", "99|cur|200|0"},
         {"100", "100", "100", "100", "100", "100", "100"}},
        {"latest 100", {"100|cur|200|0"}, {"101", "101", "101", "101", "1", "1", "101"}},
        {"latest A-7", {"A-7|cur|200|0"}, {"8", "8", "8", "8", "8", "8", "8"}},
        {"latest ABC", {"12|cur|100|0", "ABC|cur|200|0"}, {"1", "1", "1", "1", "1", "1", "1"}},
        {"deleted latest", {"5|cur|100|0", "9|cur|200|1"}, {"6", "10", "6", "10", "6", "10", "6"}},
        {"deleted 100 in a loop", {"41|cur|100|0", "100|cur|200|1"},
         {"42", "101", "42", "101", "42", "1", "42"}},
        {"unnumbered latest", {"5|cur|100|0", "|cur|300|0"}, {"6", "6", "6", "6", "6", "6", "6"}},
        {"older shift created later", {"3|cur|100|0", "40|old|300|0"},
         {"41", "41", "4", "4", "41", "41", "41"}},
        {"only older shift", {"40|old|300|0"}, {"41", "41", "1", "1", "41", "41", "41"}},
        {"higher number created earlier", {"50|cur|100|0", "7|cur|200|0"},
         {"8", "8", "8", "8", "8", "8", "8"}},
        {"too large for 32 bits", {"99999999999|cur|200|0"}, {"1", "1", "1", "1", "1", "1", "1"}},
    };
    const QStringList all = schemes();
    for (const Set &set : sets) {
        for (int i = 0; i < all.size(); ++i) {
            // The scheme is part of the row name, so a failure shows both the seeds and the scheme
            // that produced it.
            const QByteArray name = QByteArray(set.name) + " / " + all.at(i).toUtf8();
            QTest::newRow(name.constData()) << all.at(i) << set.seeds << set.expected.at(i);
        }
    }
}

void TstOrderNumbering::nextNumber()
{
    QFETCH(QString, scheme);
    QFETCH(Seeds, seeds);
    QFETCH(QString, expected);

    flowtest::Session &s = *m_s;
    // Rows share the session and reuse uuids such as order-1, so orders left from the previous row
    // would distort this one.
    QVERIFY(s.exec(QStringLiteral("DELETE FROM `order`")));
    Shift current;
    current.set_uuid(QStringLiteral("shift-cur"));
    current.set_type(Shift::GENERAL_TYPE);
    current.set_number(2);
    current.set_created_at(50);
    current.set_updated_at(50);
    QVERIFY(s.store(current));
    // The shift is both stored and set as the current one in the environment; the shift schemes
    // are expected to count only orders carrying its uuid.
    s.env.generalShift.set(current);

    PointConfig point;
    point.type_numbering_orders = scheme;
    s.env.pointConfig.set(point);

    int n = 0;
    for (const QString &seed : seeds) {
        const QStringList f = seed.split(QLatin1Char('|'));
        Order order;
        order.set_uuid(QStringLiteral("order-%1").arg(++n));
        order.set_number(f.at(0));
        // An "old" order differs only by this uuid; the test stores no shift for it.
        order.set_shift_uuid(f.at(1) == QLatin1String("cur") ? current.uuid : QStringLiteral("shift-old"));
        order.set_created_at(f.at(2).toLongLong());
        order.set_updated_at(f.at(2).toLongLong());
        // Deletion is marked by a timestamp just after creation, for example 201 for an order
        // created at 200. Other orders keep the default value.
        if (f.at(3) == QLatin1String("1"))
            order.set_deleted_at(f.at(2).toLongLong() + 1);
        QVERIFY(s.store(order));
    }

    NumberingProbe probe(&s.env, s.services);
    const QVariantList result = flowtest::values(flowtest::run(probe));
    // The error text is compared first, so a failed query is reported with its message and not as
    // a wrong number.
    QCOMPARE(result.value(0).toString(), QString());
    QCOMPARE(result.value(1).toString(), expected);
}

void TstOrderNumbering::numberAfter_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << N::NUMBERING_POINT_WITH_DELETED << QStringLiteral("0") << QStringLiteral("1");
    QTest::newRow("15") << N::NUMBERING_SHIFT_WITH_DELETED << QStringLiteral("15") << QStringLiteral("16");
    QTest::newRow("loop 99") << N::NUMBERING_LOOP_100_WITH_DELETED << QStringLiteral("99") << QStringLiteral("100");
    QTest::newRow("loop 250") << N::NUMBERING_LOOP_100_WITHOUT_DELETED << QStringLiteral("250") << QStringLiteral("1");
    // Characters other than digits are dropped and the remaining digits joined: " 1-2 " becomes
    // 12, and the next number is 13.
    QTest::newRow("separators") << N::NUMBERING_POINT_WITHOUT_DELETED << QStringLiteral(" 1-2 ") << QStringLiteral("13");
    // The latest number has to fit in a 32-bit int, but the result may exceed it: 2147483647 still
    // gives 2147483648, while 2147483648 as input restarts at 1.
    QTest::newRow("int max") << N::NUMBERING_POINT_WITHOUT_DELETED << QStringLiteral("2147483647")
                             << QStringLiteral("2147483648");
    QTest::newRow("past int max") << N::NUMBERING_POINT_WITHOUT_DELETED << QStringLiteral("2147483648")
                                  << QStringLiteral("1");
}

void TstOrderNumbering::numberAfter()
{
    QFETCH(QString, scheme);
    QFETCH(QString, latest);
    QFETCH(QString, expected);
    // The static function takes the latest number as text, so these rows need neither a session
    // nor seeded orders.
    QCOMPARE(IChangeOrder::numberAfter(scheme, latest), expected);
}

void TstOrderNumbering::failedQueryReachesTheFlow()
{
    flowtest::Session &s = *m_s;
    // Without the table the probe's lookup has to fail. The table is not created again, so a test
    // that needs orders must be declared before this one.
    QVERIFY(s.exec(QStringLiteral("DROP TABLE `order`")));
    NumberingProbe probe(&s.env, s.services);
    const QVariantList result = flowtest::values(flowtest::run(probe));
    // The query's DBException reaches the flow with its own texts.
    QVERIFY(!result.value(0).toString().isEmpty());
    QVERIFY(!result.value(1).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TstOrderNumbering)
#include "tst_ordernumbering.moc"
