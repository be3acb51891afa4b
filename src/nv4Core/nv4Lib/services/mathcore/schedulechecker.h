#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include "shared/localclock.h"

// The weekly schedule test of a discount.
//
// A schedule is a JSON object keyed by lower-case weekday names ("monday" to
// "sunday"); each value is an array of time ranges, each range an array whose
// elements 0 and 1 are "hh:mm" times (start and end, both inclusive; an end
// before the start runs over midnight within the same calendar day). A day
// whose key is missing or whose list is empty (or not an array) has no
// restriction. Holds only its constant weekday map and reads the clock, so
// any thread may use its own checker.
class ScheduleChecker
{
public:
    // Reads the system's local time.
    ScheduleChecker();
    // Reads the given clock (the system's local time when it is empty).
    explicit ScheduleChecker(LocalClock clock);

    // Whether the schedule covers the current local weekday and time.
    bool checkIsInSchedule(const QJsonObject &schedule) const;

private:
    QMap<int, QString> m_weekdays;
    LocalClock m_clock;
};
