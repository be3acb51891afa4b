#include "websocketiohandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "services/logs/logger.h"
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

// The tables of an "initDB" request as read on a worker thread.
struct TablesRead
{
    QJsonObject tables;
    // Set when a table could not be read; reading stopped there.
    bool failed = false;
    QString table;
    QString error;
};

QJsonObject rowObject(const QSqlRecord &record)
{
    QJsonObject row;
    for (int i = 0; i < record.count(); ++i) {
        const QVariant value = record.value(i);
        row.insert(record.fieldName(i), value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value));
    }
    return row;
}

// Reads every requested table whole (all columns, all rows) on the calling
// thread's connection. A name the table map does not know reads the empty
// table name, which fails like any unreadable table.
TablesRead readTables(const QStringList &names, const QMap<QString, QString> &tableNames)
{
    TablesRead read;
    try {
        const QSqlDatabase db = ThreadStorage::instance()->database();
        for (const QString &name : names) {
            const QString table = tableNames.value(name);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(QStringLiteral("SELECT * FROM `%1`").arg(table))) {
                read.failed = true;
                read.table = table;
                read.error = query.lastError().databaseText();
                return read;
            }
            QJsonArray rows;
            while (query.next())
                rows.append(rowObject(query.record()));
            read.tables.insert(name, rows);
        }
    } catch (const AppException &e) {
        read.failed = true;
        read.error = e.description();
    } catch (const std::exception &e) {
        read.failed = true;
        read.error = QString::fromLocal8Bit(e.what());
    }
    return read;
}

} // namespace

WebSocketIOHandler::WebSocketIOHandler(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_taskBuilder(env)
    , m_entitiesUpdater(env, logic, nullptr)
{
    FlowResult::registerMetaTypes();
    connect(this, &WebSocketIOHandler::initDbRequested, this, &WebSocketIOHandler::onInitDbRequested);
    connect(this, &WebSocketIOHandler::proccessFlow, this, &WebSocketIOHandler::onRunFlowRequested);
    connect(&m_entitiesUpdater, &EntitiesUpdater::updateEnvEntity, this, &WebSocketIOHandler::updateEnvEntity);
    // Rows of a set applied after it (dated ahead, found due against the
    // copies held, or kept until due) are handed on as the set was to be
    // when it arrived, whoever is linked now.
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
    // A device's rows go to the outbox the way its set did. No one waits
    // for an answer now, so rows the outbox did not take go to the queue
    // that writes them again until they are stored.
    thenOn(this, m_backSyncQueue(rows), [this, rows, from](bool queued) {
        if (queued)
            return;
        if (const int count = m_warnings.pass(QStringLiteral("sync/late-not-queued")))
            NV_LOG_WARNING("[SYNCDB] op=sync status=error reason=late-not-queued from=" << RepeatedLog::nameOf(from)
                                                                                     << " count=" << count);
        Q_EMIT needBackSync(rows);
    });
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

QFuture<void> WebSocketIOHandler::handleIncoming(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isObject())
        handleObject(document.object());
    return QtFuture::makeReadyFuture();
}

bool WebSocketIOHandler::handleObject(const QJsonObject &object, SyncTaken *taken)
{
    return handleObject(QJsonObject(object), taken);
}

bool WebSocketIOHandler::handleObject(QJsonObject &&object, SyncTaken *taken)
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
                if (const int count = m_warnings.pass(QStringLiteral("initDB/unrequested")))
                    NV_LOG_WARNING("[SYNCDB] op=initDB status=error reason=unrequested request_id="
                                   << TextExcerpt::of(requestId, TextExcerpt::idLimit)
                                   << " from=" << TextExcerpt::of(from.toString(), TextExcerpt::idLimit) << " count=" << count);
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
    const QJsonObject received = message.value(kPayload).toObject().value(QLatin1String("data")).toObject();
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
        m_entitiesUpdater.update(received, &taken.accepted, nullptr, from, &taken.relayed, decision);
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
            thenOn(this, m_backSyncQueue(data), [this, answer, from, requestId](bool queued) {
                if (queued) {
                    Q_EMIT sendJson(answer, from);
                    return;
                }
                if (const int count = m_warnings.pass(QStringLiteral("sync/not-queued")))
                    NV_LOG_WARNING("[SYNCDB] op=sync status=error reason=not-queued request_id="
                                   << RepeatedLog::nameOf(requestId) << " from=" << RepeatedLog::nameOf(from)
                                   << " count=" << count);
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

void WebSocketIOHandler::onInitDbRequested(QJsonObject message)
{
    const QString requestId = message.value(kRequestId).toString();
    const QString from = message.value(kFrom).toString();
    if (!isClient(from)) {
        m_refusals.refuse("initDB-not-a-client", QString(), from);
        return;
    }
    if (m_initDbBusy.contains(from)) {
        // One whole-table answer per device at a time.
        m_refusals.refuse("initDB-busy", QString(), from);
        Q_EMIT sendJson(m_taskBuilder.getResponse(kInitDb, from, requestId, {}, false,
                                                  QStringLiteral("an initDB request of this device is being served"),
                                                  tr("Загрузка данных уже идёт")),
                        from);
        return;
    }
    m_initDbBusy.insert(from);
    m_initDbWaiting.enqueue(message);
    serveWaitingInitDb();
}

void WebSocketIOHandler::serveWaitingInitDb()
{
    while (m_initDbServed < maxInitDbServed && !m_initDbWaiting.isEmpty())
        serveInitDb(m_initDbWaiting.dequeue());
}

void WebSocketIOHandler::serveInitDb(const QJsonObject &message)
{
    const QString requestId = message.value(kRequestId).toString();
    const QString from = message.value(kFrom).toString();
    QStringList names;
    for (const QJsonValue &name : message.value(kPayload).toObject().value(QLatin1String("tables")).toArray())
        names << name.toString();
    const QMap<QString, QString> tableNames = m_tablesUpdater.getRemoteToLocalTableNames();

    ++m_initDbServed;
    thenOn(this, poolRun([names, tableNames] { return readTables(names, tableNames); }), [this, requestId, from](const TablesRead &read) {
            if (read.failed) {
                Logger::debugInfo(NV_LOG_TEXT("[SYNCDB] op=initDB status=error table=" << read.table
                                                                                       << " db-error=" << read.error),
                                  ::extractFileName(__FILE__).c_str(), "onInitDbRequested", __LINE__, 3);
                Q_EMIT sendJson(m_taskBuilder.getResponse(kInitDb, from, requestId, {}, false, read.error, {}), from);
            } else {
                Q_EMIT sendJson(m_taskBuilder.getResponse(kInitDb, from, requestId, read.tables, true, {}, {}), from);
            }
            --m_initDbServed;
            m_initDbBusy.remove(from);
            serveWaitingInitDb();
        });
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
