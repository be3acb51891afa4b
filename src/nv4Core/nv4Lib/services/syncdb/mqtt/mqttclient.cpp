#include "mqttclient.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>

#include <mosquitto.h>

#include "services/logs/logger.h"

#include <cstddef>
#include <mutex>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mosquitto_lib_init();
        qRegisterMetaType<MqttMessage>("MqttMessage");
        qRegisterMetaType<MqttClient::ClientState>("MqttClient::ClientState");
    });
}

// The bytes of an MQTT 3.1 packet whose variable part is `remaining`.
quint64 packetBytes(quint64 remaining)
{
    quint64 length = 1;
    for (quint64 left = remaining; left >= 128; left /= 128)
        ++length;
    return 1 + length + remaining;
}

// What the system's TCP stack tells of the socket, at least its first
// `needed` bytes (an older kernel tells less).
bool tcpInfo(int socket, struct tcp_info &info, std::size_t needed)
{
    socklen_t length = sizeof(info);
    return socket >= 0 && ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
           && length >= socklen_t(needed);
}

quint64 publishBytes(qsizetype topic, qsizetype payload, int qos)
{
    return packetBytes(2 + quint64(topic) + (qos > 0 ? 2 : 0) + quint64(payload));
}

} // namespace

MqttClient::MqttClient(QObject *parent)
    : QObject(parent)
{
    initLibrary();
    m_mosq = mosquitto_new(nullptr, true, this);
    if (m_mosq)
        setUpLibrary();
    m_misc.setInterval(1000);
    connect(&m_misc, &QTimer::timeout, this, &MqttClient::housekeeping);
    m_leavingCheck.setInterval(leavingCheckMs);
    connect(&m_leavingCheck, &QTimer::timeout, this, [this] { afterCall(MOSQ_ERR_SUCCESS); });
}

void MqttClient::setUpLibrary()
{
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    // The window is the client's own (see publishQueued()): the library
    // writes what it is handed at once.
    mosquitto_max_inflight_messages_set(m_mosq, 0);
}

MqttClient::~MqttClient()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_misc.stop();
    m_leavingCheck.stop();
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString MqttClient::stateName(ClientState state)
{
    switch (state) {
    case Disconnected:
        return QStringLiteral("Disconnected");
    case Connecting:
        return QStringLiteral("Connecting");
    case Connected:
        return QStringLiteral("Connected");
    }
    return QString();
}

void MqttClient::connectToHost()
{
    if (m_state != Disconnected)
        return;
    m_error = NoError;
    if (!m_mosq) {
        m_error = TransportError;
        return;
    }
    setState(Connecting);
    if (m_state != Connecting)
        return;
    // The name is looked up on Qt's lookup threads; a numeric address
    // comes back at once without a lookup.
    m_lookupId = QHostInfo::lookupHost(m_host, this, &MqttClient::hostFound);
}

void MqttClient::hostFound(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId)
        return;
    m_lookupId = -1;
    if (m_state != Connecting)
        return;
    QString address;
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            break;
        }
    }
    if (address.isEmpty() && !info.addresses().isEmpty())
        address = info.addresses().first().toString();
    if (info.error() != QHostInfo::NoError || address.isEmpty()) {
        m_error = HostNotFound;
        setState(Disconnected);
        return;
    }
    startConnect(address);
}

void MqttClient::startConnect(const QString &address)
{
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    // The library would send what it still holds of the last link (the
    // publications awaiting the broker's acknowledgement) as soon as the
    // new one is made, ahead of the subscription, and keep it all in
    // memory: it starts afresh instead. What they carried is the caller's
    // to send again (the unsent rows go again on every link).
    dropSocket();
    mosquitto_reinitialise(m_mosq, nullptr, true, this);
    setUpLibrary();
    m_window.clear();
    m_leaving = 0;
    m_leavingBytes = 0;
    m_awaitingBytes = 0;
    m_atOnce.clear();
    mosquitto_username_pw_set(m_mosq, m_user.isEmpty() ? nullptr : user.constData(),
                              m_user.isEmpty() ? nullptr : password.constData());
    // The address is numeric and the socket non-blocking: this returns at
    // once; the connection completes through the notifiers.
    const int rc = mosquitto_connect_async(m_mosq, address.toUtf8().constData(), m_port, m_keepAlive);
    if (rc != MOSQ_ERR_SUCCESS) {
        dropSocket();
        m_error = TransportError;
        setState(Disconnected);
        return;
    }
    afterCall(rc);
}

