#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

#include "logger.h"

// The one budget of the records that input from outside causes (what peers,
// devices, the broker or a server send): a few hundred a minute for the
// whole program, whatever arrives and from how many senders. A record beyond
// it is not written but counted, and the count is written as a record of its
// own, "[LOGS] op=input status=dropped count=N", as soon as the budget allows
// (with the next record it lets through, or at the next flush()). Safe to use
// from any thread.
class InputLogBudget
{
public:
    // Records a minute, and as many at once.
    static constexpr int defaultPerMinute = 300;

    explicit InputLogBudget(int perMinute = defaultPerMinute);

    // The budget every outside-input warning shares.
    static InputLogBudget &shared();

    // Takes one record from the budget: true when it may be written now;
    // false when it is over the budget (then it is counted as dropped).
    // Writes the count of those dropped before first, when there are some
    // and the budget allows.
    bool take();
    // Writes the count of the records dropped when the budget allows it
    // (called now and then, so that the count is written after a flood
    // ends).
    void flush();
    // Records dropped and not yet written as a count.
    int droppedCount() const;

    // The clock in milliseconds (a monotonic clock unless set).
    void setClock(std::function<qint64()> nowMs);
    // A full budget and nothing dropped.
    void reset();

private:
    // Caller holds the lock. Adds what the time since the last call allows.
    void refill();
    // Caller holds the lock. The count to write now (0: none), taken from
    // the budget.
    int takeCount();
    static void writeCount(int count);

    mutable QMutex m_lock;
    const int m_perMinute;
    std::function<qint64()> m_nowMs;
    QElapsedTimer m_clock;
    // What a record takes from the budget (a minute in milliseconds), and
    // what the budget holds now (each millisecond adds perMinute).
    static constexpr qint64 recordCost = 60000;
    qint64 m_credit;
    qint64 m_at = -1;
    int m_dropped = 0;
};

// Warnings repeated from one cause, counted instead of written again: the
// first occurrence of a cause is written, and after that at most one record
// per cause an interval, which gives how many occurrences it stands for. A
// sender that repeats a fault a thousand times writes a few records.
//
// A cause is what the program decided: an operation and a reason, and for a
// link the remote address (without its port). A name the sender chose (a
// `from`, an id, a topic) never makes a cause of its own: it goes into the
// record cut short (nameOf), so a sender that names itself anew every time
// still writes one record a minute.
//
// Every record that passes is also taken from the shared budget of
// outside-input records (InputLogBudget): a record the budget refuses is
// not written, and the cause's occurrences are counted on into its next
// record. Safe to use from any thread.
//
//   if (const int count = m_repeats.pass(QStringLiteral("op/reason")))
//       NV_LOG_WARNING("... from=" << RepeatedLog::nameOf(from) << " count=" << count);
class RepeatedLog
{
public:
    // One record a minute per cause.
    static constexpr qint64 defaultIntervalMs = 60000;
    // Causes remembered; beyond it, those whose interval is over are
    // forgotten, so the table stays small whatever the causes.
    static constexpr qsizetype maxCauses = 256;
    // The characters of a sender-chosen name that a record keeps.
    static constexpr qsizetype nameLimit = 128;

    // `budget` null: records are not taken from any budget.
    explicit RepeatedLog(qint64 intervalMs = defaultIntervalMs, InputLogBudget *budget = &InputLogBudget::shared());

    // Counts one occurrence of `cause`. 0 when no record is due; else the
    // number of occurrences since the cause's last record, this one
    // included (1 for the first), and the record is to be written now.
    int pass(const QString &cause);

    // A name the sender chose, as a record gives it: at most nameLimit
    // characters and the whole length when it was longer.
    static QString nameOf(const QString &name);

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

    QMutex m_lock;
    qint64 m_intervalMs;
    InputLogBudget *m_budget;
    std::function<qint64()> m_nowMs;
    QElapsedTimer m_clock;
    QHash<QString, Entry> m_entries;
};

// Logs a warning that input from outside caused, when the shared budget of
// such records allows (see InputLogBudget): for warnings that name each row
// or message they concern, so are not counted by cause, but must not fill
// the log when a flood of them arrives.
#define NV_LOG_INPUT_WARNING(expr)                                                                 \
    do {                                                                                           \
        if (InputLogBudget::shared().take())                                                       \
            NV_LOG_WARNING(expr);                                                                  \
    } while (false)
