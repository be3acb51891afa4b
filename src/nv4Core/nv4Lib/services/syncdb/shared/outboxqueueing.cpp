/*
 * Turns a received change set into new outbox rows, leaving out what the outbox already holds. The
 * set is first flattened into a list in upload order, and queue() then takes a range of that list,
 * so a caller can work through it in parts. For its range queue() reads the stored outbox rows of
 * the same records, brings both sides to one comparable form (table, body, updated_by) and inserts
 * the remaining rows in a single call. The number reader at the end is shared by the updated_by
 * and updated_at conversions.
 */
#include "outboxqueueing.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

#include "entities/sync.h"
#include "models/syncmodel.h"
#include "services/syncdb/shared/syncaside.h"
#include "shared/asyncsqlquery.h"

namespace OutboxQueueing {

namespace {

// What the upload carries of a row: its body with its updated_by.
QJsonObject uploadFields(QJsonObject body, qint32 updatedBy)
{
    // The outbox stores updated_by in its own column while a received row has it in its body.
    // Writing it over the body's key gives both sides one form, so that they compare equal.
    body.insert(QStringLiteral("updated_by"), updatedBy);
    return body;
}

qint32 updatedByOf(const QJsonObject &row)
{
    // A missing, fractional or non-numeric updated_by reads as 0, as a NULL column does through
    // toInt() on the stored side.
    return qint32(integral(row.value(QStringLiteral("updated_by")), std::numeric_limits<qint32>::min(),
                           std::numeric_limits<qint32>::max()));
}

} // namespace

const QStringList &tables()
{
    // The order of this list is the order in which rowsOf() emits rows, and so the order in which
    // queue() hands them to the model.
    static const QStringList names = {"shift", "shift_amount", "shift_transaction", "order", "receipt",
                                      "receipt_item", "receipt_item_status_at", "receipt_item_recipe_change",
                                      "receipt_payment", "client", "menu", "keg", "keg_action", "kkt", "kkt_task",
                                      "printer", "acquiring", "scanner", "scale", "order_screen_app"};
    return names;
}

bool hasRows(const QJsonObject &set)
{
    return std::any_of(tables().cbegin(), tables().cend(),
                       [&set](const QString &table) { return !set.value(table).toArray().isEmpty(); });
}

QList<Row> rowsOf(const QJsonObject &set)
{
    QList<Row> all;
    for (const QString &table : tables()) {
        if (!set.contains(table))
            continue;
        for (const QJsonValue &element : set.value(table).toArray())
            all.append({table, element.toObject()});
    }
    return all;
}

void queue(SyncModel &model, const QList<Row> &rows, qsizetype from, qsizetype to)
{
    if (from >= to || model.isReadOnly())
        return;
    // Upload fields of the rows queued for the server, waiting or sent, per
    // record of these rows.
    QHash<QString, QList<Row>> waiting;
    // Each record is listed once, however many rows it has in the range, and gets its entry in
    // `waiting` now, so that the lookups below find a list even when the outbox holds nothing for
    // it.
    QStringList entities;
    for (qsizetype i = from; i < to; ++i) {
        const QString entity = rows.at(i).second.value(QStringLiteral("uuid")).toString();
        if (!waiting.contains(entity)) {
            waiting.insert(entity, {});
            entities << entity;
        }
    }
    // Looked up by entity: the index on is_sync would read every row
    // waiting for the server (the whole outbox while the server is away)
    // once for each group of every received set.
    SyncAside::inGroups(entities, [&](const QString &marks, const QVariantList &values) {
        const SqlResult result = AsyncSQLQuery::exec(QStringLiteral("SELECT entity_uuid, name, body, updated_by FROM sync "
                                                                    "WHERE entity_uuid IN (%1) ORDER BY id")
                                                         .arg(marks),
                                                     values)
                                     .result();
        for (const QSqlRecord &record : result) {
            auto found = waiting.find(record.value(0).toString());
            if (found == waiting.end())
                continue;
            // The table name is part of the comparison, so rows of two tables that share a uuid
            // are not taken for duplicates. Bodies are compared as parsed objects, so the key
            // order of the stored text does not matter.
            const Row fields{record.value(1).toString(),
                             uploadFields(QJsonDocument::fromJson(record.value(2).toByteArray()).object(),
                                          record.value(3).toInt())};
            // A group repeats its first key to fill up: each stored row once.
            if (!found->contains(fields))
                found->append(fields);
        }
    });
    QList<Sync> queued;
    for (qsizetype i = from; i < to; ++i) {
        const QString &table = rows.at(i).first;
        const QJsonObject &row = rows.at(i).second;
        const qint32 updatedBy = updatedByOf(row);
        const Row fields{table, uploadFields(row, updatedBy)};
        QList<Row> &known = waiting[row.value(QStringLiteral("uuid")).toString()];
        if (known.contains(fields))
            continue;
        // Noted before the insert so that a repeat within the same range is caught too: of two
        // equal rows in one set, the second finds the first here and is skipped.
        known.append(fields);
        Sync sync;
        // The outbox row gets an identity of its own; entity_uuid ties it to the record, which may
        // have many outbox rows.
        sync.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        sync.entity_uuid = row.value(QStringLiteral("uuid")).toString();
        sync.name = table;
        // The row is stored as received; the form made by uploadFields() serves the comparison
        // only.
        sync.body = row;
        sync.is_sync = false;
        sync.updated_by = updatedBy;
        sync.updated_at = integral(row.value(QStringLiteral("updated_at")), std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max());
        queued << sync;
    }
    // Waiting here completes the insert before control returns to the caller, whose transaction it
    // belongs to.
    if (!queued.isEmpty())
        model.insert(queued).waitForFinished();
}

qint64 integral(const QJsonValue &value, qint64 min, qint64 max, qint64 fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    // 1.5 fails the trunc() test and 3000000000 fails the range of a qint32; both give the
    // fallback.
    if (std::trunc(d) != d || d < double(min) || d > double(max))
        return fallback;
    // The double served only for the checks. Past 2^53 it loses digits (9007199254740993 becomes
    // ...992), so the result is read as an integer from the value itself.
    return value.toInteger(qint64(d));
}

} // namespace OutboxQueueing
