#include "entitiesupdater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

#include "appcore/appenv.h"
#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shifttransaction.h"
#include "repos/entityrepo.h"
#include "services/logic/logicservice.h"
#include "services/logs/logger.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "services/syncdb/shared/heldrecords.h"
#include "services/syncdb/shared/outboxqueueing.h"
#include "services/syncdb/shared/syncaside.h"
#include "services/syncdb/shared/synclater.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

namespace {

template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

void await(QFuture<void> future)
{
    future.waitForFinished();
}

QString text(const QJsonObject &row, const char *key)
{
    return row.value(QLatin1String(key)).toString();
}

// "updated_at" as a whole number of seconds; 0 when absent or not whole.
qint64 receivedTime(const QJsonObject &row)
{
    const QJsonValue value = row.value(QLatin1String("updated_at"));
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (std::trunc(d) != d || d < double(std::numeric_limits<qint64>::min())
        || d > double(std::numeric_limits<qint64>::max()))
        return 0;
    return value.toInteger();
}

template<typename T>
T entityFrom(const QJsonObject &json)
{
    T entity;
    entity.fromJson(json);
    return entity;
}

// Times are whole seconds: two terminals changing one row within the same
// second send two copies of one time, and each terminal meets them in its
// own order. Laying the later-arriving copy over would leave terminals
// holding different rows (and could turn a terminal's own change back to
// the one made just before it on another terminal) until the row changes
// again. Of two different copies of one time every terminal keeps the same
// one, the copy whose JSON text sorts last (a dish's status sorts as it
// moves on: "pending", "preparing", "ready").
template<typename T>
bool keptOnTie(const T &candidate, const T &stored)
{
    const QByteArray mine = QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray theirs = QJsonDocument(candidate.toJson()).toJson(QJsonDocument::Compact);
    return theirs < mine;
}

// The positions among the record's columns of those that must hold a value
// (`required`, lower case), each name once.
QList<int> requiredPositions(const QStringList &columns, const QStringList &required)
{
    QList<int> positions;
    QStringList seen;
    for (int i = 0; i < columns.size(); ++i) {
        const QString column = columns.at(i).toLower();
        if (required.contains(column) && !seen.contains(column)) {
            seen << column;
            positions << i;
        }
    }
    return positions;
}

// The required columns that the record's values (rowValues()) leave NULL.
QStringList missingValues(const QStringList &columns, const QVariantList &values, const QList<int> &required)
{
    QStringList missing;
    for (int i : required) {
        if (i < values.size() && values.at(i).isNull())
            missing << columns.at(i).toLower();
    }
    return missing;
}

// One warning record of a failed applier, with the applier as its function.
void logFailure(const char *op, const AppException &e)
{
    const QString record = NV_LOG_TEXT("[SYNCDB] op=" << op << " status=error msg=" << e.message()
                                                      << " desc=" << e.description());
    Logger::debugInfo(record, "entitiesupdater.cpp", op, __LINE__, 2);
}


// The stored rows of the given uuids, by uuid, read on the connection.
template<typename T>
QHash<QString, T> storedByUuid(const QSqlDatabase &db, const QStringList &uuids)
{
    QHash<QString, T> stored;
    SyncAside::inGroups(uuids, [&](const QString &marks, const QVariantList &values) {
        const SqlResult rows =
            AsyncSQLQuery::run(db, QStringLiteral("SELECT * FROM `%1` WHERE uuid IN (%2)").arg(T::staticTableName, marks),
                               values);
        for (const QSqlRecord &row : rows) {
            T record;
            record.fromRow(row);
            if (!record.uuid.isEmpty())
                stored.insert(record.uuid, record);
        }
    });
    return stored;
}

// The uuids of the rows [from, to) that have one (a uuid named twice is
// harmless in the IN lists they go to).
QStringList uuidsOf(const QJsonArray &rows, qsizetype from, qsizetype to)
{
    QStringList uuids;
    uuids.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const QString uuid = text(rows.at(i).toObject(), "uuid");
        if (!uuid.isEmpty())
            uuids << uuid;
    }
    return uuids;
}

// A name from received data, short enough for a log line.
QString excerpt(const QString &name)
{
    constexpr qsizetype kept = 64;
    return name.size() > kept ? name.left(kept) + QStringLiteral("...") : name;
}

// The table of that name among those applied here, as the program names it
// (a received name never reaches SQL); empty for any other.
QString appliedTable(const QString &name)
{
    static const QStringList tables{Client::staticTableName,
                                    Keg::staticTableName,
                                    KegAction::staticTableName,
                                    Order::staticTableName,
                                    Receipt::staticTableName,
                                    ReceiptItem::staticTableName,
                                    ReceiptItemRecipeChange::staticTableName,
                                    ReceiptItemStatusAt::staticTableName,
                                    ReceiptPayment::staticTableName,
                                    Shift::staticTableName,
                                    ShiftTransaction::staticTableName};
    const qsizetype found = tables.indexOf(name);
    return found < 0 ? QString() : tables.at(found);
}

// The updated_at of the stored rows of the given uuids of one of those
// tables, by uuid.
QHash<QString, qint64> heldTimes(const QSqlDatabase &db, const QString &table, const QStringList &uuids)
{
    QHash<QString, qint64> held;
    SyncAside::inGroups(uuids, [&](const QString &marks, const QVariantList &values) {
        const SqlResult rows = AsyncSQLQuery::run(
            db, QStringLiteral("SELECT uuid, updated_at FROM `%1` WHERE uuid IN (%2)").arg(table, marks), values);
        for (const QSqlRecord &row : rows)
            held.insert(row.value(0).toString(), row.value(1).toLongLong());
    });
    return held;
}

// A steady clock in milliseconds (the pauses of kept rows the outbox did
// not take).
qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// The rows appended to the table's array of the set.
void appendRows(QJsonObject &changes, const QString &table, const QJsonArray &rows)
{
    QJsonArray all = changes.value(table).toArray();
    for (const QJsonValue &row : rows)
        all.append(row);
    changes.insert(table, all);
}

bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace


EntitiesUpdater::EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_logic(logic)
{
    m_pool.setMaxThreadCount(1);
    // Kept while the updater lives: an ended thread would take its warm
    // connection along.
    m_pool.setExpiryTimeout(-1);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        QMutexLocker lock(&m_queueLock);
        m_retryArmed = false;
        if (!m_closing && !m_draining && !m_queue.isEmpty())
            startDrainLocked();
    });
    m_keptTimer.setSingleShot(true);
    connect(&m_keptTimer, &QTimer::timeout, this, &EntitiesUpdater::armKept);
    // The columns are read now, off this thread, so that the first set
    // finds them: on the updater's own thread, which nothing else keeps
    // busy yet.
    if (!ThreadStorage::instance()->databaseName().isEmpty()) {
        QMutexLocker lock(&m_schemaLock);
        startSchemaRead(&m_pool);
        // Rows kept before a restart wait for their time again.
        poolRun(&m_pool, [this] { rereadKept(); });
    }
}

