/*
 * Decides whether the current weekday and time fall into a JSON schedule, by picking the day's
 * ranges and testing them in order until one matches. Entries with fewer than two elements are
 * skipped, so a day holding only such entries matches nothing.
 */
#include "schedulechecker.h"

#include <QJsonArray>
#include <QTime>

namespace {

// Milliseconds since midnight, or -1 for a text that is not an "hh:mm" time,
// so that an unreadable time lies below every valid one.
int timeOfDay(const QJsonValue &value)
{
    const QTime time = QTime::fromString(value.toString(), QStringLiteral("hh:mm"));
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

} // namespace

ScheduleChecker::ScheduleChecker()
    : ScheduleChecker(LocalClock())
{
}

ScheduleChecker::ScheduleChecker(LocalClock clock)
    : m_weekdays{{1, QStringLiteral("monday")},   {2, QStringLiteral("tuesday")},
                 {3, QStringLiteral("wednesday")}, {4, QStringLiteral("thursday")},
                 {5, QStringLiteral("friday")},    {6, QStringLiteral("saturday")},
                 {7, QStringLiteral("sunday")}}
    , m_clock(std::move(clock))
{
}

bool ScheduleChecker::checkIsInSchedule(const QJsonObject &schedule) const
{
    const QString day = m_weekdays.value(localNow(m_clock).date().dayOfWeek());
    const QJsonArray ranges = schedule.value(day).toArray();
    if (ranges.isEmpty())
        return true;

    for (const QJsonValue &element : ranges) {
        const QJsonArray range = element.toArray();
        if (range.size() < 2)
            continue;
        const int start = timeOfDay(range.at(0));
        const int end = timeOfDay(range.at(1));
        const int now = localNow(m_clock).time().msecsSinceStartOfDay();
        // A range from 22:00 to 02:00 accepts 23:30 by its first half and 01:00 by its second.
        // With -1 for an unreadable time, a bad end leaves the range open until midnight, a bad
        // start opens it from midnight, and two bad ends match nothing.
        const bool inRange = end < start ? (now >= start || now <= end)
                                         : (start <= now && now <= end);
        if (inRange)
            return true;
    }
    return false;
}
