#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "entities/sync.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/mqtt/mqttclient.h"

class AppEnv;
class LogicService;

// The MQTT transport of local synchronisation. Every terminal of the point
// publishes the rows it queues in its outbox, gathered over a quiet period,
// on the point's topic (domain/point/<id>), announces itself with a
// heartbeat on <topic>/heartbeat and applies what the other terminals
// publish. The master terminal confirms every change message on
// <topic>/confirm and hands the received changes on with needBackSync(),
// each set once it is stored; whether a set is handed on is decided when it
// arrives (by whether this terminal is master then), also for its rows that
// wait for their time: those the applier puts in the outbox itself, in the
// commit that takes them out of the kept rows.
//
// A batch holds at most maxBatchRows outbox rows; its first row starts the
// quiet period, so a steady stream still leaves in batches. On every
// connection to the broker the rows not yet sent to the server are
// published again, in batches of that size (from where the broker took the
// last link's round, on to the newest and then from the oldest up to there,
// so that a link made again and again still carries every row in turn;
// oldest first on the first link), and again when a
// terminal is first heard on the link (it may have subscribed later) or
// heard again after its heartbeats stopped (it was away, or started again
// with the changes made meanwhile missing), so that changes made while the
// broker or a terminal was away reach the others. A heartbeat leaves before
// each such publication (except while missed messages are asked for, below),
// so that the others have heard the terminal when its backlog comes and
// take it as a terminal's, however long they had not heard it. Sets leave
// through the client's window (MqttClient::publishQueued()), heartbeats at
// once: a heartbeat never waits for the acknowledgements of sets, which
// come behind whatever the broker sends this terminal. A round reads its
// next batch only once the window has room for it and fewer than a
// window's worth of sets await the broker's acknowledgement
// (MqttClient::hasRoom()), so its rows wait in the outbox rather than in
// memory, a live set waits behind at most the window, a round goes no
// faster than the broker passes it on, and it lasts as long as the links
// take to carry it (an asking meanwhile goes on with it, as below). A round
// asked for while one goes does not start again from the oldest: the round
// goes on to the newest rows and then once more from the oldest up to where
// the asking found it, so rounds asked for faster than they go still reach
// the newest rows. A terminal counts as gone once two of its heartbeats
// reached the broker more than two heartbeat intervals apart, on what this
// terminal has taken (its sets do not count: leaving heartbeats out is how
// a terminal asks for what it missed, while its sets go on): the broker
// passes what it holds for a terminal in order, so a message coming between
// the own heartbeats sent at t1 and t2 reached the broker between them, as
// late in that window as the last own heartbeat's lag tells (takenAt()),
// and a heartbeat of theirs that waits at the broker behind a backlog is no
// silence. A terminal back sooner (started again at once, or its link
// made again) would not be taken for gone, and what was published while it
// had no link would never reach it: every new link, after the heartbeat
// that announces it, asks for what it missed as below (quietBeats
// heartbeats left out).
//
// A terminal heard again after it was taken for gone on the link (it asked
// for what it missed, or its heartbeats stopped) has the newest
// maxBatchRows unsent rows published for it first, with the older unsent
// rows of their records, ahead of the round: what the broker dropped for it
// is what was published lately, and a round brings the newest rows last.
// While other senders' sets flood the topic (some were dropped beyond their
// bound within the stall time, and they still come) a round goes no
// further than the batch it has published: the broker would drop it for a
// terminal that lags behind the flood, and after the flood it would stand
// at the broker ahead of everything newer for that terminal. A heartbeat
// interval after the flood's last set the newest rows are published again
// (what was published live during the flood may have been dropped), and the
// round goes on behind them.
//
// Several outbox rows of one record in a message are merged by their times
// (EntitiesUpdater::mergeCopies()), never by their order in the outbox.
// While a round goes, a terminal that missed rows may still lack older
// rows of a record that a set changes: the round brings them later (a set
// published live now, or one above where an asking found the round, before
// the pass from the oldest). A later partial row taken first would be
// stored as a half record that the older whole row then loses to. So every
// such set carries the unsent rows of its records older than its own
// (read off this thread, at most maxCarriedRows, oldest first), merged with
// them: the record goes whole. Sets leave in the order they were made.
// Outside rounds sets go as they are.
// Every set also carries, beside "content", the rests of its records as
// this terminal holds them ("records", HeldRecords: read with the round's
// batch, or when a live row was announced), so that a terminal holding no
// copy of a record made on another terminal stores it whole from a change
// made here, whichever terminal's rows reach it first.
//
// A received payload above ILocalSyncDbService::maxMessageSize is dropped
// with a warning. Warnings of what a sender got wrong (a payload too large,
// not a JSON object, a heartbeat without its ids) are written for the first
// such message and then at most once a minute per kind, with the number of
// messages they stand for, and name the topic cut short.
//
// The received sets handed to the applier whose applying has not ended are
// counted (sets and payload bytes), those of terminals heard lately (a
// heartbeat or a set within the stall time before what this terminal has
// taken, also on an earlier link) apart from
// those of other senders. While the heard
// terminals' sets reach maxApplyingSets or maxApplyingBytes, reading from
// the broker pauses, so their burst waits at the broker and in TCP rather
// than in this terminal's memory. Other senders' sets are taken while their
// own sets and bytes stay under the same bounds and dropped beyond them
// (counted, with a warning a minute): a flood of sets from ever new senders
// is read as fast as the broker sends it, so the broker never drops the
// terminals' changes for this terminal behind it, and theirs are applied
// after at most the few others' sets already taken. While the others' sets
// are at their bound, a set whose payload names no such terminal is dropped
// without being parsed. When a terminal is first heard after others' sets
// were dropped, its own may have been among them: it is asked for them as
// below.
// The master confirms the sets it takes, with MqttClient::publishDeferred():
// its own changes and heartbeats never queue behind confirmations.
//
// A lost link is retried every offline check time-out of the "mqtt-config"
// record while it is enabled; stop() ends the retries until the next run().
// A link that stays up but no longer carries messages to this terminal is
// taken for lost too: when nothing has come on it for the stall time (six
// heartbeat intervals, at least 30 s; time with reading paused does not
// count), neither a message (its own heartbeats come back through its
// subscription) nor the bytes of one still crossing, while its own sets
// do not leave either (more than receivingBytes of them acknowledged by
// TCP while some still wait to leave: on a slow uplink what comes may wait
// behind them; heartbeats alone do not count), the link is logged as
// stalled and made again at once, which subscribes afresh (before anything
// else leaves) and publishes the unsent rows again. So a terminal whose messages the broker stopped passing (after a
// flood it dropped messages for) takes and sends changes again within that
// time, whatever held the old link.
//
// A broker drops what a subscriber that lags behind cannot take (its queue
// bound): a change published while this terminal's reading was paused, or
// while its own heartbeats came back late, may never reach it, and the
// terminal that published it still hears its heartbeats, so nothing would
// publish it again. Once such a backlog has gone (its own heartbeat back,
// reading going, no set of a terminal left to apply; other senders' sets
// may go on arriving) the terminal asks for what it
// missed the way the others already understand: it leaves out quietBeats
// heartbeats, so that they take it for gone, and when they hear it again
// they publish their unsent rows again for it. The backlog that this brings
// is not taken for a new sign of missed messages for twice the stall time,
// and after that while the own heartbeats still come back late behind it
// (at most maxAskedBacklogStalls stall times), unless other senders' sets
// came meanwhile (a flood went on after the
// asking): then the terminal asks again once that time has passed, or as
// soon as no other sender's set came for a heartbeat interval (the flood
// ended: what it saw meanwhile was the flood's, and what the broker dropped
// then is asked for at once).
// Everything runs on the thread that created the service (the GUI thread);
// the received changes are applied on a worker, one set after the other.
class MqttSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    static constexpr int defaultHeartbeatMs = 5000;
    static constexpr int defaultDebounceMs = 1500;
    static constexpr int qos = 1;
    static constexpr int maxBatchRows = 500;
    // Older unsent rows of its records a set carries at most while a round
    // goes (merged with them: the set's records stay as many).
    static constexpr int maxCarriedRows = 4 * maxBatchRows;
    static constexpr int maxHeardTerminals = 64;
    // Received sets being applied at most before reading pauses, and their
    // payloads' bytes.
    static constexpr int maxApplyingSets = 8;
    static constexpr qint64 maxApplyingBytes = 16 * 1024 * 1024;
    // Heartbeats left out to ask for missed messages: a silence of three
    // intervals, one more than the others take for gone.
    static constexpr int quietBeats = 2;
    // Own heartbeats awaited back at most (their sending times).
    static constexpr int maxBeatsAwaited = 64;
    // Bytes the broker sends within the stall time beyond acknowledgements
    // that show the link still carries messages.
    static constexpr quint64 receivingBytes = 1024;
    // The backlog an asking brings is its own for at most this many stall
    // times.
    static constexpr int maxAskedBacklogStalls = 20;

    MqttSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~MqttSyncDBService() override;

    // True exactly when the broker link is up.
    bool isConnect() const override;

    // Every key of `older` that `newer` lacks, and every key of `newer`.
    static QJsonObject mergeJsons(const QJsonObject &older, const QJsonObject &newer);

    // The intervals of the heartbeat and of the quiet period (tests
    // shorten them).
    void setHeartbeatInterval(int ms) { m_heartbeatTimer.setInterval(ms); }
    void setDebounceInterval(int ms) { m_debounceTimer.setInterval(ms); }
    // The bounds of the sets being applied (maxApplyingSets and
    // maxApplyingBytes unless set; tests lower them).
    void setApplyingBounds(int sets, qint64 bytes);
    // The time without anything received after which the link is made
    // again (0, the default: six heartbeat intervals, at least 30 s).
    void setStallTimeout(int ms) { m_stallMs = ms; }
    int stallTimeout() const;
    // Heartbeats are being left out to ask for missed messages.
    bool isAsking() const { return m_quietBeats > 0; }
    // Received sets handed to the applier and not applied yet.
    int applyingSets() const { return m_applyingSets; }

    // This terminal's sender id: the application's short name, "-", its uuid.
    QString senderId() const;
    // domain/point/<id>, as the last run() computed it.
    QString topicBase() const { return m_topicBase; }
    const MqttClient *client() const { return &m_client; }
    EntitiesUpdater *updater() { return &m_updater; }
    bool isReconnectTimerActive() const { return m_reconnectTimer.isActive(); }

