#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes JSON rows received from the server or from a peer into the local
// table of the same name, driven by the columns the local table really has:
// keys the schema does not know are ignored, columns a row does not carry
// take the stored record's values (NULL when the record is new; a missing
// updated_at stays NULL, so such a row never overwrites). The four
// tables that terminals change concurrently ("order", "receipt",
// "receipt_item", "receipt_item_recipe_change") keep a stored row whose
// updated_at is newer than the incoming one; the register journal
// ("kkt_task") keeps one that is newer or as new (only a strictly newer copy
// replaces it); every other table takes a plain insert and its schema
// decides what a uuid conflict does.
// A row that cannot be written (a constraint, a missing required value, a
// value of a wrong type) is set aside (SyncAside) with one warning naming
// its table, uuid and reason, and the other rows are written; a later copy
// of the record joins the row set aside. When the joined copy cannot be
// written either, the later copy is written on its own (the stored values
// filling what it lacks) and the row set aside stays, without the values
// the written copy superseded. One call is one transaction.
class TablesUpdater
{
public:
    // The updater of the peer exchange: its map names the tables a peer may
    // ask for and send, and failures are logged under "[SYNCDB]".
    TablesUpdater();
    // An updater that accepts the given local tables and logs under the tag.
    TablesUpdater(const QString &logTag, const QStringList &tables);

    // Remote table name to local table name (a copy).
    QMap<QString, QString> getRemoteToLocalTableNames() const;

    // Writes the rows into the table; a table outside this updater's tables or
    // missing from the schema, and an empty array, write nothing. Rows that
    // cannot be written are set aside. Throws the database's exception when
    // the transaction itself fails; nothing of the call stays then.
    void updateTable(const QString &table, const QJsonArray &rows) const;

    // The table's column names in declaration order; empty for a missing table.
    QList<QString> tableColumnNames(const QString &table) const;
    // The values of one row in column order, as they are bound: whole numbers
    // as 64-bit integers, booleans as 1 or 0, absent keys and null as NULL.
    // In an upsert table fractional numbers keep 6 significant digits and an
    // array or object value cannot be written (throws AppException); elsewhere
    // fractions keep full precision and arrays/objects are stored as JSON text.
    QVariantList valuesPlaceholder(const QList<QString> &columns, const QJsonObject &row, bool upsert) const;
    // The assignment list of the upsert: every column but updated_at takes the
    // incoming value, then "updated_at = excluded.updated_at".
    QString conflictPlaceholder(const QList<QString> &columns) const;
    // Groups of bind markers, e.g. (?,?,?),(?,?,?) for 3 columns and 2 rows.
    QString sqlPlaceholder(int columns, int rows) const;

    static bool isUpsertTable(const QString &table);

private:
    // The stored record's values for the columns the row does not carry.
    static void fillFromStored(const QSqlDatabase &db, const QString &table, const QString &keyColumn,
                               const QString &key, const QList<QString> &columns, const QJsonObject &row,
                               QVariantList *values);

    QString m_logTag;
    QMap<QString, QString> m_tables;
};
