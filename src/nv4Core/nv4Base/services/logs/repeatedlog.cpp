/*
 * Merges repeated records by cause and rations them through a credit budget. occur() counts an
 * occurrence and keeps the text of the record that will stand for it, takeRecord() asks the
 * budget, and the record is written once the locks are released. What the budget refuses stays in
 * its entry until the cause comes again or flushAll() walks the registry of live objects. Locks
 * nest in one order, registry, then RepeatedLog, then budget, so the budget calls flushAll() only
 * with its own lock released.
 */
#include "repeatedlog.h"

#include "logger.h"
#include "shared/textexcerpt.h"

#include <QList>

#include <utility>

std::atomic<qint64 (*)()> LogClock::s_now{nullptr};

qint64 LogClock::nowMs()
{
    // Loaded once into a local, so a concurrent set(nullptr) cannot slip in between the test and
    // the call.
    if (qint64 (*now)() = s_now.load())
        return now();
    // Started by the first call, so readings begin near 0; 0 is thus a real time, and the budget
    // marks "no time yet" with -1.
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void LogClock::set(qint64 (*nowMs)())
{
    s_now = nowMs;
}

namespace {
// Per thread, so a first record being written here does not mark what other threads log meanwhile.
thread_local bool t_writingFirst = false;

// Every RepeatedLog alive, so that what waits in them is written on time.
// Never destroyed: a RepeatedLog may outlive static destruction.
struct Registry
{
    QMutex lock;
    QList<RepeatedLog *> logs;
};

Registry &registry()
{
    static Registry *const instance = new Registry;
    return *instance;
}
} // namespace

// The rate is raised to at least 1, since at 0 the credit could never rise above 0. The budget
// starts full: 300 a minute gives 300 * 60000 = 18000000 credit, enough for 300 records at once.
InputLogBudget::InputLogBudget(int perMinute)
    : m_perMinute(qMax(1, perMinute))
    , m_credit(qint64(m_perMinute) * recordCost)
{
}

InputLogBudget &InputLogBudget::shared()
{
    static InputLogBudget budget;
    return budget;
}

void InputLogBudget::setClock(std::function<qint64()> nowMs)
{
    QMutexLocker lock(&m_lock);
    m_nowMs = std::move(nowMs);
    // Readings of two clocks cannot be compared, so the next refill() only notes its time and adds
    // no credit.
    m_at = -1;
}

// m_waiting is left as it is: it mirrors entries still flagged in RepeatedLog objects, and each of
// them takes itself off later.
void InputLogBudget::reset()
{
    QMutexLocker lock(&m_lock);
    m_credit = qint64(m_perMinute) * recordCost;
    m_at = -1;
    m_countAt = -1;
    m_dropped = 0;
}

void InputLogBudget::refill()
{
    const qint64 now = m_nowMs ? m_nowMs() : LogClock::nowMs();
    // At 300 a minute, 200 ms add 200 * 300 = 60000, the price of one record. The cap stops a long
    // quiet time from saving up more than one full budget.
    if (m_at >= 0 && now > m_at) {
        // A record costs a minute's milliseconds; each millisecond gives
        // perMinute.
        m_credit = qMin(qint64(m_perMinute) * recordCost, m_credit + (now - m_at) * m_perMinute);
    }
    // A clock that steps back leaves m_at alone, so the same stretch of time is not credited
    // twice.
    if (m_at < 0 || now > m_at)
        m_at = now;
}

int InputLogBudget::takeCount()
{
    // One count a minute at most, so that a flood's records get the room
    // between them.
    if (m_dropped == 0 || m_waiting > 0 || m_credit < recordCost
        || (m_countAt >= 0 && m_at - m_countAt < countIntervalMs))
        return 0;
    // m_at is the time that refill() has just brought up to date, so callers run refill() first
    // under the same lock.
    m_countAt = m_at;
    m_credit -= recordCost;
    const int count = m_dropped;
    m_dropped = 0;
    return count;
}

// Called with m_lock released, because the lock is not recursive and writing a record may lead
// back into this budget.
void InputLogBudget::writeCount(int count)
{
    if (count > 0)
        NV_LOG_WARNING("[LOGS] op=input status=dropped count=" << count);
}

bool InputLogBudget::take()
{
    int count = 0;
    bool taken = false;
    bool firstsDue = false;
    {
        QMutexLocker lock(&m_lock);
        refill();
        count = takeCount();
        if (m_waiting == 0 && m_credit >= recordCost) {
            m_credit -= recordCost;
            taken = true;
        } else {
            // Added after takeCount(), so this record is not part of the count about to be written
            // but of the next one.
            ++m_dropped;
            // The room goes to the first records that wait.
            firstsDue = m_waiting > 0 && m_credit >= recordCost;
        }
    }
    // flushAll() comes back through admit(), which locks m_lock, so this has to wait until the
    // block above has released it.
    if (firstsDue)
        RepeatedLog::flushAll();
    writeCount(count);
    return taken;
}

// Runs while a RepeatedLog holds its lock, so it neither flushes nor logs; a refusal is not
// counted as dropped, since the caller keeps the occurrence.
bool InputLogBudget::admit(bool first)
{
    QMutexLocker lock(&m_lock);
    refill();
    if (m_credit < recordCost || (!first && m_waiting > 0))
        return false;
    m_credit -= recordCost;
    return true;
}

void InputLogBudget::noteWaiting(int delta)
{
    QMutexLocker lock(&m_lock);
    m_waiting = qMax(0, m_waiting + delta);
}

void InputLogBudget::countDropped(int count)
{
    QMutexLocker lock(&m_lock);
    m_dropped += count;
}

void InputLogBudget::flush()
{
    // Goes first because takeCount() gives 0 while any first record waits; the records let through
    // here lower m_waiting.
    RepeatedLog::flushAll();
    int count = 0;
    {
        QMutexLocker lock(&m_lock);
        refill();
        count = takeCount();
    }
    writeCount(count);
}

int InputLogBudget::droppedCount() const
{
    QMutexLocker lock(&m_lock);
    return m_dropped;
}

int InputLogBudget::waitingCount() const
{
    QMutexLocker lock(&m_lock);
    return m_waiting;
}

namespace {
void writeByLogger(const QString &text, const QString &file, const QString &function, int line, int level)
{
    Logger::debugInfo(text, file.toUtf8().constData(), function.toUtf8().constData(), line, level);
}
} // namespace

// Registration is in the body, after the members are built, since flushAll() on another thread may
// reach the object at once.
RepeatedLog::RepeatedLog(qint64 intervalMs, InputLogBudget *budget, WriteFn write, bool countFirst)
    : m_intervalMs(intervalMs)
    , m_budget(budget)
    , m_write(write ? write : &writeByLogger)
    , m_countFirst(countFirst)
{
    Registry &all = registry();
    QMutexLocker lock(&all.lock);
    all.logs.append(this);
}

// Leaves the registry first: that lock also waits out a flushAll() that is collecting from this
// object, and no later one can find it.
RepeatedLog::~RepeatedLog()
{
    {
        Registry &all = registry();
        QMutexLocker lock(&all.lock);
        all.logs.removeOne(this);
    }
    QList<Record> records;
    collect(records, true);
    int lost = 0;
    {
        QMutexLocker lock(&m_lock);
        // A waiting entry must be taken off the budget's number, or take() would go on refusing
        // uncaused records for a cause that no longer exists.
        for (const Entry &entry : std::as_const(m_entries)) {
            lost += entry.count;
            if (entry.waiting && m_budget)
                m_budget->noteWaiting(-1);
        }
        m_entries.clear();
    }
    if (lost > 0)
        (m_budget ? m_budget : &InputLogBudget::shared())->countDropped(lost);
    write(records);
}

void RepeatedLog::setClock(std::function<qint64()> nowMs)
{
    QMutexLocker lock(&m_lock);
    m_nowMs = std::move(nowMs);
}

qint64 RepeatedLog::now()
{
    return m_nowMs ? m_nowMs() : LogClock::nowMs();
}

QString RepeatedLog::nameOf(const QString &name)
{
    return TextExcerpt::of(name, nameLimit);
}

bool RepeatedLog::takeRecord(Entry &entry, qint64 at, Record &record)
{
    const bool first = !entry.written;
    if (m_budget && !m_budget->admit(first)) {
        // The flag makes an entry count once in m_waiting, however often it is refused.
        if (first && !entry.waiting) {
            entry.waiting = true;
            m_budget->noteWaiting(1);
        }
        return false;
    }
    // Leaves a null text behind, which tells occur() to compose a new one for the next occurrence.
    record = std::exchange(entry.record, Record{});
    record.first = first;
    if (m_countFirst || entry.count > 1)
        record.text += QStringLiteral(" count=%1").arg(entry.count);
    if (entry.waiting && m_budget)
        m_budget->noteWaiting(-1);
    entry.waiting = false;
    entry.written = true;
    entry.at = at;
    entry.count = 0;
    return true;
}

// Only entries with a count of 0 go, so no occurrence is lost; if such a cause returns it counts
// as new, and its record would have been due at once anyway.
void RepeatedLog::forgetIdle(qint64 at)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->count == 0 && at - it->at >= m_intervalMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

RepeatedLog::Outcome RepeatedLog::occur(const QString &cause, const Site &site,
                                        const std::function<QString()> &compose)
{
    Record record;
    {
        QMutexLocker lock(&m_lock);
        const qint64 at = now();
        auto it = m_entries.find(cause);
        if (it == m_entries.end()) {
            if (m_entries.size() >= maxCauses)
                forgetIdle(at);
            if (m_entries.size() >= maxCauses) {
                // No room to keep it: counted, never silently lost.
                lock.unlock();
                (m_budget ? m_budget : &InputLogBudget::shared())->countDropped(1);
                return Outcome::Waiting;
            }
            it = m_entries.insert(cause, Entry{});
        }
        Entry &entry = *it;
        // With a 60000 ms interval and budget to spare, an occurrence at 0 s is written with
        // count=1, those at 10 s and 20 s are only counted, and one at 70 s is written with
        // count=3, unless a flush wrote the two before.
        ++entry.count;
        if (entry.record.text.isNull()) {
            // compose() runs under m_lock, so it must not log through this same object.
            const QString text = Logger::bounded(compose());
            // A null text means that none is kept, so a null result is replaced. The site's names
            // are copied because NV_LOG_REPEATED points into a temporary string, while the record
            // may wait long after the call.
            entry.record = Record{m_write, text.isNull() ? QStringLiteral("") : text,
                                  QString::fromUtf8(site.file ? site.file : ""),
                                  QString::fromUtf8(site.function ? site.function : ""), site.line, site.level};
        }
        if (entry.written && at - entry.at < m_intervalMs)
            return Outcome::Counted;
        if (!takeRecord(entry, at, record))
            return Outcome::Waiting;
    }
    write(record);
    return Outcome::Written;
}

void RepeatedLog::collect(QList<Record> &out, bool atEnd)
{
    QMutexLocker lock(&m_lock);
    const qint64 at = now();
    for (Entry &entry : m_entries) {
        // A cause never written is due whatever the interval, as only the budget held it back.
        if (entry.count == 0 || (entry.written && !atEnd && at - entry.at < m_intervalMs))
            continue;
        Record record;
        if (takeRecord(entry, at, record))
            out.append(std::move(record));
    }
}

void RepeatedLog::write(const Record &record)
{
    // The previous value is put back afterwards, so a record written from within another one does
    // not clear the outer one's mark.
    const bool outer = std::exchange(t_writingFirst, record.first);
    record.write(record.text, record.file, record.function, record.line, record.level);
    t_writingFirst = outer;
}

void RepeatedLog::write(const QList<Record> &records)
{
    for (const Record &r : records)
        write(r);
}

bool RepeatedLog::writingFirstRecord()
{
    return t_writingFirst;
}

// Each Record carries its own write function and strings, so it can still be written if its
// RepeatedLog is destroyed once the registry lock is released.
void RepeatedLog::flushAll(bool atEnd)
{
    QList<Record> records;
    {
        Registry &all = registry();
        QMutexLocker lock(&all.lock);
        for (RepeatedLog *log : std::as_const(all.logs))
            log->collect(records, atEnd);
    }
    // Written with no lock held: a record may make Qt report, and Qt's own
    // warnings are counted here too.
    write(records);
}
