#include "websocketiohandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "services/logs/logger.h"
#include "services/syncdb/shared/heldrecords.h"
#include "shared/textexcerpt.h"
#include "services/syncdb/ilocalsyncdbservice.h"
#include "shared/appexception.h"
#include "shared/handoff.h"
#include "shared/threadstorage.h"
#include "shared/ownerlink.h"

namespace {

const QString kType = QStringLiteral("type");
const QString kCmd = QStringLiteral("cmd");
const QString kFrom = QStringLiteral("from");
const QString kRequestId = QStringLiteral("request_id");
const QString kPayload = QStringLiteral("payload");
const QString kInitDb = QStringLiteral("initDB");
const QString kSync = QStringLiteral("sync");
const QString kRunFlow = QStringLiteral("runFlow");

} // namespace

WebSocketIOHandler::WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_taskBuilder(env)
    , m_entitiesUpdater(env, logic, nullptr)
{
    FlowResult::registerMetaTypes();
    qRegisterMetaType<InitDbAnswer>();
    connect(this, &WebSocketIOHandler::proccessFlow, this, &WebSocketIOHandler::onRunFlowRequested);
    connect(&m_entitiesUpdater, &EntitiesUpdater::updateEnvEntity, this, &WebSocketIOHandler::updateEnvEntity);
    // Rows of a set applied after it (dated ahead, found due against the
    // copies held) are handed on as the set was to be when it arrived;
    // rows kept until due the applier puts in the outbox itself.
    connect(&m_entitiesUpdater, &EntitiesUpdater::lateRowsApplied, this, &WebSocketIOHandler::handOnLate);
}

void WebSocketIOHandler::handOnLate(const QJsonObject &rows, const QString &from, EntitiesUpdater::HandOn handOn)
{
    if (handOn == EntitiesUpdater::HandOn::None)
        return;
    if (handOn == EntitiesUpdater::HandOn::AsTerminal || !m_backSyncQueue) {
        Q_EMIT needBackSync(rows);
        return;
    }
    // A device's rows go to the outbox the way its set did, and its set's
    // answer waits for them (onSyncRequested): its set has not been
    // answered yet, since they are named before its applying ends.
    m_lateQueueing[from].append(m_backSyncQueue(rows));
}

void WebSocketIOHandler::whenAllQueued(QList<QFuture<bool>> queueings, bool queued,
                                       const std::function<void(bool)> &done)
{
    if (queueings.isEmpty()) {
        done(queued);
        return;
    }
    const QFuture<bool> next = queueings.takeFirst();
    thenOn(this, next, [this, queueings, queued, done](bool taken) { whenAllQueued(queueings, queued && taken, done); });
}

void WebSocketIOHandler::relaySyncSignals(ILocalSyncDbService *owner)
{
    connect(this, &WebSocketIOHandler::firstSyncFinished, owner, &ISyncDBService::firstSyncFinished);
    connect(this, &WebSocketIOHandler::syncFinished, owner, &ISyncDBService::syncFinished);
    connect(this, &WebSocketIOHandler::tableSynced, owner, &ISyncDBService::tableSynced);
    connect(this, &WebSocketIOHandler::tableSyncing, owner, &ISyncDBService::tableSyncing);
    connect(this, &WebSocketIOHandler::needBackSync, owner, &ILocalSyncDbService::needBackSync);
    connect(this, &WebSocketIOHandler::updateEnvEntity, owner, &ISyncDBService::updateEnvEntity);
    connect(&m_entitiesUpdater, &EntitiesUpdater::futureRowsRefused, owner, &ILocalSyncDbService::futureRowsRefused);
}

void WebSocketIOHandler::setHttpSyncEnabled(bool enabled)
{
    m_httpSyncEnabled = enabled;
}

void WebSocketIOHandler::setClientLookup(std::function<bool(const QString &)> isClient)
{
    m_isClient = std::move(isClient);
}

bool WebSocketIOHandler::isClient(const QString &peerId) const
{
    return m_isClient && m_isClient(peerId);
}

