#include "entitiesupdater.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QMutexLocker>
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
#include "services/syncdb/shared/syncaside.h"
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

// True when the table holds a row of the received row's uuid whose
// updated_at is newer than the received one: the received copy is older and
// must not overwrite it. Table names are the entities' own constants.
bool olderThanStored(const QString &table, const QJsonObject &row)
{
    const QString uuid = text(row, "uuid");
    if (uuid.isEmpty())
        return false;
    const SqlResult stored =
        await(AsyncSQLQuery::exec(QStringLiteral("SELECT updated_at FROM `%1` WHERE uuid = ?").arg(table), {uuid}));
    if (stored.isEmpty())
        return false;
    return receivedTime(row) < stored.at(0).value(0).toLongLong();
}

// The latest updated_at among the rows of a change set.
qint64 latestTime(const QJsonObject &changes)
{
    qint64 latest = 0;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        for (const QJsonValue &row : it.value().toArray())
            latest = std::max(latest, receivedTime(row.toObject()));
    }
    return latest;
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

// The columns of the table that must hold a value: NOT NULL without a
// default. The table name is the entities' own constant.
QStringList requiredColumns(const QString &table)
{
    const SqlResult rows = await(AsyncSQLQuery::exec(
        QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE \"notnull\" = 1 AND dflt_value IS NULL"), {table}));
    QStringList names;
    for (const QSqlRecord &row : rows)
        names << row.value(0).toString().toLower();
    return names;
}

// The required columns that the record would write as NULL.
template<typename T>
QStringList missingValues(const T &record, const QStringList &required)
{
    QStringList missing;
    const QStringList columns = record.columns();
    const QVariantList values = record.rowValues();
    for (int i = 0; i < columns.size() && i < values.size(); ++i) {
        const QString column = columns.at(i).toLower();
        if (required.contains(column) && values.at(i).isNull() && !missing.contains(column))
            missing << column;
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

} // namespace

EntitiesUpdater::EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_logic(logic)
{
}

EntitiesUpdater::~EntitiesUpdater()
{
    QList<Pending> dropped;
    QFuture<void> drainer;
    {
        QMutexLocker lock(&m_queueLock);
        m_closing = true;
        dropped.swap(m_queue);
        drainer = m_drainer;
    }
    for (const Pending &p : dropped) {
        p.promise->future().cancel();
        p.promise->finish();
    }
    // The set being applied needs no event loop of this thread.
    drainer.waitForFinished();
}

QJsonObject EntitiesUpdater::withoutFutureRows(const QJsonObject &changes, qint64 now, QStringList *refused)
{
    QJsonObject kept = changes;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (!it.value().isArray())
            continue;
        const QJsonArray rows = it.value().toArray();
        QJsonArray current;
        for (const QJsonValue &row : rows) {
            if (receivedTime(row.toObject()) > now + maxFutureSeconds)
                continue;
            current.append(row);
        }
        if (current.size() != rows.size()) {
            kept.insert(it.key(), current);
            if (refused)
                refused->append(it.key());
        }
    }
    return kept;
}

QFuture<void> EntitiesUpdater::update(const QJsonObject &received, QJsonObject *accepted, bool *trimmed,
                                      const QString &from)
{
    QStringList refused;
    const qint64 now = m_env->nowSeconds();
    const QJsonObject changes = withoutFutureRows(received, now, &refused);
    if (!refused.isEmpty()) {
        const qint64 rowTime = latestTime(received);
        NV_LOG_WARNING("[SYNCDB] op=update status=error reason=future-updated_at table="
                       << refused.join(QLatin1Char(',')) << " from=" << from << " updated_at=" << rowTime
                       << " now=" << now);
        Q_EMIT futureRowsRefused(from, rowTime, now);
    }
    if (accepted)
        *accepted = changes;
    if (trimmed)
        *trimmed = !refused.isEmpty();
    auto promise = QSharedPointer<QPromise<void>>::create();
    promise->start();
    QFuture<void> future = promise->future();
    QMutexLocker lock(&m_queueLock);
    if (m_closing) {
        future.cancel();
        promise->finish();
        return future;
    }
    m_queue.append(Pending{changes, promise});
    if (!m_draining) {
        m_draining = true;
        m_drainer = poolRun([this] { drain(); });
    }
    return future;
}