EntitiesUpdater::~EntitiesUpdater()
{
    QList<Pending> dropped;
    QFuture<void> schemaRead;
    {
        QMutexLocker lock(&m_queueLock);
        m_closing = true;
        dropped.swap(m_queue);
    }
    m_stopping = true;
    m_retryTimer.stop();
    m_keptTimer.stop();
    for (const Pending &p : dropped) {
        p.promise->future().cancel();
        p.promise->finish();
    }
    // The set being applied stops after its transaction and is canceled;
    // nothing here needs this thread's event loop.
    m_pool.waitForDone();
    {
        QMutexLocker lock(&m_schemaLock);
        schemaRead = m_schemaRead;
    }
    schemaRead.waitForFinished();
}

void EntitiesUpdater::startSchemaRead(QThreadPool *pool)
{
    auto done = QSharedPointer<QPromise<void>>::create();
    done->start();
    // Waited for through the promise, never by running the task inline on
    // the waiting thread.
    m_schemaRead = done->future();
    poolRun(pool, [this, done] {
        std::shared_ptr<const SchemaColumns> read;
        try {
            read = std::make_shared<const SchemaColumns>(SchemaColumns::read(ThreadStorage::instance()->database()));
        } catch (const AppException &e) {
            NV_LOG_WARNING("[SYNCDB] op=readColumns status=error msg=" << e.message() << " desc=" << e.description());
        }
        {
            QMutexLocker lock(&m_schemaLock);
            if (read && !read->isEmpty())
                m_schema = read;
        }
        done->finish();
    });
}

std::shared_ptr<const SchemaColumns> EntitiesUpdater::schema()
{
    QMutexLocker lock(&m_schemaLock);
    if (m_schema)
        return m_schema;
    if (!onGuiThread()) {
        // A worker reads them on its own connection.
        lock.unlock();
        try {
            auto read = std::make_shared<const SchemaColumns>(SchemaColumns::read(ThreadStorage::instance()->database()));
            if (read->isEmpty())
                return nullptr;
            lock.relock();
            if (!m_schema)
                m_schema = read;
            return m_schema;
        } catch (const AppException &e) {
            NV_LOG_WARNING("[SYNCDB] op=readColumns status=error msg=" << e.message() << " desc=" << e.description());
            return nullptr;
        }
    }
    // The GUI thread runs no SQL: it waits for the reading started when the
    // updater was made (or starts one, on the global pool, when that found
    // no database).
    if (!m_schemaRead.isValid() || m_schemaRead.isFinished())
        startSchemaRead(QThreadPool::globalInstance());
    QFuture<void> read = m_schemaRead;
    lock.unlock();
    read.waitForFinished();
    lock.relock();
    return m_schema;
}

QJsonObject EntitiesUpdater::withoutFutureRows(const QJsonObject &changes, qint64 now, QJsonObject *ahead)
{
    QJsonObject kept = changes;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray rows = it.value().toArray();
        // The array is copied only when a row goes.
        qsizetype first = -1;
        for (qsizetype i = 0; i < rows.size() && first < 0; ++i) {
            if (receivedTime(rows.at(i).toObject()) > now + maxFutureSeconds)
                first = i;
        }
        if (first < 0)
            continue;
        QJsonArray current;
        QJsonArray later;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i >= first && receivedTime(rows.at(i).toObject()) > now + maxFutureSeconds)
                later.append(rows.at(i));
            else
                current.append(rows.at(i));
        }
        kept.insert(it.key(), current);
        if (ahead)
            ahead->insert(it.key(), later);
    }
    return kept;
}

qsizetype EntitiesUpdater::approximateBytes(const QJsonObject &changes)
{
    return SchemaColumns::valueBytes(changes);
}

void EntitiesUpdater::setQueueBounds(qsizetype sets, qsizetype bytes)
{
    QMutexLocker lock(&m_queueLock);
    m_maxSets = sets;
    m_maxBytes = bytes;
}

void EntitiesUpdater::setKeptCheckInterval(int ms)
{
    m_keptCheckMs = std::max(1, ms);
    armKept();
}

void EntitiesUpdater::setRetryInterval(int firstMs, int maxMs)
{
    QMutexLocker lock(&m_queueLock);
    m_firstRetryMs = firstMs;
    m_maxRetryMs = std::max(firstMs, maxMs);
    m_retryMs = firstMs;
    m_dueRetryMs = firstMs;
}

qsizetype EntitiesUpdater::queuedSets() const
{
    QMutexLocker lock(&m_queueLock);
    return m_queue.size() + (m_inHand ? 1 : 0);
}

QFuture<void> EntitiesUpdater::update(const QJsonObject &received, QJsonObject *accepted, bool *trimmed,
                                      const QString &from, std::optional<QJsonObject> *relayed, HandOn handOn,
                                      const QJsonObject &records)
{
    // Only what the tables can store goes on; keys no column has are
    // ignored without a word, as the records' own reading ignores them (a
    // terminal of a later version may send more).
    QStringList stripped;
    qsizetype bytes = -1;
    QJsonObject changes;
    if (const std::shared_ptr<const SchemaColumns> columns = schema()) {
        changes = columns->knownOnly(received, &stripped, &bytes);
    } else {
        changes = received;
        bytes = approximateBytes(received);
    }
    if (relayed) {
        if (stripped.isEmpty())
            relayed->reset();
        else
            *relayed = changes;
    }
    // Rows dated ahead are judged against the copies held where the sets
    // are applied; the rest goes on now.
    QJsonObject ahead;
    changes = withoutFutureRows(changes, m_env->nowSeconds(), &ahead);
    if (accepted)
        *accepted = changes;
    if (trimmed)
        *trimmed = !ahead.isEmpty() || !stripped.isEmpty();
    // Only the rests of tables the set has rows of are kept, counted in
    // the queue's bound.
    QJsonObject held;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (changes.contains(it.key()) && HeldRecords::isHeldTable(it.key()) && it.value().isObject())
            held.insert(it.key(), it.value());
    }
    if (!held.isEmpty())
        bytes += approximateBytes(held);
    auto promise = QSharedPointer<QPromise<void>>::create();
    promise->start();
    QFuture<void> future = promise->future();
    QMutexLocker lock(&m_queueLock);
    const qsizetype queued = m_queue.size() + (m_inHand ? 1 : 0);
    // One set alone is always taken: it is in memory already.
    const bool full = queued > 0 && (queued >= m_maxSets || m_queuedBytes + bytes > m_maxBytes);
    if (m_closing || full) {
        if (full)
            NV_LOG_REPEATED(m_refusedWarnings, QStringLiteral("update/queue-full"),
                            "[SYNCDB] op=update status=dropped reason=queue-full sets="
                                << queued << " bytes=" << m_queuedBytes << " set_bytes=" << bytes << " limit_sets="
                                << m_maxSets << " limit_bytes=" << m_maxBytes << " from=" << RepeatedLog::nameOf(from));
        future.cancel();
        promise->finish();
        return future;
    }
    Pending pending{changes, held, promise, bytes};
    pending.ahead = ahead;
    pending.from = from;
    pending.handOn = handOn;
    m_queue.append(std::move(pending));
    m_queuedBytes += bytes;
    if (!m_draining && !m_retryArmed)
        startDrainLocked();
    return future;
}

