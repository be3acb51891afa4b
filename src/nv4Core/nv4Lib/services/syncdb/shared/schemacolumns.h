#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The columns of the database's tables, as pragma_table_info gives them,
// read once on a worker's connection and then used on any thread (a copy is
// read-only). The received-change applier keeps only these columns of a
// received row before the row is stored, handed on, set aside or relayed.
class SchemaColumns
{
public:
    struct Table
    {
        // The column names, as declared.
        QSet<QString> names;
        // The same, as a list.
        QStringList list;
        // The columns that must hold a value: NOT NULL without a default
        // (lower case).
        QStringList required;
    };

    // Reads every table of the connection's main database. Throws
    // DBException.
    static SchemaColumns read(const QSqlDatabase &db);

    bool isEmpty() const { return m_tables.isEmpty(); }
    bool hasTable(const QString &table) const { return m_tables.contains(table); }
    // The table's columns; empty for a table the database does not have.
    Table table(const QString &table) const { return m_tables.value(table); }

    // The keys a row of a change set carries beside its columns, as the
    // terminals' exchange sends them: "updated_by", the user who made the
    // change (the outbox row's, which the receiving terminal queues it
    // with for its own upload).
    static const QStringList &messageKeys();

    // The change set (table name -> array of rows) holding only what the
    // tables can store: each row keeps the keys that are columns of its
    // table (and the messageKeys()); a row that is not an object, the rows of a table the database
    // does not have and a value that is not an array are taken out (a table
    // whose rows all went stays as an empty array). The tables that lost
    // something go to `trimmed`. A row that loses nothing is the received
    // one, shared, not a copy.
    // `bytes`, when given, receives about the memory what is kept holds
    // (valueBytes() of it), counted on the same pass.
    QJsonObject knownOnly(const QJsonObject &changes, QStringList *trimmed, qsizetype *bytes = nullptr) const;

    // About the memory a JSON value holds, in bytes.
    static qsizetype valueBytes(const QJsonValue &value);

private:
    QHash<QString, Table> m_tables;
};
