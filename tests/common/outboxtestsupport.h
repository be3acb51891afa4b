#pragma once

// Helpers for the tests of the outbox, the repositories and the retention
// statements: tables of the current schema, work on a pool thread, rows of
// the outbox tables and the outcome of futures.

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include "entities/baseentity.h"
#include "entities/sync.h"
#include "services/db/migrations/cumulativemigration/currentschema.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"
#include "shared/handoff.h"
#include "shared/threadstorage.h"
#include "testsupport.h"

namespace outboxtest {

// Creates the tables, as the current schema declares them, on a connection
// (test files need no durability: the connection stops syncing to disk).
inline bool createTables(const QSqlDatabase &db, const QStringList &names)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    for (const QString &name : names) {
        QSqlQuery q(db);
        if (!q.exec(CurrentSchema::createStatement(name))) {
            qWarning("outboxtest: %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

// Runs the work on a pool thread (its own connection) and gives its result;
// the waiting thread spins its event loop, so the work never runs inline.
template<typename F>
auto onWorker(F work)
{
    auto f = poolRun(work);
    testsupport::waitForFinished(f, 30000);
    return f.result();
}

// Runs a statement on the calling thread's own connection; throws.
inline SqlResult here(const QString &sql, const QVariantList &values = {})
{
    return AsyncSQLQuery::run(ThreadStorage::instance()->database(), sql, values);
}

// Runs a statement on the default connection (the test's thread); fails
// loudly on error.
inline bool exec(const QString &sql, const QVariantList &values = {})
{
    try {
        AsyncSQLQuery::run(QSqlDatabase::database(), sql, values);
    } catch (const AppException &e) {
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(e.description()));
        return false;
    }
    return true;
}

inline QVariant scalar(const QString &sql, const QVariantList &values = {})
{
    try {
        return AsyncSQLQuery::run(QSqlDatabase::database(), sql, values).scalar();
    } catch (const AppException &e) {
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(e.description()));
        return {};
    }
}

inline int count(const QString &table, const QString &where = QString())
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`%2")
                      .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

// The values of one column, in ROWID order; NULL as "NULL".
inline QStringList column(const QString &table, const QString &name, const QString &where = QString())
{
    QStringList values;
    const SqlResult r = AsyncSQLQuery::run(
        QSqlDatabase::database(),
        QStringLiteral("SELECT %1 FROM `%2`%3 ORDER BY ROWID")
            .arg(name, table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    for (const QSqlRecord &row : r)
        values << (row.isNull(0) ? QStringLiteral("NULL") : row.value(0).toString());
    return values;
}

// The rows of an outbox table as records, in ROWID order.
inline QList<Sync> outboxRows(const QString &table = QStringLiteral("sync"))
{
    QList<Sync> list;
    const SqlResult r = AsyncSQLQuery::run(QSqlDatabase::database(),
                                           QStringLiteral("SELECT * FROM %1 ORDER BY ROWID").arg(table));
    for (const QSqlRecord &row : r) {
        Sync s;
        s.fromRow(row);
        list << s;
    }
    return list;
}

// An outbox row with the given identity.
inline Sync row(const QString &uuid, const QString &entityUuid, const QString &name,
                const QJsonObject &body = {}, bool isSync = false, int updatedBy = 0,
                qint64 updatedAt = 0)
{
    Sync s;
    s.uuid = uuid;
    s.entity_uuid = entityUuid;
    s.name = name;
    s.body = body;
    s.is_sync = isSync;
    s.updated_by = updatedBy;
    s.updated_at = updatedAt;
    return s;
}

// Whether two records hold the same fields (id included).
inline bool sameRow(const Sync &a, const Sync &b)
{
    return a.id == b.id && a.uuid == b.uuid && a.entity_uuid == b.entity_uuid && a.name == b.name
           && a.body == b.body && a.is_sync == b.is_sync && a.updated_by == b.updated_by
           && a.updated_at == b.updated_at;
}

// How a future ended: an empty text on success, "DBException: <description>",
// "AppException: <message>", "canceled", "timeout" or "other exception".
template<typename T>
QString outcome(QFuture<T> future, int timeoutMs = 10000)
{
    if (!testsupport::waitForFinished(future, timeoutMs))
        return QStringLiteral("timeout");
    try {
        future.waitForFinished();
    } catch (const DBException &e) {
        return QStringLiteral("DBException: ") + e.description();
    } catch (const AppException &e) {
        return QStringLiteral("AppException: ") + e.message();
    } catch (...) {
        return QStringLiteral("other exception");
    }
    return future.isCanceled() ? QStringLiteral("canceled") : QString();
}

// A device row of the kind the register and printer lists keep (a record
// of the first generation, with its own row and JSON forms).
class TestDevice : public SyncEntity
{
public:
    explicit TestDevice(QString table = QStringLiteral("printer"))
        : m_table(std::move(table))
    {
    }

    QString tableName() const override { return m_table; }
    void fromRow(const QSqlRecord &row) override
    {
        uuid = rowField(row, QStringLiteral("uuid")).toString();
        terminal_user_id = rowField(row, QStringLiteral("terminal_user_id")).toLongLong();
        type = rowField(row, QStringLiteral("type")).toString();
        name = rowField(row, QStringLiteral("name")).toString();
        data = rowField(row, QStringLiteral("data")).toString();
        deleted_at = rowField(row, QStringLiteral("deleted_at")).toLongLong();
    }
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override
    {
        return {QStringLiteral("uuid"), QStringLiteral("terminal_user_id"), QStringLiteral("type"),
                QStringLiteral("name"), QStringLiteral("data"), QStringLiteral("deleted_at")};
    }
    QString toRow() const override
    {
        return QStringLiteral("(%1,%2,%3,%4,%5,%6)")
            .arg(rowValue(uuid), rowValue(terminal_user_id), rowValue(type), rowValue(name),
                 rowValue(data), rowValue(deleted_at));
    }
    QJsonObject toJson() const override
    {
        return {{QStringLiteral("uuid"), uuid},
                {QStringLiteral("terminal_user_id"), jsonValue(terminal_user_id)},
                {QStringLiteral("type"), jsonValue(type)},
                {QStringLiteral("name"), jsonValue(name)},
                {QStringLiteral("data"), jsonValue(data)},
                {QStringLiteral("deleted_at"), jsonValue(deleted_at)}};
    }
    void fromJson(const QJsonObject &json) override
    {
        uuid = json.value(QStringLiteral("uuid")).toString();
        terminal_user_id = json.value(QStringLiteral("terminal_user_id")).toInteger();
        type = json.value(QStringLiteral("type")).toString();
        name = json.value(QStringLiteral("name")).toString();
        data = json.value(QStringLiteral("data")).toString();
        deleted_at = json.value(QStringLiteral("deleted_at")).toInteger();
    }
    QVariantList rowValues() const override
    {
        return {uuid, bindValue(terminal_user_id), bindValue(type), bindValue(name), bindValue(data),
                bindValue(deleted_at)};
    }

    qint64 terminal_user_id = 0;
    QString type = QStringLiteral("escpos");
    QString name;
    QString data;
    qint64 deleted_at = 0;

private:
    QString m_table;
};

} // namespace outboxtest
