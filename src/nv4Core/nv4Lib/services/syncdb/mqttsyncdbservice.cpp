#include "mqttsyncdbservice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "services/syncdb/shared/heldrecords.h"
#include "services/syncdb/shared/wirebudget.h"
#include "shared/appexception.h"
#include "shared/ownerlink.h"
#include "shared/textexcerpt.h"

namespace {

const char *errorName(MqttClient::ClientError error)
{
    switch (error) {
    case MqttClient::NoError:
        return "none";
    case MqttClient::NotAuthorized:
        return "not-authorized";
    case MqttClient::ConnectionRefused:
        return "refused";
    case MqttClient::HostNotFound:
        return "host-not-found";
    case MqttClient::TransportError:
        return "transport";
    }
    return "unknown";
}

} // namespace

MqttSyncDBService::MqttSyncDBService(AppEnv *env, LogicService *logic, QObject *parent)
    : ILocalSyncDbService(parent)
    , m_env(env)
    , m_logic(logic)
    , m_senderPrefix(env->shortAppName.value() + QLatin1Char('-'))
    , m_updater(env, logic)
{
    m_client.setMaxPayloadSize(maxMessageSize);
    m_heartbeatTimer.setInterval(defaultHeartbeatMs);
    m_debounceTimer.setSingleShot(true);
    m_debounceTimer.setInterval(defaultDebounceMs);
    m_debounceTimer.setTimerType(Qt::PreciseTimer);

    connect(&m_client, &MqttClient::stateChanged, this, &MqttSyncDBService::mqttStateChanged);
    connect(&m_client, &MqttClient::messageReceived, this, &MqttSyncDBService::messageReceived);
    connect(&m_client, &MqttClient::roomMade, this, [this] {
        const quint64 generation = m_roundAwaitsRoom;
        m_roundAwaitsRoom = 0;
        if (generation != 0)
            continueRound(generation);
    });
    connect(&m_env->syncModel, &SyncModel::inserted, this, &MqttSyncDBService::publish);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MqttSyncDBService::tryConnectMqtt);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &MqttSyncDBService::heartbeatTimeout);
    connect(&m_debounceTimer, &QTimer::timeout, this, &MqttSyncDBService::debouncePublish);
    connect(&m_updater, &EntitiesUpdater::generalShiftOpen, this, &MqttSyncDBService::generalShiftOpen);
    connect(&m_updater, &EntitiesUpdater::generealShiftClose, this, &MqttSyncDBService::generealShiftClose);
    connect(&m_updater, &EntitiesUpdater::updateEnvEntity, this, &MqttSyncDBService::updateEnvEntity);
    connect(&m_updater, &EntitiesUpdater::futureRowsRefused, this, &ILocalSyncDbService::futureRowsRefused);
    // Rows of a set applied after it (dated ahead) are handed on as the set
    // was to be when it arrived.
    connect(&m_updater, &EntitiesUpdater::lateRowsApplied, this,
            [this](const QJsonObject &rows, const QString &, EntitiesUpdater::HandOn handOn) {
                if (handOn != EntitiesUpdater::HandOn::None)
                    Q_EMIT needBackSync(rows);
            });
    connect(&m_env->mqttConfig, &PrivateEnvVariable::changed, this, &MqttSyncDBService::restart);
}

MqttSyncDBService::~MqttSyncDBService()
{
    m_stopped = true;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_debounceTimer.stop();
    // The client's goodbye must not reach a half-destroyed service.
    disconnect(&m_client, nullptr, this, nullptr);
}

bool MqttSyncDBService::isConnect() const
{
    return m_client.state() == MqttClient::Connected;
}

QString MqttSyncDBService::senderId() const
{
    return m_senderPrefix + m_env->uuid.value();
}

bool MqttSyncDBService::isMaster() const
{
    return m_env->terminalConfig.value().is_master;
}

