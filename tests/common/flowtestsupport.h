#pragma once

// A session for flow tests: the real schema in a temporary data folder, an
// environment, the services the flows use, and helpers to seed rows, run a
// flow and read the outbox.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>
#include <QVariantList>

#include <memory>

#include "dbtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowfactory.h"
#include "flows/flowresult.h"
#include "flows/iflow.h"
#include "repos/entityrepo.h"
#include "services/db/dbservice.h"
#include "services/logic/logicservice.h"
#include "services/logs/businessaccessservice.h"
#include "services/mathcore/mathcoreservice.h"

namespace flowtest {

// Runs a flow and waits (spinning the event loop) for its result.
inline FlowResult run(IFlow &flow)
{
    QFuture<QList<QJSValue>> future = flow.run();
    if (!testsupport::waitForFinished(future, 20000))
        return FlowResult({QJSValue(QStringLiteral("flow did not finish"))});
    return FlowResult(future.result());
}

// The result list as plain values: texts as strings, flags as bools.
inline QVariantList values(const FlowResult &result)
{
    QVariantList list;
    for (const QJSValue &v : result)
        list << v.toVariant();
    return list;
}

// The tables announced by the environment once the events posted so far
// have been delivered.
inline QSet<QString> announced(QSignalSpy &spy)
{
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QSet<QString> tables;
    for (const QList<QVariant> &args : std::as_const(spy))
        tables |= args.at(0).value<TableSet>();
    return tables;
}

// One row of the outbox.
struct OutboxRow
{
    QString name;
    QString entityUuid;
    QJsonObject body;
};

// The keys of an outbox body besides the three every body carries, sorted.
inline QStringList changedKeys(const OutboxRow &row)
{
    QStringList keys = row.body.keys();
    keys.removeAll(QStringLiteral("uuid"));
    keys.removeAll(QStringLiteral("created_at"));
    keys.removeAll(QStringLiteral("updated_at"));
    keys.sort();
    return keys;
}

class Session
{
public:
    Session()
    {
        db.run();
        services.dbService = &db;
        services.logicService = &logic;
        services.businessAccessService = &rules;
        services.mathCoreService = &math;
    }

    QSqlDatabase connection() const { return db.database(); }

    // Runs a statement with bound values on the main connection.
    bool exec(const QString &sql, const QVariantList &values = {}) const
    {
        return dbtest::exec(connection(), sql, values);
    }

    // The first value of the first row, or an invalid variant.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(connection());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0);
    }

    // Empties every table (the record of the migrations stays), so that one
    // session can serve every test of a program.
    void clearTables() const
    {
        QSqlQuery q(connection());
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                              "AND name NOT LIKE 'sqlite%' AND name <> 'migrations'"));
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        for (const QString &t : std::as_const(tables))
            exec(QStringLiteral("DELETE FROM `%1`").arg(t));
    }

    // Runs the flow registered under the command name, as the core would
    // create it, to its end.
    FlowResult runCommand(const QString &command, const QJsonObject &args)
    {
        std::unique_ptr<IFlow> flow(FlowFactory::create(command, &env, services, args));
        return flowtest::run(*flow);
    }

    // Makes the user with this id the session's current user.
    void logIn(int userId)
    {
        User user;
        user.id = userId;
        env.user.set(User());
        env.user.set(user);
    }

    // Inserts one row with bound values.
    bool insert(const QString &table, const QVariantMap &row) const
    {
        return testsupport::insertRow(connection(), table, row);
    }

    int count(const QString &table) const
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)).toInt();
    }

    // Stores a record (or a list) through the repository and waits.
    template<typename T>
    bool store(const T &record) const
    {
        QFuture<void> f = EntityRepo::insert(record);
        if (!testsupport::waitForFinished(f))
            return false;
        try {
            f.waitForFinished();
        } catch (...) {
            return false;
        }
        return true;
    }

    // Reads records of a table with the given condition.
    template<typename T>
    QList<T> rows(const QString &where = QString(), const QVariantList &values = {}) const
    {
        QSqlQuery q(connection());
        q.prepare(QStringLiteral("SELECT * FROM `%1` %2").arg(T::staticTableName, where));
        for (const QVariant &v : values)
            q.addBindValue(v);
        QList<T> list;
        if (!q.exec())
            return list;
        while (q.next()) {
            T record;
            record.fromRow(q.record());
            list << record;
        }
        return list;
    }

    template<typename T>
    T row(const QString &uuid) const
    {
        const QList<T> list = rows<T>(QStringLiteral("WHERE uuid = ?"), {uuid});
        return list.isEmpty() ? T() : list.first();
    }

    QList<OutboxRow> outbox() const
    {
        QList<OutboxRow> list;
        QSqlQuery q(connection());
        if (!q.exec(QStringLiteral("SELECT name, entity_uuid, body FROM sync ORDER BY id")))
            return list;
        while (q.next())
            list << OutboxRow{q.value(0).toString(), q.value(1).toString(),
                              QJsonDocument::fromJson(q.value(2).toString().toUtf8()).object()};
        return list;
    }

    // Outbox rows of one table.
    QList<OutboxRow> outbox(const QString &table) const
    {
        QList<OutboxRow> list;
        for (const OutboxRow &r : outbox())
            if (r.name == table)
                list << r;
        return list;
    }

    dbtest::DataFolder folder;
    DBService db;
    AppEnv env;
    LogicService logic{&env};
    BusinessAccessService rules{&env, &logic};
    MathCoreService math{&env, &logic};
    AppServices services;
};

// A session that serves every test of a program named `name` (the data
// folder's name); its seeding writes skip the disk's flushes.
inline std::unique_ptr<Session> sharedSession(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
    auto session = std::make_unique<Session>();
    session->exec(QStringLiteral("PRAGMA synchronous = OFF"));
    return session;
}

} // namespace flowtest
