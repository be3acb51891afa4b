#include "backsyncdbservice.h"

#include <algorithm>

#include <QDateTime>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonDocument>
#include <QPair>
#include <QSqlRecord>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <memory>

#include "appcore/appenv.h"
#include "repos/envrepo.h"
#include "services/logs/logger.h"
#include "services/nvapi.h"
#include "services/syncdb/entitiesupdater.h"
#include "services/syncdb/shared/outboxqueueing.h"
#include "services/syncdb/shared/syncaside.h"
#include "shared/appexception.h"
#include "shared/networkexception.h"
#include <QNetworkReply>
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"
#include "shared/sqltransaction.h"

namespace {

QMap<QString, QString> identityMap(const QStringList &names)
{
    QMap<QString, QString> map;
    for (const QString &name : names)
        map.insert(name, name);
    return map;
}

const QStringList &downloadTables()
{
    static const QStringList names = {
        "acquiring", "barcode", "client", "config", "department", "discount", "discount_step",
        "finance_category", "hall", "keg", "keg_action", "kkt", "kkt_payment_object", "kkt_task",
        "legal_entity", "menu", "menu_category", "nomenclature", "nomenclature_category",
        "nomenclature_packaging", "order", "order_screen_app", "order_status", "payment_type", "printer",
        "promo_image", "receipt", "receipt_fiscal", "receipt_item", "receipt_item_recipe_change",
        "receipt_manual", "receipt_manual_item", "receipt_payment", "recipe", "recipe_change",
        "recipe_change_group", "recipe_change_group_rule", "recipe_change_to", "recipe_change_to_size",
        "recipe_item", "recipe_size", "scale", "scanner", "shift", "shift_amount", "shift_transaction",
        "supplier", "table", "table_booking", "table_booking_to_table", "tap", "user_general", "warehouse",
        "warehouse_remaining", "warehouse_writeoff_reason"};
    return names;
}

using OutboxQueueing::integral;

// What kind of failure an exception is, for the log.
QString reasonOf(const AppException &e)
{
    if (dynamic_cast<const DBException *>(&e))
        return QStringLiteral("database");
    if (dynamic_cast<const NVAPIException *>(&e))
        return QStringLiteral("server-error");
    if (const auto *network = dynamic_cast<const NetworkException *>(&e)) {
        switch (network->errorCode()) {
        case NetworkException::UnknownDataType:
        case NetworkException::ReplyParseError:
        case NetworkException::UnexpectedReply:
            return QStringLiteral("unreadable-reply");
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TimeoutError:
            return QStringLiteral("timeout");
        default:
            return QStringLiteral("network");
        }
    }
    return QStringLiteral("other");
}

// The log record of a failed request: its request, the HTTP status when a
// reply came, the kind of failure, the texts and the reply's first bytes.
QString failureRecord(const char *tag, const QString &request, const QString &message, const AppException &e)
{
    const auto *network = dynamic_cast<const NetworkException *>(&e);
    const int status = network ? network->httpStatus() : 0;
    return NV_LOG_TEXT(tag << " op=sent status=error msg=" << message << " desc=" << e.description()
                           << " request=" << request << " http=" << (status > 0 ? QString::number(status) : QStringLiteral("none"))
                           << " reason=" << reasonOf(e)
                           << " body=" << (network ? QString::fromUtf8(network->firstBytes()) : QString()));
}

} // namespace

BackSyncDBService::BackSyncDBService(NVAPI *api, AppEnv *env, QObject *parent)
    : ISyncDBService(parent)
    , m_api(api)
    , m_env(env)
    , m_tables(identityMap(downloadTables()))
    , m_httpPaths({{"orders", "/orders"},
                   {"warehouse_inventory", "/warehouse/inventories"},
                   {"warehouse_invoice", "/warehouse/invoices"},
                   {"warehouse_writeoff", "/warehouse/writeoffs"}})
    , m_updater(QStringLiteral("[SYNC]"), downloadTables())
    , m_backSyncMaxSets(EntitiesUpdater::maxQueuedSets)
    , m_backSyncMaxBytes(EntitiesUpdater::maxQueuedBytes)
    , m_backSyncFirstRetryMs(EntitiesUpdater::firstRetryMs)
    , m_backSyncMaxRetryMs(EntitiesUpdater::maxRetryMs)
    , m_backSyncRetryMs(EntitiesUpdater::firstRetryMs)
{
    m_backSyncTimer.setSingleShot(true);
    connect(&m_backSyncTimer, &QTimer::timeout, this, &BackSyncDBService::nextBackSync);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BackSyncDBService::update);
    connect(&m_env->isOnline, &PrivateEnvVariable::changed, this, &BackSyncDBService::run);
}

