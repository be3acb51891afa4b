#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>

// Warnings repeated from one cause, counted instead of written again: the
// first occurrence of a cause (an operation and a reason, or a link) is
// written, and after that at most one record per cause an interval, which
// gives how many occurrences it stands for. A sender that repeats a fault a
// thousand times writes a few records. Used on one thread.
//
//   if (const int count = m_repeats.pass(QStringLiteral("op/reason")))
//       NV_LOG_WARNING("... count=" << count);
class RepeatedLog
{
public:
    // One record a minute per cause.
    static constexpr qint64 defaultIntervalMs = 60000;
    // Causes remembered; beyond it, those whose interval is over are
    // forgotten, so a sender that names a new cause every time cannot grow
    // the table without end.
    static constexpr qsizetype maxCauses = 256;

    explicit RepeatedLog(qint64 intervalMs = defaultIntervalMs);

    // Counts one occurrence of `cause`. 0 when no record is due; else the
    // number of occurrences since the cause's last record, this one
    // included (1 for the first), and the record is to be written now.
    int pass(const QString &cause);

    // The clock in milliseconds (a monotonic clock unless set).
    void setClock(std::function<qint64()> nowMs);

private:
    struct Entry
    {
        qint64 at = 0;
        int count = 0;
        bool logged = false;
    };
    qint64 now();

    qint64 m_intervalMs;
    std::function<qint64()> m_nowMs;
    QElapsedTimer m_clock;
    QHash<QString, Entry> m_entries;
};
