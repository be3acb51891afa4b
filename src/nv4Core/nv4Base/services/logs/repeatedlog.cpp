#include "repeatedlog.h"

RepeatedLog::RepeatedLog(qint64 intervalMs)
    : m_intervalMs(intervalMs)
{
}

void RepeatedLog::setClock(std::function<qint64()> nowMs)
{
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

int RepeatedLog::pass(const QString &cause)
{
    const qint64 at = now();
    Entry &entry = m_entries[cause];
    ++entry.count;
    if (entry.logged && at - entry.at < m_intervalMs)
        return 0;
    const int count = entry.count;
    entry.logged = true;
    entry.at = at;
    entry.count = 0;
    if (m_entries.size() > maxCauses) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it.key() != cause && at - it->at >= m_intervalMs)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    return count;
}
