#include "repeatedlog.h"

#include "logger.h"
#include "shared/textexcerpt.h"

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
    m_at = -1;
}

void InputLogBudget::reset()
{
    QMutexLocker lock(&m_lock);
    m_credit = qint64(m_perMinute) * recordCost;
    m_at = -1;
    m_dropped = 0;
}

void InputLogBudget::refill()
{
    qint64 now = 0;
    if (m_nowMs) {
        now = m_nowMs();
    } else {
        if (!m_clock.isValid())
            m_clock.start();
        now = m_clock.elapsed();
    }
    if (m_at >= 0 && now > m_at) {
        // A record costs a minute's milliseconds; each millisecond gives
        // perMinute.
        m_credit = qMin(qint64(m_perMinute) * recordCost, m_credit + (now - m_at) * m_perMinute);
    }
    if (m_at < 0 || now > m_at)
        m_at = now;
}

int InputLogBudget::takeCount()
{
    if (m_dropped == 0 || m_credit < recordCost)
        return 0;
    m_credit -= recordCost;
    const int count = m_dropped;
    m_dropped = 0;
    return count;
}

void InputLogBudget::writeCount(int count)
{
    if (count > 0)
        NV_LOG_WARNING("[LOGS] op=input status=dropped count=" << count);
}

bool InputLogBudget::take()
{
    int count = 0;
    bool taken = false;
    {
        QMutexLocker lock(&m_lock);
        refill();
        count = takeCount();
        if (m_credit >= recordCost) {
            m_credit -= recordCost;
            taken = true;
        } else {
            ++m_dropped;
        }
    }
    writeCount(count);
    return taken;
}

void InputLogBudget::flush()
{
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

RepeatedLog::RepeatedLog(qint64 intervalMs, InputLogBudget *budget)
    : m_intervalMs(intervalMs)
    , m_budget(budget)
{
}

void RepeatedLog::setClock(std::function<qint64()> nowMs)
{
    QMutexLocker lock(&m_lock);
    m_nowMs = std::move(nowMs);
}

qint64 RepeatedLog::now()
{
    if (m_nowMs)
        return m_nowMs();
    if (!m_clock.isValid())
        m_clock.start();
    return m_clock.elapsed();
}

QString RepeatedLog::nameOf(const QString &name)
{
    return TextExcerpt::of(name, nameLimit);
}

int RepeatedLog::pass(const QString &cause)
{
    QMutexLocker lock(&m_lock);
    const qint64 at = now();
    Entry &entry = m_entries[cause];
    ++entry.count;
    if (entry.logged && at - entry.at < m_intervalMs)
        return 0;
    entry.logged = true;
    entry.at = at;
    // Over the shared budget: no record now; the occurrences are counted
    // on into the cause's next one.
    const bool write = !m_budget || m_budget->take();
    const int count = entry.count;
    if (write)
        entry.count = 0;
    if (m_entries.size() > maxCauses) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it.key() != cause && at - it->at >= m_intervalMs)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    return write ? count : 0;
}
