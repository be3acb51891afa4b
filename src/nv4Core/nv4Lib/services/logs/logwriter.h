#pragma once

#include "shared/asyncsqlquery.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class LogMigration;

// Owns the log database logs.db (in the application-local data folder), in
// which log records wait for their upload.
//
// Records handed to write() are stored off the caller's thread, on the
// global thread pool, through that thread's own log connection; records
// written before the first start() are kept and stored once it has run.
// The tables are created again whenever they are found missing. Nothing
// here reports an error, and nothing here waits for room: a record that
// cannot be stored (a full disk) is dropped, and the number dropped is
// written as a record of its own, "[LOGS] op=store status=dropped count=N",
// with the next records that are stored.
//
// Each record's text is bounded (Logger::recordLimit). The database is
// kept under a cap (maxBytes()): once its records take more, the oldest go
// first, whether uploaded or not, until they take three quarters of it, and
// the freed pages are given back to the disk; the write-ahead log is kept
// short as well.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    // The cap used when none (or one of 0 or less) is set: 64 MB.
    static constexpr qint64 defaultMaxBytes = 64 * 1024 * 1024;
    // The write-ahead log is cut back to this size whenever it is reset.
    static constexpr qint64 walLimitBytes = 4 * 1024 * 1024;

    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override;

    static QString connectionName() { return QStringLiteral("logs_connection"); }
    // The path of logs.db.
    static QString databasePath();

    bool isStarted() const;
    // Records handed over and not stored yet.
    int pendingCount() const;

    // The cap of the database's records, in bytes; 0 or less sets the
    // default. Takes effect with the next records stored.
    void setMaxBytes(qint64 bytes);
    qint64 maxBytes() const;
    // Records dropped (no room) and not yet counted in a stored record.
    int droppedCount() const;

    // True on a thread while it stores log records (messages raised there
    // must not be stored again).
    static bool inStoreTask();

public Q_SLOTS:
    // Opens the file, registers it for the per-thread connections, compacts
    // it (once per writer) and brings its schema up to date.
    void start();
    // Stores one record; an empty text stores nothing.
    void write(QString str, QString className, QString functionName, int lineNumber, int lvl);
    // At most limit unsent rows (all columns of `logs`).
    QFuture<SqlResult> read(int limit);
    QFuture<SqlResult> read();
    // Marks the rows with these ids as uploaded.
    QFuture<void> synced(QList<int> ids);
    // Undoes every migration, last first, in one transaction: drops the log
    // tables. False when the database is not open or a step fails; then
    // nothing was dropped.
    bool clear();

private:
    struct State;
    std::shared_ptr<State> m_state;
    QSqlDatabase m_db;
    bool m_vacuumed = false;
};
