#pragma once

#include <QSqlDatabase>

// A write transaction on one connection, opened with BEGIN IMMEDIATE.
// Begin and commit throw DBException on failure; an open transaction that
// is neither committed nor rolled back is rolled back on destruction.
class SqlTransaction
{
public:
    // Uses the calling thread's main connection when none is given.
    SqlTransaction();
    explicit SqlTransaction(QSqlDatabase db);
    ~SqlTransaction();

    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    void begin();
    void commit();
    void rollback();

    bool isActive() const { return m_active; }
    QSqlDatabase database() const { return m_db; }

    // Whether a transaction is open on the connection (SQLite autocommit off).
    static bool isOpen(const QSqlDatabase &db);

    // How many connections of this process are in begin() now, waiting for
    // the write lock. A long writer that works in short transactions (the
    // received-change applier) lets them go first between two of its own.
    static int waitingWriters();
    // Waits until no connection is in begin(), at most `maxMs`; true when
    // none is.
    static bool waitForNoWaitingWriters(int maxMs);

private:
    QSqlDatabase m_db;
    bool m_active = false;
};
