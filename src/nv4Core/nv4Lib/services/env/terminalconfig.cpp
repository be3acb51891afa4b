/*
 * Builds this terminal's settings from a JSON object and produces the object by which two such
 * records are compared. Members that are absent or of the wrong type take fallbacks, so a partial
 * row still gives a complete record.
 */
#include "terminalconfig.h"

// The fallbacks match the header's initialisers, so an empty object equals a default-constructed
// record; keep the two in step. Numbers are not limited in range: a max_api_error of 0 stays 0,
// while 2.5 is not whole and becomes 10. A departmentsId that is no array becomes an empty one.
TermianlConfig::TermianlConfig(const QJsonObject &json)
    : user_id(readInt(json, u"user_id", -1))
    , point_id(readInt(json, u"point_id", -1))
    , point_uuid(readString(json, u"point_uuid"))
    , terminal_name(readString(json, u"name"))
    , is_master(readBool(json, u"is_master", true))
    , theme(readString(json, u"theme", QStringLiteral("dark")))
    , lang(readString(json, u"lang"))
    , max_api_error(readInt(json, u"max_api_error", 10))
    , check_online_timeout(readInt(json, u"check_online_timeout", 60000))
    , is_group_receipt_item(readBool(json, u"is_group_receipt_item", true))
    , is_full_dump(readBool(json, u"is_full_dump", false))
    , is_winter_design(readBool(json, u"is_winter_design", true))
    , is_show_non_paid_orders(readBool(json, u"is_show_non_paid_orders", false))
    , departmentsId(json.value(u"departmentsId").toArray())
    , is_packaged(readBool(json, u"is_packaged", false))
    , is_given(readBool(json, u"is_given", false))
    , is_show_progress(readBool(json, u"is_show_progress", false))
{
}

// purge_days has no entry, so it never makes two records differ. Departments compare as an array,
// where order counts: 1, 2 and 2, 1 are unequal.
QJsonObject TermianlConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("user_id"), user_id},
        {QStringLiteral("point_id"), point_id},
        {QStringLiteral("point_uuid"), point_uuid},
        {QStringLiteral("name"), terminal_name},
        {QStringLiteral("is_master"), is_master},
        {QStringLiteral("theme"), theme},
        {QStringLiteral("lang"), lang},
        {QStringLiteral("max_api_error"), max_api_error},
        {QStringLiteral("check_online_timeout"), check_online_timeout},
        {QStringLiteral("is_group_receipt_item"), is_group_receipt_item},
        {QStringLiteral("is_full_dump"), is_full_dump},
        {QStringLiteral("is_winter_design"), is_winter_design},
        {QStringLiteral("is_show_non_paid_orders"), is_show_non_paid_orders},
        {QStringLiteral("departments"), departmentsId},
        {QStringLiteral("is_packaged"), is_packaged},
        {QStringLiteral("is_given"), is_given},
        {QStringLiteral("is_show_progress"), is_show_progress},
    };
}