void WebSocketIOHandler::expectInitDbResponse(const QJsonObject &request)
{
    QStringList tables;
    for (const QJsonValue &name : request.value(kPayload).toObject().value(QLatin1String("tables")).toArray())
        tables << name.toString();
    m_awaitedInitDb.insert(request.value(kRequestId).toString(), tables);
}

void WebSocketIOHandler::setBackSyncQueue(BackSyncQueue queue)
{
    m_backSyncQueue = std::move(queue);
}

QFuture<void> WebSocketIOHandler::handleIncoming(const QString &message, const QString &address)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isObject())
        handleObject(document.object(), nullptr, address);
    return QtFuture::makeReadyFuture();
}

bool WebSocketIOHandler::handleObject(const QJsonObject &object, SyncTaken *taken, const QString &address)
{
    return handleObject(QJsonObject(object), taken, address);
}

bool WebSocketIOHandler::handleObject(QJsonObject &&object, SyncTaken *taken, const QString &address)
{
    const QJsonValue from = object.value(kFrom);
    // No type or no sender, or this terminal's own echo.
    if (!object.contains(kType) || !from.isString() || from.toString().isEmpty()
        || from.toString() == m_taskBuilder.peerId())
        return false;

    const QString type = object.value(kType).toString();
    const QString cmd = object.value(kCmd).toString();
    if (type == QLatin1String("request")) {
        if (cmd == kInitDb) {
            Q_EMIT initDbRequested(object);
            onInitDbRequested(object, address);
        } else if (cmd == kSync) {
            Q_EMIT syncRequested(object);
            const SyncTaken set = onSyncRequested(object);
            if (taken)
                *taken = set;
            return true;
        } else if (cmd == kRunFlow) {
            Q_EMIT proccessFlow(object);
        }
    } else if (type == QLatin1String("response")) {
        const QString requestId = object.value(kRequestId).toString();
        Q_EMIT responseReceived(requestId, object.value(QLatin1String("status")).toString() == QLatin1String("ok"));
        if (cmd == kInitDb) {
            const auto awaited = m_awaitedInitDb.constFind(requestId);
            if (awaited == m_awaitedInitDb.constEnd()) {
                NV_LOG_REPEATED(m_warnings, QStringLiteral("initDB/unrequested"),
                                "[SYNCDB] op=initDB status=error reason=unrequested request_id="
                                    << TextExcerpt::of(requestId, TextExcerpt::idLimit)
                                    << " from=" << TextExcerpt::of(from.toString(), TextExcerpt::idLimit));
            } else {
                // Only the tables this terminal asked for are taken; taken
                // out of the message, so that nothing else holds them.
                QJsonObject payload = object.take(kPayload).toObject();
                object = QJsonObject();
                QJsonObject asked;
                for (const QString &table : *awaited) {
                    if (payload.contains(table))
                        asked.insert(table, payload.take(table));
                }
                payload = QJsonObject();
                m_awaitedInitDb.erase(awaited);
                writeInitDbTables(asked);
                Q_EMIT initDbResponse(QJsonObject());
            }
        } else if (cmd == kSync) {
            Q_EMIT syncFinished();
        } else if (cmd == kRunFlow) {
            Q_EMIT flowResult(object);
        }
    }
    return false;
}

