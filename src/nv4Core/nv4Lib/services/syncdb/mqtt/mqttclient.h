#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

#include "services/logs/repeatedlog.h"
#include "services/syncdb/mqtt/mqttmessage.h"

class QHostInfo;
class QSocketNotifier;
struct mosquitto;

// A small MQTT client over libmosquitto, in the manner of Qt's MQTT client:
// host, port and credentials, three link states with stateChanged(), connect,
// disconnect, subscribe and publish with a quality of service.
//
// Threads: the client lives on the thread that created it and is driven there
// by socket notifiers and a timer; no thread of its own runs. The host name
// is looked up off that thread and the TCP connect does not block, so
// connecting never blocks the thread. Signals are emitted after the library
// call that caused them has returned, never from inside it, and one after
// the other from one loop: a receiver that calls the client again (publishes
// an answer to each message) does not re-enter the emitting, however many
// messages wait.
//
// Bounds: a received payload above maxPayloadSize() is dropped with a
// warning (the library has read it; no copy of it is made). While reading is
// paused (setReadingPaused()) nothing more is read from the broker, so the
// broker holds what is sent meanwhile and TCP slows the link; messages read
// already wait in the client until reading goes on.
//
// Order of what leaves: publish() hands the message to the library at once,
// and the library writes it at once, however many publications wait for
// their acknowledgement (the library's own window is not bounded).
// publishQueued() is for the bulk of what this client sends: such messages
// leave in their order, handed to the library only while fewer than
// maxInFlight publications of the window (these and the deferred ones) wait
// there for their acknowledgement. The broker's acknowledgements come
// behind what it sends this client, so on a slow link to it a publish()
// (a heartbeat) would otherwise wait behind a whole window of large
// messages, until their acknowledgements came back. publishDeferred() is
// for what may wait longest (acknowledgements of what others sent): it goes
// after the queued ones, in the same window. Queued publications wait in
// the client without bound (they are what the caller chose to send, as the
// library would hold them); at most maxDeferred deferred ones wait, and
// beyond that the oldest is dropped with a warning (the first, then one a
// minute giving how many). Both kinds left waiting when a link is lost go on
// the next one.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    enum ClientState { Disconnected, Connecting, Connected };
    Q_ENUM(ClientState)

    enum ClientError {
        NoError,
        // The broker refused the login (wrong user name or password).
        NotAuthorized,
        // The broker refused the connection for another reason.
        ConnectionRefused,
        // The host name could not be resolved.
        HostNotFound,
        // The link could not be made or was lost.
        TransportError,
    };
    Q_ENUM(ClientError)

    explicit MqttClient(QObject *parent = nullptr);
    ~MqttClient() override;

    void setHostname(const QString &host) { m_host = host; }
    QString hostname() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setUsername(const QString &user) { m_user = user; }
    QString username() const { return m_user; }
    // Kept only in memory; never written anywhere.
    void setPassword(const QString &password) { m_password = password; }
    // Seconds between keep-alive pings (60 unless set).
    void setKeepAlive(int seconds) { m_keepAlive = seconds; }
    // The largest payload taken (16 MiB unless set); a larger one is dropped
    // with a warning (the first, then one a minute giving how many).
    void setMaxPayloadSize(qsizetype bytes) { m_maxPayload = bytes; }
    qsizetype maxPayloadSize() const { return m_maxPayload; }
    // Stops reading from the broker (true) or goes on (false): messages read
    // already are delivered once reading goes on, in their order.
    void setReadingPaused(bool paused);
    bool isReadingPaused() const { return m_readingPaused; }

    ClientState state() const { return m_state; }
    // Why the last connection attempt failed or the link was lost.
    ClientError error() const { return m_error; }

    // Starts connecting with the current host, port and credentials; does
    // nothing unless disconnected.
    void connectToHost();
    // Leaves the broker (or abandons a connection attempt); the state becomes
    // disconnected before the call returns.
    void disconnectFromHost();
    // Subscribes to the topic filter; false when not connected or refused.
    bool subscribe(const QString &topicFilter, int qos = 0);
    // Publishes the payload; the message id, or -1 when it could not be sent.
    int publish(const QString &topic, const QByteArray &payload, int qos = 0, bool retain = false);
    // Publishes the payload in the window, after the queued ones before it
    // (see above); false when not connected.
    bool publishQueued(const QString &topic, const QByteArray &payload, int qos = 0);
    // Publishes the payload in the window, after what publish() and
    // publishQueued() hand over (see above); false when not connected.
    bool publishDeferred(const QString &topic, const QByteArray &payload, int qos = 0);
    // Publications waiting in the client (queued, deferred), and those of
    // the window handed to the library whose sending has not ended.
    int queuedCount() const { return int(m_queued.size()); }
    int deferredCount() const { return int(m_deferred.size()); }
    int inFlightCount() const { return int(m_inLibrary.size()); }
    // What the broker has sent on the current link beyond the
    // acknowledgements of this client's own publications: the bytes of the
    // messages it carries to this client, also of one not read whole yet
    // (0 without a link). Counted by the system's TCP stack, so bytes that
    // arrived while reading is paused count too.
    quint64 carriedBytes() const;

    // Publications of the window (queued and deferred) unacknowledged at
    // most.
    static constexpr int maxInFlight = 20;
    static constexpr int maxDeferred = 1000;
    // Packets read at most per wake-up of the socket.
    static constexpr int maxPacketsPerRead = 64;

    static QString stateName(ClientState state);

