#pragma once

#include <QSqlDatabase>

#include <functional>

// A write transaction on one connection, opened with BEGIN IMMEDIATE.
// Begin and commit throw DBException on failure; an open transaction that
// is neither committed nor rolled back is rolled back on destruction.
//
// Work that must happen only if the transaction really commits (the
// outbox's count and announcements) is kept with afterCommit() and run by
// commit() once COMMIT has returned success. SQLite's own commit hook is no
// place for it: it runs before the commit is written, and a COMMIT that then
// fails (a full disk: "database or disk is full") rolls the transaction back.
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

    // Keeps `task` for the transaction open on `db` (a connection of the
    // calling thread) and returns true; false, keeping nothing, when no
    // transaction is open there (a change made now is final at once).
    //
    // The kept tasks run on this thread, in the order kept, inside commit()
    // right after COMMIT has returned success (the connection is free
    // again). A transaction that ends any other way drops them unrun: a
    // rollback, a COMMIT that fails, and a rollback SQLite makes by itself
    // after an error (a full disk in the middle of a statement). So does
    // the next begin() on the connection when its last transaction ended
    // other than through SqlTransaction. A savepoint rolled back inside the
    // transaction takes nothing back: keep no task for work done inside one.
    // Tasks must not throw (one that does is logged; the commit stands).
    static bool afterCommit(const QSqlDatabase &db, std::function<void()> task);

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
