/*
 * Reads the synchronisation settings from a JSON object and writes them back under the same keys.
 */
#include "syncconfig.h"

// These fallbacks equal the header's member initialisers; the two sets have to change together.
SyncConfig::SyncConfig(const QJsonObject &json)
    : enabled(readBool(json, u"enabled", true))
    , http_sync_ms(readInt(json, u"http_sync_ms", 30000))
    , http_sync_timeout_ms(readInt(json, u"http_sync_timeout_ms", 30000))
    , rows_to_sent(readInt(json, u"rows_to_sent", 100))
{
}

QJsonObject SyncConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("http_sync_ms"), http_sync_ms},
        {QStringLiteral("http_sync_timeout_ms"), http_sync_timeout_ms},
        {QStringLiteral("rows_to_sent"), rows_to_sent},
    };
}
