/*
 * Weighs outbox rows by serialising them to compact JSON. Both list functions add up what
 * rowBytes() gives, so they agree on a row's size.
 */
#include "wirebudget.h"

#include <QJsonDocument>

namespace WireBudget {

qsizetype rowBytes(const Sync &row)
{
    // As WebSocketTaskBuilder::syncData() writes it.
    QJsonObject body = row.body;
    body.insert(QStringLiteral("updated_by"), row.updated_by);
    qsizetype bytes = QJsonDocument(body).toJson(QJsonDocument::Compact).size() + 1;
    if (!row.held.isEmpty()) {
        // "uuid":{...}, under its table; the record's uuid is the row's
        // body's, or its entity's.
        const QJsonValue uuid = row.body.value(QLatin1String("uuid"));
        const qsizetype uuidBytes = (uuid.isString() ? uuid.toString() : row.entity_uuid).toUtf8().size();
        // The 4 are two quotes, a colon and a comma: a 36-byte uuid adds 40.
        bytes += QJsonDocument(row.held).toJson(QJsonDocument::Compact).size() + uuidBytes + 4;
    }
    return bytes;
}

qsizetype rowsBytes(const QList<Sync> &rows)
{
    qsizetype bytes = 0;
    for (const Sync &row : rows)
        bytes += rowBytes(row);
    return bytes;
}

qsizetype fitting(const QList<Sync> &rows, qsizetype budget)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        bytes += rowBytes(rows.at(i));
        // A total equal to the budget still fits. Sizes 40, 50 and 30 against 100 pass it at index
        // 2, so 2 rows fit.
        if (bytes > budget)
            return i;
    }
    return rows.size();
}

} // namespace WireBudget
