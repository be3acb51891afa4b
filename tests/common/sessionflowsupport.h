#pragma once

// A rig for the tests of the shift, client and waiter-device flows: the real
// schema in a private data folder (DBService), a session environment, the
// logic, business-rule and server-session services the flows use, and a
// few helpers for rows and results.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "entities/shift.h"
#include "entities/sync.h"
#include "flows/flowresult.h"
#include "services/db/dbservice.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/nvapi.h"
#include "services/nvapiservice.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery.h"

#include "dbtestsupport.h"
#include "testsupport.h"

namespace sessionflowtest {

// Everything a flow of these tests needs, over a fresh point.db.
class FlowRig
{
public:
    FlowRig()
    {
        db.run();
        services.dbService = &db;
        services.logicService = &logic;
        services.businessAccessService = &access;
        services.pointService = &point;
    }

    // Constructs the flow on this thread, runs it, waits (spinning the event
    // loop) for its result list and lets the queued calls it made arrive.
    template<typename Flow>
    FlowResult run(const QJsonObject &args = {})
    {
        Flow flow(&env, services, args);
        QFuture<QList<QJSValue>> future = flow.run();
        if (!testsupport::waitForFinished(future, 30000))
            return FlowResult{QJSValue(QStringLiteral("timeout"))};
        settle();
        return FlowResult(future.result());
    }

    // Lets queued calls (table announcements, variable signals) arrive.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    dbtest::DataFolder folder;
    DBService db;
    AppEnv env;
    LogicService logic{&env};
    BusinessAccessService access{&env, &logic};
    NVAPI api;
    NVApiService point{&env, &api};
    AppServices services;
};

// Runs a statement on the test thread's connection; false (with a warning)
// when it fails.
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

inline QList<QSqlRecord> rows(const QString &sql, const QVariantList &values = {})
{
    try {
        return AsyncSQLQuery::run(QSqlDatabase::database(), sql, values).rows;
    } catch (const AppException &e) {
        qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(e.description()));
        return {};
    }
}

inline int count(const QString &table, const QString &where = QString(), const QVariantList &values = {})
{
    const QList<QSqlRecord> r = rows(QStringLiteral("SELECT COUNT(*) FROM `%1`%2")
                                         .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                                     values);
    return r.isEmpty() ? -1 : r.first().value(0).toInt();
}

// The stored shift with that uuid (a default Shift when none).
inline Shift storedShift(const QString &uuid)
{
    Shift shift;
    const QList<QSqlRecord> r = rows(QStringLiteral("SELECT * FROM shift WHERE uuid = ?"), {uuid});
    if (!r.isEmpty())
        shift.fromRow(r.first());
    return shift;
}

// The outbox rows of `sync`, oldest first.
inline QList<Sync> outbox()
{
    QList<Sync> list;
    for (const QSqlRecord &row : rows(QStringLiteral("SELECT * FROM sync ORDER BY id"))) {
        Sync s;
        s.fromRow(row);
        list << s;
    }
    return list;
}

// A user who can log in with a PIN.
inline bool addUser(int id, const QString &pin, const QString &firstname = QStringLiteral("Анна"))
{
    return exec(QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin, is_active, created_at, "
                               "updated_at) VALUES (?, ?, 'Петрова', ?, 1, 1, 1)"),
                {id, firstname, pin});
}

// A stored shift row; closedAt 0 leaves it open (NULL).
inline bool addShift(const QString &uuid, const QString &type, int number, qint64 createdAt, qint64 closedAt = 0,
                     const QString &parentUuid = QString(), int userId = 1, qint64 updatedAt = -1)
{
    return exec(QStringLiteral("INSERT INTO shift (uuid, parent_uuid, type, number, user_id, created_by, is_fiscal, "
                               "created_at, updated_at, closed_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?)"),
                {uuid, parentUuid.isEmpty() ? QVariant() : QVariant(parentUuid), type, number, userId, userId,
                 createdAt, updatedAt < 0 ? createdAt : updatedAt, closedAt == 0 ? QVariant() : QVariant(closedAt)});
}

// The JSON object of a stored config value.
inline QJsonObject configObject(const QString &key)
{
    const QList<QSqlRecord> r = rows(QStringLiteral("SELECT value FROM config WHERE key = ?"), {key});
    return r.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(r.first().value(0).toString().toUtf8()).object();
}

} // namespace sessionflowtest
