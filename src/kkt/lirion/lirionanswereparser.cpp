#include "kkt/lirion/lirionanswereparser.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QtMath>

namespace {

int lirionWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    return number == double(qint64(number)) ? value.toInt(0) : 0;
}

} // namespace

QDateTime LirionAnswereParser::registerLocalTime(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return QDateTime();
    return QDateTime(parsed.date(), parsed.time(), Qt::LocalTime);
}

SellAnswerData LirionAnswereParser::sellAnswereParser(const QJsonObject &answer)
{
    const QJsonObject params = answer.value(QStringLiteral("fiscalParams")).toObject();
    SellAnswerData data;
    const QDateTime when = registerLocalTime(params.value(QStringLiteral("fiscalDocumentDateTime")).toString());
    data.dateTime = when.isValid() ? when.toSecsSinceEpoch() : 0;
    data.documentNumber = lirionWholeNumber(params.value(QStringLiteral("fiscalDocumentNumber")));
    data.fiscalSign = params.value(QStringLiteral("fiscalDocumentSign")).toString();
    data.receiptNumber = lirionWholeNumber(params.value(QStringLiteral("fiscalReceiptNumber")));
    data.shiftNumber = lirionWholeNumber(params.value(QStringLiteral("shiftNumber")));
    // 19.99 * 100 lies just below 1999: rounded to the kopeck, never cut.
    data.total = double(qRound64(params.value(QStringLiteral("total")).toDouble(0) * 100.0));
    // A closing whose answer was lost and settled from the register: the
    // library says when it could not read the document's sign back.
    data.signUnread = answer.value(QStringLiteral("warnings")).toObject().value(QStringLiteral("signUnknown")).toBool(false);
    return data;
}
