/*
 * Backs the records' equality and their parsing from stored bytes; input that does not fit turns
 * into empty containers or fallbacks, so building a record reports no error.
 */
#include "iconfig.h"

#include <QJsonDocument>
#include <QJsonValue>

bool IConfig::operator==(const IConfig &other) const
{
    // The virtual calls pick each record's own form; name() and fields left out of toJSON() do not
    // count.
    return toJSON() == other.toJSON();
}

QJsonObject IConfig::objectFromStored(const QByteArray &value)
{
    const QJsonDocument doc = QJsonDocument::fromJson(value);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QJsonArray IConfig::arrayFromStored(const QByteArray &value)
{
    const QJsonDocument doc = QJsonDocument::fromJson(value);
    return doc.isArray() ? doc.array() : QJsonArray();
}

int IConfig::readInt(const QJsonObject &json, QStringView key, int fallback)
{
    // toInt gives the fallback for anything but a whole number in int range.
    return json.value(key).toInt(fallback);
}

bool IConfig::readBool(const QJsonObject &json, QStringView key, bool fallback)
{
    return json.value(key).toBool(fallback);
}

QString IConfig::readString(const QJsonObject &json, QStringView key, const QString &fallback)
{
    const QJsonValue v = json.value(key);
    // The type check keeps a stored empty string as it is; just non-strings take the fallback.
    return v.isString() ? v.toString() : fallback;
}
