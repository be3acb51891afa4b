/*
 * Tests ScheduleChecker, which decides from a JSON object of weekday keys and time ranges whether
 * a schedule is in force at the moment its clock function returns. The table-driven test parses
 * each schedule text and checks one moment against it, covering missing keys, range bounds, ranges
 * over midnight and unreadable times. A second test pairs each weekday with each key to show that
 * the key of the clock's own day is the one consulted.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "services/mathcore/schedulechecker.h"

// 2024-06-10 is a Monday.
static QDateTime at(int dayOffset, int h, int m, int s = 0, int ms = 0)
{
    // Offset 0 is Monday and 6 is Sunday, so the offset is also the index into a list of weekdays
    // that starts on Monday.
    return QDateTime(QDate(2024, 6, 10).addDays(dayOffset), QTime(h, m, s, ms));
}

class TstScheduleChecker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkIsInSchedule_data();
    void checkIsInSchedule();
    void everyWeekdayHasItsKey();
};

void TstScheduleChecker::checkIsInSchedule_data()
{
    QTest::addColumn<QString>("schedule");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("inForce");

    const QString workday = QStringLiteral(R"({"monday":[["09:00","18:00"]]})");
    // With no usable list for the day there is no restriction: an absent key, a key in other
    // letter case, an empty list and a value that is not an array all give true, even at 03:00.
    QTest::newRow("empty object") << "{}" << at(0, 3, 0) << true;
    QTest::newRow("weekday key absent") << R"({"tuesday":[["09:00","10:00"]]})" << at(0, 3, 0)
                                        << true;
    QTest::newRow("key differs in case") << R"({"Monday":[["09:00","10:00"]]})" << at(0, 3, 0)
                                         << true;
    QTest::newRow("empty list") << R"({"monday":[]})" << at(0, 3, 0) << true;
    QTest::newRow("list not an array") << R"({"monday":"09:00"})" << at(0, 3, 0) << true;
    // A list that has entries does restrict, even if none of them is a complete pair. Both entries
    // here are skipped, nothing matches, and the result is false, unlike the empty list above.
    QTest::newRow("only short ranges") << R"({"monday":[[],["09:00"]]})" << at(0, 9, 30)
                                       << false;
    QTest::newRow("start inclusive") << workday << at(0, 9, 0) << true;
    QTest::newRow("before start") << workday << at(0, 8, 59, 59, 999) << false;
    QTest::newRow("end inclusive") << workday << at(0, 18, 0) << true;
    QTest::newRow("one ms after end") << workday << at(0, 18, 0, 0, 1) << false;
    // Both ends are inclusive, so equal ends leave exactly one matching millisecond, not an empty
    // range and not a whole day.
    QTest::newRow("instant range at its instant") << R"({"monday":[["10:00","10:00"]]})"
                                                  << at(0, 10, 0) << true;
    QTest::newRow("instant range one ms later") << R"({"monday":[["10:00","10:00"]]})"
                                                << at(0, 10, 0, 0, 1) << false;
    QTest::newRow("second range matches")
        << R"({"monday":[["09:00","10:00"],["12:00","13:00"]]})" << at(0, 12, 30) << true;
    QTest::newRow("between ranges")
        << R"({"monday":[["09:00","10:00"],["12:00","13:00"]]})" << at(0, 11, 0) << false;
    QTest::newRow("short range skipped, next matches")
        << R"({"monday":[["09:00"],["09:00","10:00"]]})" << at(0, 9, 30) << true;

    // An end before the start makes the range match from 22:00 on or up to 02:00, both on Monday
    // itself. Tuesday has a list of its own so that Tuesday 01:00 gives false: without it the day
    // would be unrestricted and the row would prove nothing about carrying over.
    const QString night =
        QStringLiteral(R"({"monday":[["22:00","02:00"]],"tuesday":[["12:00","13:00"]]})");
    QTest::newRow("over midnight, early morning") << night << at(0, 1, 0) << true;
    QTest::newRow("over midnight, end inclusive") << night << at(0, 2, 0) << true;
    QTest::newRow("over midnight, after end") << night << at(0, 2, 0, 0, 1) << false;
    QTest::newRow("over midnight, midday") << night << at(0, 12, 0) << false;
    QTest::newRow("over midnight, start inclusive") << night << at(0, 22, 0) << true;
    QTest::newRow("over midnight, late evening") << night << at(0, 23, 59, 59, 999) << true;
    QTest::newRow("over midnight, not next morning") << night << at(1, 1, 0) << false;

    // A start that cannot be read leaves the range open from midnight, so this one runs from 00:00
    // to 10:00 inclusive.
    const QString openStart = QStringLiteral(R"({"monday":[["","10:00"]]})");
    QTest::newRow("unreadable start, midnight") << openStart << at(0, 0, 0) << true;
    QTest::newRow("unreadable start, end") << openStart << at(0, 10, 0) << true;
    QTest::newRow("unreadable start, after end") << openStart << at(0, 10, 1) << false;
    QTest::newRow("non-text start counts as empty") << R"({"monday":[[900,"10:00"]]})"
                                                    << at(0, 9, 0) << true;
    // An end that cannot be read leaves the range open to the last millisecond of the day.
    const QString openEnd = QStringLiteral(R"({"monday":[["20:00","x"]]})");
    QTest::newRow("unreadable end, before start") << openEnd << at(0, 19, 59) << false;
    QTest::newRow("unreadable end, start") << openEnd << at(0, 20, 0) << true;
    QTest::newRow("unreadable end, before midnight") << openEnd << at(0, 23, 59, 59, 999)
                                                     << true;
    // With neither end readable the pair matches nothing; it does not become a whole-day range.
    QTest::newRow("both unreadable") << R"({"monday":[["",""]]})" << at(0, 0, 0) << false;

    QTest::newRow("sunday") << R"({"sunday":[["10:00","11:00"]]})" << at(6, 12, 0) << false;
    QTest::newRow("sunday in range") << R"({"sunday":[["10:00","11:00"]]})" << at(6, 10, 30)
                                     << true;
}

void TstScheduleChecker::checkIsInSchedule()
{
    QFETCH(QString, schedule);
    QFETCH(QDateTime, now);
    QFETCH(bool, inForce);

    const ScheduleChecker checker([now] { return now; });
    QCOMPARE(checker.checkIsInSchedule(QJsonDocument::fromJson(schedule.toUtf8()).object()),
             inForce);
}

void TstScheduleChecker::everyWeekdayHasItsKey()
{
    const QStringList days{"monday", "tuesday", "wednesday", "thursday",
                           "friday", "saturday", "sunday"};
    for (int d = 0; d < 7; ++d) {
        const QDateTime now = at(d, 12, 0);
        const ScheduleChecker checker([now] { return now; });
        for (int k = 0; k < 7; ++k) {
            QJsonObject closed;
            // Noon lies outside 00:00 to 01:00, so the result is false when this key is the one
            // consulted (k == d) and true when the day has no key.
            closed.insert(days.at(k), QJsonArray{QJsonArray{"00:00", "01:00"}});
            // Only the schedule of the clock's own weekday restricts.
            QCOMPARE(checker.checkIsInSchedule(closed), k != d);
        }
    }
}

QTEST_GUILESS_MAIN(TstScheduleChecker)
#include "tst_schedulechecker.moc"
