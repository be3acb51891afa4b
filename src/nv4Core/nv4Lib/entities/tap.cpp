#include "tap.h"

namespace {

qint64 timeOf(const QVariant &v)
{
    bool ok = false;
    const qint64 n = static_cast<qint64>(v.toULongLong(&ok));
    return ok ? n : 0;
}

QString quotedText(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

Tap::Tap(const Tap &other)
    : SyncEntity()
    , id(other.id)
    , name(other.name)
    , created_by(other.created_by)
    , created_at(other.created_at)
    , updated_at(other.updated_at)
    , deleted_at(other.deleted_at)
{
}

Tap &Tap::operator=(const Tap &other)
{
    id = other.id;
    name = other.name;
    created_by = other.created_by;
    created_at = other.created_at;
    updated_at = other.updated_at;
    deleted_at = other.deleted_at;
    return *this;
}

void Tap::fromRow(const QSqlRecord &row)
{
    id = rowField(row, QStringLiteral("id")).toString();
    name = rowField(row, QStringLiteral("name")).toString();
    created_by = rowField(row, QStringLiteral("created_by")).toInt();
    created_at = timeOf(rowField(row, QStringLiteral("created_at")));
    updated_at = timeOf(rowField(row, QStringLiteral("updated_at")));
    deleted_at = timeOf(rowField(row, QStringLiteral("deleted_at")));
}

QStringList Tap::columns() const
{
    return {QStringLiteral("id"),         QStringLiteral("name"),       QStringLiteral("created_by"),
            QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("deleted_at")};
}

QString Tap::toRow() const
{
    const QStringList values{rowValue(id),
                             quotedText(name),
                             QString::number(created_by),
                             QString::number(created_at),
                             QString::number(updated_at),
                             rowValue(deleted_at)};
    return QStringLiteral("(%1)").arg(values.join(QStringLiteral(", ")));
}

QVariantList Tap::rowValues() const
{
    return {bindValue(id),
            QVariant(name.isNull() ? QStringLiteral("") : name),
            QVariant(qint64(created_by)),
            QVariant(created_at),
            QVariant(updated_at),
            bindValue(deleted_at)};
}

QJsonObject Tap::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), jsonValue(id));
    json.insert(QStringLiteral("name"), QJsonValue(name));
    json.insert(QStringLiteral("created_by"), QJsonValue(qint64(created_by)));
    json.insert(QStringLiteral("created_at"), QJsonValue(created_at));
    json.insert(QStringLiteral("updated_at"), QJsonValue(updated_at));
    json.insert(QStringLiteral("deleted_at"), jsonValue(deleted_at));
    return json;
}

void Tap::fromJson(const QJsonObject &json)
{
    id = json.value(QStringLiteral("id")).toString();
    name = json.value(QStringLiteral("name")).toString();
    created_by = json.value(QStringLiteral("created_by")).toInt();
    created_at = json.value(QStringLiteral("created_at")).toInteger();
    updated_at = json.value(QStringLiteral("updated_at")).toInteger();
    deleted_at = json.value(QStringLiteral("deleted_at")).toInteger();
}