void EntitiesUpdater::startDrainLocked()
{
    m_draining = true;
    poolRun(&m_pool, [this] { drain(); });
}

void EntitiesUpdater::drain()
{
    for (;;) {
        Pending current;
        {
            QMutexLocker lock(&m_queueLock);
            if (m_queue.isEmpty() || m_closing) {
                m_draining = false;
                return;
            }
            current = m_queue.takeFirst();
            m_inHand = true;
        }
        bool done = true;
        try {
            done = apply(current);
        } catch (...) {
            // The appliers catch their own failures; anything else must
            // not stop the sets queued behind this one.
            NV_LOG_WARNING("[SYNCDB] op=update status=error msg=" << QStringLiteral("unexpected failure"));
        }
        {
            QMutexLocker lock(&m_queueLock);
            m_inHand = false;
            if (!done && !m_closing) {
                // Kept at the head, in order, until the database takes it.
                m_queue.prepend(current);
                m_draining = false;
                m_retryArmed = true;
                postQueued(this, [this] { scheduleRetry(); });
                return;
            }
            m_queuedBytes -= current.bytes;
            if (done)
                m_retryMs = m_firstRetryMs;
        }
        if (!done) {
            current.promise->future().cancel();
            current.promise->finish();
            continue;
        }
        if (current.faultLogged)
            NV_LOG_INFO("[SYNCDB] op=update status=stored reason=after-retry");
        for (const Late &late : std::as_const(current.late))
            Q_EMIT lateRowsApplied(late.changes, late.from, late.handOn);
        if (!current.due) {
            Q_EMIT needBackSync(current.changes);
        } else if (!current.handed.isEmpty()) {
            // The kept rows come due that their sets' decisions hand on,
            // in the outbox already.
            Q_EMIT needBackSync(current.handed);
        }
        current.promise->finish();
        if (current.due) {
            {
                QMutexLocker lock(&m_queueLock);
                m_dueQueued = false;
                // Rows the outbox did not take are tried again after a
                // pause (firstRetryMs, doubling up to maxRetryMs).
                const int pause = current.dueHeld ? m_dueRetryMs : 0;
                m_dueRetryMs = current.dueHeld ? std::min(pause * 2, m_maxRetryMs) : m_firstRetryMs;
                m_dueHeldUntil = pause > 0 ? steadyMs() + pause : 0;
            }
            rereadKept();
        }
    }
}

void EntitiesUpdater::scheduleRetry()
{
    int ms = 0;
    {
        QMutexLocker lock(&m_queueLock);
        if (m_closing)
            return;
        ms = m_retryMs;
        m_retryMs = std::min(m_retryMs * 2, m_maxRetryMs);
    }
    m_retryTimer.start(ms);
}

bool EntitiesUpdater::apply(Pending &pending)
{
    if (!pending.judged) {
        if (pending.due ? !readDue(pending) : (!pending.ahead.isEmpty() && !judgeAhead(pending)))
            return false;
        pending.judged = true;
    }
    if (pending.table == 0 && !pending.work)
        pending.tables = pending.changes.keys();
    while (pending.table < pending.tables.size()) {
        const QString table = pending.tables.at(pending.table);
        if (!pending.work) {
            const QJsonArray rows = pending.changes.value(table).toArray();
            if (rows.isEmpty()) {
                ++pending.table;
                continue;
            }
            pending.work = workOf(table, rows);
            pending.work->received = !pending.due;
            pending.work->records = HeldRecords::ofTable(pending.records, table);
        }
        const Outcome outcome = applyTable(*pending.work);
        pending.keptAside = pending.keptAside || pending.work->keptAside;
        if (outcome == Outcome::Retry) {
            if (m_stopping)
                return false;
            const QString record = NV_LOG_TEXT("[SYNCDB] op=update status=kept reason=database table="
                                               << table << " stored_rows=" << pending.work->next
                                               << " rows=" << pending.work->rows.size()
                                               << " desc=" << pending.work->fault);
            // Once a set as a warning; its further tries quietly.
            Logger::debugInfo(record, "entitiesupdater.cpp", "update", __LINE__, pending.faultLogged ? 0 : 2);
            pending.faultLogged = true;
            return false;
        }
        pending.work.reset();
        ++pending.table;
    }
    if (pending.keptAside) {
        // The store of rows set aside is trimmed once a set.
        try {
            SqlTransaction transaction;
            transaction.begin();
            SyncAside::trim(transaction.database());
            transaction.commit();
        } catch (const AppException &e) {
            if (heldForRetry(pending, e))
                return false;
        }
    }
    if (!pending.due)
        return true;
    // Closing: the rows stay kept (applied again, and handed on, after the
    // restart) rather than forgotten with no one left to hand them on.
    if (m_stopping)
        return false;
    return forgetDue(pending);
}

bool EntitiesUpdater::heldForRetry(Pending &pending, const AppException &e)
{
    const auto *db = dynamic_cast<const DBException *>(&e);
    if (!db || !SyncAside::isDatabaseFault(db->error()) || m_stopping) {
        logFailure("update", e);
        return false;
    }
    // Once a set as a warning; its further tries quietly.
    Logger::debugInfo(NV_LOG_TEXT("[SYNCDB] op=update status=kept reason=database desc=" << e.description()),
                      "entitiesupdater.cpp", "update", __LINE__, pending.faultLogged ? 0 : 2);
    pending.faultLogged = true;
    return true;
}

