#include "commonconfig.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QTime>

namespace {
QJsonArray phoneCountries(const QJsonObject &json)
{
    const QJsonValue v = json.value(u"available_phone_countries");
    if (!v.isString())
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
    return doc.isArray() ? doc.array() : QJsonArray();
}

qint64 closingDate(const QJsonObject &json)
{
    const QJsonValue v = json.value(u"date_closing_financial_transactions");
    if (!v.isString())
        return 0;
    const QDate date = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return 0;
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

int currencyDigits(const QJsonObject &json)
{
    const QJsonValue v = json.value(u"currency_digits");
    if (!v.isString())
        return 0;
    bool ok = false;
    const int digits = v.toString().toInt(&ok, 10);
    return ok ? digits : 0;
}
} // namespace

CommonConfig::CommonConfig(const QJsonObject &json)
    : available_phone_countries(phoneCountries(json))
    , client_id(readInt(json, u"client_id", -1))
    , domain_id(readInt(json, u"domain_id", -1))
    , partner_email(readString(json, u"partner_email"))
    , partner_name(readString(json, u"partner_name"))
    , partner_phone(readString(json, u"partner_phone"))
    , receipt_image_base64(readString(json, u"receipt_image_base64"))
    , support_phone(readString(json, u"support_phone", defaultSupportPhone()))
    , logo(readString(json, u"logo"))
    , date_closing_financial_transactions(closingDate(json))
    , currency_code(readString(json, u"currency_code"))
    , currency_name(readString(json, u"currency_name"))
    , currency_symbol(readString(json, u"currency_symbol"))
    , currency_digits(currencyDigits(json))
{
}

QJsonObject CommonConfig::toJSON() const
{
    return QJsonObject{
        {QStringLiteral("available_phone_countries"), available_phone_countries},
        {QStringLiteral("client_id"), client_id},
        {QStringLiteral("domain_id"), domain_id},
        {QStringLiteral("partner_email"), partner_email},
        {QStringLiteral("partner_name"), partner_name},
        {QStringLiteral("partner_phone"), partner_phone},
        {QStringLiteral("receipt_image_base64"), receipt_image_base64},
        {QStringLiteral("support_phone"), support_phone},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("date_closing_financial_transactions"), date_closing_financial_transactions},
        {QStringLiteral("currency_code"), currency_code},
        {QStringLiteral("currency_name"), currency_name},
        {QStringLiteral("currency_symbol"), currency_symbol},
        {QStringLiteral("currency_digits"), currency_digits},
    };
}
