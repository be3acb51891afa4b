#pragma once

#include "iconfig.h"

// The account ("common" row): client and domain, partner contacts, support
// telephone, logo, closing date of financial transactions, currency and the
// telephone countries offered.
class CommonConfig : public IConfig
{
public:
    // Support telephone shown when the account gives none.
    static QString defaultSupportPhone() { return QStringLiteral("8 800 000-00-00"); }

    CommonConfig() = default;
    explicit CommonConfig(const QJsonObject &json);

    QString name() const override { return QStringLiteral("common"); }
    QJsonObject toJSON() const override;

    // Stored as a text holding a JSON array.
    QJsonArray available_phone_countries;
    int client_id = -1;
    int domain_id = -1;
    QString partner_email;
    QString partner_name;
    QString partner_phone;
    QString receipt_image_base64;
    QString support_phone = defaultSupportPhone();
    QString logo;
    // Unix seconds of local midnight of the stored "yyyy-MM-dd" date; 0 when none.
    qint64 date_closing_financial_transactions = 0;
    QString currency_code;
    QString currency_name;
    QString currency_symbol;
    // Stored as a text holding a decimal integer.
    int currency_digits = 0;
};