WebSocketIOHandler::SyncTaken WebSocketIOHandler::onSyncRequested(const QJsonObject &message)
{
    const QString requestId = message.value(kRequestId).toString();
    const QString from = message.value(kFrom).toString();
    const QJsonObject payload = message.value(kPayload).toObject();
    const QJsonObject received = payload.value(QLatin1String("data")).toObject();
    // The rests of the records its rows change, as the sender holds them.
    const QJsonObject records = payload.value(QLatin1String(HeldRecords::key)).toObject();
    // Rows dated too far ahead are neither applied nor handed on for the
    // server with the set; those applied later are handed on then
    // (lateRowsApplied). A master relays them with the set all the same
    // (taken.relayed): each terminal judges them by its own clock.
    // A waiter device reaches the server only through this terminal, so its
    // sets are handed on whoever is master. Decided now, by the sender's
    // whole id, for the set's rows applied later too.
    const bool client = isClient(from);
    const bool handOn = m_httpSyncEnabled || client;
    const EntitiesUpdater::HandOn decision = client ? EntitiesUpdater::HandOn::AsDevice
        : handOn                                    ? EntitiesUpdater::HandOn::AsTerminal
                                                    : EntitiesUpdater::HandOn::None;
    SyncTaken taken;
    QFuture<void> applied =
        m_entitiesUpdater.update(received, &taken.accepted, &taken.trimmed, from, &taken.relayed, decision, records);
    const QJsonObject data = taken.accepted;
    const QJsonObject answer = m_taskBuilder.getResponse(kSync, from, requestId, {}, true, {}, {});
    if (!client) {
        // A terminal's change set is acknowledged on receipt.
        Q_EMIT sendJson(answer, from);
        taken.done = handOn ? QFuture<void>(thenOn(this, applied, [this, data] { Q_EMIT needBackSync(data); }))
                            : applied;
        return taken;
    }
    // A waiter device is answered once its rows are applied and handed on.
    if (m_backSyncQueue) {
        // Handed on means in the outbox: "ok" lets the device mark its rows
        // sent, so a set that could not be written is answered with an error.
        taken.done = thenOn(this, applied, [this, answer, from, requestId, data] {
            // With the rows of the set taken after it (handOnLate).
            QList<QFuture<bool>> queueings = m_lateQueueing.take(from);
            queueings.prepend(m_backSyncQueue(data));
            whenAllQueued(queueings, true, [this, answer, from, requestId](bool queued) {
                if (queued) {
                    Q_EMIT sendJson(answer, from);
                    return;
                }
                NV_LOG_REPEATED(m_warnings, QStringLiteral("sync/not-queued"),
                                "[SYNCDB] op=sync status=error reason=not-queued request_id="
                                    << RepeatedLog::nameOf(requestId) << " from=" << RepeatedLog::nameOf(from));
                Q_EMIT sendJson(m_taskBuilder.getResponse(kSync, from, requestId, {}, false,
                                                          QStringLiteral("the rows could not be queued for the server"),
                                                          tr("Не удалось сохранить изменения для отправки на сервер")),
                                from);
            });
        });
        return taken;
    }
    taken.done = thenOn(this, applied, [this, answer, from, data] {
        Q_EMIT needBackSync(data);
        Q_EMIT sendJson(answer, from);
    });
    return taken;
}

void WebSocketIOHandler::onInitDbRequested(const QJsonObject &message, const QString &address)
{
    const QString requestId = message.value(kRequestId).toString();
    const QString from = message.value(kFrom).toString();
    if (!isClient(from)) {
        m_refusals.refuse("initDB-not-a-client", address, from);
        return;
    }
    if (m_initDbBusy.contains(from)) {
        // One whole-table answer per device at a time.
        m_refusals.refuse("initDB-busy", address, from);
        Q_EMIT sendJson(m_taskBuilder.getResponse(kInitDb, from, requestId, {}, false,
                                                  QStringLiteral("an initDB request of this device is being served"),
                                                  tr("Загрузка данных уже идёт")),
                        from);
        return;
    }
    m_initDbBusy.insert(from);
    m_initDbWaiting.append(message);
    serveWaitingInitDb();
}

void WebSocketIOHandler::setDeviceRelays(RelayMark mark, MissedRelays missed)
{
    m_relayMark = std::move(mark);
    m_missedRelays = std::move(missed);
}

bool WebSocketIOHandler::initDbShareable() const
{
    if (!m_initDbBuilding.isEmpty())
        return true;
    for (const QWeakPointer<const InitDbText> &text : m_initDbSending) {
        if (!text.isNull())
            return true;
    }
    return false;
}

