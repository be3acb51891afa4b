/*
 * Reads the log settings from JSON and writes them back under the same keys for comparison.
 */
#include "logconfig.h"

// These fallbacks repeat the header's initialisers, so that an empty object equals a
// default-constructed record; change both together.
LogConfig::LogConfig(const QJsonObject &json)
    : enabled(readBool(json, u"enabled", true))
    , push_lvl(readInt(json, u"push_lvl", 2))
    , period_push_ms(readInt(json, u"period_push_ms", 30000))
    , max_db_mb(readInt(json, u"max_db_mb", 64))
    , url(readString(json, u"url"))
{
}

QJsonObject LogConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("push_lvl"), push_lvl},
        {QStringLiteral("period_push_ms"), period_push_ms},
        {QStringLiteral("max_db_mb"), max_db_mb},
        {QStringLiteral("url"), url},
    };
}
