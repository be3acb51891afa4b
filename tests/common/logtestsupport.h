#pragma once

// Helpers for the tests of the log pipeline: a private application data
// folder, the process's standard output captured, a look into logs.db, and
// another program's reader holding it.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

#include "services/logs/logger.h"

namespace logtest {

// The log records written while it lives, passed on to the log service as
// before.
class LogRecords
{
public:
    LogRecords()
        : m_previous(Logger::writeToDb)
    {
        QMutexLocker lock(&s_mutex);
        s_records.clear();
        s_forward = m_previous;
        Logger::writeToDb = &LogRecords::record;
    }
    ~LogRecords() { Logger::writeToDb = m_previous; }
    // The records so far, which it then forgets.
    QStringList take() const
    {
        QMutexLocker lock(&s_mutex);
        return std::exchange(s_records, {});
    }

private:
    static void record(const QString &text, const char *file, const char *function, int line, int level)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_records << text;
        }
        if (s_forward)
            s_forward(text, file, function, line, level);
    }

    static inline QMutex s_mutex;
    static inline QStringList s_records;
    static inline Logger::WriteFn s_forward = nullptr;
    Logger::WriteFn m_previous;
};


// Points the application-local data folder at a fresh temporary folder.
class TempDataHome
{
public:
    TempDataHome()
        : m_previous(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    ~TempDataHome()
    {
        if (m_previous.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_previous);
    }
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QByteArray m_previous;
    QTemporaryDir m_dir;
};

// Everything written to standard output (or to another descriptor, such as
// standard error) between construction and take().
class StdoutCapture
{
public:
    explicit StdoutCapture(int fd = STDOUT_FILENO)
        : m_fd(fd)
    {
        std::fflush(nullptr);
        m_saved = ::dup(m_fd);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), m_fd);
    }
    ~StdoutCapture() { take(); }

    QByteArray take()
    {
        if (!m_file)
            return m_text;
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            m_text.append(buffer, qsizetype(n));
        std::fclose(m_file);
        m_file = nullptr;
        return m_text;
    }

private:
    int m_fd;
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QByteArray m_text;
};

// Spins the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// A connection of the test's own to logs.db.
class LogsDb
{
public:
    explicit LogsDb(const QString &path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs-inspect"));
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        m_db.open();
    }
    ~LogsDb()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("logs-inspect"));
    }

    QVariant scalar(const QString &sql) const
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    bool exec(const QString &sql) const
    {
        QSqlQuery q(m_db);
        return q.exec(sql);
    }
    QList<QVariantList> rows(const QString &sql) const
    {
        QList<QVariantList> out;
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            return out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i));
            out.append(row);
        }
        return out;
    }
    int count(const QString &where = QString()) const
    {
        const QVariant v = scalar(QStringLiteral("SELECT COUNT(*) FROM logs ") + where);
        return v.isValid() ? v.toInt() : -1;
    }
    bool hasTable(const QString &name) const
    {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(name);
        return q.exec() && q.next() && q.value(0).toInt() == 1;
    }
    QSqlDatabase db() const { return m_db; }

private:
    QSqlDatabase m_db;
};

// A read transaction on a database, held as another program holds it (the
// sqlite3 shell of someone reading the log, a backup): a connection of its
// own, on a thread of its own, that begins a transaction, reads the table
// (which fixes what it sees) and keeps it until released. While it holds,
// nothing written after its read can be checkpointed into the file.
class ReadHold
{
public:
    explicit ReadHold(const QString &path, const char *table = "logs")
        : m_path(QFile::encodeName(path))
        , m_sql(QByteArray("BEGIN; SELECT COUNT(*) FROM ") + table + ';')
        , m_thread([this] { run(); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_begun; });
    }
    ~ReadHold() { release(); }
    ReadHold(const ReadHold &) = delete;
    ReadHold &operator=(const ReadHold &) = delete;

    // Whether its transaction began and read.
    bool isHolding() const
    {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // Ends the transaction and closes the connection.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        sqlite3 *db = nullptr;
        const bool holding = sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                             && sqlite3_exec(db, m_sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        std::unique_lock lock(m_mutex);
        m_begun = true;
        m_holding = holding;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        lock.unlock();
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    const QByteArray m_path;
    const QByteArray m_sql;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_begun = false;
    bool m_holding = false;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace logtest
