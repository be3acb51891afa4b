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
// maxInFlight publications of the window (these and the deferred ones),
// and less than maxLeavingBytes of them, are still leaving. A publication has left once TCP has acknowledged its last
// byte (the broker's host has it), or once the broker acknowledged it: the
// broker's acknowledgements come behind what it sends this client, so on a
// link busy downwards they would hold the window shut while the uplink
// idles, and on a slow uplink a publish() (a heartbeat) waits behind at most
// the window's bytes. Those that left and wait for the broker's
// acknowledgement are held by the library: while maxAwaiting of them, or
// maxAwaitingBytes, wait, nothing more is handed over. publishDeferred() is
// for what may wait longest (acknowledgements of what others sent): it goes
// after the queued ones, in the same window. Queued publications wait in
// the client without bound (they are what the caller chose to send, as the
// library would hold them); a caller with more to send asks hasRoom() and
// goes on at roomMade() (see there). At most maxDeferred deferred ones wait, and beyond
// that the oldest is dropped with a warning (the first, then one a minute
// giving how many). Both kinds left waiting when a link is lost go on the
// next one, after what the receivers of stateChanged(Connected) send (a
// subscription made there goes first); what was handed to the library is
// not sent again on a new link (the library is set up afresh for each
// link, so what it held of the last one is given back).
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
    // Publications waiting in the client (queued, deferred), those of the
    // window handed to the library that have not left yet, and those that
    // left and wait for the broker's acknowledgement.
    int queuedCount() const { return int(m_queued.size()); }
    int deferredCount() const { return int(m_deferred.size()); }
    int inFlightCount() const { return m_leaving; }
    int awaitingCount() const { return int(m_window.size()) - m_leaving; }
    // True when a publication queued now would be handed to the library at
    // once and fewer than maxInFlight publications of the window await the
    // broker's acknowledgement: a caller with more to send (a backlog) goes
    // no faster than the broker passes what it sends, while what is queued
    // anyway (a live change) leaves as TCP takes it. Otherwise roomMade() is
    // emitted once it would be true.
    bool hasRoom();
    // Bytes of the window's publications that left on the current link
    // (TCP acknowledged them, or the broker did), and whether some of them
    // are still leaving or wait for room.
    quint64 sentBytes() const { return m_sentBytes; }
    // The place of the last publication publishQueued() took (counted from
    // 1 over the client's life), and of the last of them the broker
    // acknowledged, on any link (it handles one client's messages in their
    // order: those before it reached it too).
    quint64 lastQueued() const { return m_lastQueued; }
    quint64 acknowledgedQueued() const { return m_acknowledgedQueued; }
    bool isSending() const { return m_leaving > 0 || !m_queued.isEmpty() || !m_deferred.isEmpty(); }
    // What the broker has sent on the current link beyond the
    // acknowledgements of this client's own publications: the bytes of the
    // messages it carries to this client, also of one not read whole yet
    // (0 without a link). Counted by the system's TCP stack, so bytes that
    // arrived while reading is paused count too.
    quint64 carriedBytes() const;

    // Publications of the window (queued and deferred) leaving at most, and
    // their payloads' bytes (one publication, however large, may always
    // leave); those that left and wait for the broker's acknowledgement at
    // most (their number, their bytes).
    static constexpr int maxInFlight = 20;
    static constexpr qint64 maxLeavingBytes = 2 * 1024 * 1024;
    static constexpr int maxAwaiting = 1000;
    static constexpr qint64 maxAwaitingBytes = 16 * 1024 * 1024;
    // How often the window looks whether its publications have left.
    static constexpr int leavingCheckMs = 20;
    static constexpr int maxDeferred = 1000;
    // Packets read at most per wake-up of the socket.
    static constexpr int maxPacketsPerRead = 64;

    static QString stateName(ClientState state);

Q_SIGNALS:
    void stateChanged(MqttClient::ClientState state);
    void messageReceived(MqttMessage message);
    // A publication queued now would leave at once (after hasRoom() was
    // false).
    void roomMade();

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
    // Sets the library up afresh (it holds nothing of an earlier link).
    void setUpLibrary();
    // Marks the window's publications whose bytes TCP has acknowledged.
    void noteLeft();
    bool windowHasRoom() const;
    // What hasRoom() tells, without noting that it was asked.
    bool roomForMore() const;
    // Bytes the library has written to the socket (acknowledged by TCP or
    // not), and those TCP acknowledged.
    quint64 writtenBytes() const;
    quint64 ackedBytes() const;
    // A publication of the window left (its `bytes`).
    void left(qsizetype bytes);

    static void onConnect(struct mosquitto *, void *obj, int rc);
    static void onDisconnect(struct mosquitto *, void *obj, int rc);
    static void onMessage(struct mosquitto *, void *obj, const struct mosquitto_message *message);
    static void onPublish(struct mosquitto *, void *obj, int mid);

    struct Deferred
    {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
        // Its place among the queued publications (0: a deferred one).
        quint64 ticket = 0;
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
    // and not yet acknowledged by the broker, in their order: their message
    // id, where their last byte lies in what this client wrote on the link,
    // their size and whether TCP acknowledged them (m_leaving have not).
    struct Windowed
    {
        int mid = 0;
        quint64 end = 0;
        qsizetype bytes = 0;
        bool left = false;
        quint64 ticket = 0;
    };
    QList<Windowed> m_window;
    int m_leaving = 0;
    qint64 m_leavingBytes = 0;
    qint64 m_awaitingBytes = 0;
    quint64 m_sentBytes = 0;
    // The last queued publication taken, and the last one the broker
    // acknowledged.
    quint64 m_lastQueued = 0;
    quint64 m_acknowledgedQueued = 0;
    // Where the end of what was handed to the library lies in what this
    // client writes on the link (counted from the link's first byte, as
    // TCP counts acknowledged bytes).
    quint64 m_handed = 0;
    // Set while the receivers of stateChanged(Connected) run: the window
    // waits for what they send.
    bool m_holdWindow = false;
    // hasRoom() answered false.
    bool m_roomAwaited = false;
    QTimer m_leavingCheck;
    // Those handed over at once (message ids), and those waiting for room
    // in the window.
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