QJsonObject MqttSyncDBService::mergeJsons(const QJsonObject &older, const QJsonObject &newer)
{
    QJsonObject merged = older;
    for (auto it = newer.begin(); it != newer.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

void MqttSyncDBService::run()
{
    const MqttConfig config = m_env->mqttConfig.value();
    if (!config.enabled) {
        stop();
        return;
    }
    m_stopped = false;
    if (m_client.state() == MqttClient::Connected)
        return;
    m_topicBase = QStringLiteral("%1/point/%2").arg(m_env->domain.value()).arg(m_env->pointConfig.value().id);
    m_topicFilter = m_topicBase + QStringLiteral("/#");
    m_client.setHostname(config.host);
    m_client.setPort(quint16(config.port));
    m_client.setUsername(config.login);
    m_client.setPassword(config.password);
    m_client.connectToHost();
}

void MqttSyncDBService::stop()
{
    m_stopped = true;
    m_reconnectTimer.stop();
    m_heartbeatTimer.stop();
    m_debounceTimer.stop();
    m_client.disconnectFromHost();
}

void MqttSyncDBService::mqttStateChanged()
{
    const MqttClient::ClientState state = m_client.state();
    NV_LOG_DEBUG("[MQTT] op=stateChanged state=" << MqttClient::stateName(state).toUtf8().constData());
    if (state == MqttClient::Connected) {
        m_reconnectTimer.stop();
        m_heartbeatTimer.start();
        m_sinceEcho.start();
        m_sinceReceived.start();
        m_carriedMark = 0;
        m_sentMark = 0;
        m_roundAwaitsRoom = 0;
        m_roundAwaitsFloodEnd = 0;
        m_beatsSent.clear();
        m_lastEchoLate = false;
        m_echoLag = 0;
        m_takenTo = QDateTime::currentMSecsSinceEpoch();
        m_client.subscribe(m_topicFilter, qos);
        // What changed while the link was away (nothing was published then):
        // a round of the old link ends with it.
        m_heard.clear();
        m_goneOnLink.clear();
        m_terminalNeedles.clear();
        m_republishing = false;
        m_outgoing.clear();
        ++m_connection;
        // The new link's round starts where the broker last took the old
        // link's, so that links made again and again still carry the newest
        // rows (from the oldest again after them).
        m_republishFrom = roundTakenTo();
        m_roundSets.clear();
        announceAndRepublish();
        askForWhatTheLinkMissed();
        if (m_linkDownReported) {
            m_linkDownReported = false;
            NV_LOG_WARNING("[MQTT] op=connect status=ok host=" << m_client.hostname() << " port="
                                                               << m_client.port());
        }
    } else if (state == MqttClient::Disconnected) {
        m_client.disconnectFromHost();
        m_heartbeatTimer.stop();
        const MqttConfig config = m_env->mqttConfig.value();
        if (config.enabled && !m_stopped) {
            if (!m_linkDownReported) {
                // One record per outage, not one per retry.
                m_linkDownReported = true;
                NV_LOG_WARNING("[MQTT] op=connect status=error reason="
                               << errorName(m_client.error()) << " host=" << m_client.hostname()
                               << " port=" << m_client.port() << " login=" << m_client.username());
            }
            if (!m_reconnectTimer.isActive())
                m_reconnectTimer.start(config.offline_check_timeout);
        }
    }
    Q_EMIT connectedChanged();
}

void MqttSyncDBService::tryConnectMqtt()
{
    if (!m_env->mqttConfig.value().enabled || m_stopped) {
        m_reconnectTimer.stop();
        return;
    }
    m_client.connectToHost();
}

void MqttSyncDBService::restart()
{
    if (m_env->mqttConfig.value().enabled)
        run();
    else
        stop();
}

void MqttSyncDBService::publish(QList<Sync> rows)
{
    if (!m_env->mqttConfig.value().enabled || !isConnect())
        return;
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.append(rows);
    }
    // The batch's first row starts the timer and later ones do not, so a
    // steady stream of changes still leaves in batches.
    if (!m_debounceTimer.isActive())
        m_debounceTimer.start();
}

void MqttSyncDBService::manualPublish(const QList<Sync> &syncList)
{
    if (syncList.isEmpty())
        return;
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending = syncList;
    }
    // The batch's first row starts the timer and later ones do not, so a
    // steady stream of changes still leaves in batches.
    if (!m_debounceTimer.isActive())
        m_debounceTimer.start();
}

void MqttSyncDBService::debouncePublish()
{
    QList<Sync> rows;
    bool more = false;
    {
        QMutexLocker lock(&m_pendingLock);
        if (m_pending.size() > maxBatchRows) {
            rows = m_pending.first(maxBatchRows);
            m_pending.remove(0, maxBatchRows);
            more = true;
        } else {
            rows.swap(m_pending);
        }
    }
    if (more && !m_debounceTimer.isActive())
        m_debounceTimer.start();
    publishSet(rows, m_republishing);
}

void MqttSyncDBService::republishUnsent()
{
    if (m_republishing) {
        // The round goes on from where it stands, to the newest rows, and
        // then once more from the oldest up to here: what it published
        // before this asking may have been missed, what it publishes after
        // is not.
        m_republishStop = m_republishCursor;
        m_republishWrapped = false;
        m_republishCarries = true;
        return;
    }
    m_republishing = true;
    m_republishCursor = m_republishFrom;
    m_republishStop = m_republishFrom;
    m_republishWrapped = false;
    // Where the last link's round stood, the others took what came before
    // it, older rows of these records among them.
    m_republishCarries = false;
    m_republishFrom = 0;
    republishNext(++m_connection);
}