Q_SIGNALS:
    void generalShiftOpen();
    void generealShiftClose();

public Q_SLOTS:
    void run() override;
    void stop() override;
    // Replaces the rows waiting to be published (an empty list changes
    // nothing) and starts the quiet period again.
    void manualPublish(const QList<Sync> &syncList);

private Q_SLOTS:
    void publish(QList<Sync> rows);
    void debouncePublish();
    void messageReceived(MqttMessage message);
    void tryConnectMqtt();
    void mqttStateChanged();
    void heartbeatTimeout();
    void restart();

private:
    bool isMaster() const;
    void send(const QString &topic, const QJsonObject &message);
    // Publishes the rows in change messages (merged per entity), as many
    // as keep each within what a terminal takes; an entity's rows go in one,
    // and one no terminal takes even alone is set aside with a warning.
    void publishRows(const QList<Sync> &rows);
    // One entity's rows as one body.
    static QJsonObject mergedBody(const QList<Sync> &entry);
    // Publishes one change message of the entries (each an entity's rows).
    void publishEntries(const QList<QList<Sync>> &entries);
    // Publishes the rows as publishRows() does, with the older unsent rows
    // of their records before them when `carryOlder` (see above), after the
    // sets made before; `sent` runs once the set is handed over (or dropped
    // with the link).
    void publishSet(const QList<Sync> &rows, bool carryOlder, std::function<void()> sent = {});
    // Hands over the sets at the front whose older rows have been read.
    void publishReadySets();
    // Publishes every unsent row again, oldest first, a batch at a time; a
    // round already going goes on (see above).
    void republishUnsent();
    // The round's next batch, while the round `generation` lasts.
    void republishNext(quint64 generation);
    // Publishes the newest maxBatchRows unsent rows, with the older unsent
    // rows of their records, for a terminal heard again after a silence or
    // at a flood's end (at most once a heartbeat interval); `then` runs once
    // the set is handed over (or none goes).
    void publishNewest(std::function<void()> then = {});
    // Goes on with the round `generation` once the client's window has
    // room for its next batch.
    void continueRound(quint64 generation);
    // A set of a round, up to row `lastId`, has been handed to the client.
    void noteRoundSet(quint64 lastId);
    // The last row of the last round set the broker took (0: none).
    quint64 roundTakenTo() const;
    // Sends a heartbeat, then publishes every unsent row again.
    void announceAndRepublish();
    void sendHeartbeat();
    // Hands a received set (of terminal `from`, heard on the link or not)
    // with the rests of its records to the applier and counts it until it
    // is applied.
    void apply(const QJsonObject &content, const QJsonObject &records, qint64 bytes, const QString &from,
               bool heard);
    // One set of `bytes` has been applied (or dropped by the applier).
    void applied(qint64 bytes, bool heard);
    // Pauses reading while the heard terminals' sets being applied reach a
    // bound.
    void followApplying();
    // Makes the link again when nothing came on it for the stall time
    // while reading.
    void checkStalled();
    // A new link: asks for what was published before it was made.
    void askForWhatTheLinkMissed();
    // The own heartbeat came back; asks for missed messages once calm.
    void ownHeartbeatHeard();
    // Reading paused, or the own heartbeat came back late: messages may
    // have been dropped (not counted for twice the stall time after asking).
    void backlogSeen();
    // Missed messages were asked for less than twice the stall time ago, or
    // the backlog that asking brings is still coming.
    bool askedLately() const;
    // The own heartbeats come back late: a backlog waits at the broker.
    bool lagging() const;
    // Other senders' sets came since missed messages were last asked for,
    // and none for a heartbeat interval.
    bool floodEnded() const;
    // Other senders' sets were dropped (beyond their bound) within the
    // stall time, and came within the last heartbeat interval.
    bool flooding() const;
    // When the own heartbeat last heard back was sent (ms since the epoch;
    // the link's start before one came back): what the others published
    // before it has been taken.
    qint64 takenTo() const;
    // When a message coming at `now` reached the broker, on the clock of
    // the own heartbeats: after takenTo(), before the next own heartbeat
    // awaited, `now` less the last echo's lag within that.
    qint64 takenAt(qint64 now) const;
    // A heartbeat of terminal `from` came at `now` (ms since the epoch).
    void noteTerminal(const QString &from, qint64 now);
    // True when `from` is a terminal whose heartbeat came lately.
    bool isTerminal(const QString &from) const;
    // True when the payload names a terminal heard lately as its sender.
    bool namesATerminal(const QByteArray &payload);
    // True when another sender's set of `bytes` would pass their bound.
    bool strangersFull(qint64 bytes) const;
    void dropStrangerSet();
    // How long a terminal's heartbeat keeps it a terminal: the stall time,
    // at least two heartbeat intervals.
    qint64 terminalMemoryMs() const;

    AppEnv *m_env;
    LogicService *m_logic;
    const QString m_senderPrefix;
    MqttClient m_client;
    QString m_topicFilter;
    QString m_topicBase;
    QTimer m_reconnectTimer;
    QTimer m_heartbeatTimer;
    QMutex m_pendingLock;
    QList<Sync> m_pending;
    QTimer m_debounceTimer;
    EntitiesUpdater m_updater;
    // Set by stop(), cleared by run(): no reconnection while set.
    bool m_stopped = false;
    // A warning about the lost link has been written and the link has not
    // come back since.
    bool m_linkDownReported = false;
    // Counts rounds of publishing the unsent rows again, so that one of an
    // old link stops when a new one starts.
    quint64 m_connection = 0;
    // A round is going: the last row it published, and where a round
    // asked for while it went ends once it has passed the newest rows and
    // started again from the oldest (0: at the newest).
    bool m_republishing = false;
    quint64 m_republishCursor = 0;
    quint64 m_republishStop = 0;
    bool m_republishWrapped = false;
    // The round waiting for room in the client's window, and the one
    // waiting for a flood's end (0: none).
    quint64 m_roundAwaitsRoom = 0;
    quint64 m_roundAwaitsFloodEnd = 0;
    // The round sets handed to the client on this link (the client's place
    // of each, its last row), those the broker took but the last one
    // forgotten; and where the next round starts (0: the oldest row).
    QList<QPair<quint64, quint64>> m_roundSets;
    quint64 m_republishFrom = 0;
    // An asking found the round going: above where it found it, sets
    // carry the older rows of their records.
    bool m_republishCarries = false;
    // Sets made and not handed over yet, in their order: the first waits
    // for its records' older rows.
    struct OutgoingSet
    {
        QList<Sync> rows;
        bool ready = false;
        std::function<void()> sent;
    };
    QList<std::shared_ptr<OutgoingSet>> m_outgoing;
    // Terminals heard on this link -> when their last heartbeat reached the
    // broker (takenAt(), ms since the epoch); a first heartbeat, or one after
    // a silence, republishes.
    QHash<QString, qint64> m_heard;
    // Terminals taken for gone on this link and not heard since (at most
    // maxHeardTerminals), and when the newest rows were last published for
    // one heard again.
    QSet<QString> m_goneOnLink;
    QElapsedTimer m_newestAt;
    // Terminals whose heartbeat came lately -> when (ms since the epoch),
    // kept over a new link, and the text of "from" their sets carry: their
    // sets are taken before other senders'. At most maxHeardTerminals.
    QHash<QString, qint64> m_terminals;
    QList<QByteArray> m_terminalNeedles;
    // Another sender's set was dropped since the last terminal was first
    // heard.
    bool m_droppedStrangers = false;
    // Other senders' sets came since missed messages were last asked for,
    // and a sign of missed messages came while that asking was recent.
    bool m_strangersSinceAsked = false;
    bool m_missedWhileAsked = false;
    // Since another sender's set last came; other senders' sets were
    // dropped (beyond their bound) since the last flood's end was noted,
    // the last when.
    QElapsedTimer m_sinceStranger;
    bool m_flooded = false;
    QElapsedTimer m_sinceFloodDrop;
    int m_maxApplyingSets = maxApplyingSets;
    qint64 m_maxApplyingBytes = maxApplyingBytes;
    int m_stallMs = 0;
    // Since the last own heartbeat heard back, the link's start, or a
    // heartbeat left out.
    QElapsedTimer m_sinceEcho;
    // When the own heartbeats awaited back were sent (ms since the epoch),
    // whether the last one heard back came late and how long it took, and
    // when the one heard back was sent (m_takenTo).
    QList<qint64> m_beatsSent;
    bool m_lastEchoLate = false;
    qint64 m_echoLag = 0;
    qint64 m_takenTo = 0;
    // Since a message (or bytes of one) last came, the link's start, or a
    // check that found reading paused; the bytes carried then.
    QElapsedTimer m_sinceReceived;
    quint64 m_carriedMark = 0;
    // The bytes of own sets that had left at the last sign of a sending
    // link.
    quint64 m_sentMark = 0;
    // The broker may have dropped messages for this terminal since they
    // were last asked for; heartbeats still to leave out in the asking.
    bool m_mayHaveMissed = false;
    int m_quietBeats = 0;
    QElapsedTimer m_askedAt;
    int m_applyingSets = 0;
    // The sets being applied of terminals heard on the link, and of other
    // senders.
    int m_heardSets = 0;
    qint64 m_heardBytes = 0;
    int m_strangerSets = 0;
    qint64 m_strangerBytes = 0;
    // Warnings of malformed messages, per cause: the first, then one a
    // minute giving how many.
    RepeatedLog m_malformed;
    RepeatedLog m_setAside;
};