bool EntitiesUpdater::judgeAhead(Pending &pending)
{
    const qint64 now = m_env->nowSeconds();
    // The rows applied with the set, those kept, the tables that lost rows.
    QJsonObject due;
    QList<SyncLater::Row> keep;
    QStringList tables;
    qint64 latest = 0;
    qsizetype dropped = 0;
    try {
        SqlTransaction transaction;
        transaction.begin();
        const QSqlDatabase db = transaction.database();
        for (auto it = pending.ahead.begin(); it != pending.ahead.end(); ++it) {
            const QString &table = it.key();
            const QJsonArray rows = it.value().toArray();
            const QString own = appliedTable(table);
            const QHash<QString, qint64> held =
                own.isEmpty() ? QHash<QString, qint64>() : heldTimes(db, own, uuidsOf(rows, 0, rows.size()));
            QJsonArray taken;
            // One kept row a record: copies of one record in the set merged.
            QHash<QString, qsizetype> keptAt;
            QList<SyncLater::Row> later;
            for (const QJsonValue &value : rows) {
                const QJsonObject row = value.toObject();
                const qint64 time = receivedTime(row);
                const QString key = text(row, "uuid");
                const auto stored = held.constFind(key);
                if (time <= now + maxFutureSeconds || (stored != held.constEnd() && time <= *stored + maxFutureSeconds)) {
                    taken.append(row);
                    continue;
                }
                latest = std::max(latest, time);
                if (time > now + maxKeptAheadSeconds || key.isEmpty()) {
                    ++dropped;
                    continue;
                }
                if (const auto found = keptAt.constFind(key); found != keptAt.constEnd()) {
                    later[*found].row = mergeCopies({later.at(*found).row, row});
                    continue;
                }
                keptAt.insert(key, later.size());
                SyncLater::Row kept{table, key, row, time, pending.from};
                kept.handOn = int(pending.handOn);
                later.append(kept);
            }
            if (!taken.isEmpty())
                due.insert(table, taken);
            if (taken.size() < rows.size())
                tables << table;
            if (later.isEmpty())
                continue;
            // A copy kept before joins the newer one; the record is handed
            // on when either copy's set was (the one handed on furthest).
            const QHash<QString, SyncLater::Row> before = SyncLater::keptOf(db, table, keptAt.keys());
            for (SyncLater::Row &row : later) {
                if (const auto found = before.constFind(row.key); found != before.constEnd()) {
                    row.row = mergeCopies({found->row, row.row});
                    row.handOn = std::max(row.handOn, found->handOn);
                }
                row.time = receivedTime(row.row);
            }
            keep += later;
        }
        if (!keep.isEmpty()) {
            SyncLater::keepAll(transaction.database(), keep);
            SyncLater::trim(transaction.database());
        }
        transaction.commit();
    } catch (const AppException &e) {
        if (heldForRetry(pending, e))
            return false;
        // Not judged: the rows go, as refused.
        due = QJsonObject();
        keep.clear();
    }
    for (auto it = due.begin(); it != due.end(); ++it)
        appendRows(pending.changes, it.key(), it.value().toArray());
    if (!due.isEmpty())
        pending.late.append(Late{pending.from, pending.handOn, due});
    if (!tables.isEmpty()) {
        NV_LOG_REPEATED(m_refusedWarnings, QStringLiteral("update/future-updated_at"),
                        "[SYNCDB] op=update status=error reason=future-updated_at table="
                            << excerpt(tables.join(QLatin1Char(','))) << " from=" << excerpt(pending.from)
                            << " updated_at=" << latest << " now=" << now << " kept=" << keep.size()
                            << " dropped=" << dropped);
        Q_EMIT futureRowsRefused(pending.from, latest, now);
    }
    if (!keep.isEmpty()) {
        qint64 earliest = m_keptEarliest.load();
        for (const SyncLater::Row &row : std::as_const(keep))
            earliest = std::min(earliest, row.time);
        m_keptEarliest = earliest;
        postQueued(this, [this] { armKept(); });
    }
    return true;
}

bool EntitiesUpdater::readDue(Pending &pending)
{
    try {
        pending.dueRows = SyncLater::dueRows(ThreadStorage::instance()->database(),
                                             m_env->nowSeconds() + maxFutureSeconds, maxDueRowsPerSet);
        // The rows by table.
        QMap<QString, QJsonArray> tables;
        for (const SyncLater::Row &row : std::as_const(pending.dueRows))
            tables[row.table].append(row.row);
        for (auto it = tables.begin(); it != tables.end(); ++it)
            pending.changes.insert(it.key(), it.value());
        if (!pending.dueRows.isEmpty())
            NV_LOG_INFO("[SYNCDB] op=update status=due rows=" << pending.dueRows.size());
        return true;
    } catch (const AppException &e) {
        return !heldForRetry(pending, e);
    }
}

bool EntitiesUpdater::forgetDue(Pending &pending)
{
    if (pending.dueRows.isEmpty())
        return true;
    QList<qint64> seqs;
    seqs.reserve(pending.dueRows.size());
    for (const SyncLater::Row &row : std::as_const(pending.dueRows))
        seqs << row.seq;
    // Only the rows this updater takes out of the store are handed on: a
    // row another updater over the database took (and handed on), or that
    // a newer copy replaced meanwhile (it comes due in its turn, merged with
    // this one), is not handed on from here. Those whose sets' decisions
    // hand them on go into the outbox in the commit that takes them out, so
    // that a crash leaves each kept or queued, never neither nor both.
    QSet<qint64> taken;
    QJsonObject handed;
    try {
        SqlTransaction transaction;
        transaction.begin();
        const QList<qint64> removed = SyncLater::removeAll(transaction.database(), seqs);
        taken = QSet<qint64>(removed.cbegin(), removed.cend());
        for (const SyncLater::Row &row : std::as_const(pending.dueRows)) {
            if (taken.contains(row.seq) && row.handOn != int(HandOn::None))
                appendRows(handed, row.table, QJsonArray{row.row});
        }
        const QList<OutboxQueueing::Row> queued = OutboxQueueing::rowsOf(handed);
        OutboxQueueing::queue(m_env->syncModel, queued, 0, queued.size());
        transaction.commit();
    } catch (const AppException &e) {
        // The rows stay kept, applied already (applying them again changes
        // nothing), and are handed on once the outbox takes them.
        if (heldForRetry(pending, e))
            return false;
        NV_LOG_REPEATED(m_refusedWarnings, QStringLiteral("update/due-not-queued"),
                        "[SYNCDB] op=update status=kept reason=not-queued rows="
                            << pending.dueRows.size() << " desc=" << excerpt(e.description()));
        pending.dueRows.clear();
        pending.dueHeld = true;
        return true;
    }
    // The rows by sender, each by table: named as applied late, with
    // nothing left to hand on.
    QMap<QString, QMap<QString, QJsonArray>> groups;
    for (const SyncLater::Row &row : std::as_const(pending.dueRows)) {
        if (taken.contains(row.seq))
            groups[row.from][row.table].append(row.row);
    }
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        QJsonObject changes;
        for (auto it = group->begin(); it != group->end(); ++it)
            changes.insert(it.key(), it.value());
        pending.late.append(Late{group.key(), HandOn::None, changes});
    }
    pending.handed = handed;
    pending.dueRows.clear();
    return true;
}

