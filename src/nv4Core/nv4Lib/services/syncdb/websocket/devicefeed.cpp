#include "devicefeed.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "initdbanswer.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "websockettaskbuilder.h"

namespace {

// A row as QJsonDocument writes it inside its table's array.
QByteArray rowText(const QJsonValue &row)
{
    if (row.isObject())
        return QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
    if (row.isArray())
        return QJsonDocument(row.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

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

void DeviceFeed::write(const QJsonObject &data, const QString &from, const std::function<void(QString)> &take,
                       TextBounds bounds)
{
    // WebSocketTaskBuilder::syncTask() as QJsonDocument writes it compact
    // (keys in order): the head, the data's tables, then the tail with a
    // request id of its own for each text.
    QByteArray head = QByteArrayLiteral("{\"cmd\":\"sync\",\"from\":");
    InitDbText::appendString(head, from);
    head += QByteArrayLiteral(",\"payload\":{\"data\":{");
    const QByteArray tailStart = QByteArrayLiteral("]}},\"request_id\":\"");
    const QByteArray tailEnd = QByteArrayLiteral("\",\"type\":\"request\"}");
    const qint64 tailSize = tailStart.size() + WebSocketTaskBuilder::newRequestId().size() + tailEnd.size();

    QByteArray text;
    int rows = 0;
    bool tableOpen = false;
    const auto finish = [&] {
        if (rows == 0)
            return;
        text += tailStart;
        text += WebSocketTaskBuilder::newRequestId().toUtf8();
        text += tailEnd;
        take(QString::fromUtf8(text));
        text.clear();
        rows = 0;
        tableOpen = false;
    };
    for (auto table = data.begin(); table != data.end(); ++table) {
        if (!table->isArray())
            continue;
        QByteArray opening;
        InitDbText::appendString(opening, table.key());
        opening += QByteArrayLiteral(":[");
        tableOpen = false;
        const QJsonArray tableRows = table->toArray();
        for (const QJsonValue &row : tableRows) {
            const QByteArray body = rowText(row);
            // What the row adds: a comma behind the table's last row, or the
            // table's opening (behind the text's last table).
            const auto added = [&] {
                if (tableOpen)
                    return qint64(1) + body.size();
                return (rows > 0 ? qint64(2) : head.size()) + opening.size() + body.size();
            };
            // The row in a text of its own.
            const qint64 aloneSize = head.size() + opening.size() + body.size() + tailSize;
            if (aloneSize > bounds.rowBytes) {
                NV_LOG_INPUT_WARNING("[SYNC][WEBSOCKET] op=handToDevices status=dropped reason=row-too-large table="
                                     << RepeatedLog::nameOf(table.key()) << " uuid="
                                     << RepeatedLog::nameOf(row.toObject().value(QLatin1String("uuid")).toVariant().toString())
                                     << " size=" << body.size() << " max=" << bounds.rowBytes);
                continue;
            }
            if (rows > 0 && (rows >= bounds.rows || text.size() + added() + tailSize > bounds.bytes))
                finish();
            // A row too large for a text of the cut's size goes in a text of
            // its own, the next rows in the text after it.
            const bool alone = rows == 0 && aloneSize > bounds.bytes;
            if (rows == 0)
                text = head;
            if (!tableOpen) {
                if (rows > 0)
                    text += QByteArrayLiteral("],");
                text += opening;
                tableOpen = true;
            } else {
                text += ',';
            }
            text += body;
            ++rows;
            if (alone)
                finish();
        }
    }
    finish();
}
