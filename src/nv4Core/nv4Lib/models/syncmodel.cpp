#include "syncmodel.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include "repos/syncrepo.h"
#include "services/syncdb/shared/heldrecords.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "shared/ownerlink.h"
#include "shared/sqltransaction.h"
#include "shared/threadstorage.h"

// What the continuations of the model's futures reach: the model while it
// lives. The destructor closes the owner link first, so a continuation that
// runs on a pool thread never touches a destroyed model.
struct SyncModel::Link
{
    std::shared_ptr<OwnerLink> owner;

    // Runs fn(model) under the owner link's lock while the model lives.
    template<typename Fn>
    bool use(Fn &&fn)
    {
        return owner->use([&fn](QObject *model) { fn(static_cast<SyncModel *>(model)); });
    }

    // Makes a stored change of the outbox known: adds `delta` to the count
    // (never below 0) in one reset and, with `announce`, emits inserted()
    // with `rows`. At once, or, when `track` is set and a transaction is
    // open on this thread's connection, only once that transaction has
    // committed (then inserted() comes from the model's thread); a
    // transaction that does not commit changes nothing and announces
    // nothing.
    static void settle(const std::shared_ptr<Link> &link, int delta, const QList<Sync> &rows, bool announce,
                       bool track);
    static void changeCount(const std::shared_ptr<Link> &link, int delta);
    // Reads the records of committed rows on a thread of their own, one
    // commit after the other, then emits inserted() with them from the
    // model's thread: the committing thread (a cook's command) never waits
    // for the read, and the rows are announced in the order their commits
    // were.
    static void announce(const std::shared_ptr<Link> &link, const QList<Sync> &rows);
};

namespace {

const QString kCountSql = QStringLiteral(
    "SELECT (SELECT COUNT(*) FROM sync WHERE is_sync = 0) +  (SELECT COUNT(*) FROM http_sync WHERE "
    "is_sync = 0) as count");

bool onAppThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QList<Sync> readRows(const SqlResult &result)
{
    QList<Sync> rows;
    rows.reserve(result.size());
    for (const QSqlRecord &record : result) {
        Sync row;
        row.fromRow(record);
        row.is_sync = false;
        rows.append(row);
    }
    return rows;
}

} // namespace

void SyncModel::Link::changeCount(const std::shared_ptr<Link> &link, int delta)
{
    link->use([delta](SyncModel *model) {
        model->m_count.modify([delta](int &count) { count = qMax(0, count + delta); });
    });
}

void SyncModel::Link::settle(const std::shared_ptr<Link> &link, int delta, const QList<Sync> &rows, bool announce,
                             bool track)
{
    if (track) {
        // Inside a transaction the change is not stored yet: it counts and
        // goes to the senders only once COMMIT has succeeded (a COMMIT on a
        // full disk fails after the rows were written into the
        // transaction).
        ThreadStorage *storage = ThreadStorage::instance();
        if (storage && SqlTransaction::afterCommit(storage->database(), [link, delta, rows, announce]() {
                changeCount(link, delta);
                // After the reset above, which is posted to the model's
                // thread first.
                if (announce)
                    Link::announce(link, rows);
            })) {
            return;
        }
    }
    changeCount(link, delta);
    if (announce) {
        QList<Sync> announced = rows;
        HeldRecords::attach(announced);
        link->use([&announced](SyncModel *model) { Q_EMIT model->inserted(announced); });
    }
}

void SyncModel::Link::announce(const std::shared_ptr<Link> &link, const QList<Sync> &rows)
{
    // One thread, which takes its tasks in the order they came: a busy
    // pool (a large answer being built) never delays a cook's change on
    // its way to the other terminals.
    static QThreadPool *const lane = [] {
        static QThreadPool pool;
        pool.setMaxThreadCount(1);
        return &pool;
    }();
    (void)poolRun(lane, [link, rows]() {
        // Rows whose records cannot be read go as they are.
        QList<Sync> announced = rows;
        try {
            HeldRecords::attach(announced);
        } catch (...) {
            announced = rows;
        }
        link->use([&](SyncModel *model) {
            link->owner->post([model, announced]() { Q_EMIT model->inserted(announced); });
        });
    });
}

SyncModel::SyncModel(const EnvVariable<User> *user, QObject *parent)
    : EntityModel(parent)
    , m_user(user)
    , m_count(this,
              [this](const int &, const int &, const ModelSwap<int>::Commit &commit) {
                  beginResetModel();
                  commit();
                  endResetModel();
              })
    , m_link(std::make_shared<Link>())
{
    qRegisterMetaType<Sync>();
    qRegisterMetaType<QList<Sync>>();
    setSourceFile(__FILE__);
    m_link->owner = OwnerLink::of(this);
}

SyncModel::~SyncModel()
{
    m_link->owner->close();
}

int SyncModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent);
    return m_count.current();
}

