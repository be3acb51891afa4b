#include "statementcache.h"

#include <QPointer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <list>
#include <memory>
#include <unordered_map>

#include <sqlite3.h>

namespace {

// Reading sqlite_master makes SQLite check the schema: when it has changed
// since the connection last read it (by this connection or another one),
// SQLite prepares this statement again and counts that.
const QString kSchemaProbe = QStringLiteral("SELECT 1 FROM sqlite_master WHERE 0");

// The statement of a prepared query; null once its connection has been
// closed (closing finalises every statement of the connection).
sqlite3_stmt *statementHandle(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(handle.constData());
}

// Resets the executed query however its results are read.
class FinishGuard
{
public:
    explicit FinishGuard(QSqlQuery &query)
        : m_query(query)
    {
    }
    ~FinishGuard() { m_query.finish(); }
    FinishGuard(const FinishGuard &) = delete;
    FinishGuard &operator=(const FinishGuard &) = delete;

private:
    QSqlQuery &m_query;
};

// Binds and executes a query used for this run only, the way every
// statement ran before statements were kept.
bool execOnce(QSqlQuery &query, const QVariantList &values, const StatementCache::Reader &read,
              QSqlError *error)
{
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        *error = query.lastError();
        return false;
    }
    if (read)
        read(query);
    return true;
}

bool runOnce(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
             const StatementCache::Reader &read, QSqlError *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        *error = query.lastError();
        return false;
    }
    return execOnce(query, values, read, error);
}

struct Kept
{
    QString sql;
    std::unique_ptr<QSqlQuery> query;
    int parameters = 0;
    int columns = 0;
};

enum class Schema { Same, Changed, Unknown };

// One connection's kept statements on this thread.
class ConnectionStatements
{
public:
    QPointer<QSqlDriver> driver;

    Kept *find(const QString &sql)
    {
        const auto it = m_index.find(sql);
        if (it == m_index.end())
            return nullptr;
        m_items.splice(m_items.begin(), m_items, it->second);
        return &*it->second;
    }

    bool contains(const QString &sql) const { return m_index.count(sql) != 0; }
    int size() const { return int(m_items.size()); }

    Kept *add(Kept kept)
    {
        m_items.push_front(std::move(kept));
        m_index[m_items.front().sql] = m_items.begin();
        while (m_items.size() > std::size_t(StatementCache::capacity)) {
            m_index.erase(m_items.back().sql);
            m_items.pop_back();
        }
        return &m_items.front();
    }

    void remove(const QString &sql)
    {
        const auto it = m_index.find(sql);
        if (it == m_index.end())
            return;
        m_items.erase(it->second);
        m_index.erase(it);
    }

    // Drops the statements (the probe stays: it follows the schema).
    void clearStatements()
    {
        m_index.clear();
        m_items.clear();
    }

    void clearAll()
    {
        clearStatements();
        m_probe.reset();
        m_reprepares = 0;
    }

    bool hasProbe() const { return m_probe && statementHandle(*m_probe); }

    // Runs the probe: Same when the schema is the one the kept statements
    // were prepared for, Changed when it has changed since the last probe
    // (or the probe is new), Unknown when the probe cannot run.
    Schema probe(const QSqlDatabase &db)
    {
        bool fresh = false;
        if (!hasProbe()) {
            m_probe = std::make_unique<QSqlQuery>(db);
            m_probe->setForwardOnly(true);
            if (!m_probe->prepare(kSchemaProbe)) {
                m_probe.reset();
                return Schema::Unknown;
            }
            fresh = true;
        }
        if (!m_probe->exec()) {
            m_probe.reset();
            return Schema::Unknown;
        }
        FinishGuard finish(*m_probe);
        while (m_probe->next()) {
        }
        sqlite3_stmt *stmt = statementHandle(*m_probe);
        if (!stmt) {
            m_probe.reset();
            return Schema::Unknown;
        }
        const int reprepares = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        const bool changed = fresh || reprepares != m_reprepares;
        m_reprepares = reprepares;
        return changed ? Schema::Changed : Schema::Same;
    }

private:
    std::list<Kept> m_items;  // the most recently used first
    std::unordered_map<QString, std::list<Kept>::iterator> m_index;
    std::unique_ptr<QSqlQuery> m_probe;
    int m_reprepares = 0;
};

using Connections = std::unordered_map<QString, std::unique_ptr<ConnectionStatements>>;

// Set when this thread's statements have been destroyed (the thread is
// ending): later calls, such as a connection closed by another object's
// destructor, find nothing and keep nothing.
thread_local bool t_gone = false;

struct ThreadStatements
{
    Connections connections;
    ~ThreadStatements() { t_gone = true; }
};

thread_local ThreadStatements t_statements;