void MqttClient::disconnectFromHost()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_mosq && mosquitto_socket(m_mosq) >= 0) {
        // Sends the goodbye; the library closes the socket once it is
        // written (at once, or later through the write notifier).
        mosquitto_disconnect(m_mosq);
        watchSocket();
    }
    // The goodbye's own callback is no lost link.
    m_events.clear();
    setState(Disconnected);
}

bool MqttClient::subscribe(const QString &topicFilter, int qos)
{
    if (m_state != Connected)
        return false;
    const QByteArray filter = topicFilter.toUtf8();
    const int rc = mosquitto_subscribe(m_mosq, nullptr, filter.constData(), qos);
    if (rc == MOSQ_ERR_SUCCESS)
        m_handed += packetBytes(2 + 2 + quint64(filter.size()) + 1);
    afterCall(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

int MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    if (m_state != Connected)
        return -1;
    int mid = -1;
    const QByteArray name = topic.toUtf8();
    const int rc = mosquitto_publish(m_mosq, &mid, name.constData(), int(payload.size()), payload.constData(), qos,
                                     retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        m_handed += publishBytes(name.size(), payload.size(), qos);
        if (qos > 0)
            m_atOnce.insert(mid);
    }
    afterCall(rc);
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

bool MqttClient::publishQueued(const QString &topic, const QByteArray &payload, int qos)
{
    if (m_state != Connected)
        return false;
    m_queued.append(Deferred{topic.toUtf8(), payload, qos, ++m_lastQueued});
    sendDeferred();
    watchSocket();
    return true;
}

bool MqttClient::publishDeferred(const QString &topic, const QByteArray &payload, int qos)
{
    if (m_state != Connected)
        return false;
    if (m_deferred.size() >= maxDeferred) {
        m_deferred.removeFirst();
        NV_LOG_REPEATED(m_deferredDrops, QStringLiteral("publish/queue-full"),
                        "[MQTT] op=publish status=dropped reason=queue-full max=" << maxDeferred);
    }
    m_deferred.append(Deferred{topic.toUtf8(), payload, qos});
    sendDeferred();
    watchSocket();
    return true;
}

void MqttClient::sendDeferred()
{
    // Called from afterCall(), publishQueued() and publishDeferred(), never
    // from inside a library call: the library is called directly here, and
    // the caller follows the socket afterwards.
    while (m_state == Connected && !m_holdWindow && windowHasRoom()
           && !(m_queued.isEmpty() && m_deferred.isEmpty())) {
        QList<Deferred> &from = m_queued.isEmpty() ? m_deferred : m_queued;
        const Deferred next = from.takeFirst();
        int mid = -1;
        const int rc = mosquitto_publish(m_mosq, &mid, next.topic.constData(), int(next.payload.size()),
                                         next.payload.constData(), next.qos, false);
        if (rc == MOSQ_ERR_NO_CONN) {
            // It waits for the next link, with the rest.
            from.prepend(next);
            break;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            NV_LOG_REPEATED(m_deferredDrops, QStringLiteral("publish/refused"),
                            "[MQTT] op=publish status=dropped reason=refused rc=" << rc
                                                                                 << " size=" << next.payload.size());
            continue;
        }
        m_handed += publishBytes(next.topic.size(), next.payload.size(), next.qos);
        if (next.qos > 0) {
            m_window.append(Windowed{mid, m_handed, next.payload.size(), false, next.ticket});
            ++m_leaving;
            m_leavingBytes += next.payload.size();
            m_awaitingBytes += next.payload.size();
        }
    }
    if (m_roomAwaited && roomForMore()) {
        m_roomAwaited = false;
        // From the event loop: the caller may be in the middle of its own
        // work, and messages held while reading is paused do not hold it.
        QMetaObject::invokeMethod(this, &MqttClient::roomMade, Qt::QueuedConnection);
    }
    // TCP's acknowledgements come without waking the client: it looks while
    // publications are leaving.
    if (m_leaving > 0 && m_state == Connected) {
        if (!m_leavingCheck.isActive())
            m_leavingCheck.start();
    } else {
        m_leavingCheck.stop();
    }
}

bool MqttClient::windowHasRoom() const
{
    if (m_leaving >= maxInFlight || (m_leaving > 0 && m_leavingBytes >= maxLeavingBytes))
        return false;
    // One publication, however large, may always wait for its
    // acknowledgement.
    return m_window.isEmpty() || (m_window.size() < maxAwaiting && m_awaitingBytes < maxAwaitingBytes);
}

bool MqttClient::roomForMore() const
{
    // Fewer than a window's worth wait for the broker's acknowledgement
    // too: those come behind what the broker holds for this client, and
    // what the caller has more of would otherwise pile up at the broker
    // for the slowest subscriber as fast as this client's uplink goes.
    return m_state == Connected && !m_holdWindow && m_queued.isEmpty() && windowHasRoom()
           && m_window.size() < maxInFlight;
}

bool MqttClient::hasRoom()
{
    if (roomForMore())
        return true;
    m_roomAwaited = true;
    return false;
}

void MqttClient::left(qsizetype bytes)
{
    --m_leaving;
    m_leavingBytes -= bytes;
    m_sentBytes += quint64(bytes);
}

void MqttClient::noteLeft()
{
    if (m_leaving == 0 || m_socket < 0)
        return;
    const quint64 acked = ackedBytes();
    for (Windowed &w : m_window) {
        if (w.left)
            continue;
        if (w.end > acked)
            break;
        w.left = true;
        left(w.bytes);
    }
}

quint64 MqttClient::ackedBytes() const
{
    struct tcp_info info = {};
    if (!tcpInfo(m_socket, info, offsetof(struct tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked)))
        return 0;
    return info.tcpi_bytes_acked;
}

quint64 MqttClient::writtenBytes() const
{
    int unacknowledged = 0;
    if (m_socket < 0 || ::ioctl(m_socket, SIOCOUTQ, &unacknowledged) != 0)
        unacknowledged = 0;
    return ackedBytes() + quint64(qMax(0, unacknowledged));
}

void MqttClient::readReady()
{
    // The library reads one packet a call: what has arrived is read here, a
    // bounded number of packets per wake-up, each handed on before the next
    // is read (a receiver may pause reading after any of them).
    QPointer<MqttClient> self(this);
    int rc = MOSQ_ERR_SUCCESS;
    for (int packet = 0; packet < maxPacketsPerRead; ++packet) {
        if (m_readingPaused)
            return;
        rc = mosquitto_loop_read(m_mosq, 1);
        const int socket = mosquitto_socket(m_mosq);
        if (rc != MOSQ_ERR_SUCCESS || socket < 0 || socket != m_socket)
            break;
        flushEvents();
        if (!self)
            return;
        int waiting = 0;
        if (::ioctl(socket, FIONREAD, &waiting) != 0 || waiting <= 0)
            break;
    }
    afterCall(rc);
}

quint64 MqttClient::carriedBytes() const
{
    struct tcp_info info = {};
    if (!tcpInfo(m_socket, info, offsetof(struct tcp_info, tcpi_bytes_received) + sizeof(info.tcpi_bytes_received)))
        return 0;
    // An acknowledgement of a publication is four bytes.
    const quint64 acknowledgements = 4 * m_acknowledged;
    return info.tcpi_bytes_received > acknowledgements ? info.tcpi_bytes_received - acknowledgements : 0;
}

void MqttClient::setReadingPaused(bool paused)
{
    if (m_readingPaused == paused)
        return;
    m_readingPaused = paused;
    if (m_readNotifier)
        m_readNotifier->setEnabled(!paused);
    if (!paused) {
        // The messages held meanwhile go from the event loop: the caller
        // may be in the middle of its own work.
        QMetaObject::invokeMethod(this, &MqttClient::flushEvents, Qt::QueuedConnection);
    }
}

void MqttClient::writeReady()
{
    afterCall(mosquitto_loop_write(m_mosq, 1));
}

void MqttClient::housekeeping()
{
    if (m_mosq && mosquitto_socket(m_mosq) >= 0)
        afterCall(mosquitto_loop_misc(m_mosq));
}

void MqttClient::afterCall(int rc)
{
    Q_UNUSED(rc);
    // Acknowledgements the call read, and those of TCP, made room for what
    // waits.
    noteLeft();
    sendDeferred();
    watchSocket();
    // A link the library closed without telling (no callback) is lost too.
    if (m_socket < 0 && m_state != Disconnected && m_lookupId < 0) {
        bool reported = false;
        for (const Event &e : std::as_const(m_events))
            reported = reported || e.kind == Event::Lost;
        if (!reported)
            m_events.append(Event{Event::Lost, MOSQ_ERR_CONN_LOST, {}});
    }
    flushEvents();
}

void MqttClient::watchSocket()
{
    const int socket = m_mosq ? mosquitto_socket(m_mosq) : -1;
    if (socket != m_socket) {
        dropSocket();
        if (socket >= 0) {
            m_socket = socket;
            m_readNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
            m_readNotifier->setEnabled(!m_readingPaused);
            connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::readReady);
            m_writeNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
            connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &MqttClient::writeReady);
            m_misc.start();
        }
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::dropSocket()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_socket = -1;
    m_misc.stop();
    m_leavingCheck.stop();
}

void MqttClient::setState(ClientState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void MqttClient::flushEvents()
{
    // One loop emits everything: a receiver that publishes (and so comes
    // back here through afterCall()) adds to the list, never to the stack.
    if (m_flushing)
        return;
    m_flushing = true;
    QPointer<MqttClient> self(this);
    while (self && !m_events.isEmpty()) {
        // While reading is paused a message waits, and what came after it
        // with it.
        if (m_readingPaused && m_events.first().kind == Event::Message)
            break;
        const Event event = m_events.takeFirst();
        switch (event.kind) {
        case Event::ConnAck:
            if (m_state != Connecting)
                break;
            if (event.rc == 0) {
                m_error = NoError;
                m_acknowledged = 0;
                m_sentBytes = 0;
                // Only the connection request has been written.
                m_handed = writtenBytes();
                // What waits from the last link goes after what the
                // receivers send now (the subscription first).
                m_holdWindow = true;
                setState(Connected);
                if (!self)
                    return;
                m_holdWindow = false;
                sendDeferred();
                watchSocket();
            } else {
                // 4: bad user name or password; 5: not authorised.
                m_error = (event.rc == 4 || event.rc == 5) ? NotAuthorized : ConnectionRefused;
                // The library closes the link after a refusal; until it does
                // the attempt is still running.
            }
            break;
        case Event::Lost:
            if (m_state == Disconnected)
                break;
            if (m_error == NoError)
                m_error = TransportError;
            if (mosquitto_socket(m_mosq) >= 0)
                mosquitto_disconnect(m_mosq);
            watchSocket();
            setState(Disconnected);
            break;
        case Event::Message:
            Q_EMIT messageReceived(event.message);
            break;
        case Event::Dropped:
            NV_LOG_REPEATED(m_dropWarnings, QStringLiteral("messageReceived/too-large"),
                            "[MQTT] op=messageReceived status=dropped reason=too-large topic="
                                << event.message.loggedTopic() << " size=" << event.rc << " max=" << m_maxPayload);
            break;
        }
    }
    if (self)
        m_flushing = false;
}

void MqttClient::onConnect(struct mosquitto *, void *obj, int rc)
{
    static_cast<MqttClient *>(obj)->m_events.append(Event{Event::ConnAck, rc, {}});
}

void MqttClient::onPublish(struct mosquitto *, void *obj, int mid)
{
    // A publication's sending has ended: acknowledged (quality 1 or 2) or
    // written (quality 0, never counted). The library keeps unacknowledged
    // ones over a reconnection and sends them again.
    auto *client = static_cast<MqttClient *>(obj);
    if (client->m_atOnce.remove(mid)) {
        ++client->m_acknowledged;
        return;
    }
    for (qsizetype i = 0; i < client->m_window.size(); ++i) {
        const Windowed w = client->m_window.at(i);
        if (w.mid != mid)
            continue;
        ++client->m_acknowledged;
        client->m_acknowledgedQueued = qMax(client->m_acknowledgedQueued, w.ticket);
        // The broker has it: it left, whatever TCP said yet.
        if (!w.left)
            client->left(w.bytes);
        client->m_awaitingBytes -= w.bytes;
        client->m_window.removeAt(i);
        return;
    }
}

void MqttClient::onDisconnect(struct mosquitto *, void *obj, int rc)
{
    static_cast<MqttClient *>(obj)->m_events.append(Event{Event::Lost, rc, {}});
}

void MqttClient::onMessage(struct mosquitto *, void *obj, const struct mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(obj);
    // The library acknowledges it on the link (PUBACK, or PUBREC and
    // PUBCOMP).
    client->m_handed += message->qos == 1 ? 4 : message->qos == 2 ? 8 : 0;
    if (message->payloadlen > client->m_maxPayload) {
        // Not copied: the library frees its own buffer when this returns.
        client->m_events.append(
            Event{Event::Dropped, message->payloadlen, MqttMessage(QString::fromUtf8(message->topic), {})});
        return;
    }
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    client->m_events.append(
        Event{Event::Message, 0,
              MqttMessage(QString::fromUtf8(message->topic), payload, message->qos, message->retain)});
}
