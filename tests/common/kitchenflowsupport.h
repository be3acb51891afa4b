#pragma once

// Helpers for the tests of the kitchen status flows, the order status flow,
// the hard order removal and the whole kitchen chain: a session (environment,
// logic service and the services record) over the real schema made by the
// database service (logictest::LogicDatabase), running a flow to its answer,
// the announcements of changed tables, and reading rows and outbox rows.

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTest>

#include "logictestsupport.h"
#include "outboxtestsupport.h"
#include "testsupport.h"

#include "appcore/appenv.h"
#include "appcore/appservices.h"
#include "flows/flowresult.h"
#include "flows/iflow.h"
#include "services/logic/logicservice.h"

namespace kitchenflowtest {

// What a flow needs of the running program: the environment, its logic
// service (reading the environment's general shift) and the services record
// handed to flow constructors. Fill further services into `services`.
class Session
{
public:
    Session()
    {
        logic.setGeneralShift(&env.generalShift);
        services.logicService = &logic;
    }

    AppEnv env;
    LogicService logic{&env};
    AppServices services;
};

// Runs a flow on the test's (GUI) thread and waits for its answer, spinning
// the event loop. An unfinished or failed future fails the test.
inline FlowResult runFlow(IFlow &flow, int timeoutMs = 30000)
{
    QFuture<QList<QJSValue>> future = flow.run();
    if (!testsupport::waitForFinished(future, timeoutMs)) {
        QTest::qFail("the flow did not finish", __FILE__, __LINE__);
        return {};
    }
    return FlowResult(future.result());
}

// The result list as texts, for comparisons.
inline QStringList texts(const QList<QJSValue> &result)
{
    QStringList list;
    for (const QJSValue &v : result)
        list << v.toString();
    return list;
}

// Collects the table sets of AppEnv::tablesChanged.
class TablesSpy
{
public:
    explicit TablesSpy(AppEnv &env)
        : m_spy(&env, &AppEnv::tablesChanged)
    {
    }

    // The sets announced so far, after letting queued calls arrive.
    QList<TableSet> sets()
    {
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QList<TableSet> out;
        for (const QList<QVariant> &args : std::as_const(m_spy))
            out << args.at(0).value<TableSet>();
        return out;
    }

private:
    QSignalSpy m_spy;
};

inline TableSet tableSet(const QStringList &names)
{
    return TableSet(names.cbegin(), names.cend());
}

// The rows of a query on the test's connection as column -> value maps.
inline QList<QVariantMap> rows(const QString &sql, const QVariantList &values = {})
{
    QList<QVariantMap> list;
    const SqlResult result = AsyncSQLQuery::run(QSqlDatabase::database(), sql, values);
    for (const QSqlRecord &row : result) {
        QVariantMap map;
        for (int i = 0; i < row.count(); ++i)
            map.insert(row.fieldName(i), row.value(i));
        list << map;
    }
    return list;
}

// One row by uuid (an empty map when there is none).
inline QVariantMap row(const QString &table, const QString &uuid)
{
    const QList<QVariantMap> list = rows(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table), {uuid});
    return list.isEmpty() ? QVariantMap() : list.first();
}

// The keys of a JSON object, sorted.
inline QStringList keys(const QJsonObject &object)
{
    QStringList list = object.keys();
    list.sort();
    return list;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The outbox rows queued after the first `skip` rows, as "name entity_uuid".
inline QStringList outboxSummary(qsizetype skip = 0)
{
    QStringList list;
    const QList<Sync> all = outboxtest::outboxRows();
    for (qsizetype i = skip; i < all.size(); ++i)
        list << all.at(i).name + QLatin1Char(' ') + all.at(i).entity_uuid;
    return list;
}

// A trigger that makes every insert into (or delete from) a table fail.
inline bool failOn(const logictest::LogicDatabase &db, const QString &table, const QString &event = "INSERT")
{
    return db.exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON `%1` BEGIN "
                                  "SELECT RAISE(ABORT, 'refused by test'); END")
                       .arg(table, event));
}

inline void dropFailures(const logictest::LogicDatabase &db)
{
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'fail_%'"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    for (const QString &name : names)
        db.exec(QStringLiteral("DROP TRIGGER `%1`").arg(name));
}

// The debug-stream form of a text inside a log record: quoted, escaped.
inline QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

inline qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace kitchenflowtest