// Set while a kept statement runs on this thread: a statement run from
// within the reading of another one is prepared for itself, so that the
// running one is neither run again nor dropped underneath.
thread_local bool t_running = false;

class RunningScope
{
public:
    RunningScope() { t_running = true; }
    ~RunningScope() { t_running = false; }
    RunningScope(const RunningScope &) = delete;
    RunningScope &operator=(const RunningScope &) = delete;
};

// SQLite's primary result code of a failure.
int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

// This thread's statements of the connection; those of a connection whose
// driver has gone or changed since are dropped.
ConnectionStatements &statementsOf(const QSqlDatabase &db)
{
    Connections &connections = t_statements.connections;
    const QString name = db.connectionName();
    auto it = connections.find(name);
    if (it == connections.end()) {
        // Connections removed meanwhile leave nothing behind.
        for (auto old = connections.begin(); old != connections.end();) {
            if (!old->second->driver)
                old = connections.erase(old);
            else
                ++old;
        }
        it = connections.emplace(name, std::make_unique<ConnectionStatements>()).first;
    }
    ConnectionStatements &statements = *it->second;
    if (statements.driver.data() != db.driver()) {
        statements.clearAll();
        statements.driver = db.driver();
    }
    return statements;
}

ConnectionStatements *existingStatementsOf(const QSqlDatabase &db)
{
    if (t_gone)
        return nullptr;
    Connections &connections = t_statements.connections;
    const auto it = connections.find(db.connectionName());
    if (it == connections.end() || it->second->driver.data() != db.driver())
        return nullptr;
    return it->second.get();
}

} // namespace

bool StatementCache::run(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
                         const Reader &read, QSqlError *error)
{
    sqlite3 *connection = StatementCache::connectionHandle(db);
    if (!connection || t_running || t_gone)
        return runOnce(db, sql, values, read, error);
    const RunningScope running;

    ConnectionStatements &statements = statementsOf(db);
    const bool inTransaction = sqlite3_get_autocommit(connection) == 0;

    Kept *kept = statements.find(sql);
    if (kept && !statementHandle(*kept->query)) {
        // The connection has been closed since: all its statements are gone.
        statements.clearAll();
        kept = nullptr;
    }
    if (kept) {
        if (kept->parameters != values.size())
            return runOnce(db, sql, values, read, error);
        if (kept->columns > 0) {
            if (!inTransaction)
                return runOnce(db, sql, values, read, error);
            const Schema schema = statements.probe(db);
            if (schema != Schema::Same) {
                statements.clearStatements();
                if (schema == Schema::Unknown)
                    return runOnce(db, sql, values, read, error);
                kept = nullptr;
            }
        }
    }

    if (!kept) {
        // A statement is prepared for the schema the probe has seen last; in
        // a transaction that is the schema of the transaction, and the
        // probe also brings the connection's own copy of it up to date.
        if (inTransaction || !statements.hasProbe()) {
            const Schema schema = statements.probe(db);
            if (schema != Schema::Same)
                statements.clearStatements();
            if (schema == Schema::Unknown)
                return runOnce(db, sql, values, read, error);
        }
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            *error = query->lastError();
            return false;
        }
        sqlite3_stmt *stmt = statementHandle(*query);
        const int parameters = stmt ? sqlite3_bind_parameter_count(stmt) : -1;
        const int columns = stmt ? sqlite3_column_count(stmt) : -1;
        if (!stmt || parameters != values.size() || (columns > 0 && !inTransaction))
            return execOnce(*query, values, read, error);
        kept = statements.add(Kept{sql, std::move(query), parameters, columns});
    }

    QSqlQuery &query = *kept->query;
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    if (!query.exec()) {
        *error = query.lastError();
        statements.remove(sql);
        // A statement that SQLite could not prepare again for a changed
        // schema (a plain SQLITE_ERROR, nothing run) fails, or runs, as a
        // freshly prepared one does.
        if (primaryCode(*error) != SQLITE_ERROR)
            return false;
        const Schema schema = statements.probe(db);
        if (schema == Schema::Same)
            return false;
        statements.clearStatements();
        return runOnce(db, sql, values, read, error);
    }
    FinishGuard finish(query);
    if (read)
        read(query);
    return true;
}

void StatementCache::forget(const QString &connectionName)
{
    if (!t_gone)
        t_statements.connections.erase(connectionName);
}

int StatementCache::size(const QSqlDatabase &db)
{
    const ConnectionStatements *statements = existingStatementsOf(db);
    return statements ? statements->size() : 0;
}

bool StatementCache::holds(const QSqlDatabase &db, const QString &sql)
{
    const ConnectionStatements *statements = existingStatementsOf(db);
    return statements && statements->contains(sql);
}

sqlite3 *StatementCache::connectionHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}
