#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include "services/logs/logger.h"

// Warnings about refused requests and links, at most one a second per link:
// a stranger that sends a thousand refused requests writes a few records,
// each with the number of refusals it stands for. Used on one thread.
class RefusalLog
{
public:
    // Counts one refusal of `link` (a peer id or an address) for `reason`
    // and writes "[SYNC][WEBSOCKET] op=refuse reason=... link=... count=N"
    // when the link's last record is a second old or there is none yet.
    void refuse(const QString &link, const char *reason)
    {
        if (!m_clock.isValid())
            m_clock.start();
        Entry &entry = m_entries[link];
        ++entry.count;
        const qint64 now = m_clock.elapsed();
        if (entry.logged && now - entry.at < 1000)
            return;
        NV_LOG_WARNING("[SYNC][WEBSOCKET] op=refuse reason=" << reason << " link=" << link
                                                            << " count=" << entry.count);
        entry.logged = true;
        entry.at = now;
        entry.count = 0;
        // A stranger changing its name on every request must not grow the
        // table without end: old entries go once it is large.
        if (m_entries.size() > maxLinks) {
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                if (it.key() != link && now - it->at >= 1000)
                    it = m_entries.erase(it);
                else
                    ++it;
            }
        }
    }

private:
    static constexpr qsizetype maxLinks = 256;
    struct Entry
    {
        qint64 at = 0;
        int count = 0;
        bool logged = false;
    };
    QElapsedTimer m_clock;
    QHash<QString, Entry> m_entries;
};