void MqttSyncDBService::noteRoundSet(quint64 lastId)
{
    // Handed to the client now (publishReadySets() publishes while linked).
    if (!isConnect())
        return;
    const quint64 taken = m_client.acknowledgedQueued();
    while (m_roundSets.size() >= 2 && m_roundSets.at(1).first <= taken)
        m_roundSets.removeFirst();
    m_roundSets.append({m_client.lastQueued(), lastId});
}

quint64 MqttSyncDBService::roundTakenTo() const
{
    const quint64 taken = m_client.acknowledgedQueued();
    for (auto it = m_roundSets.crbegin(); it != m_roundSets.crend(); ++it) {
        if (it->first <= taken)
            return it->second;
    }
    return 0;
}

void MqttSyncDBService::republishNext(quint64 generation)
{
    onFailedOn(this, thenOn(this, m_env->syncModel.unsyncEntitiesAfter(m_republishCursor, maxBatchRows), [this, generation](QList<Sync> rows) {
                  if (generation != m_connection || !isConnect())
                      return;
                  // Past the oldest rows again, the round ends where the
                  // last asking found it.
                  bool ends = false;
                  if (m_republishWrapped) {
                      qsizetype within = 0;
                      while (within < rows.size() && rows.at(within).id <= m_republishStop)
                          ++within;
                      ends = within < rows.size();
                      rows.resize(within);
                  }
                  if (rows.isEmpty()) {
                      if (!m_republishWrapped && m_republishStop > 0) {
                          m_republishWrapped = true;
                          m_republishCursor = 0;
                          republishNext(generation);
                      } else {
                          m_republishing = false;
                      }
                      return;
                  }
                  NV_LOG_DEBUG("[MQTT] op=republish rows=" << rows.size());
                  m_republishCursor = rows.last().id;
                  // Above where an asking found the round, the older rows
                  // of these records come only with the pass from the
                  // oldest: they go with the set.
                  const bool carry = m_republishCarries && !m_republishWrapped;
                  if (ends)
                      m_republishing = false;
                  publishSet(rows, carry, [this, generation, ends, last = rows.last().id] {
                      noteRoundSet(last);
                      if (!ends)
                          continueRound(generation);
                  });
              }), [this, generation](const AppException &e) {
            if (generation == m_connection)
                m_republishing = false;
            NV_LOG_WARNING("[MQTT] op=republish status=error msg=" << e.message() << " desc=" << e.description());
        });
}

void MqttSyncDBService::publishNewest(std::function<void()> then)
{
    // One such set for the terminals heard again together.
    if (m_newestAt.isValid() && m_newestAt.elapsed() < m_heartbeatTimer.interval()) {
        if (then)
            then();
        return;
    }
    m_newestAt.start();
    onFailedOn(this, thenOn(this, m_env->syncModel.newestUnsent(maxBatchRows), [this, then](QList<Sync> rows) {
                  if (!isConnect() || rows.isEmpty()) {
                      if (then)
                          then();
                      return;
                  }
                  NV_LOG_DEBUG("[MQTT] op=republish status=newest rows=" << rows.size());
                  // The terminal may lack the older rows of these records
                  // too: they go with the set, and the round brings the
                  // rest of the outbox.
                  publishSet(rows, true, then);
              }), [then](const AppException &e) {
            NV_LOG_WARNING("[MQTT] op=republish status=error reason=newest msg=" << e.message()
                                                                                 << " desc=" << e.description());
            if (then)
                then();
        });
}

void MqttSyncDBService::continueRound(quint64 generation)
{
    if (generation != m_connection || !isConnect())
        return;
    // While other senders' sets flood the topic, the broker drops what it
    // holds for a terminal that lags behind them: the round waits for the
    // flood's end, and then goes on behind the newest rows.
    if (flooding()) {
        m_roundAwaitsFloodEnd = generation;
        return;
    }
    // The next batch is read once the client's window takes it at once:
    // the round waits in the outbox, not in memory, and a live change
    // waits behind at most the window.
    if (!m_client.hasRoom()) {
        m_roundAwaitsRoom = generation;
        return;
    }
    republishNext(generation);
}

void MqttSyncDBService::publishSet(const QList<Sync> &rows, bool carryOlder, std::function<void()> sent)
{
    if (!carryOlder && m_outgoing.isEmpty()) {
        publishRows(rows);
        if (sent)
            sent();
        return;
    }
    auto set = std::make_shared<OutgoingSet>();
    set->rows = rows;
    set->sent = std::move(sent);
    set->ready = !carryOlder || rows.isEmpty();
    m_outgoing.append(set);
    if (set->ready) {
        publishReadySets();
        return;
    }
    onFailedOn(this, thenOn(this, m_env->syncModel.unsentOfEntities(rows, maxCarriedRows), [this, set](QList<Sync> older) {
                  if (!older.isEmpty())
                      set->rows = older + set->rows;
                  set->ready = true;
                  publishReadySets();
              }), [this, set](const AppException &e) {
            // The round still brings the older rows; the set goes as it is.
            NV_LOG_WARNING("[MQTT] op=publish status=error reason=older-rows msg=" << e.message()
                                                                                   << " desc=" << e.description());
            set->ready = true;
            publishReadySets();
        });
}