BackSyncDBService::~BackSyncDBService()
{
    // The core stops the service first; a pass still running must not
    // outlive the object whose signals it emits.
    stop();
    if (!m_backSyncWaiting.isEmpty())
        NV_LOG_WARNING("[SYNC] op=insertBackSync status=dropped reason=closing sets=" << m_backSyncWaiting.size());
}

bool BackSyncDBService::isConnect() const
{
    return m_env->isOnline.value();
}

void BackSyncDBService::emitFirstSyncOnce()
{
    if (m_firstSync.exchange(false))
        emit firstSyncFinished();
}

void BackSyncDBService::run()
{
    if (!m_env->isOnline.value()) {
        m_timer.stop();
        emitFirstSyncOnce();
        emit syncFinished();
        return;
    }
    if (!m_timer.isActive())
        update();
}

void BackSyncDBService::stop()
{
    m_stopping = true;
    ++m_generation;
    m_firstSync = true;
    m_rearmOwed = false;
    m_timer.stop();
    QFuture<void> terminal, http;
    QList<QFuture<void>> others;
    {
        QMutexLocker lock(&m_lock);
        terminal = m_terminalFuture;
        http = m_httpFuture;
        others = m_others;
    }
    waitTurning(terminal);
    waitTurning(http);
    for (const QFuture<void> &f : others)
        waitTurning(f);
    {
        QMutexLocker lock(&m_lock);
        m_others.clear();
    }
    m_stopping = false;
}

void BackSyncDBService::update()
{
    if (m_stopping)
        return;
    // The pass re-arms the timer when it ends (also the one already running).
    m_rearmOwed = true;
    terminalSync(true);
    httpSync(true);
}

void BackSyncDBService::rearm(int generation)
{
    if (generation == m_generation && !m_stopping && m_env->isOnline.value())
        m_timer.start(m_env->syncConfig.value().http_sync_ms);
}

QFuture<void> BackSyncDBService::terminalSync(bool upload)
{
    QMutexLocker lock(&m_lock);
    if (!m_terminalFuture.isFinished() || m_stopping)
        return m_terminalFuture;
    const int generation = m_generation;
    m_terminalFuture = poolRun([this, upload, generation] {
        // However the pass ends (an exception outside the AppException
        // family included), the cycle that started it goes on.
        struct RearmWhenPassEnds
        {
            BackSyncDBService *service;
            int generation;
            ~RearmWhenPassEnds()
            {
                if (service->m_rearmOwed.exchange(false)) {
                    BackSyncDBService *s = service;
                    const int g = generation;
                    postQueued(s, [s, g] { s->rearm(g); });
                }
            }
        } rearmGuard{this, generation};
        serverPass(upload);
    });
    return m_terminalFuture;
}

QFuture<void> BackSyncDBService::httpSync(bool upload)
{
    QMutexLocker lock(&m_lock);
    if (!m_httpFuture.isFinished() || m_stopping)
        return m_httpFuture;
    m_httpFuture = poolRun([this, upload] { restPass(upload); });
    return m_httpFuture;
}

QFuture<void> BackSyncDBService::forciblySync()
{
    return chain(terminalSync(true)).then(QtFuture::Launch::Async, [this] {
        // The caller reads what the upload wrote once the future has finished.
        const auto handOff = handOffScope();
        httpSync(true).waitForFinished();
        handOffTaken();
    });
}

