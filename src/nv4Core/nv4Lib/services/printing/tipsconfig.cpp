#include "tipsconfig.h"

TipsConfig::TipsConfig(const QJsonObject &json)
    : is_active(readBool(json, u"is_active", false))
    , type(readString(json, u"type"))
    , general_code(readString(json, u"general_code"))
    , command_code(readString(json, u"command_code"))
{
}

QJsonObject TipsConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("is_active"), is_active},
        {QStringLiteral("type"), type},
        {QStringLiteral("general_code"), general_code},
        {QStringLiteral("command_code"), command_code},
    };
}
