#pragma once

#include <QString>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "shared/textexcerpt.h"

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
        if (const int count = m_repeats.pass(link))
            NV_LOG_WARNING("[SYNC][WEBSOCKET] op=refuse reason=" << reason
                                                                << " link=" << TextExcerpt::of(link, TextExcerpt::idLimit)
                                                                << " count=" << count);
    }

private:
    RepeatedLog m_repeats{1000};
};
