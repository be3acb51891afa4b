/*
 * Maps the transport type from and to JSON, with websocket as the fallback.
 */
#include "localsyncconfig.h"

LocalSyncConfig::LocalSyncConfig(const QJsonObject &json)
    : type(readString(json, u"type", QStringLiteral("websocket")))
{
}

QJsonObject LocalSyncConfig::toJSON() const
{
    return QJsonObject{{QStringLiteral("type"), type}};
}