QStringList WebSocketIOHandler::initDbTables(const QJsonObject &message)
{
    QStringList names;
    for (const QJsonValue &name : message.value(kPayload).toObject().value(QLatin1String("tables")).toArray())
        names << name.toString();
    return InitDbText::keyOf(names);
}

void WebSocketIOHandler::serveWaitingInitDb()
{
    for (auto it = m_initDbWaiting.begin(); it != m_initDbWaiting.end();) {
        if (joinInitDb(*it)) {
            it = m_initDbWaiting.erase(it);
        } else if (m_initDbServed < maxInitDbServed) {
            // Copied first: starting may answer at once and come back here.
            const QJsonObject message = *it;
            it = m_initDbWaiting.erase(it);
            startInitDb(message);
            // The list may have changed meanwhile.
            it = m_initDbWaiting.begin();
        } else {
            ++it;
        }
    }
}

bool WebSocketIOHandler::joinInitDb(const QJsonObject &message)
{
    const QStringList key = initDbTables(message);
    InitDbWaiter waiter{message.value(kRequestId).toString(), message.value(kFrom).toString(), {}};
    // What went to the devices since the build began and before this one
    // linked follows its answer; when that is no longer known, it waits for
    // a build of its own.
    const auto missedSince = [this, &waiter](quint64 mark) {
        if (!m_missedRelays)
            return true;
        const std::optional<QStringList> missed = m_missedRelays(waiter.from, mark);
        if (!missed)
            return false;
        waiter.replay = *missed;
        return true;
    };
    if (const QSharedPointer<InitDbBuild> build = m_initDbBuilding.value(key)) {
        if (!missedSince(build->relayMark))
            return false;
        NV_LOG_DEBUG("[SYNCDB] op=initDB status=joined to=" << TextExcerpt::of(waiter.from, TextExcerpt::idLimit)
                                                            << " missed=" << waiter.replay.size());
        build->waiters << waiter;
        return true;
    }
    const QSharedPointer<const InitDbText> sending = m_initDbSending.value(key).toStrongRef();
    if (!sending) {
        m_initDbSending.remove(key);
        return false;
    }
    if (!missedSince(sending->relayMark))
        return false;
    NV_LOG_DEBUG("[SYNCDB] op=initDB status=shared to=" << TextExcerpt::of(waiter.from, TextExcerpt::idLimit)
                                                        << " bytes=" << sending->size);
    answerInitDb(sending, waiter);
    return true;
}

void WebSocketIOHandler::startInitDb(const QJsonObject &message)
{
    const QStringList key = initDbTables(message);
    auto build = QSharedPointer<InitDbBuild>::create();
    build->relayMark = m_relayMark ? m_relayMark() : 0;
    build->waiters << InitDbWaiter{message.value(kRequestId).toString(), message.value(kFrom).toString(), {}};
    m_initDbBuilding.insert(key, build);
    const QMap<QString, QString> tableNames = m_tablesUpdater.getRemoteToLocalTableNames();
    const qint64 bound = m_initDbAnswerBound;
    ++m_initDbServed;
    ++m_initDbBuilds;
    thenOn(this, poolRun([key, tableNames, bound] { return InitDbText::write(key, tableNames, bound); }),
           [this, key, build](const QSharedPointer<InitDbText> &text) { initDbBuilt(key, build, text); });
}

void WebSocketIOHandler::initDbBuilt(const QStringList &key, const QSharedPointer<InitDbBuild> &build,
                                     const QSharedPointer<InitDbText> &text)
{
    --m_initDbServed;
    // A later build of the same tables (for a device that could not join
    // this one) stays for those who join it.
    if (m_initDbBuilding.value(key) == build)
        m_initDbBuilding.remove(key);
    text->relayMark = build->relayMark;
    const QSharedPointer<const InitDbText> built = text;
    // Texts no link holds any more are forgotten (a device names the
    // tables it asks for: nothing it sends grows this).
    for (auto it = m_initDbSending.begin(); it != m_initDbSending.end();)
        it = it.value().isNull() ? m_initDbSending.erase(it) : std::next(it);
    if (!text->failed && !text->tooLarge)
        m_initDbSending.insert(key, built);
    NV_LOG_DEBUG("[SYNCDB] op=initDB status=built tables=" << key.size() << " bytes=" << text->size
                                                           << " devices=" << build->waiters.size());
    for (const InitDbWaiter &waiter : std::as_const(build->waiters))
        answerInitDb(built, waiter);
    serveWaitingInitDb();
}