QVariant SyncModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index);
    Q_UNUSED(role);
    return QVariant();
}

void SyncModel::setReadOnly(bool readOnly)
{
    m_readOnly.store(readOnly);
}

bool SyncModel::isReadOnly() const
{
    return m_readOnly.load();
}

VoidFuture SyncModel::finishedFuture()
{
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    promise.finish();
    return future;
}

Sync SyncModel::makeRow(const QString &entityUuid, const QString &name, const QJsonObject &body) const
{
    Sync row;
    row.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.entity_uuid = entityUuid;
    row.name = name;
    row.body = body;
    row.updated_at = QDateTime::currentSecsSinceEpoch();
    row.updated_by = m_user ? m_user->value().id : 0;
    return row;
}

VoidFuture SyncModel::queue(const QList<Sync> &rows, Table table, bool announce)
{
    const std::shared_ptr<Link> link = m_link;
    const bool track = !onAppThread();
    QFuture<void> stored =
        table == Table::Sync ? SyncRepo::insert(rows) : SyncRepo::insertHttpSync(rows);
    // Announced rows of held tables are read with their records off the
    // GUI thread, also when the insert has finished before its
    // continuation is attached.
    bool held = false;
    for (const Sync &row : rows)
        held = held || HeldRecords::isHeldTable(row.name);
    return chain(stored)
        .then(announce && !track && held ? QtFuture::Launch::Async : QtFuture::Launch::Sync,
              [link, rows, announce, track]() { Link::settle(link, int(rows.size()), rows, announce, track); })
        .onFailed([log = failureLog(QStringLiteral("save"))](const AppException &e) {
            log(e);
            e.raise();  // the change is not queued: its flow must fail
        });
}

VoidFuture SyncModel::insert(const QList<Sync> &rows)
{
    if (isReadOnly())
        return finishedFuture();
    return queue(rows, Table::Sync, false);
}

VoidFuture SyncModel::insertMqttSyncs(const QList<Sync> &rows)
{
    return insert(rows);
}

VoidFuture SyncModel::insertHttpSyncs(const QList<Sync> &rows)
{
    if (isReadOnly())
        return finishedFuture();
    return queue(rows, Table::HttpSync, false);
}

VoidFuture SyncModel::insert(SyncEntity *entity, bool silent)
{
    if (isReadOnly())
        return finishedFuture();
    if (!entity) {
        QPromise<void> promise;
        QFuture<void> future = promise.future();
        promise.start();
        promise.setException(TextException(tr("Неизвестная ошибка"), QStringLiteral("no device record to queue")));
        promise.finish();
        return chain(future).onFailed([log = failureLog(QStringLiteral("save"))](const AppException &e) {
            log(e);
            e.raise();
        });
    }
    return queue({makeRow(entity->uuid, entity->tableName(), entity->toJson())}, Table::Sync, !silent);
}

VoidFuture SyncModel::markSent(const QList<QString> &uuids, Table table)
{
    if (isReadOnly())
        return finishedFuture();
    const std::shared_ptr<Link> link = m_link;
    const bool track = !onAppThread();
    QFuture<int> marked =
        table == Table::Sync ? SyncRepo::synced(uuids) : SyncRepo::httpSynced(uuids);
    return chain(marked).then([link, track](int rows) { Link::settle(link, -rows, {}, false, track); })
        .onFailed(failureLog(QStringLiteral("sync")));
}

VoidFuture SyncModel::synced(const QList<QString> &uuids)
{
    return markSent(uuids, Table::Sync);
}

VoidFuture SyncModel::httpSynced(const QList<QString> &uuids)
{
    return markSent(uuids, Table::HttpSync);
}

VoidFuture SyncModel::update(QString uuid)
{
    Q_UNUSED(uuid);
    if (isReadOnly())
        return finishedFuture();
    return chain(m_count
        .load(AsyncSQLQuery::exec(kCountSql),
              [](const SqlResult &result) { return result.scalar().toInt(); }))
        .onFailed(failureLog(QStringLiteral("load")));
}

namespace {
// A finished read that found no rows.
QFuture<QList<Sync>> noRows()
{
    QPromise<QList<Sync>> promise;
    QFuture<QList<Sync>> future = promise.future();
    promise.start();
    promise.addResult(QList<Sync>());
    promise.finish();
    return future;
}

// The rows of an outbox page with the rests of their records, read off the
// GUI thread on the connection that read the page (inside the caller's
// transaction on a worker): the records as they are now.
QFuture<QList<Sync>> withRecords(const QFuture<SqlResult> &page)
{
    return chain(page).then(onAppThread() ? QtFuture::Launch::Async : QtFuture::Launch::Sync,
                                       [](const SqlResult &result) {
                                           QList<Sync> rows = readRows(result);
                                           HeldRecords::attach(rows);
                                           return rows;
                                       });
}
} // namespace

