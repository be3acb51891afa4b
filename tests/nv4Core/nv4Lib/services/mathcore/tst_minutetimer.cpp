/*
 * Tests that MinuteTimer, once started, is set to fire in the first second of the next minute and
 * re-arms itself after firing. The timer reads the time through a function passed to its
 * constructor, so the tests decide what "now" is and compare exact intervals. Only the
 * default-constructed timer gets a range check instead.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "services/mathcore/minutetimer.h"

class TstMinuteTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void armsForTheNextMinute_data();
    void armsForTheNextMinute();
    void stoppedUntilStarted();
    void firesAndArmsTheNextMinute();
};

void TstMinuteTimer::armsForTheNextMinute_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("interval");

    // The milliseconds of the moment are not taken off: the timer fires in
    // the first second of the next minute.
    QTest::newRow("12:00:30.700") << QTime(12, 0, 30, 700) << 30000;
    // On the minute itself the wait is a full 60 s, never 0, which would fire again at once.
    QTest::newRow("on the minute") << QTime(12, 0, 0) << 60000;
    QTest::newRow("last second") << QTime(12, 0, 59, 999) << 1000;
    QTest::newRow("before midnight") << QTime(23, 59, 45) << 15000;
}

void TstMinuteTimer::armsForTheNextMinute()
{
    QFETCH(QTime, now);
    QFETCH(int, interval);

    const QDateTime moment(QDate(2024, 6, 10), now);
    MinuteTimer timer(nullptr, [moment] { return moment; });
    timer.start();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), interval);
    timer.stop();
    QVERIFY(!timer.isActive());
}

void TstMinuteTimer::stoppedUntilStarted()
{
    MinuteTimer timer;
    QVERIFY(!timer.isActive());
    timer.start();
    QVERIFY(timer.isActive());
    QVERIFY(timer.interval() > 0 && timer.interval() <= 60000);
}

void TstMinuteTimer::firesAndArmsTheNextMinute()
{
    // The lambda copies the shared pointer, not the time, so assigning to *now moves the clock the
    // timer already holds.
    auto now = std::make_shared<QDateTime>(QDate(2024, 6, 10), QTime(12, 0, 59, 500));
    MinuteTimer timer(nullptr, [now] { return *now; });
    QSignalSpy spy(&timer, &MinuteTimer::timeout);
    timer.start();
    QCOMPARE(timer.interval(), 1000);

    // It fires at 12:01:00.600 and arms the next firing 60 s from then.
    *now = QDateTime(QDate(2024, 6, 10), QTime(12, 1, 0, 600));
    // The real wait is about 1 s; the clock must be moved before it, because the re-arming reads
    // *now at the moment of firing.
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy.count(), 1);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 60000);
}

QTEST_GUILESS_MAIN(TstMinuteTimer)
#include "tst_minutetimer.moc"
