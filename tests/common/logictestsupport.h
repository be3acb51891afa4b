#pragma once

// Helpers for the tests of the logic service and its query objects: a real
// point.db made by the database service in a temporary data folder, row
// seeding with bound values, and running one query both from a pool thread
// and from the GUI thread.

#include <QCoreApplication>
#include <QFuture>
#include <QJsonDocument>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThreadPool>
#include <QVariant>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "dbtestsupport.h"
#include "services/db/dbservice.h"
#include "shared/appexception.h"
#include "testsupport.h"
#include "shared/handoff.h"

namespace logictest {

// The main database with the full current schema, made once per test
// program; clear() empties every table between tests.
class LogicDatabase
{
public:
    LogicDatabase()
    {
        m_folder = std::make_unique<dbtest::DataFolder>();
        m_service = std::make_unique<DBService>();
        m_service->run();
        QSqlQuery(db()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    ~LogicDatabase()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_service.reset();
        m_folder.reset();
    }

    QSqlDatabase db() const { return m_service->database(); }

    // Deletes every row of every table but the migration journal.
    void clear() const
    {
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                              "AND name NOT LIKE 'sqlite%' AND name <> 'migrations'"));
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        for (const QString &t : tables)
            QSqlQuery(db()).exec(QStringLiteral("DELETE FROM `%1`").arg(t));
    }

    // Inserts one row with bound values; false (and a warning) on failure.
    bool insert(const QString &table, const QVariantMap &row) const
    {
        return testsupport::insertRow(db(), table, row);
    }

    bool exec(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql)) {
            qWarning("SQL failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }

private:
    std::unique_ptr<dbtest::DataFolder> m_folder;
    std::unique_ptr<DBService> m_service;
};

// Names the test program's data folder (call in initTestCase).
inline void setApplicationNames(const char *name)
{
    QCoreApplication::setOrganizationName(QStringLiteral("nevtora-tests"));
    QCoreApplication::setApplicationName(QString::fromLatin1(name));
}

// ---------------------------------------------------------------------------
// A comparable text of a query result.

template<typename T>
QString describe(const T &value);

template<typename T>
QString describeOne(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return value.isNull() ? QStringLiteral("<null>") : QStringLiteral("\"%1\"").arg(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else if constexpr (requires { value.toJson(); }) {
        return QString::fromUtf8(QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact));
    } else {
        QStringList parts;
        if constexpr (requires { value.id; })
            parts << QStringLiteral("id=%1").arg(value.id);
        if constexpr (requires { value.uuid; })
            parts << QStringLiteral("uuid=%1").arg(value.uuid);
        if constexpr (requires { value.name; })
            parts << QStringLiteral("name=%1").arg(value.name);
        return QStringLiteral("{") + parts.join(QLatin1Char(',')) + QStringLiteral("}");
    }
}

template<typename T>
QString describe(const T &value)
{
    return describeOne(value);
}

template<typename T>
QString describe(const QList<T> &values)
{
    QStringList parts;
    for (const T &v : values)
        parts << describeOne(v);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

template<typename F>
struct FutureValue;
template<typename T>
struct FutureValue<QFuture<T>>
{
    using type = T;
};

// Runs `call` (which returns a QFuture<T>) on a pool thread, where its
// future must have finished when the call returns, then on the GUI thread,
// where it finishes later; the two values must agree. Gives the pool value.
// Fails the current test otherwise (check QTest::currentTestFailed()).
template<typename Call>
auto both(Call call)
{
    using F = std::invoke_result_t<Call>;
    using T = typename FutureValue<F>::type;

    auto pool = poolRun([call]() {
        F f = call();
        const bool finished = f.isFinished();
        return std::pair<bool, T>(finished, finished ? f.result() : T());
    });
    if (!testsupport::waitForFinished(pool, 30000)) {
        QTest::qFail("pool call timed out", __FILE__, __LINE__);
        return T();
    }
    const std::pair<bool, T> onPool = pool.result();
    if (!onPool.first) {
        QTest::qFail("the future of a pool-thread call had not finished on return", __FILE__, __LINE__);
        return T();
    }

    F onGui = call();
    if (!testsupport::waitForFinished(onGui, 30000)) {
        QTest::qFail("GUI call timed out", __FILE__, __LINE__);
        return T();
    }
    const T guiValue = onGui.result();
    const QString a = describe(onPool.second);
    const QString b = describe(guiValue);
    if (a != b) {
        QTest::qFail(qPrintable(QStringLiteral("pool and GUI results differ: %1 vs %2").arg(a, b)),
                     __FILE__, __LINE__);
    }
    return onPool.second;
}

// How a query ended when it failed, from a pool thread and from the GUI
// thread: "DBException: <message>" when both ended with the same
// DBException, otherwise a text that names the difference.
template<typename Call>
QString failure(Call call)
{
    using F = std::invoke_result_t<Call>;
    auto describeFailure = [](F f) -> QString {
        try {
            f.waitForFinished();
            if (f.isCanceled())
                return QStringLiteral("canceled");
            (void)f.result();
        } catch (const DBException &e) {
            return QStringLiteral("DBException: ") + e.message();
        } catch (...) {
            return QStringLiteral("other exception");
        }
        return QStringLiteral("no failure");
    };

    auto pool = poolRun([call, describeFailure]() {
        F f = call();
        if (!f.isFinished())
            return QStringLiteral("unfinished on the pool");
        return describeFailure(f);
    });
    testsupport::waitForFinished(pool, 30000);
    const QString onPool = pool.result();

    F onGui = call();
    testsupport::waitForFinished(onGui, 30000);
    const QString onGuiText = describeFailure(onGui);
    if (onPool != onGuiText)
        return QStringLiteral("pool: %1 / GUI: %2").arg(onPool, onGuiText);
    return onPool;
}

// ---------------------------------------------------------------------------
// Rows with the columns their tables require; `extra` adds or overrides.

inline QVariantMap withDefaults(QVariantMap row, const QVariantMap &extra)
{
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

inline bool seedOrder(const LogicDatabase &db, const QString &uuid, const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("order"), withDefaults({{"uuid", uuid}, {"shift_uuid", "s-1"}}, extra));
}

inline bool seedReceipt(const LogicDatabase &db, const QString &uuid, const QString &orderUuid,
                        const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("receipt"),
                     withDefaults({{"uuid", uuid}, {"order_uuid", orderUuid}, {"shift_uuid", "s-1"}, {"type", "full"}},
                                  extra));
}

inline bool seedItem(const LogicDatabase &db, const QString &uuid, const QString &receiptUuid,
                     const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("receipt_item"),
                     withDefaults({{"uuid", uuid}, {"receipt_uuid", receiptUuid}}, extra));
}