void BackSyncDBService::waitTurning(const QFuture<void> &future, int capMs)
{
    if (future.isFinished())
        return;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer cap;
    if (capMs >= 0) {
        cap.setSingleShot(true);
        QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
        cap.start(capMs);
    }
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

QFuture<void> BackSyncDBService::manualSync()
{
    if (m_env->isOnline.value() && !m_stopping) {
        m_timer.stop();
        // Each wait is bounded by one request's time-out (and a margin for
        // the database); a REST pass still running after it is ended by
        // stop(), which lets no further request start.
        const int capMs = m_env->syncConfig.value().http_sync_timeout_ms + 5000;
        waitTurning(terminalSync(true), capMs);
        waitTurning(httpSync(true), capMs);
        m_timer.start(m_env->syncConfig.value().http_sync_ms);
    }
    return QtFuture::makeReadyFuture();
}

void BackSyncDBService::serverPass(bool upload)
{
    const SyncConfig config = m_env->syncConfig.value();
    if (!config.enabled)
        return;
    try {
        QList<QString> sent;
        QJsonArray body;
        if (upload) {
            const QList<Sync> rows = m_env->syncModel.unsyncEnities(config.rows_to_sent).result();
            for (const Sync &row : rows) {
                sent << row.uuid;
                QJsonObject fields = row.body;
                fields.insert(QStringLiteral("updated_by"), row.updated_by);
                body.append(QJsonObject{{QStringLiteral("table"), row.name}, {QStringLiteral("fields"), fields}});
            }
        }
        if (!m_env->isOnline.value()) {
            emitFirstSyncOnce();
            emit syncFinished();
            throw AppException();
        }
        const qint64 updatedAfter = m_env->lastUpdate.value() - qint64(config.http_sync_ms / 1000);
        const QJsonObject reply =
            m_api->requestSyncDB(body, updatedAfter, m_tables.keys(), config.http_sync_timeout_ms).result();

        const qint64 timestamp = integral(reply.value(QStringLiteral("timestamp")),
                                          std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        const QJsonObject tables = reply.value(QStringLiteral("tables")).toObject();
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            const QString local = m_tables.value(it.key());
            if (local.isEmpty() || !it.value().isArray())
                continue;
            const QJsonArray rows = it.value().toArray();
            if (rows.isEmpty())
                continue;
            emit tableSyncing(local);
            updateTable(local, rows);
            emit rowsStored(QJsonObject{{local, rows}});
            emit tableSynced(local);
        }

        if (timestamp != 0) {
            if (timestamp != m_env->lastUpdate.value())
                m_env->lastUpdate.set(timestamp);
            ENVRepo::insertENV(QStringLiteral("last_update"), timestamp);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (std::llabs(now - timestamp) > 300) {
                emit error(tr("Неправильно установлено время!"),
                           tr("Действительное время: %1. На устройстве: %2")
                               .arg(QDateTime::fromSecsSinceEpoch(timestamp).toString(Qt::TextDate),
                                    QDateTime::fromSecsSinceEpoch(now).toString(Qt::TextDate)));
            }
        }

        if (!sent.isEmpty())
            m_env->syncModel.synced(sent).waitForFinished();
        NV_LOG_DEBUG("[SYNC] op=sent status=ok");
        emit syncFinished();
        m_serverFailures = 0;
        emitFirstSyncOnce();
        emit timeout(m_env->syncConfig.value().http_sync_ms);
    } catch (const NVAPIException &e) {
        serverFailure(e, true);
    } catch (const AppException &e) {
        serverFailure(e, false);
    } catch (const std::exception &e) {
        // Out of memory, an unhandled exception of a pool task and the like:
        // counted as any other failure of the pass.
        serverFailure(TextException(QString::fromLocal8Bit(e.what()), QString()), false);
    }
}

QString BackSyncDBService::failureMessage(const AppException &e)
{
    // SQLite's failures of a statement (a constraint, a full disk, a busy
    // database) come as connection errors: a database failure is named so,
    // the database's own text in the description tells which.
    if (dynamic_cast<const DBException *>(&e))
        return tr("Ошибка базы данных");
    return e.message();
}

void BackSyncDBService::serverFailure(const AppException &e, bool reported)
{
    const QString message = failureMessage(e);
    Logger::debugInfo(failureRecord("[SYNC][HTTP]", QStringLiteral("POST /v2/sync-db"), message, e),
                      "backsyncdbservice.cpp", "serverPass", __LINE__, 2);
    const QString text = tr("Не удалось синхронизировать данные: %1 \n %2").arg(message, e.description());
    if (reported) {
        emit syncError(message);
        emit push(PushError, text);
        return;
    }
    if (++m_serverFailures > 4 || m_firstSync.load()) {
        m_serverFailures = 0;
        emit push(PushError, text);
        emit syncError(message);
    }
}

void BackSyncDBService::restPass(bool upload)
{
    const SyncConfig config = m_env->syncConfig.value();
    if (!config.enabled)
        return;
    bool marked = false;
    // The request being sent, for the log of a failure.
    QString request = QStringLiteral("http_sync");
    try {
        QList<Sync> rows;
        if (upload)
            rows = m_env->syncModel.unsyncHttpEntities(config.rows_to_sent).result();
        // Names in ascending order, each name's rows in read order.
        QMap<QString, QList<Sync>> grouped;
        for (const Sync &row : std::as_const(rows))
            grouped[row.name].append(row);
        // Stopping lets no further request start; the rest waits for the
        // next start.
        bool stopped = false;
        for (auto it = grouped.cbegin(); it != grouped.cend() && !stopped; ++it) {
            for (const Sync &row : it.value()) {
                if ((stopped = m_stopping.load()))
                    break;
                sendRest(it.key(), row.body, QStringLiteral("id"), nullptr, &request);
                request = QStringLiteral("http_sync");
                // Marked at once, so a later failure of this pass never
                // sends the request a second time.
                m_env->syncModel.httpSynced({row.uuid}).waitForFinished();
                marked = true;
            }
        }
        if (marked)
            emit httpSyncFinished();
        if (stopped)
            return;
        m_restFailures = 0;
        NV_LOG_DEBUG("[SYNC][HTTP] op=sent status=ok");
    } catch (const NVAPIException &e) {
        if (marked)
            emit httpSyncFinished();
        restFailure(e, true, request);
    } catch (const AppException &e) {
        if (marked)
            emit httpSyncFinished();
        restFailure(e, false, request);
    }
}

void BackSyncDBService::restFailure(const AppException &e, bool reported, const QString &request)
{
    const QString message = failureMessage(e);
    Logger::debugInfo(failureRecord("[SYNC][HTTP]", request, message, e), "backsyncdbservice.cpp", "restPass",
                      __LINE__, 2);
    if (reported || ++m_restFailures > 4) {
        if (!reported)
            m_restFailures = 0;
        emit push(PushError,
                  tr("Не удалось синхронизировать http-данные: %1 \n %2").arg(message, e.description()));
    }
}

bool BackSyncDBService::sendRest(const QString &name, QJsonObject request, const QString &idKey, QJsonObject *reply,
                                 QString *described)
{
    const auto path = m_httpPaths.constFind(name);
    if (path == m_httpPaths.cend())
        return false;
    const QString operation = request.value(QStringLiteral("type_operation")).toString();
    request.remove(QStringLiteral("type_operation"));
    QString target = path.value();
    if (operation != QLatin1String("post")) {
        const QJsonValue id = request.value(idKey);
        target += QLatin1Char('/')
            + (idKey == QLatin1String("id")
                   ? QString::number(integral(id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                   : id.toString());
    }
    if (described)
        *described = operation.toUpper() + QLatin1Char(' ') + target;
    APIFuture future;
    if (operation == QLatin1String("post"))
        future = m_api->requestCreate(request, target);
    else if (operation == QLatin1String("patch"))
        future = m_api->requestPatch(request, target);
    else if (operation == QLatin1String("delete"))
        future = m_api->requestDelete(target);
    else
        return false;
    const QJsonObject answer = future.result();
    if (reply)
        *reply = answer;
    return true;
}

void BackSyncDBService::httpRequest(const QJsonObject &grouped)
{
    for (auto it = grouped.begin(); it != grouped.end(); ++it) {
        if (!m_httpPaths.contains(it.key()) || !it.value().isArray())
            continue;
        for (const QJsonValue &element : it.value().toArray())
            sendRest(it.key(), element.toObject(), QStringLiteral("id"));
    }
}

void BackSyncDBService::track(const QFuture<void> &future)
{
    QMutexLocker lock(&m_lock);
    m_others.removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    m_others.append(future);
}

QFuture<QJsonObject> BackSyncDBService::httpRequestFuture(const QJsonObject &body)
{
    QFuture<QJsonObject> future = poolRun([this, body] {
        QJsonObject reply;
        if (body.isEmpty())
            return reply;
        const QString name = body.begin().key();
        const QJsonValue value = body.begin().value();
        if (!value.isObject())
            return reply;
        sendRest(name, value.toObject(), QStringLiteral("uuid"), &reply);
        return reply;
    });
    track(QFuture<void>(future));
    return future;
}

QFuture<bool> BackSyncDBService::insertBackSync(const QJsonObject &rows)
{
    QFuture<bool> queuedFuture =
        poolRun([this, rows] { return storeBackSync(rows, nullptr) == BackSyncResult::Queued; });
    track(QFuture<void>(queuedFuture));
    return queuedFuture;
}

BackSyncDBService::BackSyncResult BackSyncDBService::storeBackSync(const QJsonObject &rows, qsizetype *done)
{
    const QList<OutboxQueueing::Row> all = OutboxQueueing::rowsOf(rows);
    qsizetype next = done ? *done : 0;
    try {
        // In support mode the outbox stores nothing: the rows are not
        // queued, and a device that hears so keeps them for later.
        if (next < all.size() && m_env->syncModel.isReadOnly()) {
            NV_LOG_WARNING("[SYNC] op=insertBackSync status=error reason=support-mode rows=" << all.size() - next);
            return BackSyncResult::Refused;
        }
        // Short transactions, as the received rows were stored: a command
        // waiting for the write lock goes first between two of them. Looking
        // for a row already waiting and queueing the new ones is one write
        // transaction, so that two sets arriving together cannot both queue
        // the same row (a catch-up or a relay heard twice, a set a device
        // sends again after its answer was lost while its kept row was
        // queued when due).
        while (next < all.size()) {
            const qsizetype end = std::min(all.size(), next + maxBackSyncRowsPerTransaction);
            SqlTransaction transaction;
            transaction.begin();
            OutboxQueueing::queue(m_env->syncModel, all, next, end);
            transaction.commit();
            next = end;
            if (done)
                *done = next;
            if (next < all.size())
                SqlTransaction::waitForNoWaitingWriters(1000);
        }
        return BackSyncResult::Queued;
    } catch (const AppException &e) {
        NV_LOG_CRITICAL("[SYNC] op=insertBackSync status=error msg=" << e.message() << " desc="
                                                                     << e.description());
        // A failure of the database may pass: the set is written again.
        if (const auto *db = dynamic_cast<const DBException *>(&e); db && SyncAside::isDatabaseFault(db->error()))
            return BackSyncResult::Retry;
    } catch (const std::exception &e) {
        NV_LOG_CRITICAL("[SYNC] op=insertBackSync status=error msg=" << e.what());
    }
    return BackSyncResult::Refused;
}

void BackSyncDBService::setBackSyncQueueBounds(qsizetype sets, qsizetype bytes)
{
    m_backSyncMaxSets = sets;
    m_backSyncMaxBytes = bytes;
}

void BackSyncDBService::setBackSyncRetryInterval(int firstMs, int maxMs)
{
    m_backSyncFirstRetryMs = firstMs;
    m_backSyncMaxRetryMs = std::max(firstMs, maxMs);
    m_backSyncRetryMs = firstMs;
}

void BackSyncDBService::queueBackSync(const QJsonObject &rows)
{
    // Nothing to store: a flood of empty sets must not fill the queue
    // before a set that has rows.
    if (!OutboxQueueing::hasRows(rows))
        return;
    const qsizetype bytes = EntitiesUpdater::approximateBytes(rows);
    const qsizetype waiting = m_backSyncWaiting.size();
    // One set alone is always taken: it is in memory already.
    if (waiting > 0 && (waiting >= m_backSyncMaxSets || m_backSyncBytes + bytes > m_backSyncMaxBytes)) {
        NV_LOG_REPEATED(m_dropWarnings, QStringLiteral("insertBackSync/queue-full"),
                        "[SYNC] op=insertBackSync status=dropped reason=queue-full sets="
                            << waiting << " bytes=" << m_backSyncBytes << " set_bytes=" << bytes
                            << " limit_sets=" << m_backSyncMaxSets << " limit_bytes=" << m_backSyncMaxBytes);
        return;
    }
    m_backSyncWaiting.append(WaitingBackSync{rows, bytes});
    m_backSyncBytes += bytes;
    if (!m_backSyncRunning && !m_backSyncTimer.isActive())
        nextBackSync();
}

void BackSyncDBService::nextBackSync()
{
    if (m_backSyncRunning || m_backSyncWaiting.isEmpty())
        return;
    m_backSyncRunning = true;
    const QJsonObject rows = m_backSyncWaiting.first().rows;
    // The rows already in the outbox: a set kept after a failure goes on
    // where it stopped.
    const auto done = std::make_shared<std::atomic<qsizetype>>(m_backSyncWaiting.first().done);
    QFuture<int> stored = poolRun([this, rows, done] {
        qsizetype next = done->load();
        const BackSyncResult result = storeBackSync(rows, &next);
        done->store(next);
        return int(result);
    });
    track(QFuture<void>(stored));
    thenOn(this, stored, [this, done](int result) {
        m_backSyncRunning = false;
        if (!m_backSyncWaiting.isEmpty())
            m_backSyncWaiting.first().done = done->load();
        if (BackSyncResult(result) == BackSyncResult::Retry) {
            // Kept first, in order, and written again later.
            NV_LOG_WARNING("[SYNC] op=insertBackSync status=kept reason=database retry_ms=" << m_backSyncRetryMs);
            m_backSyncTimer.start(m_backSyncRetryMs);
            m_backSyncRetryMs = std::min(m_backSyncRetryMs * 2, m_backSyncMaxRetryMs);
            return;
        }
        m_backSyncRetryMs = m_backSyncFirstRetryMs;
        if (!m_backSyncWaiting.isEmpty()) {
            m_backSyncBytes -= m_backSyncWaiting.first().bytes;
            m_backSyncWaiting.removeFirst();
        }
        nextBackSync();
    });
}

QList<Sync> BackSyncDBService::mergeSyncs(const QList<Sync> &rows)
{
    QList<Sync> result;
    QSet<QString> seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Sync &row = rows.at(i);
        if (seen.contains(row.entity_uuid))
            continue;
        Sync merged = row;
        for (qsizetype j = i + 1; j < rows.size(); ++j) {
            if (rows.at(j).entity_uuid != row.entity_uuid)
                continue;
            const QJsonObject &later = rows.at(j).body;
            for (auto it = later.begin(); it != later.end(); ++it)
                merged.body.insert(it.key(), it.value());
        }
        seen.insert(row.entity_uuid);
        result << merged;
    }
    return result;
}

void BackSyncDBService::updateTable(QString table, const QJsonArray &rows) const
{
    m_updater.updateTable(table, rows);
}

QList<QString> BackSyncDBService::tableColumnNames(const QString &table) const
{
    return m_updater.tableColumnNames(table);
}

QVariantList BackSyncDBService::valuesPlaceholder(const QList<QString> &columns, const QJsonObject &row,
                                                  bool upsert) const
{
    return m_updater.valuesPlaceholder(columns, row, upsert);
}

QString BackSyncDBService::conflictPlaceholder(const QList<QString> &columns) const
{
    return m_updater.conflictPlaceholder(columns);
}

QString BackSyncDBService::sqlPlaceholder(int columns, int rows) const
{
    return m_updater.sqlPlaceholder(columns, rows);
}
