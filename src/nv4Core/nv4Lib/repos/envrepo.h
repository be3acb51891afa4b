#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>

// Single values of the key/value table `config` (key, value, updated_at).
// The key is unique and a second write under it replaces the row, so every
// insert is an upsert. Static operations only; every value is bound.
class ENVRepo : public QObject
{
    Q_OBJECT
public:
    explicit ENVRepo(QObject *parent = nullptr);

public Q_SLOTS:
    // Stores `value` under `name` with the current time, on the calling
    // thread's connection. A number is stored as its decimal text. A null
    // value is refused by the table. Throws DBException.
    static void insertENV(const QString &name, const QVariant &value);
    // The text stored under `name`, or a null string when there is none.
    // Runs on the calling thread's connection. Throws DBException.
    static QString selectENV(const QString &name);

    // The same write through the asynchronous executor (on the pool from the
    // GUI thread, at once elsewhere). A value whose type converts to a JSON
    // object is stored as its compact JSON text, anything else as its text
    // form (a null value as an empty text). Failures reach the future.
    static QFuture<void> asyncInsertENV(const QString &name, const QVariant &value);
    // The stored value as the database gives it, or an invalid variant when
    // the key is not stored.
    static QFuture<QVariant> asyncSelectENV(const QString &name);
};
