#include <QTest>

#include "services/logs/pushdecimator.h"

namespace {
// A clock the test moves by hand.
struct FakeClock
{
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    void advance(int seconds) { now = now.addSecs(seconds); }
};
} // namespace

class TstPushDecimator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void repeatWithinWindow_data();
    void repeatWithinWindow();
    void repetitionKeepsDropping();
    void differentTextsShownOnce();
    void cleanupAfterTwoWindows_data();
    void cleanupAfterTwoWindows();
    void droppingDoesNotClean();
    void hashIsQtStringHash();
    void defaultClockIsNow();

private:
    FakeClock m_clock;
};

void TstPushDecimator::repeatWithinWindow_data()
{
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("1 s") << 1 << true;
    QTest::newRow("299 s") << 299 << true;
    QTest::newRow("300 s") << 300 << false;
    QTest::newRow("1000 s") << 1000 << false;
}

void TstPushDecimator::repeatWithinWindow()
{
    QFETCH(int, after);
    QFETCH(bool, dropped);
    FakeClock clock;
    PushDecimator decimator(300, [&clock] { return clock.now; });
    QVERIFY(!decimator.isDecimation(QStringLiteral("Нет связи")));
    clock.advance(after);
    QCOMPARE(decimator.isDecimation(QStringLiteral("Нет связи")), dropped);
}

void TstPushDecimator::repetitionKeepsDropping()
{
    FakeClock clock;
    PushDecimator decimator(300, [&clock] { return clock.now; });
    QVERIFY(!decimator.isDecimation(QStringLiteral("x")));
    for (int i = 0; i < 10; ++i) {
        clock.advance(100);
        QVERIFY2(decimator.isDecimation(QStringLiteral("x")), qPrintable(QString::number(i)));
    }
    // Shown again only after a pause of a whole window.
    clock.advance(300);
    QVERIFY(!decimator.isDecimation(QStringLiteral("x")));
}

void TstPushDecimator::differentTextsShownOnce()
{
    FakeClock clock;
    PushDecimator decimator(300, [&clock] { return clock.now; });
    QVERIFY(!decimator.isDecimation(QStringLiteral("b")));
    QVERIFY(!decimator.isDecimation(QStringLiteral("a")));
    QVERIFY(decimator.isDecimation(QStringLiteral("b")));
    QVERIFY(decimator.isDecimation(QStringLiteral("a")));
    QCOMPARE(decimator.size(), 2);
}

void TstPushDecimator::cleanupAfterTwoWindows_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("kept");
    QTest::newRow("600 s kept") << 600 << true;
    QTest::newRow("601 s purged") << 601 << false;
}

void TstPushDecimator::cleanupAfterTwoWindows()
{
    QFETCH(int, age);
    QFETCH(bool, kept);
    FakeClock clock;
    PushDecimator decimator(300, [&clock] { return clock.now; });
    QVERIFY(!decimator.isDecimation(QStringLiteral("old")));
    clock.advance(age);
    // The next shown text cleans up.
    QVERIFY(!decimator.isDecimation(QStringLiteral("new")));
    QCOMPARE(decimator.size(), kept ? 2 : 1);
}

void TstPushDecimator::droppingDoesNotClean()
{
    FakeClock clock;
    PushDecimator decimator(300, [&clock] { return clock.now; });
    QVERIFY(!decimator.isDecimation(QStringLiteral("old")));
    clock.advance(500);
    QVERIFY(!decimator.isDecimation(QStringLiteral("busy")));
    clock.advance(200);
    // "old" is now 700 s old, but a dropped text cleans nothing.
    QVERIFY(decimator.isDecimation(QStringLiteral("busy")));
    QCOMPARE(decimator.size(), 2);
    decimator.cleanup();
    QCOMPARE(decimator.size(), 1);
}

void TstPushDecimator::hashIsQtStringHash()
{
    const PushDecimator decimator(300);
    QCOMPARE(decimator.hashText(QStringLiteral("text")), quint64(qHash(QStringLiteral("text"), 0)));
    QVERIFY(decimator.hashText(QStringLiteral("a")) != decimator.hashText(QStringLiteral("b")));
}

void TstPushDecimator::defaultClockIsNow()
{
    PushDecimator decimator(300);
    QVERIFY(!decimator.isDecimation(QStringLiteral("t")));
    QVERIFY(decimator.isDecimation(QStringLiteral("t")));
    PushDecimator zero(0);
    QVERIFY(!zero.isDecimation(QStringLiteral("t")));
    QVERIFY(!zero.isDecimation(QStringLiteral("t")));
}

QTEST_GUILESS_MAIN(TstPushDecimator)
#include "tst_pushdecimator.moc"