void EntitiesUpdater::drain()
{
    for (;;) {
        Pending next;
        {
            QMutexLocker lock(&m_queueLock);
            if (m_queue.isEmpty() || m_closing) {
                m_draining = false;
                return;
            }
            next = m_queue.takeFirst();
        }
        try {
            apply(next.changes);
        } catch (...) {
            // The appliers catch their own failures; anything else must
            // not stop the sets queued behind this one.
            NV_LOG_WARNING("[SYNCDB] op=update status=error msg=" << QStringLiteral("unexpected failure"));
        }
        next.promise->finish();
    }
}

void EntitiesUpdater::apply(const QJsonObject &changes)
{
    using Applier = void (EntitiesUpdater::*)(const QJsonArray &);
    static const QHash<QString, Applier> appliers = {
        {Client::staticTableName, &EntitiesUpdater::updateClient},
        {Keg::staticTableName, &EntitiesUpdater::updateKeg},
        {KegAction::staticTableName, &EntitiesUpdater::updateKegAction},
        {Receipt::staticTableName, &EntitiesUpdater::updateReceipt},
        {ReceiptItem::staticTableName, &EntitiesUpdater::updateReceiptItem},
        {ReceiptItemRecipeChange::staticTableName, &EntitiesUpdater::updateReceiptItemRecipeChange},
        {ReceiptItemStatusAt::staticTableName, &EntitiesUpdater::updateReceiptItemStatusAt},
        {ReceiptPayment::staticTableName, &EntitiesUpdater::updateReceiptPayment},
        {ShiftTransaction::staticTableName, &EntitiesUpdater::updateShiftTransactions},
    };
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QJsonArray rows = it.value().toArray();
        if (rows.isEmpty())
            continue;
        const QString table = it.key();
        if (table == Shift::staticTableName) {
            const bool wasOpen = m_env->generalShift.value().isOpened();
            updateShift(rows);
            const bool isOpen = m_env->generalShift.value().isOpened();
            if (wasOpen != isOpen) {
                if (isOpen)
                    Q_EMIT generalShiftOpen();
                else
                    Q_EMIT generealShiftClose();
            }
            Q_EMIT updateEnvEntity(Shift::staticTableName);
        } else if (table == Order::staticTableName) {
            updateOrder(rows);
            Q_EMIT updateEnvEntity(Order::staticTableName);
        } else if (const auto applier = appliers.constFind(table); applier != appliers.constEnd()) {
            (this->*applier.value())(rows);
        }
    }
    Q_EMIT needBackSync(changes);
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
void EntitiesUpdater::writeOrSetAside(const QList<T> &batch, const QHash<QString, QJsonObject> &received,
                                      const char *op)
{
    try {
        await(EntityRepo::insert(batch));
    } catch (const AppException &) {
        // One row that cannot be written must not take the others down:
        // they are written one by one, and the failing ones set aside
        // until a later copy lets them join their record.
        if (!SqlTransaction::isOpen(ThreadStorage::instance()->database()))
            throw;
        for (const T &record : batch) {
            try {
                await(EntityRepo::insert(record));
            } catch (const DBException &rowError) {
                if (!SyncAside::isRowFault(rowError.error())
                    || !SqlTransaction::isOpen(ThreadStorage::instance()->database()))
                    throw;
                NV_LOG_WARNING("[SYNCDB] op=" << op << " status=set-aside reason=not-written table="
                                              << record.tableName() << " uuid=" << record.uuid
                                              << " desc=" << rowError.description());
                if (!record.uuid.isEmpty())
                    keepAside(T::staticTableName, record.uuid, received.value(record.uuid, record.toJson()),
                              rowError.description());
            }
        }
    }
}

