#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

#include "logger.h"

class RepeatedLog;

// The clock of the log's counters and of its budget, in milliseconds: the
// process's monotonic clock unless set (a test drives it).
class LogClock
{
public:
    static qint64 nowMs();
    // Null: the monotonic clock again.
    static void set(qint64 (*nowMs)());

private:
    static std::atomic<qint64 (*)()> s_now;
};

// The one budget of the records that input from outside causes (what peers,
// devices, the broker or a server send): a few hundred a minute for the
// whole program, whatever arrives and from how many senders.
//
// A cause's first record goes before anything else: while one waits for the
// budget (RepeatedLog), every record the budget lets through is such a
// first record, so a flood never keeps a fault's only record out. A record
// that names no cause (NV_LOG_INPUT_WARNING) beyond the budget is not
// written but counted, and the count is written as a record of its own,
// "[LOGS] op=input status=dropped count=N", as soon as the budget allows
// (with the next record it lets through, or at the next flush()), and then
// at most once a minute. Safe to use from any thread.
class InputLogBudget
{
public:
    // Records a minute, and as many at once.
    static constexpr int defaultPerMinute = 300;

    explicit InputLogBudget(int perMinute = defaultPerMinute);

    // The budget every outside-input warning shares.
    static InputLogBudget &shared();

    // Takes one record that names no cause from the budget: true when it
    // may be written now; false when it is over the budget or a cause's
    // first record waits (then it is counted as dropped). Writes the count
    // of those dropped before first, when there are some and the budget
    // allows, and the first records waiting when the budget has room.
    bool take();
    // Writes what waits, as far as the budget allows: the first records of
    // causes, the counts of causes whose interval has ended (of every
    // RepeatedLog), then the count of the records dropped. Called now and
    // then, so that what a flood left is written after it ends.
    void flush();
    // Records dropped and not yet written as a count.
    int droppedCount() const;
    // Causes whose first record waits for this budget.
    int waitingCount() const;

    // The clock in milliseconds (LogClock unless set).
    void setClock(std::function<qint64()> nowMs);
    // A full budget and nothing dropped.
    void reset();

private:
    friend class RepeatedLog;
    // Takes a counted cause's record from the budget: a first record when
    // there is room; a count only when no first record waits. Writes
    // nothing, takes only the budget's own lock.
    bool admit(bool first);
    // A cause's first record starts or stops waiting.
    void noteWaiting(int delta);
    // Occurrences that no record will stand for, written in the count of
    // those dropped.
    void countDropped(int count);

    // Caller holds the lock. Adds what the time since the last call allows.
    void refill();
    // Caller holds the lock. The count to write now (0: none), taken from
    // the budget.
    int takeCount();
    static void writeCount(int count);

    mutable QMutex m_lock;
    const int m_perMinute;
    std::function<qint64()> m_nowMs;
    // What a record takes from the budget (a minute in milliseconds), and
    // what the budget holds now (each millisecond adds perMinute).
    static constexpr qint64 recordCost = 60000;
    qint64 m_credit;
    qint64 m_at = -1;
    // When the last count of records dropped was written.
    static constexpr qint64 countIntervalMs = 60000;
    qint64 m_countAt = -1;
    int m_dropped = 0;
    int m_waiting = 0;
};

// Warnings repeated from one cause, counted instead of written again: the
// first occurrence of a cause is written, and after that at most one record
// per cause an interval, which gives how many occurrences it stands for
// (" count=N" at its end). A sender that repeats a fault a thousand times
// writes a few records.
//
// A cause is what the program decided: an operation and a reason, and for a
// link the remote address (without its port). A name the sender chose (a
// `from`, an id, a topic) never makes a cause of its own: it goes into the
// record cut short (nameOf), so a sender that names itself anew every time
// still writes one record a minute.
//
// Every record is also taken from the shared budget of outside-input
// records (InputLogBudget). A record the budget refuses is not lost: its
// text is kept and the cause's occurrences counted on, and it is written,
// with the count, as soon as the budget allows, whether or not the cause
// comes again; a cause's first record goes before other records. The
// occurrences of an interval after the cause's record are written with
// their count when the interval ends (flushAll(), on the log service's
// timer), or with the cause's next occurrence after it. The table of
// causes is bounded (maxCauses): an occurrence of a new cause that it
// cannot hold is counted among the records the budget dropped. Safe to use
// from any thread.
//
//   NV_LOG_REPEATED(m_repeats, QStringLiteral("op/reason"), "... from=" << RepeatedLog::nameOf(from));
class RepeatedLog
{
public:
    // One record a minute per cause.
    static constexpr qint64 defaultIntervalMs = 60000;
    // Causes remembered; beyond it, those with nothing left to write whose
    // interval is over are forgotten, so the table stays small whatever the
    // causes.
    static constexpr qsizetype maxCauses = 256;
    // The characters of a sender-chosen name that a record keeps.
    static constexpr qsizetype nameLimit = 128;

