#include "devicefeed.h"

DeviceFeed::DeviceFeed(Send send, Keep keep)
    : m_send(std::move(send))
    , m_keep(std::move(keep))
{
}

void DeviceFeed::linked(const QString &device)
{
    m_devices.insert(device, m_seq);
}

void DeviceFeed::unlinked(const QString &device)
{
    m_devices.remove(device);
}

void DeviceFeed::hand(const QString &text, const QString &from)
{
    // A copy: sending may close a link, which unlinks its device.
    const QStringList devices = m_devices.keys();
    for (const QString &device : devices) {
        if (device != from)
            m_send(device, text);
    }
    ++m_seq;
    // Kept only while a device may join a build begun before it linked.
    if (!m_keep || !m_keep()) {
        m_droppedUpTo = m_seq;
        m_journal.clear();
        m_journalBytes = 0;
        return;
    }
    m_journal.enqueue(Handed{m_seq, text, from});
    m_journalBytes += text.size() * qint64(sizeof(QChar));
    while (m_journalBytes > maxJournalBytes && !m_journal.isEmpty()) {
        const Handed dropped = m_journal.dequeue();
        m_journalBytes -= dropped.text.size() * qint64(sizeof(QChar));
        m_droppedUpTo = dropped.seq;
    }
}

std::optional<QStringList> DeviceFeed::missedSince(const QString &device, quint64 since) const
{
    if (since < m_droppedUpTo)
        return std::nullopt;
    const auto linkedAt = m_devices.constFind(device);
    if (linkedAt == m_devices.constEnd())
        return QStringList();
    QStringList missed;
    for (const Handed &handed : m_journal) {
        if (handed.seq > since && handed.seq <= *linkedAt && handed.from != device)
            missed << handed.text;
    }
    return missed;
}
