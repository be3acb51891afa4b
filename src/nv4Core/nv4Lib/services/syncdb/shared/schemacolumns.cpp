#include "schemacolumns.h"

#include <QJsonArray>
#include <QSqlRecord>

#include "shared/asyncsqlquery.h"

SchemaColumns SchemaColumns::read(const QSqlDatabase &db)
{
    const SqlResult rows = AsyncSQLQuery::run(
        db, QStringLiteral("SELECT m.name, p.name, p.\"notnull\", p.dflt_value IS NULL FROM sqlite_master m "
                           "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    SchemaColumns schema;
    for (const QSqlRecord &row : rows) {
        Table &table = schema.m_tables[row.value(0).toString()];
        const QString column = row.value(1).toString();
        table.names.insert(column);
        if (row.value(2).toInt() == 1 && row.value(3).toInt() == 1)
            table.required << column.toLower();
    }
    return schema;
}

QJsonObject SchemaColumns::knownOnly(const QJsonObject &changes, QStringList *trimmed) const
{
    QJsonObject kept = changes;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString name = it.key();
        if (!it.value().isArray()) {
            kept.remove(name);
            if (trimmed)
                trimmed->append(name);
            continue;
        }
        const QJsonArray rows = it.value().toArray();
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
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonValue value = rows.at(i);
            if (!value.isObject()) {
                if (!changed) {
                    current = QJsonArray();
                    for (qsizetype j = 0; j < i; ++j)
                        current.append(rows.at(j));
                    changed = true;
                }
                continue;
            }
            const QJsonObject row = value.toObject();
            bool unknown = false;
            for (auto key = row.begin(); key != row.end() && !unknown; ++key)
                unknown = !columns.contains(key.key());
            if (unknown && !changed) {
                current = QJsonArray();
                for (qsizetype j = 0; j < i; ++j)
                    current.append(rows.at(j));
                changed = true;
            }
            if (!changed)
                continue;
            if (!unknown) {
                current.append(row);
                continue;
            }
            QJsonObject known;
            for (auto key = row.begin(); key != row.end(); ++key) {
                if (columns.contains(key.key()))
                    known.insert(key.key(), key.value());
            }
            current.append(known);
        }
        if (changed) {
            kept.insert(name, current);
            if (trimmed)
                trimmed->append(name);
        }
    }
    return kept;
}