inline bool seedPayment(const LogicDatabase &db, const QString &uuid, const QString &receiptUuid,
                        const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("receipt_payment"),
                     withDefaults({{"uuid", uuid}, {"receipt_uuid", receiptUuid}, {"payment_type_id", 1}}, extra));
}

inline bool seedMenu(const LogicDatabase &db, int id, const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("menu"),
                     withDefaults({{"id", id},
                                   {"uuid", QStringLiteral("m-%1").arg(id)},
                                   {"name", QStringLiteral("menu %1").arg(id)},
                                   {"price", 0},
                                   {"is_bulk", 0},
                                   {"is_active", 1},
                                   {"is_free_price", 0},
                                   {"sort_position", 0},
                                   {"created_at", 1},
                                   {"updated_at", 1}},
                                  extra));
}

inline bool seedNomenclature(const LogicDatabase &db, int id, const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("nomenclature"),
                     withDefaults({{"id", id}, {"uuid", QStringLiteral("n-%1").arg(id)}, {"created_at", 1}, {"updated_at", 1}},
                                  extra));
}

inline bool seedShift(const LogicDatabase &db, const QString &uuid, const QString &type, int number,
                      qint64 createdAt, const QVariantMap &extra = {})
{
    return db.insert(QStringLiteral("shift"),
                     withDefaults({{"uuid", uuid}, {"type", type}, {"number", number}, {"created_at", createdAt}},
                                  extra));
}

// The uuids of records, sorted (for results whose order is the database's).
template<typename T>
QStringList sortedUuids(const QList<T> &records)
{
    QStringList list;
    for (const T &r : records)
        list << r.uuid;
    list.sort();
    return list;
}

template<typename T>
QStringList uuids(const QList<T> &records)
{
    QStringList list;
    for (const T &r : records)
        list << r.uuid;
    return list;
}

} // namespace logictest

// Runs a query from both threads (logictest::both) into `var`; ends the test
// function when that failed.
#define LOGIC_BOTH(var, ...)                                                                       \
    const auto var = logictest::both([&] { return __VA_ARGS__; });                                 \
    if (QTest::currentTestFailed())                                                                \
        return;