template<typename T, typename Lookup, typename Observe>
void EntitiesUpdater::applyStandard(const QJsonArray &rows, const char *op, Lookup lookup, Observe observe)
{
    try {
        // The stored rows are compared and replaced in one write
        // transaction, so that a command changing one of them meanwhile
        // (on the flows' writer) is never overwritten by an older copy.
        SqlTransaction transaction;
        transaction.begin();
        QList<T> batch;
        // The received rows (joined with any copy set aside) of the batch.
        QHash<QString, QJsonObject> receivedRows;
        QStringList required;
        bool requiredRead = false;
        for (const QJsonValue &value : getMergedChanges(rows)) {
            QJsonObject row = value.toObject();
            const QString uuid = text(row, "uuid");
            // A change kept aside for want of its record joins the record.
            if (const std::optional<QJsonObject> aside = takeAside(T::staticTableName, uuid))
                row = mergeCopies({*aside, row});
            const T stored = await(lookup(uuid));
            T fresh;
            if (!stored.uuid.isEmpty()) {
                const qint64 received = receivedTime(row);
                if (received < stored.updated_at)
                    continue;
                fresh = entityFrom<T>(getMergedJsons(row, stored.toJson()));
                if (received == stored.updated_at && keptOnTie(fresh, stored))
                    continue;
            } else {
                fresh = entityFrom<T>(row);
                if (fresh.uuid.isEmpty())
                    continue;
                // A change that carries only its changed fields cannot make
                // a record this terminal does not hold; the whole record
                // comes with a later set or the server's.
                if (!requiredRead) {
                    required = requiredColumns(fresh.tableName());
                    requiredRead = true;
                }
                const QStringList missing = missingValues(fresh, required);
                if (!missing.isEmpty()) {
                    NV_LOG_WARNING("[SYNCDB] op=" << op << " status=kept-aside reason=partial-row table="
                                                  << fresh.tableName() << " uuid=" << fresh.uuid
                                                  << " missing=" << missing.join(QLatin1Char(',')));
                    keepAside(T::staticTableName, uuid, row,
                              QStringLiteral("missing ") + missing.join(QLatin1Char(',')));
                    continue;
                }
            }
            if (fresh.uuid.isEmpty())
                continue;
            observe(stored, fresh);
            batch.append(fresh);
            receivedRows.insert(fresh.uuid, row);
        }
        observe.finish();
        writeOrSetAside(batch, receivedRows, op);
        transaction.commit();
        m_env->notifyTablesChanged<T>();
    } catch (const AppException &e) {
        logFailure(op, e);
    }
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

template<typename T, typename Lookup>
void EntitiesUpdater::applyStandard(const QJsonArray &rows, const char *op, Lookup lookup)
{
    applyStandard<T>(rows, op, lookup, NoObserver());
}

void EntitiesUpdater::keepAside(const QString &table, const QString &uuid, const QJsonObject &row,
                                const QString &reason)
{
    SyncAside::keep(ThreadStorage::instance()->database(), table, uuid, row, reason);
}

std::optional<QJsonObject> EntitiesUpdater::takeAside(const QString &table, const QString &uuid)
{
    if (uuid.isEmpty())
        return std::nullopt;
    return SyncAside::take(ThreadStorage::instance()->database(), table, uuid);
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
    applyStandard<Client>(rows, "updateClient",
                          [this](const QString &uuid) { return m_logic->client(uuid).client(); });
}

void EntitiesUpdater::updateKeg(const QJsonArray &rows)
{
    applyStandard<Keg>(rows, "updateKeg", [this](const QString &uuid) { return m_logic->keg(uuid).keg(); });
}

void EntitiesUpdater::updateKegAction(const QJsonArray &rows)
{
    applyStandard<KegAction>(rows, "updateKegAction",
                             [this](const QString &uuid) { return m_logic->kegAction(uuid).kegAction(); });
}

void EntitiesUpdater::updateOrder(const QJsonArray &rows)
{
    applyStandard<Order>(rows, "updateOrder",
                         [this](const QString &uuid) { return m_logic->order(uuid).order(); });
}

void EntitiesUpdater::updateReceipt(const QJsonArray &rows)
{
    applyStandard<Receipt>(rows, "updateReceipt",
                           [this](const QString &uuid) { return m_logic->receipt(uuid).receipt(); });
}

void EntitiesUpdater::updateReceiptItem(const QJsonArray &rows)
{
    // On the kitchen application a dish that arrives in work while it was
    // not stored, or stored not in work, raises the new-item flag once.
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
    };
    applyStandard<ReceiptItem>(
        rows, "updateReceiptItem", [this](const QString &uuid) { return m_logic->receiptItem(uuid).item(); },
        NewItemMark{m_env, m_env->shortAppName.value() == QLatin1String("kt")});
}

