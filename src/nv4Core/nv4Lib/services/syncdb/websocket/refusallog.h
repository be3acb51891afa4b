#pragma once

#include <QString>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"

// Warnings about refused requests and links, counted by cause: the reason
// and the remote address of the link (without its port), never the name the
// sender gave. The first refusal of a cause is written, then one record a
// minute with the number of refusals it stands for, so a stranger that sends
// a thousand refused requests, under a new name each, writes a few records.
// The records share the budget of outside-input records.
class RefusalLog
{
public:
    // Counts one refusal for `reason` of a link from `address` (empty when
    // it is not known here) that named itself `link`, and writes
    // "[SYNC][WEBSOCKET] op=refuse reason=... link=... address=... count=N"
    // when the cause's record is due.
    void refuse(const char *reason, const QString &address, const QString &link)
    {
        refuse(reason, address, link, QString());
    }
    // The same with `detail` (what the program measured, such as
    // "size=N max=M") at the record's end.
    void refuse(const char *reason, const QString &address, const QString &link, const QString &detail)
    {
        const QByteArray tail = detail.isEmpty() ? QByteArray() : ' ' + detail.toUtf8();
        NV_LOG_REPEATED(m_repeats, QLatin1String(reason) + QLatin1Char('/') + address,
                        "[SYNC][WEBSOCKET] op=refuse reason=" << reason << " link=" << RepeatedLog::nameOf(link)
                                                              << " address=" << address << tail.constData());
    }

private:
    RepeatedLog m_repeats;
};