void MqttSyncDBService::publishReadySets()
{
    while (!m_outgoing.isEmpty() && m_outgoing.first()->ready) {
        const std::shared_ptr<OutgoingSet> set = m_outgoing.takeFirst();
        if (isConnect())
            publishRows(set->rows);
        if (set->sent)
            set->sent();
    }
}

void MqttSyncDBService::publishRows(const QList<Sync> &rows)
{
    // One entry per entity, in the order of its first row.
    QList<QList<Sync>> entries;
    QHash<QString, qsizetype> entryOf;
    for (const Sync &row : std::as_const(rows)) {
        const auto found = entryOf.constFind(row.entity_uuid);
        if (found == entryOf.constEnd()) {
            entryOf.insert(row.entity_uuid, entries.size());
            entries.append({row});
        } else {
            entries[*found].append(row);
        }
    }
    // The entries go in messages a terminal takes (the broker's payload
    // bound is the peers' message bound), an entity's rows always in one.
    QList<QList<Sync>> set;
    qsizetype setBytes = 0;
    for (const QList<Sync> &entry : std::as_const(entries)) {
        qsizetype bytes = WireBudget::rowsBytes(entry);
        if (bytes > WireBudget::setBytes && entry.size() > 1) {
            // Their copies merged weigh no more than the largest of them
            // with its rest, far less than their sum.
            Sync merged = entry.last();
            merged.body = mergedBody(entry);
            bytes = WireBudget::rowBytes(merged);
        }
        if (bytes > WireBudget::setBytes) {
            // No terminal takes it even alone: it stays in the outbox for
            // the server, and the others go on without it.
            const Sync &row = entry.last();
            NV_LOG_REPEATED(m_setAside, QStringLiteral("publish/row-too-large"),
                            "[MQTT] op=publish status=set-aside reason=row-too-large table="
                                << row.name << " uuid=" << row.entity_uuid << " row=" << row.uuid
                                << " bytes=" << bytes << " max=" << WireBudget::setBytes);
            continue;
        }
        if (!set.isEmpty() && setBytes + bytes > WireBudget::setBytes) {
            publishEntries(set);
            set.clear();
            setBytes = 0;
        }
        set.append(entry);
        setBytes += bytes;
    }
    if (!set.isEmpty())
        publishEntries(set);
}

QJsonObject MqttSyncDBService::mergedBody(const QList<Sync> &entry)
{
    // The bodies merged by their times: an own newer change queued before
    // a relayed older one of the same record must not be hidden by it.
    QList<QJsonObject> bodies;
    for (const Sync &row : entry)
        bodies.append(row.body);
    return EntitiesUpdater::mergeCopies(bodies);
}

void MqttSyncDBService::publishEntries(const QList<QList<Sync>> &entries)
{
    // An entity goes under the table of its later row.
    QJsonObject content;
    QList<Sync> rows;
    for (const QList<Sync> &entry : entries) {
        const QString table = entry.last().name;
        QJsonArray bodies = content.value(table).toArray();
        bodies.append(mergedBody(entry));
        content.insert(table, bodies);
        rows.append(entry);
    }
    QJsonObject message{{QStringLiteral("content"), content}, {QStringLiteral("from"), senderId()}};
    // Beside the rows: the rests of their records, for a terminal that
    // holds none of them yet.
    if (const QJsonObject records = HeldRecords::of(rows); !records.isEmpty())
        message.insert(QLatin1String(HeldRecords::key), records);
    send(m_topicBase, message);
}

int MqttSyncDBService::stallTimeout() const
{
    return m_stallMs > 0 ? m_stallMs : qMax(6 * m_heartbeatTimer.interval(), 30000);
}

