#pragma once

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

class QNetworkAccessManager;
struct sqlite3;

// Hands every thread its own connection to the main and the log database.
// The GUI thread uses Qt's default connection (opened by the database
// service); any other thread gets a connection named after its QThread,
// closed and removed when that thread ends.
class ThreadStorage
{
public:
    static ThreadStorage *instance();

    void setDatabase(const QSqlDatabase &db);
    void setLogDatabase(const QSqlDatabase &db);

    QSqlDatabase database();
    QSqlDatabase logDatabase();

    bool hasDatabase() const;
    bool hasLogDatabase() const;

    QString databaseName() const;
    QString logDatabaseName() const;

    // The one network access manager of the process (GUI thread only).
    static QNetworkAccessManager *qnam();

    // Busy timeout in milliseconds set on every connection.
    static constexpr int busyTimeoutMs = 10000;

    // Sets the connect options every connection of the system uses
    // (busy timeout); call before open().
    static void prepareConnection(QSqlDatabase &db);
    // Applies the per-connection pragmas (WAL journal, busy timeout) to an
    // open connection; a connection waiting for the write lock tries again
    // every millisecond or less until the busy timeout has passed.
    static void applyPragmas(QSqlDatabase &db);
    // Makes an open connection wait for a lock in the same short steps for
    // up to `boundMs` (0: not at all), as applyPragmas() makes it wait up
    // to the busy timeout.
    static void setLockWait(sqlite3 *connection, int boundMs);

    ThreadStorage() = default;
    ~ThreadStorage();

private:
    // The registered files: set on the GUI thread (the database service,
    // the log writer), read by every thread that opens its connection.
    mutable QMutex m_mutex;
    QString m_hostName;
    QString m_dbName;
    QString m_logHostName;
    QString m_logDbName;
};