void EntitiesUpdater::forgetCoveredKept(const QSqlDatabase &db, const TableWork &work, qsizetype from, qsizetype to)
{
    if (!work.received || m_keptEarliest.load() == std::numeric_limits<qint64>::max())
        return;
    const QHash<QString, SyncLater::Row> kept = SyncLater::keptOf(db, work.table, uuidsOf(work.rows, from, to));
    if (kept.isEmpty())
        return;
    QList<qint64> covered;
    for (qsizetype i = from; i < to; ++i) {
        const QJsonObject row = work.rows.at(i).toObject();
        const auto found = kept.constFind(text(row, "uuid"));
        if (found == kept.constEnd())
            continue;
        // The same copy received again, or a newer one that carries every
        // key the kept one does: nothing of the kept copy would change the
        // record or reach the back office that this row does not.
        const QJsonObject &copy = found->row;
        bool covers = copy == row;
        if (!covers && receivedTime(row) > receivedTime(copy)) {
            covers = true;
            for (auto it = copy.begin(); it != copy.end() && covers; ++it)
                covers = row.contains(it.key());
        }
        if (covers)
            covered << found->seq;
    }
    if (covered.isEmpty())
        return;
    SyncLater::removeAll(db, covered);
    NV_LOG_INFO("[SYNCDB] op=update status=kept-superseded table=" << work.table << " rows=" << covered.size());
}

void EntitiesUpdater::rereadKept()
{
    try {
        const std::optional<qint64> earliest = SyncLater::earliest(ThreadStorage::instance()->database());
        m_keptEarliest = earliest.value_or(std::numeric_limits<qint64>::max());
    } catch (const AppException &e) {
        logFailure("update", e);
    }
    postQueued(this, [this] { armKept(); });
}

void EntitiesUpdater::armKept()
{
    const qint64 earliest = m_keptEarliest.load();
    if (earliest == std::numeric_limits<qint64>::max()) {
        m_keptTimer.stop();
        return;
    }
    const qint64 wait = earliest - maxFutureSeconds - m_env->nowSeconds();
    if (wait > 0) {
        m_keptTimer.start(int(std::min<qint64>(wait * 1000, m_keptCheckMs)));
        return;
    }
    if (const qint64 held = m_dueHeldUntil.load() - steadyMs(); held > 0) {
        m_keptTimer.start(int(std::min<qint64>(held, m_keptCheckMs)));
        return;
    }
    m_keptTimer.stop();
    QMutexLocker lock(&m_queueLock);
    if (m_closing || m_dueQueued)
        return;
    m_dueQueued = true;
    Pending due;
    due.promise = QSharedPointer<QPromise<void>>::create();
    due.promise->start();
    due.due = true;
    m_queue.append(std::move(due));
    if (!m_draining && !m_retryArmed)
        startDrainLocked();
}

EntitiesUpdater::TableWork EntitiesUpdater::workOf(const QString &table, const QJsonArray &rows) const
{
    TableWork work;
    work.table = table;
    // Shifts and recipe changes are taken row by row, in the set's order.
    if (table == Shift::staticTableName || table == ReceiptItemRecipeChange::staticTableName)
        work.rows = rows;
    else
        work.rows = getMergedChanges(rows);
    return work;
}

EntitiesUpdater::Outcome EntitiesUpdater::applyTable(TableWork &work)
{
    if (work.table == Shift::staticTableName) {
        const bool wasOpen = m_env->generalShift.value().isOpened();
        const Outcome outcome = applyRows(work);
        if (outcome != Outcome::Retry || work.stored) {
            const bool isOpen = m_env->generalShift.value().isOpened();
            if (wasOpen != isOpen) {
                if (isOpen)
                    Q_EMIT generalShiftOpen();
                else
                    Q_EMIT generealShiftClose();
            }
            Q_EMIT updateEnvEntity(Shift::staticTableName);
        }
        return outcome;
    }
    const Outcome outcome = applyRows(work);
    if (work.table == Order::staticTableName && (outcome != Outcome::Retry || work.stored))
        Q_EMIT updateEnvEntity(Order::staticTableName);
    return outcome;
}

EntitiesUpdater::Outcome EntitiesUpdater::applyRows(TableWork &work)
{
    const QString &table = work.table;
    if (table == Shift::staticTableName)
        return applyShifts(work);
    if (table == ShiftTransaction::staticTableName)
        return applyShiftTransactions(work);
    if (table == ReceiptItemRecipeChange::staticTableName)
        return applyReceiptItemRecipeChanges(work);
    if (table == ReceiptItem::staticTableName) {
        // On the kitchen application a dish that arrives in work while it
        // was not stored, or stored not in work, raises the new-item flag
        // once.
        struct NewItemMark
        {
            AppEnv *env;
            bool kitchen;
            bool marked = false;
            void operator()(const ReceiptItem &stored, const ReceiptItem &fresh)
            {
                if (kitchen && fresh.in_work && (stored.uuid.isEmpty() || !stored.in_work))
                    marked = true;
            }
            void finish() const
            {
                if (marked && !env->newItem.value())
                    env->newItem.set(true);
            }
        } mark{m_env, m_env->shortAppName.value() == QLatin1String("kt")};
        return applyStandard<ReceiptItem>(work, "updateReceiptItem", mark);
    }
    if (table == Client::staticTableName)
        return applyStandard<Client>(work, "updateClient");
    if (table == Keg::staticTableName)
        return applyStandard<Keg>(work, "updateKeg");
    if (table == KegAction::staticTableName)
        return applyStandard<KegAction>(work, "updateKegAction");
    if (table == Order::staticTableName)
        return applyStandard<Order>(work, "updateOrder");
    if (table == Receipt::staticTableName)
        return applyStandard<Receipt>(work, "updateReceipt");
    if (table == ReceiptItemStatusAt::staticTableName)
        return applyStandard<ReceiptItemStatusAt>(work, "updateReceiptItemStatusAt");
    if (table == ReceiptPayment::staticTableName)
        return applyStandard<ReceiptPayment>(work, "updateReceiptPayment");
    // Any other table is not applied here (it is handed on all the same).
    return Outcome::Done;
}

void EntitiesUpdater::applyAlone(const QString &table, const QJsonArray &rows)
{
    if (rows.isEmpty())
        return;
    TableWork work = workOf(table, rows);
    if (applyRows(work) == Outcome::Retry) {
        NV_LOG_WARNING("[SYNCDB] op=update status=error reason=database table=" << table << " stored_rows="
                                                                                 << work.next << " desc=" << work.fault);
        return;
    }
    if (!work.keptAside)
        return;
    try {
        SqlTransaction transaction;
        transaction.begin();
        SyncAside::trim(transaction.database());
        transaction.commit();
    } catch (const AppException &e) {
        logFailure("update", e);
    }
}