void MqttSyncDBService::checkStalled()
{
    // Paused, this terminal reads nothing: what comes waits at the broker,
    // and that is no sign of a stalled link.
    if (m_client.isReadingPaused() || !m_sinceReceived.isValid()) {
        m_sinceReceived.start();
        m_carriedMark = m_client.carriedBytes();
        return;
    }
    // A link still carrying messages to this terminal (a large one may take
    // longer than the stall time to cross) is not stalled, however long its
    // own heartbeat waits behind them at the broker.
    const quint64 carried = m_client.carriedBytes();
    if (carried > m_carriedMark + receivingBytes) {
        m_carriedMark = carried;
        m_sinceReceived.start();
        return;
    }
    // Nor is one whose own sets are still leaving, as TCP acknowledges
    // them: on a slow uplink the others' messages and the own heartbeats
    // may come late behind them. Heartbeats alone do not count: a link that
    // only takes them is stalled as before.
    const quint64 sent = m_client.sentBytes();
    if (m_client.isSending() && sent > m_sentMark + receivingBytes) {
        m_sentMark = sent;
        m_sinceReceived.start();
        return;
    }
    const qint64 silent = m_sinceReceived.elapsed();
    if (silent <= stallTimeout())
        return;
    // The record stands for the outage: the link's return is logged too.
    m_linkDownReported = true;
    NV_LOG_WARNING("[MQTT] op=link status=stalled reason=no-echo seconds=" << silent / 1000 << " host="
                                                                           << m_client.hostname()
                                                                           << " port=" << m_client.port());
    m_sinceReceived.invalidate();
    // What the broker held for the old link is lost to this terminal.
    m_mayHaveMissed = true;
    m_client.disconnectFromHost();
    tryConnectMqtt();
}

void MqttSyncDBService::backlogSeen()
{
    // What the others publish again for this terminal is a backlog of its
    // own: for a while after asking, that is no new sign of missed messages.
    // It is kept, though: if other senders' sets came after the asking too,
    // a flood went on meanwhile, and what the broker dropped then is asked
    // for once that while has passed.
    if (askedLately()) {
        m_missedWhileAsked = true;
        return;
    }
    m_mayHaveMissed = true;
}

bool MqttSyncDBService::askedLately() const
{
    if (!m_askedAt.isValid())
        return false;
    const qint64 since = m_askedAt.elapsed();
    const qint64 stall = stallTimeout();
    if (since < 2 * stall)
        return true;
    // What the asking brings may take longer to cross a slow link: while
    // the own heartbeats still come back late behind it, and no other
    // senders' sets came, it is still that backlog (within a bound).
    return !m_strangersSinceAsked && lagging() && since < maxAskedBacklogStalls * stall;
}

bool MqttSyncDBService::flooding() const
{
    // Sets beyond the bound were dropped lately: a flood, which goes on
    // while other senders' sets, taken or not, keep coming (a terminal that
    // takes them quickly drops only now and then).
    return m_flooded && m_sinceStranger.isValid()
           && m_sinceStranger.elapsed() <= qint64(m_heartbeatTimer.interval()) && m_sinceFloodDrop.isValid()
           && m_sinceFloodDrop.elapsed() <= stallTimeout();
}

bool MqttSyncDBService::floodEnded() const
{
    // Signs of missed messages that came while other senders' sets still
    // came were the flood's, not the asked backlog's: once the flood has
    // ended what the broker dropped during it is asked for at once, not
    // when the asking before has grown old.
    return m_strangersSinceAsked && m_sinceStranger.isValid()
           && m_sinceStranger.elapsed() > qint64(m_heartbeatTimer.interval());
}

bool MqttSyncDBService::lagging() const
{
    const qint64 late = 2 * qint64(m_heartbeatTimer.interval());
    return m_lastEchoLate || (m_sinceEcho.isValid() && m_sinceEcho.elapsed() > late);
}

qint64 MqttSyncDBService::takenTo() const
{
    return m_takenTo > 0 ? m_takenTo : QDateTime::currentMSecsSinceEpoch();
}

qint64 MqttSyncDBService::takenAt(qint64 now) const
{
    // A message coming now reached the broker after the own heartbeat last
    // heard back and before the next one awaited: within that window, as
    // late as the last echo's lag tells. So the clock goes on smoothly
    // between echoes, neither lengthening a silence by the lag nor
    // stepping a whole interval at each echo.
    qint64 at = now - m_echoLag;
    if (!m_beatsSent.isEmpty())
        at = qMin(at, m_beatsSent.first());
    return qMax(at, takenTo());
}

void MqttSyncDBService::ownHeartbeatHeard()
{
    m_sinceEcho.start();
    // The broker passes what it has in the order it came: everything it
    // had for this terminal when this heartbeat reached it has come.
    if (!m_beatsSent.isEmpty()) {
        const qint64 sent = m_beatsSent.takeFirst();
        m_takenTo = sent;
        m_echoLag = qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch() - sent);
        m_lastEchoLate = m_echoLag > 2 * qint64(m_heartbeatTimer.interval());
    }
    if (m_missedWhileAsked && (!askedLately() || floodEnded())) {
        m_missedWhileAsked = false;
        m_mayHaveMissed = m_mayHaveMissed || m_strangersSinceAsked;
    }
    // Missed messages are asked for once the backlog has gone: the own
    // heartbeat came back with reading going and no terminal's set left to
    // apply.
    if (!m_mayHaveMissed || m_client.isReadingPaused() || m_heardSets > 0 || m_quietBeats > 0)
        return;
    m_mayHaveMissed = false;
    m_strangersSinceAsked = false;
    m_missedWhileAsked = false;
    m_quietBeats = quietBeats;
    m_askedAt.start();
    NV_LOG_INFO("[MQTT] op=catch_up status=asking reason=missed-messages beats=" << m_quietBeats);
}

