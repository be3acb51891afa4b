#pragma once

#include <QHash>
#include <QJsonArray>
#include <QSqlRecord>
#include <QList>
#include <QString>
#include <QVariantList>

class AppEnv;
class TermianlConfig;

// What the kitchen's statements select by: the current general shift and
// the terminal's switches, read afresh for every refresh.
struct KitchenFilter
{
    QString shiftUuid;
    bool showNonPaidOrders = false;
    bool groupItems = true;
    // The departments this terminal cooks for; empty means all.
    QList<int> departmentIds;

    static KitchenFilter from(const QString &shiftUuid, const TermianlConfig &config);
    // The environment's current general shift and terminal configuration.
    static KitchenFilter of(const AppEnv *env);

    // Each element as a whole number; anything else counts as 0.
    static QList<int> idsOf(const QJsonArray &array);

    // "AND o.is_paid = 1 " unless the terminal shows unpaid orders.
    QString paidClause() const;
    // One "?" per department id, separated by commas.
    QString idPlaceholders() const;
    QVariantList idValues() const;
};

// An SQL text with the values bound to its placeholders, in order.
struct KitchenStatement
{
    QString sql;
    QVariantList values;
};

struct SqlResult;

// The lists of several parents read by one statement: the records split by
// the text of one column, each key's records in the order read.
class KitchenBatch
{
public:
    KitchenBatch() = default;
    KitchenBatch(const SqlResult &result, const QString &keyColumn);

    // The records of `key` (none when the statement listed none).
    SqlResult recordsOf(const QString &key) const;

    // The keys as one JSON array, the single value that a statement reads
    // back with json_each(): one bound value however many keys.
    static QString jsonList(const QList<QString> &keys);

    // Runs the statement at once on the calling thread's connection (a
    // pool thread: the fill step of a parent); a failure is thrown.
    static SqlResult runHere(const KitchenStatement &statement);

private:
    QHash<QString, QList<QSqlRecord>> m_records;
};
