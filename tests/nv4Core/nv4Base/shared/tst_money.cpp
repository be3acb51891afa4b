/*
 * Checks the Money helpers on amounts held as whole hundredths in a qint64: their text, their
 * value as a double, a percentage share of them, and rounding a double to two decimals. Each
 * data-driven slot reads the columns that its _data twin fills, and the rows sit where binary
 * floating point, 32-bit integers or a lost sign would give another answer.
 */
#include <QTest>

#include <limits>

#include "shared/money.h"

class TstMoney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toString_data();
    void toString();
    void toDecimalIsTheTwoDecimalValue();
    void integerDiscount_data();
    void integerDiscount();
    void round_data();
    void round();
};

void TstMoney::toString_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("text");

    // The casts matter: the type streamed into a row must be exactly the type given to addColumn.
    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("one kopeck") << qint64(1) << "0.01";
    // Integer division turns -1 / 100 into 0, so the minus sign has to survive separately.
    QTest::newRow("minus one kopeck") << qint64(-1) << "-0.01";
    QTest::newRow("123.45") << qint64(12345) << "123.45";
    QTest::newRow("-123.45") << qint64(-12345) << "-123.45";
    QTest::newRow("ten") << qint64(1000) << "10.00";
    QTest::newRow("13107199") << qint64(13107199) << "131071.99";
    QTest::newRow("13107200") << qint64(13107200) << "131072.00";
    // 131072 is 2^17, from where a float steps by 1/64: 131072.01 would become 131072.015625 and
    // print as .02.
    QTest::newRow("13107201") << qint64(13107201) << "131072.01";
    QTest::newRow("beyond 32 bits") << qint64(2147483648LL) << "21474836.48";
    QTest::newRow("large negative") << qint64(-987654321012LL) << "-9876543210.12";
    // The lowest qint64 has no positive counterpart, so simply negating it first would overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
}

void TstMoney::toString()
{
    QFETCH(qint64, amount);
    QFETCH(QString, text);
    QCOMPARE(Money::toString(amount), text);
}

void TstMoney::toDecimalIsTheTwoDecimalValue()
{
    QCOMPARE(Money::toDecimal(12345), 123.45);
    // The quotient computed in float is off from 123.45 after about seven digits; an exact
    // comparison shows the result did not come that way.
    QVERIFY(Money::toDecimal(12345) != double(float(12345) / 100.0f));
    QCOMPARE(Money::toDecimal(-1), -0.01);
    QCOMPARE(Money::toDecimal(0), 0.0);
    QCOMPARE(Money::toDecimal(2147483648LL), 21474836.48);
    QCOMPARE(Money::toDecimal(13107201), 131072.01);
}

void TstMoney::integerDiscount_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("share");

    QTest::newRow("10% of 1005") << 10.0 << qint64(1005) << qint64(101);
    QTest::newRow("10% of 1004") << 10.0 << qint64(1004) << qint64(100);
    QTest::newRow("12.5% of 999") << 12.5 << qint64(999) << qint64(125);
    QTest::newRow("15% of 333") << 15.0 << qint64(333) << qint64(50);
    QTest::newRow("2.5% of 18") << 2.5 << qint64(18) << qint64(0);
    QTest::newRow("50% of 1") << 50.0 << qint64(1) << qint64(1);
    // Negative shares do not mirror positive ones: -100.4 is expected as -101, while 100.4 above
    // gives 100.
    QTest::newRow("10% of -1004") << 10.0 << qint64(-1004) << qint64(-101);
    QTest::newRow("10% of -1005") << 10.0 << qint64(-1005) << qint64(-101);
    QTest::newRow("0% of 12345") << 0.0 << qint64(12345) << qint64(0);
    QTest::newRow("100% of 12345") << 100.0 << qint64(12345) << qint64(12345);
    QTest::newRow("10% beyond 32 bits") << 10.0 << qint64(50000000005LL) << qint64(5000000001LL);
}

void TstMoney::integerDiscount()
{
    QFETCH(double, percent);
    QFETCH(qint64, amount);
    QFETCH(qint64, share);
    QCOMPARE(Money::integerDiscount(percent, amount), share);
}

void TstMoney::round_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");

    QTest::newRow("0.125") << 0.125 << 0.13;
    QTest::newRow("-0.125") << -0.125 << -0.13;
    // In double, 2.675 * 100 comes out as 267.5 and goes up, while 1.005 * 100 is
    // 100.49999999999999 and goes down.
    QTest::newRow("2.675") << 2.675 << 2.68;
    QTest::newRow("1.005") << 1.005 << 1.0;
    QTest::newRow("whole") << 3.0 << 3.0;
}

void TstMoney::round()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(Money::round(value), rounded);
}

QTEST_GUILESS_MAIN(TstMoney)
#include "tst_money.moc"