void MqttSyncDBService::askForWhatTheLinkMissed()
{
    // Whatever the others published before this link was made never reaches
    // it (a new link starts without a session at the broker). They publish
    // it again only for a terminal they take for gone and hear again, and a
    // terminal back within two intervals of its last heartbeat
    // (started again at once, or its link made again) is not taken for
    // gone. So it leaves out quietBeats heartbeats after the one that
    // announced the link: a silence they notice however soon it came back.
    if (m_quietBeats > 0)
        return;
    m_quietBeats = quietBeats;
    // This asking stands for any sign of missed messages seen before the
    // link.
    m_mayHaveMissed = false;
    NV_LOG_INFO("[MQTT] op=catch_up status=asking reason=new-link beats=" << m_quietBeats);
}

void MqttSyncDBService::heartbeatTimeout()
{
    if (!isConnect())
        return;
    checkStalled();
    if (!isConnect())
        return;
    // A flood of other senders' sets has ended: what was published live
    // during it the broker may have dropped for a terminal that lagged
    // behind it, so the newest rows go again at once, before the round that
    // waited for the end goes on.
    if (m_flooded && !flooding()) {
        m_flooded = false;
        const quint64 generation = m_roundAwaitsFloodEnd;
        m_roundAwaitsFloodEnd = 0;
        NV_LOG_INFO("[MQTT] op=flood status=ended");
        publishNewest([this, generation] {
            if (generation != 0)
                continueRound(generation);
        });
    }
    // An own heartbeat overdue: the broker held a backlog for this terminal,
    // and may have dropped from it.
    if (!m_client.isReadingPaused() && m_sinceEcho.isValid() && m_sinceEcho.elapsed() > 2 * m_heartbeatTimer.interval())
        backlogSeen();
    // Quiet for a few beats: the others take this terminal for gone, and
    // when they hear it again they publish their unsent rows again for it
    // (as for a terminal that was away), the rows it missed among them.
    if (m_quietBeats > 0) {
        --m_quietBeats;
        m_sinceEcho.start();
        return;
    }
    sendHeartbeat();
}

void MqttSyncDBService::announceAndRepublish()
{
    // The others judge a set by whether its sender's heartbeat came lately:
    // one that never heard this terminal, or forgot it while it was away,
    // would take its backlog as a stranger's. The heartbeat leaves first and
    // the broker passes one client's messages in their order, so every
    // terminal has heard it when the first set comes. Not while missed
    // messages are being asked for: that asking is a silence.
    if (m_quietBeats == 0)
        sendHeartbeat();
    republishUnsent();
}

void MqttSyncDBService::sendHeartbeat()
{
    m_beatsSent.append(QDateTime::currentMSecsSinceEpoch());
    if (m_beatsSent.size() > maxBeatsAwaited)
        m_beatsSent.removeFirst();
    const TermianlConfig terminal = m_env->terminalConfig.value();
    const QJsonObject beat{
        {QStringLiteral("from"), senderId()},
        {QStringLiteral("type"), QStringLiteral("terminal")},
        {QStringLiteral("uuid"), m_env->uuid.value()},
        {QStringLiteral("name"), terminal.terminal_name},
        {QStringLiteral("terminal_user_id"), terminal.user_id},
        {QStringLiteral("is_master"), terminal.is_master},
    };
    // At once, never behind the sets waiting for room in the client's
    // window: their acknowledgements may come late behind what the broker
    // sends this terminal, and a heartbeat held there would look like the
    // silence of an asking to the others.
    m_client.publish(m_topicBase + QStringLiteral("/heartbeat"), QJsonDocument(beat).toJson(QJsonDocument::Compact),
                     qos);
}

void MqttSyncDBService::send(const QString &topic, const QJsonObject &message)
{
    m_client.publishQueued(topic, QJsonDocument(message).toJson(QJsonDocument::Compact), qos);
}