Q_SIGNALS:
    void stateChanged(MqttClient::ClientState state);
    void messageReceived(MqttMessage message);

private:
    struct Event
    {
        enum Kind { ConnAck, Lost, Message, Dropped };
        Kind kind;
        // The result code; the payload's size of a dropped message.
        qint64 rc = 0;
        MqttMessage message;
    };

    void hostFound(const QHostInfo &info);
    void startConnect(const QString &address);
    void readReady();
    void writeReady();
    void housekeeping();
    // Runs after every library call: follows the socket, adjusts the
    // notifiers and emits what the call's callbacks recorded.
    void afterCall(int rc);
    // Follows the library's socket: notifiers on a new one, none on a
    // closed one; the write notifier only while output waits.
    void watchSocket();
    void dropSocket();
    void setState(ClientState state);
    void flushEvents();
    // Hands deferred publications to the library while its window allows.
    void sendDeferred();

    static void onConnect(struct mosquitto *, void *obj, int rc);
    static void onDisconnect(struct mosquitto *, void *obj, int rc);
    static void onMessage(struct mosquitto *, void *obj, const struct mosquitto_message *message);
    static void onPublish(struct mosquitto *, void *obj, int mid);

    struct Deferred
    {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
    };

    struct mosquitto *m_mosq = nullptr;
    QString m_host;
    quint16 m_port = 1883;
    QString m_user;
    QString m_password;
    int m_keepAlive = 60;
    ClientState m_state = Disconnected;
    ClientError m_error = NoError;
    int m_lookupId = -1;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_misc;
    QList<Event> m_events;
    qsizetype m_maxPayload = 16 * 1024 * 1024;
    // Warnings of dropped messages, counted.
    RepeatedLog m_dropWarnings;
    bool m_readingPaused = false;
    // Publications of quality 1 or 2 of the window handed to the library
    // and not yet acknowledged (their message ids), those handed over at
    // once, and those waiting for room in the window.
    QSet<int> m_inLibrary;
    QSet<int> m_atOnce;
    // Acknowledgements the broker sent on the current link.
    quint64 m_acknowledged = 0;
    QList<Deferred> m_queued;
    QList<Deferred> m_deferred;
    RepeatedLog m_deferredDrops;
    // Set while flushEvents() emits: a call that comes back into the
    // client from a receiver leaves the rest to the running loop.
    bool m_flushing = false;
};
