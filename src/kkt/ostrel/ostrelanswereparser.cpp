/*
 * Flattens the "fiscalParams" group of a receipt answer into SellAnswerData; without that group
 * the fields are read from an empty object and take their defaults.
 */
#include "kkt/ostrel/ostrelanswereparser.h"

#include <QDateTime>
#include <QtMath>

SellAnswerData OstrelAnswereParser::sellAnswereParser(const QJsonObject &answer)
{
    const QJsonObject params = answer.value(QStringLiteral("fiscalParams")).toObject();
    SellAnswerData data;

    const QDateTime when =
        QDateTime::fromString(params.value(QStringLiteral("fiscalDocumentDateTime")).toString(), Qt::ISODateWithMs);
    // A time written without an offset is read as local time, so its seconds depend on the
    // machine's time zone.
    data.dateTime = when.isValid() ? when.toSecsSinceEpoch() : 0;
    // A number with a fraction also gives 0 here.
    data.documentNumber = params.value(QStringLiteral("fiscalDocumentNumber")).toInt(0);
    data.fiscalSign = params.value(QStringLiteral("fiscalDocumentSign")).toString();
    data.receiptNumber = params.value(QStringLiteral("fiscalReceiptNumber")).toInt(0);
    // The product with 100 may fall just below the whole number (19.99 *
    // 100 = 1998.9999...): rounded, never cut.
    data.total = double(qRound64(params.value(QStringLiteral("total")).toDouble(0) * 100.0));
    data.shiftNumber = params.value(QStringLiteral("shiftNumber")).toInt(0);
    return data;
}
