#pragma once

#include <QDateTime>

#include <algorithm>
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

// The time a change of a stored synchronised row is stamped with: the clock's
// now, but always at least a second after the stored row's own updated_at.
// Last writer wins by updated_at, so a change stamped this way supersedes
// the row it changed on every terminal and on the server, whatever this
// terminal's clock says. A new row is stamped plain now.
inline qint64 changeStamp(qint64 storedUpdatedAt, qint64 now)
{
    return std::max(now, storedUpdatedAt + 1);
}

inline qint64 changeStamp(qint64 storedUpdatedAt, const LocalClock &clock)
{
    return changeStamp(storedUpdatedAt, localNow(clock).toSecsSinceEpoch());
}