void WebSocketIOHandler::answerInitDb(const QSharedPointer<const InitDbText> &text, const InitDbWaiter &waiter)
{
    m_initDbBusy.remove(waiter.from);
    if (text->failed) {
        Logger::debugInfo(NV_LOG_TEXT("[SYNCDB] op=initDB status=error table=" << text->table
                                                                               << " db-error=" << text->error),
                          ::extractFileName(__FILE__).c_str(), "onInitDbRequested", __LINE__, 3);
        Q_EMIT sendJson(m_taskBuilder.getResponse(kInitDb, waiter.from, waiter.requestId, {}, false, text->error, {}),
                        waiter.from);
        return;
    }
    InitDbAnswer answer = InitDbAnswer::of(text, m_taskBuilder.peerId(), waiter.from, waiter.requestId);
    // The size is known also when the text was not kept.
    if (text->tooLarge || answer.size() > m_initDbAnswerBound) {
        Q_EMIT initDbTooLarge(waiter.from, answer.size(), m_initDbAnswerBound);
        return;
    }
    answer.replay = waiter.replay;
    Q_EMIT sendInitDbAnswer(answer, waiter.from);
}

void WebSocketIOHandler::writeInitDbTables(QJsonObject &tables)
{
    const QMap<QString, QString> writable = m_tablesUpdater.getRemoteToLocalTableNames();
    while (!tables.isEmpty()) {
        const QString table = tables.constBegin().key();
        // Held here alone: the table's rows go when this turn ends.
        const QJsonArray rows = tables.take(table).toArray();
        // A name the writer does not know is no table of ours: nothing to say.
        if (rows.isEmpty() || !writable.contains(table))
            continue;
        Q_EMIT tableSyncing(table);
        try {
            m_tablesUpdater.updateTable(table, rows);
        } catch (const AppException &) {
            // The writer has logged it and rolled the table back; the other
            // tables are still written.
            continue;
        } catch (const std::exception &e) {
            NV_LOG_CRITICAL("[SYNCDB] op=updateTable status=error table=" << table << " msg=" << e.what());
            continue;
        }
        Q_EMIT tableSynced(table);
    }
    if (m_firstSyncPending) {
        m_firstSyncPending = false;
        Q_EMIT firstSyncFinished();
    }
    Q_EMIT syncFinished();
}

void WebSocketIOHandler::onRunFlowRequested(QJsonObject message)
{
    const QString flowName = message.value(QLatin1String("flow_name")).toString();
    const QJsonObject args = message.value(QLatin1String("args")).toObject();
    const QString requestId = message.value(kRequestId).toString();
    const QString from = message.value(kFrom).toString();

    auto promise = QSharedPointer<QPromise<FlowResult>>::create();
    promise->start();
    const auto answerError = [this, requestId, from](const AppException &e) {
        Q_EMIT sendJson(m_taskBuilder.getResponse(kRunFlow, from, requestId, {}, false, e.description(), e.message()),
                        from);
    };
    onFailedOn(this, onFailedOn(this, thenOn(this, promise->future(), [this, requestId, from](const FlowResult &result) {
                  Q_EMIT sendJson(m_taskBuilder.getResponse(kRunFlow, from, requestId, {}, !result.isError(),
                                                            result.errorDescription(), result.errorMessage()),
                                  from);
              }), [answerError](const AppException &e) { answerError(e); }), [answerError] { answerError(AppException()); });
    Q_EMIT runFlow(flowName, args, promise);
}
