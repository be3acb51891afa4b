#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "entities/baseentity.h"
#include "shared/asyncsqlquery.h"

// The SQL of the local device tables ("kkt": fiscal registers, "printer":
// printers). Every row has `uuid` (replaced on conflict), `terminal_user_id`
// (NULL for a device shared by every terminal user) and `deleted_at` (NULL
// while the device is live). Static operations only; every value is bound
// and a table name is accepted only when it is one of deviceTables().
//
// Each operation returns the executor's future (rows for asyncSelect, none
// for the others): on the pool from the GUI thread, at once on any other
// thread's connection. A failed statement, an unknown table or a bad call
// ends the future with a DBException; nothing is logged here.
class DeviceRepo : public QObject
{
    Q_OBJECT
public:
    explicit DeviceRepo(QObject *parent = nullptr);

    // The tables the repository serves: "kkt" and "printer".
    static const QStringList &deviceTables();

    // Deletes every row of the table.
    static QFuture<SqlResult> asyncClear(const QString &table);
    // The live rows (deleted_at NULL) of the terminal user and those of no
    // terminal user, every column.
    static QFuture<SqlResult> asyncSelect(const QString &table, qint32 terminalUserId);
    // Deletes for good every row whose deleted_at is set.
    static QFuture<SqlResult> asyncRemoveDeleted(const QString &table);
    // Deletes the row with the uuid.
    static QFuture<SqlResult> asyncRemove(const QString &table, const QString &uuid);
    // Writes every column of the record into its row (found by the record's
    // uuid). A uuid that is not stored changes nothing.
    static QFuture<SqlResult> asyncUpdate(const SyncEntity *record);
    // Inserts the records (all of one table) in one statement; a record
    // whose uuid is stored replaces that row. An empty list fails.
    static QFuture<SqlResult> asyncInsert(const QList<SyncEntity *> &records);
};
