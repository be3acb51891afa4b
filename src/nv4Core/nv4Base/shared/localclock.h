#pragma once

#include <QDateTime>

#include <functional>

// The source of the current local date and time. Classes that decide by the
// wall clock take one (empty means the system clock), so that tests can set
// the moment.
using LocalClock = std::function<QDateTime()>;

// The clock's current moment, or the system's local time when the clock is
// empty.
inline QDateTime localNow(const LocalClock &clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}