void EntitiesUpdater::letWaitingWritersFirst()
{
    // A writer already waiting in BEGIN IMMEDIATE (a cook's command) finds
    // the lock free at its next try; a writer that keeps coming holds the
    // set back no longer than this.
    SqlTransaction::waitForNoWaitingWriters(1000);
}

void EntitiesUpdater::adaptChunk(qint64 elapsedMs, int rows)
{
    int chunk = m_chunkRows.load();
    if (elapsedMs > targetTransactionMs * 3 / 2)
        chunk = std::max(8, int(qint64(rows) * targetTransactionMs / std::max<qint64>(1, elapsedMs)));
    else if (elapsedMs < targetTransactionMs / 2 && rows >= chunk)
        chunk = std::min(maxRowsPerTransaction, chunk * 2);
    m_chunkRows = chunk;
}

EntitiesUpdater::Outcome EntitiesUpdater::failed(TableWork &work, const char *op, const AppException &e)
{
    if (const auto *db = dynamic_cast<const DBException *>(&e); db && SyncAside::isDatabaseFault(db->error())) {
        work.fault = e.message() + QStringLiteral(": ") + e.description();
        return Outcome::Retry;
    }
    logFailure(op, e);
    return Outcome::Failed;
}

template<typename Body, typename AfterCommit>
EntitiesUpdater::Outcome EntitiesUpdater::inTransactions(TableWork &work, const char *op, Body body,
                                                         AfterCommit afterCommit)
{
    while (work.next < work.rows.size()) {
        if (m_stopping)
            return Outcome::Retry;
        letWaitingWritersFirst();
        const qsizetype from = work.next;
        const qsizetype to = std::min(work.rows.size(), from + qsizetype(m_chunkRows.load()));
        QElapsedTimer timer;
        try {
            SqlTransaction transaction;
            transaction.begin();
            timer.start();
            const QSqlDatabase db = transaction.database();
            QList<SyncAside::Kept> aside;
            body(from, to, db, &aside);
            if (!aside.isEmpty()) {
                SyncAside::keepAll(db, work.table, aside);
                work.keptAside = true;
            }
            transaction.commit();
        } catch (const AppException &e) {
            return failed(work, op, e);
        }
        work.next = to;
        work.stored = true;
        afterCommit();
        adaptChunk(timer.elapsed(), int(to - from));
    }
    return Outcome::Done;
}