QFuture<QList<Sync>> SyncModel::unsent(Table table, int limit)
{
    if (isReadOnly()) {
        return noRows();
    }
    const QString sql = table == Table::Sync
                            ? QStringLiteral("SELECT * FROM sync WHERE is_sync = 0 ORDER BY id LIMIT ?")
                            : QStringLiteral("SELECT * FROM http_sync WHERE is_sync = 0 ORDER BY id LIMIT ?");
    return chain(AsyncSQLQuery::exec(sql, {limit})).then(&readRows);
}

QFuture<QList<Sync>> SyncModel::unsyncEnities(int limit)
{
    return unsent(Table::Sync, limit);
}

QFuture<QList<Sync>> SyncModel::unsyncHttpEntities(int limit)
{
    return unsent(Table::HttpSync, limit);
}

QFuture<QList<Sync>> SyncModel::unsyncEntitiesAfter(quint64 afterId, int limit)
{
    if (isReadOnly())
        return unsent(Table::Sync, limit);
    return withRecords(AsyncSQLQuery::exec(QStringLiteral("SELECT * FROM sync WHERE is_sync = 0 AND id > ? ORDER BY id LIMIT ?"),
                                           {QVariant::fromValue<qulonglong>(afterId), limit}));
}

QFuture<QList<Sync>> SyncModel::newestUnsent(int limit)
{
    if (isReadOnly())
        return noRows();
    return withRecords(AsyncSQLQuery::exec(
        QStringLiteral("SELECT * FROM (SELECT * FROM sync WHERE is_sync = 0 ORDER BY id DESC LIMIT ?) ORDER BY id"), {limit}));
}

QFuture<QList<Sync>> SyncModel::unsentOfEntities(const QList<Sync> &rows, int limit)
{
    if (isReadOnly() || rows.isEmpty()) {
        return noRows();
    }
    QSet<QString> records;
    QSet<QString> entities;
    QStringList rowUuids;
    for (const Sync &row : rows) {
        records.insert(row.name + QLatin1Char('\n') + row.entity_uuid);
        entities.insert(row.entity_uuid);
        rowUuids << row.uuid;
    }
    QVariantList binds;
    for (const QString &entity : std::as_const(entities))
        binds << entity;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &uuid : std::as_const(rowUuids))
            binds << uuid;
    }
    binds << limit;
    const auto marks = [](qsizetype n) {
        QStringList list;
        list.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            list << QStringLiteral("?");
        return list.join(QLatin1Char(','));
    };
    // The records' rows are found by entity_uuid's index; is_sync is only
    // checked on them (an unsent outbox may be large).
    const QString sql = QStringLiteral("SELECT * FROM sync WHERE +is_sync = 0 AND entity_uuid IN (%1) "
                                       "AND id < (SELECT MAX(id) FROM sync WHERE uuid IN (%2)) "
                                       "AND uuid NOT IN (%2) ORDER BY id LIMIT ?")
                            .arg(marks(entities.size()), marks(rowUuids.size()));
    return chain(AsyncSQLQuery::exec(sql, binds)).then(&readRows).then([records](QList<Sync> found) {
        found.removeIf([&records](const Sync &row) {
            return !records.contains(row.name + QLatin1Char('\n') + row.entity_uuid);
        });
        return found;
    });
}

VoidFuture SyncModel::removeOldEntity(int day)
{
    Q_UNUSED(day);
    if (isReadOnly())
        return finishedFuture();
    return chain(AsyncSQLQuery::exec(QStringLiteral(" DELETE FROM sync WHERE is_sync = 1  AND uuid NOT IN ( "
                                              "SELECT uuid FROM sync  WHERE is_sync = 1  ORDER BY "
                                              "ROWID DESC LIMIT ?) "),
                               {keptSentRows}))
        .then([](const SqlResult &) {
            return AsyncSQLQuery::exec(QStringLiteral(" DELETE FROM http_sync WHERE is_sync = 1 "));
        })
        .unwrap()
        .then([](const SqlResult &) {})
        .onFailed(failureLog(QStringLiteral("remove")));
}

VoidFuture SyncModel::removeHttpEntity(QString entityUuid)
{
    if (isReadOnly())
        return finishedFuture();
    const std::shared_ptr<Link> link = m_link;
    const bool track = !onAppThread();
    // The removed rows that were still waiting leave the count.
    return chain(AsyncSQLQuery::exec(
               QStringLiteral("DELETE FROM http_sync WHERE entity_uuid = ? RETURNING is_sync"),
               {entityUuid}))
        .then([link, track](const SqlResult &result) {
            int unsent = 0;
            for (const QSqlRecord &row : result) {
                if (!row.value(0).toBool())
                    ++unsent;
            }
            if (unsent > 0)
                Link::settle(link, -unsent, {}, false, track);
        })
        .onFailed([log = failureLog(QStringLiteral("remove"))](const AppException &e) {
            log(e);
            e.raise();  // the document was not withdrawn: its flow must fail
        });
}
