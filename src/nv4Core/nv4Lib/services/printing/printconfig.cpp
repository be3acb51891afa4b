/*
 * Converts the pre-check settings between JSON and fields, with the same key names in both
 * directions, so a key renamed in one must be renamed in the other.
 */
#include "printconfig.h"

// A flag missing from the JSON reads as false.
PrintConfig::PrintConfig(const QJsonObject &json)
    : is_print_point_name(readBool(json, u"is_print_point_name", false))
    , is_print_point_address(readBool(json, u"is_print_point_address", false))
    , is_print_wifi(readBool(json, u"is_print_wifi", false))
    , wifi_name(readString(json, u"wifi_name"))
    , wifi_password(readString(json, u"wifi_password"))
{
}

QJsonObject PrintConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("is_print_point_name"), is_print_point_name},
        {QStringLiteral("is_print_point_address"), is_print_point_address},
        {QStringLiteral("is_print_wifi"), is_print_wifi},
        {QStringLiteral("wifi_name"), wifi_name},
        {QStringLiteral("wifi_password"), wifi_password},
    };
}