QJsonObject EntitiesUpdater::mergeCopies(QList<QJsonObject> copies)
{
    if (copies.size() == 1)
        return copies.first();
    QList<QPair<qint64, QByteArray>> keys;
    QList<int> order;
    for (int i = 0; i < copies.size(); ++i) {
        keys.append({receivedTime(copies.at(i)), QJsonDocument(copies.at(i)).toJson(QJsonDocument::Compact)});
        order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys.at(a) < keys.at(b); });
    QJsonObject merged;
    for (int i : std::as_const(order)) {
        const QJsonObject &copy = copies.at(i);
        for (auto it = copy.begin(); it != copy.end(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

QJsonArray EntitiesUpdater::getMergedChanges(const QJsonArray &rows) const
{
    // Most sets hold one copy of each record: they are taken as they are.
    QSet<QString> seen;
    seen.reserve(rows.size());
    bool repeated = false;
    for (const QJsonValue &value : rows) {
        const QJsonValue uuid = value.toObject().value(QLatin1String("uuid"));
        const QString key = uuid.isString() ? uuid.toString() : QString();
        if (!uuid.isString() || seen.contains(key)) {
            repeated = true;
            break;
        }
        seen.insert(key);
    }
    if (!repeated)
        return rows;
    QHash<QString, QList<QJsonObject>> copies;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        copies[text(row, "uuid")].append(row);
    }
    QJsonArray result;
    for (const QList<QJsonObject> &record : std::as_const(copies))
        result.append(mergeCopies(record));
    return result;
}

QJsonObject EntitiesUpdater::getMergedJsons(const QJsonObject &incoming, const QJsonObject &stored) const
{
    QJsonObject result = stored;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (incoming.contains(it.key()))
            result.insert(it.key(), incoming.value(it.key()));
    }
    return result;
}

template<typename T>
void EntitiesUpdater::writeOrSetAside(const QList<T> &batch, const QList<QVariantList> &values,
                                      const QList<QJsonObject> &received, const char *op,
                                      QList<SyncAside::Kept> *aside)
{
    if (batch.isEmpty())
        return;
    // One prepared insert a row (the statement kept by the connection): a
    // row that cannot be written fails alone, and is set aside until a
    // later copy lets it join its record; a failure of the database fails
    // the whole transaction. A column named twice keeps its first value.
    const QStringList columns = batch.first().columns();
    QStringList names;
    QList<int> positions;
    for (int i = 0; i < columns.size(); ++i) {
        if (names.contains(columns.at(i), Qt::CaseInsensitive))
            continue;
        names << columns.at(i);
        positions << i;
    }
    const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                            .arg(T::staticTableName, names.join(QLatin1String(", ")),
                                 QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    const QSqlDatabase db = ThreadStorage::instance()->database();
    // Prepared once for the batch (an insert returns no columns, so a
    // schema changed meanwhile cannot surprise it).
    QSqlQuery insert(db);
    if (!insert.prepare(sql))
        throw DBException(insert.lastError());
    for (qsizetype r = 0; r < batch.size(); ++r) {
        const QVariantList &row = values.at(r);
        for (int i = 0; i < positions.size(); ++i) {
            const int position = positions.at(i);
            insert.bindValue(i, position < row.size() ? row.at(position) : QVariant());
        }
        if (insert.exec())
            continue;
        const QSqlError error = insert.lastError();
        if (!SyncAside::isRowFault(error) || !SqlTransaction::isOpen(db))
            throw DBException(error);
        const T &record = batch.at(r);
        const DBException rowError(error);
        NV_LOG_INPUT_WARNING("[SYNCDB] op=" << op << " status=set-aside reason=not-written table=" << record.tableName()
                                      << " uuid=" << excerpt(record.uuid) << " desc=" << rowError.description());
        if (!record.uuid.isEmpty())
            aside->append(SyncAside::Kept{record.uuid, r < received.size() ? received.at(r) : record.toJson(),
                                          rowError.description()});
    }
}

template<typename T>
void EntitiesUpdater::writeOrSetAside(const QList<T> &batch, const QList<QJsonObject> &received, const char *op,
                                      QList<SyncAside::Kept> *aside)
{
    QList<QVariantList> values;
    values.reserve(batch.size());
    for (const T &record : batch)
        values.append(record.rowValues());
    writeOrSetAside(batch, values, received, op, aside);
}

template<typename T, typename Observe>
EntitiesUpdater::Outcome EntitiesUpdater::applyStandard(TableWork &work, const char *op, Observe &observe)
{
    const std::shared_ptr<const SchemaColumns> schemaColumns = schema();
    const QStringList columns = T().columns();
    const QList<int> required =
        requiredPositions(columns, schemaColumns ? schemaColumns->table(T::staticTableName).required : QStringList());
    const Outcome outcome = inTransactions(
        work, op,
        [&](qsizetype from, qsizetype to, const QSqlDatabase &db, QList<SyncAside::Kept> *aside) {
            // The stored rows are compared and replaced in one write
            // transaction, so that a command changing one of them meanwhile
            // (on the flows' writer) is never overwritten by an older copy.
            const QStringList uuids = uuidsOf(work.rows, from, to);
            forgetCoveredKept(db, work, from, to);
            // Changes kept aside for want of their records join them.
            const QHash<QString, QJsonObject> kept = SyncAside::takeAll(db, T::staticTableName, uuids);
            const QHash<QString, T> stored = storedByUuid<T>(db, uuids);
            QList<T> batch;
            batch.reserve(to - from);
            // Their values as they are written.
            QList<QVariantList> values;
            values.reserve(to - from);
            // The received rows (joined with any copy set aside) of the batch.
            QList<QJsonObject> receivedRows;
            receivedRows.reserve(to - from);
            for (qsizetype i = from; i < to; ++i) {
                QJsonObject row = work.rows.at(i).toObject();
                const QString uuid = text(row, "uuid");
                if (uuid.isEmpty())
                    continue;
                if (const auto aside = kept.constFind(uuid); aside != kept.constEnd())
                    row = mergeCopies({aside.value(), row});
                const auto found = stored.constFind(uuid);
                T fresh;
                QVariantList rowValues;
                if (found != stored.constEnd()) {
                    const T &old = found.value();
                    const qint64 received = receivedTime(row);
                    if (received < old.updated_at)
                        continue;
                    fresh = entityFrom<T>(getMergedJsons(row, old.toJson()));
                    if (received == old.updated_at && keptOnTie(fresh, old))
                        continue;
                    if (fresh.uuid.isEmpty())
                        continue;
                    rowValues = fresh.rowValues();
                    observe(old, fresh);
                } else {
                    // Not held here: the record as its sender held it.
                    row = HeldRecords::filled(row, work.records.value(uuid).toObject());
                    fresh = entityFrom<T>(row);
                    if (fresh.uuid.isEmpty())
                        continue;
                    rowValues = fresh.rowValues();
                    // A change that carries only its changed fields cannot
                    // make a record this terminal does not hold; the whole
                    // record comes with a later set or the server's.
                    const QStringList missing = missingValues(columns, rowValues, required);
                    if (!missing.isEmpty()) {
                        // A set of thousands of them must not write thousands
                        // of warnings.
                        if (work.partialRowsNamed < SyncAside::namedDrops) {
                            ++work.partialRowsNamed;
                            NV_LOG_INPUT_WARNING("[SYNCDB] op=" << op << " status=kept-aside reason=partial-row table="
                                                          << fresh.tableName() << " uuid=" << excerpt(fresh.uuid)
                                                          << " missing=" << missing.join(QLatin1Char(',')));
                        } else {
                            ++work.partialRowsCounted;
                        }
                        aside->append(SyncAside::Kept{uuid, row, QStringLiteral("missing ") + missing.join(QLatin1Char(','))});
                        continue;
                    }
                    observe(T(), fresh);
                }
                receivedRows.append(row);
                batch.append(std::move(fresh));
                values.append(std::move(rowValues));
            }
            writeOrSetAside(batch, values, receivedRows, op, aside);
        },
        [&observe] { observe.finish(); });
    if (outcome != Outcome::Retry && work.partialRowsCounted > 0) {
        NV_LOG_INPUT_WARNING("[SYNCDB] op=" << op << " status=kept-aside reason=partial-row table=" << T::staticTableName
                                      << " rows=" << work.partialRowsCounted << " more");
        work.partialRowsCounted = 0;
    }
    if (outcome == Outcome::Done || work.stored)
        m_env->notifyTablesChanged<T>();
    return outcome;
}

namespace {
// An applier that watches nothing.
struct NoObserver
{
    template<typename T>
    void operator()(const T &, const T &) const
    {
    }
    void finish() const {}
};
} // namespace

template<typename T>
EntitiesUpdater::Outcome EntitiesUpdater::applyStandard(TableWork &work, const char *op)
{
    NoObserver none;
    return applyStandard<T>(work, op, none);
}

EntitiesUpdater::Outcome EntitiesUpdater::applyShiftTransactions(TableWork &work)
{
    const Outcome outcome = inTransactions(
        work, "updateShiftTransactions",
        [&](qsizetype from, qsizetype to, const QSqlDatabase &db, QList<SyncAside::Kept> *aside) {
            const QStringList uuids = uuidsOf(work.rows, from, to);
            forgetCoveredKept(db, work, from, to);
            const QHash<QString, QJsonObject> kept = SyncAside::takeAll(db, ShiftTransaction::staticTableName, uuids);
            const QHash<QString, ShiftTransaction> stored = storedByUuid<ShiftTransaction>(db, uuids);
            QList<ShiftTransaction> batch;
            QList<QJsonObject> received;
            for (qsizetype i = from; i < to; ++i) {
                QJsonObject row = work.rows.at(i).toObject();
                const QString uuid = text(row, "uuid");
                if (const auto copy = kept.constFind(uuid); copy != kept.constEnd())
                    row = mergeCopies({copy.value(), row});
                // An older copy (a late relay, a catch-up) leaves the newer row.
                const auto found = stored.constFind(uuid);
                if (found != stored.constEnd() && receivedTime(row) < found.value().updated_at)
                    continue;
                if (found == stored.constEnd())
                    row = HeldRecords::filled(row, work.records.value(uuid).toObject());
                const ShiftTransaction fresh = entityFrom<ShiftTransaction>(row);
                if (!fresh.uuid.isEmpty()) {
                    batch.append(fresh);
                    received.append(row);
                }
            }
            writeOrSetAside(batch, received, "updateShiftTransactions", aside);
        },
        [] {});
    if (outcome == Outcome::Done || work.stored)
        m_env->notifyTablesChanged<ShiftTransaction>();
    return outcome;
}

EntitiesUpdater::Outcome EntitiesUpdater::applyReceiptItemRecipeChanges(TableWork &work)
{
    const Outcome outcome = inTransactions(
        work, "updateReceiptItemRecipeChange",
        [&](qsizetype from, qsizetype to, const QSqlDatabase &db, QList<SyncAside::Kept> *aside) {
            const QStringList uuids = uuidsOf(work.rows, from, to);
            forgetCoveredKept(db, work, from, to);
            const QHash<QString, QJsonObject> kept =
                SyncAside::takeAll(db, ReceiptItemRecipeChange::staticTableName, uuids);
            const QHash<QString, ReceiptItemRecipeChange> stored = storedByUuid<ReceiptItemRecipeChange>(db, uuids);
            QList<ReceiptItemRecipeChange> batch;
            QList<QJsonObject> received;
            for (qsizetype i = from; i < to; ++i) {
                QJsonObject row = work.rows.at(i).toObject();
                const QString uuid = text(row, "uuid");
                if (const auto copy = kept.constFind(uuid); copy != kept.constEnd())
                    row = mergeCopies({copy.value(), row});
                const auto found = stored.constFind(uuid);
                if (found == stored.constEnd())
                    row = HeldRecords::filled(row, work.records.value(uuid).toObject());
                const QString itemUuid = text(row, "receipt_item_uuid");
                if (found != stored.constEnd() && receivedTime(row) < found.value().updated_at)
                    continue;
                // The stored change of the row's dish that is not deleted.
                const bool joins = found != stored.constEnd() && found.value().isValid()
                    && found.value().receipt_item_uuid == itemUuid && found.value().deleted_at == 0;
                batch.append(joins ? entityFrom<ReceiptItemRecipeChange>(getMergedJsons(row, found.value().toJson()))
                                   : entityFrom<ReceiptItemRecipeChange>(row));
                received.append(row);
            }
            writeOrSetAside(batch, received, "updateReceiptItemRecipeChange", aside);
        },
        [] {});
    if (outcome == Outcome::Done || work.stored)
        m_env->notifyTablesChanged<ReceiptItemRecipeChange>();
    return outcome;
}

EntitiesUpdater::Outcome EntitiesUpdater::applyShifts(TableWork &work)
{
    // The shift list model writes each part itself (and shows it once it
    // is stored), so no transaction of the applier's own is open around it.
    while (work.next < work.rows.size()) {
        if (m_stopping)
            return Outcome::Retry;
        letWaitingWritersFirst();
        const qsizetype from = work.next;
        const qsizetype to = std::min(work.rows.size(), from + qsizetype(m_chunkRows.load()));
        QElapsedTimer timer;
        timer.start();
        QList<Shift> batch;
        try {
            for (qsizetype i = from; i < to; ++i) {
                const QJsonObject row = work.rows.at(i).toObject();
                const QString uuid = text(row, "uuid");
                const QString type = text(row, "type");
                Shift fresh;
                // An older copy (a late relay, a catch-up) leaves the newer row.
                if (!uuid.isEmpty()) {
                    const SqlResult stored = AsyncSQLQuery::run(
                        ThreadStorage::instance()->database(), QStringLiteral("SELECT updated_at FROM shift WHERE uuid = ?"),
                        {uuid});
                    if (!stored.isEmpty() && receivedTime(row) < stored.at(0).value(0).toLongLong())
                        continue;
                }

                const Shift general = await(m_logic->shift(QString()).shift());
                if (!general.uuid.isEmpty() && general.uuid == uuid)
                    fresh = entityFrom<Shift>(getMergedJsons(row, general.toJson()));
                else if (!general.uuid.isEmpty() && !general.isOpened() && type == Shift::GENERAL_TYPE)
                    fresh = entityFrom<Shift>(row);
                else if (general.uuid.isEmpty() && type == Shift::GENERAL_TYPE)
                    fresh = entityFrom<Shift>(row);

                const Shift own = await(m_logic->personalShift(uuid).shift());
                if (own.uuid.isEmpty() && type == Shift::PERSONAL_TYPE)
                    fresh = entityFrom<Shift>(row);
                else if (own.type != Shift::GENERAL_TYPE)
                    fresh = entityFrom<Shift>(getMergedJsons(row, own.toJson()));

                if (!fresh.uuid.isEmpty())
                    batch.append(fresh);
            }
            await(m_env->shiftModel.insert(batch));
        } catch (const AppException &e) {
            return failed(work, "updateShift", e);
        }
        work.next = to;
        work.stored = true;
        const int sessionUser = m_env->user.value().id;
        for (const Shift &shift : std::as_const(batch)) {
            if (shift.type == Shift::GENERAL_TYPE) {
                m_env->generalShift.set(shift);
            } else if (shift.type == Shift::PERSONAL_TYPE) {
                // Only the session user's own shift may take the place of
                // the session's personal shift.
                const Shift current = m_env->personalShift.value();
                if (!current.uuid.isEmpty() && shift.user_id == sessionUser)
                    m_env->personalShift.set(shift);
            }
        }
        adaptChunk(timer.elapsed(), int(to - from));
    }
    return Outcome::Done;
}

qsizetype EntitiesUpdater::keptCount() const
{
    try {
        return SyncLater::count(ThreadStorage::instance()->database());
    } catch (const AppException &) {
        return 0;
    }
}

qsizetype EntitiesUpdater::asideCount() const
{
    try {
        return SyncAside::count(ThreadStorage::instance()->database());
    } catch (const AppException &) {
        return 0;
    }
}

void EntitiesUpdater::updateClient(const QJsonArray &rows)
{
    applyAlone(Client::staticTableName, rows);
}

void EntitiesUpdater::updateKeg(const QJsonArray &rows)
{
    applyAlone(Keg::staticTableName, rows);
}

void EntitiesUpdater::updateKegAction(const QJsonArray &rows)
{
    applyAlone(KegAction::staticTableName, rows);
}

void EntitiesUpdater::updateOrder(const QJsonArray &rows)
{
    applyAlone(Order::staticTableName, rows);
}

void EntitiesUpdater::updateReceipt(const QJsonArray &rows)
{
    applyAlone(Receipt::staticTableName, rows);
}

void EntitiesUpdater::updateReceiptItem(const QJsonArray &rows)
{
    applyAlone(ReceiptItem::staticTableName, rows);
}

void EntitiesUpdater::updateReceiptItemStatusAt(const QJsonArray &rows)
{
    applyAlone(ReceiptItemStatusAt::staticTableName, rows);
}

void EntitiesUpdater::updateReceiptPayment(const QJsonArray &rows)
{
    applyAlone(ReceiptPayment::staticTableName, rows);
}

void EntitiesUpdater::updateShiftTransactions(const QJsonArray &rows)
{
    applyAlone(ShiftTransaction::staticTableName, rows);
}

void EntitiesUpdater::updateReceiptItemRecipeChange(const QJsonArray &rows)
{
    applyAlone(ReceiptItemRecipeChange::staticTableName, rows);
}

void EntitiesUpdater::updateShift(const QJsonArray &rows)
{
    applyAlone(Shift::staticTableName, rows);
}
