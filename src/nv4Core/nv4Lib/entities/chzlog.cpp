/*
 * Carries one log record between database rows, SQL text, bound values and JSON. The request id,
 * timestamp and code are written as text even when empty, while an empty inst or version becomes
 * NULL. columns(), toRow() and rowValues() share one field order and must change together.
 */
#include "chzlog.h"

namespace {

QString literal(const EntityValueHelpers &h, const QString &s)
{
    return QLatin1Char('\'') + h.escapeSql(s) + QLatin1Char('\'');
}

// A text that binds as a text, also when empty.
QVariant text(const QString &s)
{
    // Qt's SQL drivers bind a null QString as NULL, so it is swapped for an empty, non-null one,
    // matching the '' that literal() writes.
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

// A missing key or a value of another type gives a null string; the number 5 is not turned into
// "5".
QString jsonText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    return v.isString() ? v.toString() : QString();
}

} // namespace

// Only construction trims the code; fromRow() and fromJson() keep it as they find it.
ChzLog::ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code,
               const QString &inst, const QString &version)
    : req_id(req_id)
    , req_timestamp(req_timestamp)
    , code(code.trimmed())
    , inst(inst)
    , version(version)
{
}

ChzLog::ChzLog(const QString &req_id, long long req_timestamp, const QString &code,
               const QString &inst, const QString &version)
    : ChzLog(req_id, QString::number(req_timestamp, 10), code, inst, version)
{
}

// The base is default-constructed and is_sync is not in the list, so neither uuid nor is_sync is
// taken from the source.
ChzLog::ChzLog(const ChzLog &other)
    : SyncEntity()
    , req_id(other.req_id)
    , req_timestamp(other.req_timestamp)
    , code(other.code)
    , inst(other.inst)
    , version(other.version)
{
}

void ChzLog::fromRow(const QSqlRecord &row)
{
    req_id = rowField(row, QStringLiteral("req_id")).toString();
    req_timestamp = rowField(row, QStringLiteral("req_timestamp")).toString();
    code = rowField(row, QStringLiteral("code")).toString();
    inst = rowField(row, QStringLiteral("inst")).toString();
    version = rowField(row, QStringLiteral("version")).toString();
    is_sync = rowField(row, QStringLiteral("is_sync")).toBool();
}

QStringList ChzLog::columns() const
{
    return {QStringLiteral("req_id"), QStringLiteral("req_timestamp"), QStringLiteral("code"),
            QStringLiteral("inst"), QStringLiteral("version"), QStringLiteral("is_sync")};
}

QString ChzLog::toRow() const
{
    // With req_id r1, timestamp 17, code c, no inst, version 2 and is_sync false, the tuple is
    // ('r1', '17', 'c', NULL, '2', 0).
    const QStringList values{literal(*this, req_id),
                             literal(*this, req_timestamp),
                             literal(*this, code),
                             rowValue(inst),
                             rowValue(version),
                             is_sync ? QStringLiteral("1") : QStringLiteral("0")};
    return QLatin1Char('(') + values.join(QLatin1String(", ")) + QLatin1Char(')');
}

QVariantList ChzLog::rowValues() const
{
    return {text(req_id), text(req_timestamp), text(code), bindValue(inst), bindValue(version),
            QVariant(qint64(is_sync ? 1 : 0))};
}

QJsonObject ChzLog::toJson() const
{
    QJsonObject json;
    // Empty texts go out as empty JSON strings, not as the null that jsonValue() would give.
    json.insert(QStringLiteral("req_id"), req_id);
    json.insert(QStringLiteral("req_timestamp"), req_timestamp);
    json.insert(QStringLiteral("code"), code);
    json.insert(QStringLiteral("inst"), inst);
    json.insert(QStringLiteral("version"), version);
    json.insert(QStringLiteral("is_sync"), is_sync);
    return json;
}

void ChzLog::fromJson(const QJsonObject &json)
{
    req_id = jsonText(json, QStringLiteral("req_id"));
    req_timestamp = jsonText(json, QStringLiteral("req_timestamp"));
    code = jsonText(json, QStringLiteral("code"));
    inst = jsonText(json, QStringLiteral("inst"));
    version = jsonText(json, QStringLiteral("version"));
    const QJsonValue s = json.value(QStringLiteral("is_sync"));
    // Only a JSON true sets the flag; a number 1 or a missing key clears it, whereas fromRow()
    // accepts a stored 1.
    is_sync = s.isBool() && s.toBool();
}