    // Where a record comes from (as NV_LOG gives it) and its level.
    struct Site
    {
        const char *file;
        const char *function;
        int line;
        int level;
    };
    // Writes one record (Logger::debugInfo unless set).
    using WriteFn = void (*)(const QString &text, const QString &file, const QString &function, int line,
                             int level);
    // What became of one occurrence.
    enum class Outcome {
        // Its record (standing for it and those before) was written.
        Written,
        // Counted into the cause's next record, within its interval.
        Counted,
        // Its record is due but the budget refused it: it waits.
        Waiting,
    };

    // `budget` null: records are not taken from any budget. `countFirst`
    // false: a record standing for one occurrence has no " count=1".
    explicit RepeatedLog(qint64 intervalMs = defaultIntervalMs, InputLogBudget *budget = &InputLogBudget::shared(),
                         WriteFn write = nullptr, bool countFirst = true);
    // What still waits is written as far as the budget allows; the rest is
    // counted among the records the budget dropped.
    ~RepeatedLog();
    RepeatedLog(const RepeatedLog &) = delete;
    RepeatedLog &operator=(const RepeatedLog &) = delete;

    // Counts one occurrence of `cause`. When no record of the cause waits,
    // `compose()` gives the text of the one that will stand for it.
    template <typename Compose>
    Outcome log(const QString &cause, const Site &site, Compose &&compose)
    {
        return occur(cause, site, std::function<QString()>(std::forward<Compose>(compose)));
    }

    // Writes what waits in every RepeatedLog as far as each one's budget
    // allows: the first records of causes, and the counts of causes whose
    // interval has ended (`atEnd`: of every cause, as the program ends).
    static void flushAll(bool atEnd = false);

    // A name the sender chose, as a record gives it: at most nameLimit
    // characters and the whole length when it was longer.
    static QString nameOf(const QString &name);

    // The clock in milliseconds (LogClock unless set).
    void setClock(std::function<qint64()> nowMs);

    // True on a thread while it writes the first record of a cause (the
    // one that stands for its first occurrence, at once or once the budget
    // let it through), so that the log keeps room for it.
    static bool writingFirstRecord();

private:
    struct Record
    {
        WriteFn write = nullptr;
        QString text;
        QString file;
        QString function;
        int line = 0;
        int level = 0;
        // The cause's first record.
        bool first = false;
    };
    struct Entry
    {
        // When the cause's last record was written.
        qint64 at = 0;
        // Occurrences no written record stands for yet.
        int count = 0;
        bool written = false;
        // Its first record waits for the budget.
        bool waiting = false;
        // The record that will stand for them (text null: none kept).
        Record record;
    };

    Outcome occur(const QString &cause, const Site &site, const std::function<QString()> &compose);
    static void write(const Record &record);
    // Caller holds the lock.
    qint64 now();
    // Caller holds the lock. The cause's record, if the budget lets it
    // through now (else it waits).
    bool takeRecord(Entry &entry, qint64 at, Record &record);
    // Caller holds the lock. Forgets the causes with nothing to write whose
    // interval is over.
    void forgetIdle(qint64 at);
    // Adds the records due (all that wait, `atEnd`) the budget lets through.
    void collect(QList<Record> &out, bool atEnd);
    static void write(const QList<Record> &records);

    QMutex m_lock;
    qint64 m_intervalMs;
    InputLogBudget *m_budget;
    WriteFn m_write;
    bool m_countFirst;
    std::function<qint64()> m_nowMs;
    QHash<QString, Entry> m_entries;
};

// Logs a warning counted by cause (see RepeatedLog): `expr` composes its
// text, which the record gives followed by " count=N".
#define NV_LOG_REPEATED(repeats, cause, expr)                                                      \
    (void)(repeats).log((cause),                                                                   \
                        RepeatedLog::Site{::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, 2}, \
                        [&]() { return NV_LOG_TEXT(expr); })

// Logs a warning that input from outside caused, when the shared budget of
// such records allows (see InputLogBudget): for warnings that name each row
// or message they concern, so are not counted by cause, but must not fill
// the log when a flood of them arrives.
#define NV_LOG_INPUT_WARNING(expr)                                                                 \
    do {                                                                                           \
        if (InputLogBudget::shared().take())                                                       \
            NV_LOG_WARNING(expr);                                                                  \
    } while (false)
