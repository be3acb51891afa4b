/*
 * Turns the shift and the terminal's settings into the pieces the kitchen statements are built
 * from, and splits one statement's result among several parents. idPlaceholders() and idValues()
 * both walk departmentIds, so their count and order match when a statement uses the two together.
 */
#include "kitchenfilter.h"

#include <QJsonDocument>
#include <QStringList>
#include <QVariant>

#include "appcore/appenv.h"
#include "services/env/terminalconfig.h"
#include "shared/asyncsqlquery.h"

KitchenFilter KitchenFilter::from(const QString &shiftUuid, const TermianlConfig &config)
{
    KitchenFilter filter;
    filter.shiftUuid = shiftUuid;
    filter.showNonPaidOrders = config.is_show_non_paid_orders;
    filter.groupItems = config.is_group_receipt_item;
    filter.departmentIds = idsOf(config.departmentsId);
    return filter;
}

KitchenFilter KitchenFilter::of(const AppEnv *env)
{
    return from(env->generalShift.value().uuid, env->terminalConfig.value());
}

QList<int> KitchenFilter::idsOf(const QJsonArray &array)
{
    QList<int> ids;
    ids.reserve(array.size());
    // Each element yields one id: [3, "x", 2.5] becomes 3, 0, 0, since toInt() takes only whole
    // numbers.
    for (const QJsonValue &value : array)
        ids.append(value.toInt(0));
    return ids;
}

QString KitchenFilter::paidClause() const
{
    // Relies on the statement naming the order table "o"; the trailing space keeps it apart from
    // the SQL that follows.
    return showNonPaidOrders ? QString() : QStringLiteral("AND o.is_paid = 1 ");
}

// Two ids give "?,?". An empty list gives no marks, so callers leave out the whole IN clause in
// that case.
QString KitchenFilter::idPlaceholders() const
{
    QStringList marks;
    marks.reserve(departmentIds.size());
    for (qsizetype i = 0; i < departmentIds.size(); ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QLatin1Char(','));
}

QVariantList KitchenFilter::idValues() const
{
    QVariantList values;
    values.reserve(departmentIds.size());
    for (int id : departmentIds)
        values.append(id);
    return values;
}

KitchenBatch::KitchenBatch(const SqlResult &result, const QString &keyColumn)
{
    // Every record of the result has the key at one position.
    const int at = result.isEmpty() ? -1 : int(result.at(0).indexOf(keyColumn));
    // Appending keeps the order in which the statement sorted each key's records.
    for (const QSqlRecord &record : result)
        m_records[record.value(at).toString()].append(record);
}

SqlResult KitchenBatch::recordsOf(const QString &key) const
{
    SqlResult result;
    result.rows = m_records.value(key);
    return result;
}

// The keys "a" and "b" become ["a","b"], bound as one value.
QString KitchenBatch::jsonList(const QList<QString> &keys)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(keys))).toJson(QJsonDocument::Compact));
}

SqlResult KitchenBatch::runHere(const KitchenStatement &statement)
{
    return AsyncSQLQuery::exec(statement.sql, statement.values).result();
}