void EntitiesUpdater::updateReceiptItemStatusAt(const QJsonArray &rows)
{
    applyStandard<ReceiptItemStatusAt>(rows, "updateReceiptItemStatusAt", [this](const QString &uuid) {
        return m_logic->receiptItemStatusAt(uuid).itemStatusAt();
    });
}

void EntitiesUpdater::updateReceiptPayment(const QJsonArray &rows)
{
    applyStandard<ReceiptPayment>(rows, "updateReceiptPayment", [this](const QString &uuid) {
        return m_logic->receiptPayment(uuid).receiptPayment();
    });
}

void EntitiesUpdater::updateShiftTransactions(const QJsonArray &rows)
{
    try {
        SqlTransaction transaction;
        transaction.begin();
        QList<ShiftTransaction> batch;
        QHash<QString, QJsonObject> received;
        for (const QJsonValue &value : getMergedChanges(rows)) {
            QJsonObject row = value.toObject();
            if (const std::optional<QJsonObject> aside = takeAside(ShiftTransaction::staticTableName, text(row, "uuid")))
                row = mergeCopies({*aside, row});
            // An older copy (a late relay, a catch-up) leaves the newer row.
            if (olderThanStored(ShiftTransaction::staticTableName, row))
                continue;
            const ShiftTransaction fresh = entityFrom<ShiftTransaction>(row);
            if (!fresh.uuid.isEmpty()) {
                batch.append(fresh);
                received.insert(fresh.uuid, row);
            }
        }
        writeOrSetAside(batch, received, "updateShiftTransactions");
        transaction.commit();
        m_env->notifyTablesChanged<ShiftTransaction>();
    } catch (const AppException &e) {
        logFailure("updateShiftTransactions", e);
    }
}

void EntitiesUpdater::updateReceiptItemRecipeChange(const QJsonArray &rows)
{
    try {
        SqlTransaction transaction;
        transaction.begin();
        QList<ReceiptItemRecipeChange> batch;
        QHash<QString, QJsonObject> received;
        for (const QJsonValue &value : rows) {
            QJsonObject row = value.toObject();
            if (const std::optional<QJsonObject> aside =
                    takeAside(ReceiptItemRecipeChange::staticTableName, text(row, "uuid")))
                row = mergeCopies({*aside, row});
            const QString itemUuid = text(row, "receipt_item_uuid");
            const QString uuid = text(row, "uuid");
            if (olderThanStored(ReceiptItemRecipeChange::staticTableName, row))
                continue;
            const QList<ReceiptItemRecipeChange> stored =
                await(m_logic->receiptItem(itemUuid).receiptItemRecipeChanges());
            const ReceiptItemRecipeChange *found = nullptr;
            for (const ReceiptItemRecipeChange &change : stored) {
                if (change.isValid() && change.uuid == uuid) {
                    found = &change;
                    break;
                }
            }
            batch.append(found ? entityFrom<ReceiptItemRecipeChange>(getMergedJsons(row, found->toJson()))
                               : entityFrom<ReceiptItemRecipeChange>(row));
            received.insert(uuid, row);
        }
        writeOrSetAside(batch, received, "updateReceiptItemRecipeChange");
        transaction.commit();
        m_env->notifyTablesChanged<ReceiptItemRecipeChange>();
    } catch (const AppException &e) {
        logFailure("updateReceiptItemRecipeChange", e);
    }
}

void EntitiesUpdater::updateShift(const QJsonArray &rows)
{
    try {
        QList<Shift> batch;
        for (const QJsonValue &value : rows) {
            const QJsonObject row = value.toObject();
            const QString uuid = text(row, "uuid");
            const QString type = text(row, "type");
            Shift fresh;
            if (olderThanStored(Shift::staticTableName, row))
                continue;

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
    } catch (const AppException &e) {
        logFailure("updateShift", e);
    }
}