void MqttSyncDBService::messageReceived(MqttMessage message)
{
    m_sinceReceived.start();
    // Confirmations are for the senders of the sets; none is read here, so
    // a flood of them costs no parsing.
    if (message.topic() == m_topicBase + QStringLiteral("/confirm"))
        return;
    // While other senders' sets are at their bound, a set that names no
    // terminal heard lately is dropped before it is parsed: a flood costs
    // this terminal little more than reading it.
    if (message.topic() == m_topicBase && strangersFull(message.payload().size())
        && !namesATerminal(message.payload())) {
        dropStrangerSet();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.payload(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        NV_LOG_REPEATED(m_malformed, QStringLiteral("messageReceived/not-an-object"),
                        "[MQTT] op=messageReceived status=error reason=not-an-object topic="
                            << message.loggedTopic() << " size=" << message.payload().size());
        return;
    }
    const QJsonObject object = document.object();
    const QString topic = message.topic();
    if (object.value(QLatin1String("from")).toString() == senderId()) {
        // The own heartbeat heard back: the link carries this terminal's
        // messages both ways.
        if (topic == m_topicBase + QStringLiteral("/heartbeat"))
            ownHeartbeatHeard();
        return;
    }
    if (topic == m_topicBase + QStringLiteral("/heartbeat")) {
        if (!object.value(QLatin1String("from")).isString() || !object.value(QLatin1String("uuid")).isString()) {
            NV_LOG_REPEATED(m_malformed, QStringLiteral("heartbeat/incomplete"),
                            "[MQTT] op=heartbeat status=error reason=incomplete topic=" << message.loggedTopic());
            return;
        }
        Q_EMIT heartbitDevice(LocalDevice::fromJson(object));
        // A terminal heard for the first time on this link may have
        // subscribed only after the rows were published again, and one
        // heard again after its heartbeats stopped was away (or started
        // again) while rows were published: it gets them once more. Gone
        // terminals are forgotten, so at most maxHeardTerminals are held.
        const QString from = object.value(QLatin1String("from")).toString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Silent is a terminal whose heartbeats reached the broker more than
        // two intervals apart, as this terminal's taken clock tells: a
        // heartbeat that waits at the broker behind sets is no silence. Two
        // intervals lie halfway between a late heartbeat and the three of
        // an asking.
        const qint64 silence = 2 * qint64(m_heartbeatTimer.interval());
        const qint64 taken = takenAt(now);
        for (auto it = m_heard.begin(); it != m_heard.end();) {
            if (taken - it.value() > silence) {
                NV_LOG_INFO("[MQTT] op=heartbeat status=gone from=" << TextExcerpt::of(it.key(), TextExcerpt::idLimit));
                if (m_goneOnLink.size() < maxHeardTerminals)
                    m_goneOnLink.insert(it.key());
                it = m_heard.erase(it);
            } else {
                ++it;
            }
        }
        noteTerminal(from, now);
        if (const auto known = m_heard.find(from); known != m_heard.end()) {
            *known = taken;
        } else if (m_heard.size() < maxHeardTerminals) {
            m_heard.insert(from, taken);
            NV_LOG_INFO("[MQTT] op=heartbeat status=heard from=" << TextExcerpt::of(from, TextExcerpt::idLimit));
            // Back after a silence on this link: what it missed is what was
            // published lately (a set the broker dropped for it while it
            // lagged, or while it asked), the newest rows go first.
            if (m_goneOnLink.remove(from))
                publishNewest();
            announceAndRepublish();
        }
        return;
    }
    const QString from = object.value(QLatin1String("from")).toString();
    const qint64 bytes = message.payload().size();
    // A terminal whose sets are arriving is no stranger. Whether it is gone
    // is judged by its heartbeats alone (against what this terminal has
    // taken): leaving them out is how a terminal asks for what it missed,
    // and its sets go on meanwhile.
    if (const auto known = m_terminals.find(from); known != m_terminals.end())
        *known = QDateTime::currentMSecsSinceEpoch();
    const bool heard = isTerminal(from);
    // A set of a terminal heard lately is always taken (reading pauses while
    // they reach their bound). A set of another sender is taken while their
    // own bound allows, and dropped beyond it: the broker goes on sending,
    // so a flood of them never holds up the terminals' sets.
    if (!heard && strangersFull(bytes)) {
        dropStrangerSet();
        return;
    }
    // The master confirms what it takes, after its own changes and
    // heartbeats have left.
    if (isMaster())
        m_client.publishDeferred(
            m_topicBase + QStringLiteral("/confirm"),
            QJsonDocument(QJsonObject{{QStringLiteral("message_uuid"), object.value(QLatin1String("message_uuid")).toString()}})
                .toJson(QJsonDocument::Compact),
            qos);
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    if (!content.isEmpty())
        apply(content, object.value(QLatin1String(HeldRecords::key)).toObject(), bytes, from, heard);
}

qint64 MqttSyncDBService::terminalMemoryMs() const
{
    return qMax<qint64>(stallTimeout(), 2 * qint64(m_heartbeatTimer.interval()));
}

void MqttSyncDBService::noteTerminal(const QString &from, qint64 now)
{
    if (const auto known = m_terminals.find(from); known != m_terminals.end()) {
        *known = now;
        return;
    }
    const qint64 taken = takenTo();
    for (auto it = m_terminals.begin(); it != m_terminals.end();) {
        if (taken - it.value() > terminalMemoryMs())
            it = m_terminals.erase(it);
        else
            ++it;
    }
    if (m_terminals.size() >= maxHeardTerminals)
        return;
    m_terminals.insert(from, now);
    m_terminalNeedles.clear();
    // Its sets may have been among the others' dropped before it was heard.
    if (m_droppedStrangers) {
        m_droppedStrangers = false;
        backlogSeen();
    }
}

bool MqttSyncDBService::isTerminal(const QString &from) const
{
    const auto known = m_terminals.constFind(from);
    return known != m_terminals.cend() && takenTo() - known.value() <= terminalMemoryMs();
}

bool MqttSyncDBService::namesATerminal(const QByteArray &payload)
{
    // The terminals write "from" as QJsonDocument writes it, compact.
    // This terminal's own sets come back too, and are passed over as such.
    if (m_terminalNeedles.isEmpty()) {
        QStringList names = m_terminals.keys();
        names << senderId();
        for (const QString &name : std::as_const(names)) {
            const QByteArray needle =
                QJsonDocument(QJsonObject{{QStringLiteral("from"), name}}).toJson(QJsonDocument::Compact);
            // {"from":"..."} without its braces.
            m_terminalNeedles << needle.mid(1, needle.size() - 2);
        }
    }
    for (const QByteArray &needle : std::as_const(m_terminalNeedles))
        if (payload.contains(needle))
            return true;
    return false;
}

bool MqttSyncDBService::strangersFull(qint64 bytes) const
{
    return m_strangerSets > 0
           && (m_strangerSets >= m_maxApplyingSets || m_strangerBytes + bytes > m_maxApplyingBytes);
}

void MqttSyncDBService::dropStrangerSet()
{
    NV_LOG_REPEATED(m_malformed, QStringLiteral("messageReceived/busy"),
                    "[MQTT] op=messageReceived status=dropped reason=busy sets=" << m_strangerSets);
    m_droppedStrangers = true;
    m_strangersSinceAsked = true;
    m_sinceStranger.start();
    m_flooded = true;
    m_sinceFloodDrop.start();
}

void MqttSyncDBService::setApplyingBounds(int sets, qint64 bytes)
{
    m_maxApplyingSets = sets;
    m_maxApplyingBytes = bytes;
    followApplying();
}

void MqttSyncDBService::apply(const QJsonObject &content, const QJsonObject &records, qint64 bytes,
                              const QString &from, bool heard)
{
    ++m_applyingSets;
    m_strangersSinceAsked = m_strangersSinceAsked || !heard;
    if (!heard)
        m_sinceStranger.start();
    (heard ? m_heardSets : m_strangerSets) += 1;
    (heard ? m_heardBytes : m_strangerBytes) += bytes;
    followApplying();
    // Counted down from the event loop, whenever the set ends (applied, or
    // dropped by the applier as it closes).
    const std::shared_ptr<OwnerLink> link = OwnerLink::of(this);
    // A master hands the set on (needBackSync) once it is stored: decided
    // now, for the rows of it that wait for their time too.
    const EntitiesUpdater::HandOn handOn = isMaster() ? EntitiesUpdater::HandOn::AsTerminal
                                                      : EntitiesUpdater::HandOn::None;
    QJsonObject accepted;
    QFuture<void> stored = m_updater.update(content, &accepted, nullptr, from, nullptr, handOn, records);
    whenFinished(stored, [link, this, bytes, heard, handOn, accepted](const QFuture<void> &done) {
        const bool handed = handOn != EntitiesUpdater::HandOn::None && !done.isCanceled();
        link->post([this, bytes, heard, handed, accepted] {
            if (handed)
                Q_EMIT needBackSync(accepted);
            applied(bytes, heard);
        });
    });
}

void MqttSyncDBService::applied(qint64 bytes, bool heard)
{
    --m_applyingSets;
    (heard ? m_heardSets : m_strangerSets) -= 1;
    (heard ? m_heardBytes : m_strangerBytes) -= bytes;
    followApplying();
}

void MqttSyncDBService::followApplying()
{
    const bool full = m_heardSets >= m_maxApplyingSets || m_heardBytes >= m_maxApplyingBytes;
    if (full == m_client.isReadingPaused())
        return;
    NV_LOG_DEBUG("[MQTT] op=reading status=" << (full ? "paused" : "resumed") << " sets=" << m_heardSets
                                            << " bytes=" << m_heardBytes);
    // While this terminal reads nothing the broker holds what comes, up to
    // its bound, and drops the rest.
    if (full)
        backlogSeen();
    m_client.setReadingPaused(full);
}
