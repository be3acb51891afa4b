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
// here reports an error: a record that cannot be stored is lost.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override;

    static QString connectionName() { return QStringLiteral("logs_connection"); }
    // The path of logs.db.
    static QString databasePath();

    bool isStarted() const;
    // Records handed over and not stored yet.
    int pendingCount() const;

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
