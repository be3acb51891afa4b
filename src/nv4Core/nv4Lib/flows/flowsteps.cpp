/*
 * Looks up the stored change times of many records by uuid, one SELECT per chunk, merged into one
 * hash.
 */
#include "flowsteps.h"

#include <QSqlRecord>

#include "shared/asyncsqlquery.h"

namespace FlowSteps {

QHash<QString, qint64> storedTimes(const QString &table, const QList<QString> &uuids)
{
    // Well below SQLite's limit of bound values in one statement.
    constexpr qsizetype chunk = 500;
    // With 1200 uuids the loop runs three times, for 500, 500 and 200; an empty list runs no
    // statement.
    QHash<QString, qint64> times;
    for (qsizetype from = 0; from < uuids.size(); from += chunk) {
        const QList<QString> part = uuids.mid(from, chunk);
        QVariantList values;
        values.reserve(part.size());
        for (const QString &uuid : part)
            values.append(uuid);
        // Three uuids give "?,?,?," and dropping the last comma leaves "?,?,?", one mark per bound
        // value.
        const QString marks = QStringLiteral("?,").repeated(part.size()).chopped(1);
        const SqlResult rows = await(QFuture<SqlResult>(AsyncSQLQuery::exec(
            QStringLiteral("SELECT uuid, updated_at FROM `%1` WHERE uuid IN (%2)").arg(table, marks), values)));
        for (const QSqlRecord &row : rows)
            times.insert(row.value(0).toString(), row.value(1).toLongLong());
    }
    return times;
}

} // namespace FlowSteps
