/*
 * Reads the column names of the database's tables and cuts received change sets down to them.
 * read() builds the map once, and knownOnly() then checks each table's rows against it without
 * touching the database. Arrays are left shared until a row in them has to change, since a set
 * usually fits the schema as it is. The same pass can add up an estimate of the memory the result
 * holds, by the measure valueBytes() defines.
 */
#include "schemacolumns.h"

#include <QJsonArray>
#include <QSqlRecord>

#include "shared/asyncsqlquery.h"

const QStringList &SchemaColumns::messageKeys()
{
    static const QStringList keys{QStringLiteral("updated_by")};
    return keys;
}

SchemaColumns SchemaColumns::read(const QSqlDatabase &db)
{
    // The join gives one record per column, so a table's entry is created by its first column and
    // filled by the following ones. Views are left out by the type test.
    const SqlResult rows = AsyncSQLQuery::run(
        db, QStringLiteral("SELECT m.name, p.name, p.\"notnull\", p.dflt_value IS NULL FROM sqlite_master m "
                           "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    SchemaColumns schema;
    for (const QSqlRecord &row : rows) {
        Table &table = schema.m_tables[row.value(0).toString()];
        const QString column = row.value(1).toString();
        table.names.insert(column);
        table.list << column;
        // A column declared TEXT NOT NULL is listed, while one with NOT NULL DEFAULT 0 is not, as
        // SQLite can fill it in. Names are lowered here only; `names` and `list` keep the declared
        // case.
        if (row.value(2).toInt() == 1 && row.value(3).toInt() == 1)
            table.required << column.toLower();
    }
    return schema;
}

qsizetype SchemaColumns::valueBytes(const QJsonValue &value)
{
    // An estimate by fixed costs: 16 for a value or key, 2 for each UTF-16 unit of text, 32 for an
    // array and 48 for an object. {"id": 5} counts 48 + (16 + 4) + 16 = 84. knownOnly() repeats
    // these figures inline, so a change here must be made there too.
    switch (value.type()) {
    case QJsonValue::String:
        return 16 + 2 * value.toString().size();
    case QJsonValue::Array: {
        qsizetype bytes = 32;
        for (const QJsonValue &element : value.toArray())
            bytes += valueBytes(element);
        return bytes;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        qsizetype bytes = 48;
        for (auto it = object.begin(); it != object.end(); ++it)
            bytes += 16 + 2 * it.key().size() + valueBytes(it.value());
        return bytes;
    }
    default:
        return 16;
    }
}

QJsonObject SchemaColumns::knownOnly(const QJsonObject &changes, QStringList *trimmed, qsizetype *bytes) const
{
    // Starts as a shared copy; only the tables that lose something are replaced in it, while the
    // loop walks the untouched `changes`.
    QJsonObject kept = changes;
    qsizetype total = 48;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString name = it.key();
        total += 16 + 2 * name.size();
        if (!it.value().isArray()) {
            kept.remove(name);
            if (trimmed)
                trimmed->append(name);
            continue;
        }
        const QJsonArray rows = it.value().toArray();
        total += 32;
        // An empty array stays as it is and is not reported as trimmed, even for a table the
        // database does not have.
        if (rows.isEmpty())
            continue;
        const auto table = m_tables.constFind(name);
        if (table == m_tables.constEnd()) {
            kept.insert(name, QJsonArray());
            if (trimmed)
                trimmed->append(name);
            continue;
        }
        const QSet<QString> &columns = table->names;
        // Most rows carry nothing else: the array is copied only when a row
        // has to change.
        QJsonArray current;
        bool changed = false;
        // Starts the replacement array with the rows before the first one that changes. If row 1
        // of three has an unknown key, copyFirst(1) takes row 0, then row 1 is appended cut down
        // and row 2 as received.
        const auto copyFirst = [&](qsizetype count) {
            current = QJsonArray();
            for (qsizetype j = 0; j < count; ++j)
                current.append(rows.at(j));
            changed = true;
        };
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonValue value = rows.at(i);
            // Nothing is appended for this element, which is what takes it out; the copy must
            // still be started, or the received array would be kept with it.
            if (!value.isObject()) {
                if (!changed)
                    copyFirst(i);
                continue;
            }
            const QJsonObject row = value.toObject();
            // The row's keys that are columns, found without reading its
            // keys (which would copy each one): any other key is unknown.
            qsizetype known = 0;
            qsizetype rowBytes = 48;
            // The match is case-sensitive: a key "UUID" does not count as the column "uuid".
            for (const QString &column : table->list) {
                const auto found = row.constFind(column);
                if (found == row.constEnd())
                    continue;
                ++known;
                if (!bytes)
                    continue;
                rowBytes += 16 + 2 * column.size();
                // Strings are read only for their length; numbers and the
                // like count as they are.
                const QJsonValueConstRef cell = found.value();
                if (cell.isString())
                    rowBytes += 16 + 2 * cell.toString().size();
                else if (cell.isArray() || cell.isObject())
                    rowBytes += valueBytes(cell);
                else
                    rowBytes += 16;
            }
            // A message key that is also a column was counted above. Counting it twice would hide
            // an unknown key: {uuid, updated_by, foo} would reach 3 of 3 and pass whole.
            for (const QString &key : messageKeys()) {
                const auto found = row.constFind(key);
                if (found == row.constEnd() || columns.contains(key))
                    continue;
                ++known;
                if (bytes)
                    rowBytes += 16 + 2 * key.size() + valueBytes(found.value());
            }
            // Keys in an object are unique, so the counts are equal exactly when each key of the
            // row was recognized.
            const bool unknown = known != row.size();
            total += rowBytes;
            if (unknown && !changed)
                copyFirst(i);
            // While no row has changed, the received array already stands in `kept` and nothing
            // needs collecting.
            if (!changed)
                continue;
            if (!unknown) {
                current.append(row);
                continue;
            }
            QJsonObject only;
            for (auto key = row.begin(); key != row.end(); ++key) {
                if (columns.contains(key.key()) || messageKeys().contains(key.key()))
                    only.insert(key.key(), key.value());
            }
            current.append(only);
        }
        if (changed) {
            // Also reached when no row is left, which leaves the table with an empty array.
            kept.insert(name, current);
            if (trimmed)
                trimmed->append(name);
        }
    }
    if (bytes)
        *bytes = total;
    return kept;
}
