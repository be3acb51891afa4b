/*
 * Reads a sale's answer into SellAnswerData, taking the values from wherever payloadOf() finds
 * them; helpers turn missing or ill-typed numbers into 0, so no field has to be checked first.
 */
#include "kkt/kassatka/kassatkaanswereparser.h"

#include <QDateTime>
#include <QJsonValue>

#include "kkt/kassatka/kassatkakktdevice.h"

namespace {

int kassatkaParserInt(const QJsonValue &value)
{
    return value.isDouble() ? value.toInt() : 0;
}

// A whole number given as a number or as its decimal digits; else 0.
qint64 kassatkaParserInt64(const QJsonValue &value)
{
    // Wider than int on purpose: 4000000000 is kept here, while toInt() would give 0 for it.
    if (value.isDouble())
        return value.toInteger();
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? number : 0;
    }
    return 0;
}

} // namespace

SellAnswerData KassatkaAnswereParser::sellAnswereParser(const QJsonObject &answer)
{
    const QJsonObject payload = Kassatka::KktDevice::payloadOf(answer);
    SellAnswerData data;
    const QJsonObject stamp = payload.value(QStringLiteral("Date")).toObject();
    const QJsonObject date = stamp.value(QStringLiteral("Date")).toObject();
    const QJsonObject time = stamp.value(QStringLiteral("Time")).toObject();
    // The year comes as two digits, so 24 becomes 2024. A missing date gives month 0 and day 0,
    // which QDate rejects, while a missing time reads as midnight and stays valid.
    const QDateTime when(QDate(kassatkaParserInt(date.value(QStringLiteral("Year"))) + 2000,
                               kassatkaParserInt(date.value(QStringLiteral("Month"))),
                               kassatkaParserInt(date.value(QStringLiteral("Day")))),
                         QTime(kassatkaParserInt(time.value(QStringLiteral("Hour"))),
                               kassatkaParserInt(time.value(QStringLiteral("Minute"))),
                               kassatkaParserInt(time.value(QStringLiteral("Second")))),
                         Qt::UTC);
    // An impossible date gives 0.
    data.dateTime = when.isValid() ? when.toSecsSinceEpoch() : 0;
    data.documentNumber = kassatkaParserInt(payload.value(QStringLiteral("FiscalDocNumber")));
    // Kept as text; "0" stands for a sign that is missing or not a whole number.
    data.fiscalSign = QString::number(kassatkaParserInt64(payload.value(QStringLiteral("FiscalSign"))));
    data.receiptNumber = 0;
    data.total = payload.value(QStringLiteral("GrandTotal")).toDouble();
    data.shiftNumber = kassatkaParserInt(payload.value(QStringLiteral("TurnNumber")));
    return data;
}
