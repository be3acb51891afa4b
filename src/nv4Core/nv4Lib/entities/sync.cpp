/*
 * Converts an outbox record between its database row, its fields and a JSON object. Both readers
 * overwrite all eight column fields, so nothing of an earlier content remains in them, but neither
 * touches held, which the JSON output leaves out too.
 */
#include "sync.h"

#include <QJsonDocument>
#include <QJsonValue>

QString Sync::tableName() const
{
    return QStringLiteral("sync");
}

bool Sync::isValid() const
{
    return id != 0;
}

void Sync::fromRow(const QSqlRecord &row)
{
    const auto field = [&row](const char *column) {
        return BaseEntity::rowField(row, QLatin1String(column));
    };
    id = field("id").toULongLong();
    uuid = field("uuid").toString();
    entity_uuid = field("entity_uuid").toString();
    name = field("name").toString();
    // Text that is not JSON, or is a JSON array, yields an empty object here instead of an error.
    body = QJsonDocument::fromJson(field("body").toString().toUtf8()).object();
    is_sync = field("is_sync").toBool();
    updated_by = field("updated_by").toInt();
    updated_at = field("updated_at").toLongLong();
}

QJsonObject Sync::toJson() const
{
    // The id goes out as text because a reader that holds JSON numbers as doubles loses digits
    // above 2^53.
    return QJsonObject{
        {QStringLiteral("id"), QString::number(id)},
        {QStringLiteral("uuid"), uuid},
        {QStringLiteral("entity_uuid"), entity_uuid},
        {QStringLiteral("name"), name},
        {QStringLiteral("body"), body},
        {QStringLiteral("is_sync"), is_sync},
        {QStringLiteral("updated_by"), updated_by},
        {QStringLiteral("updated_at"), updated_at},
    };
}

void Sync::fromJson(const QJsonObject &json)
{
    const auto text = [&json](const char *key) {
        const QJsonValue v = json.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    const auto integer = [&json](const char *key) -> qint64 {
        const QJsonValue v = json.value(QLatin1String(key));
        // A number with a fraction, such as 1.5, also gives 0, since toInteger() accepts whole
        // values only.
        return v.isDouble() ? v.toInteger() : 0;
    };

    id = quint64(integer("id"));
    uuid = text("uuid");
    entity_uuid = text("entity_uuid");
    name = text("name");
    const QJsonValue b = json.value(QLatin1String("body"));
    body = b.isObject() ? b.toObject() : QJsonObject();
    const QJsonValue s = json.value(QLatin1String("is_sync"));
    is_sync = s.isBool() && s.toBool();
    const QJsonValue by = json.value(QLatin1String("updated_by"));
    updated_by = by.isDouble() ? by.toInt() : 0;
    updated_at = integer("updated_at");
}
