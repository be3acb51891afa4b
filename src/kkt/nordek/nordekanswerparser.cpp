/*
 * Extracts the fiscal data of a sale from the joined text of the register's answers. The text is
 * split at the frame end byte, the pieces are searched for the one holding the receipt's answer,
 * and its attributes are converted one by one. Fields that are missing or unreadable fall back to
 * defaults, so the caller gets a filled structure and no error.
 */
#include "kkt/nordek/nordekanswerparser.h"

#include <QDateTime>
#include <QStringList>

#include "kkt/nordek/nordekparserhelper.h"

namespace {

// Strictly decimal: "0012" gives 12, while an empty, malformed or overflowing value gives 0.
int nordekAnswerInt(const QString &value)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

namespace Nordek {

SellAnswerData AnswerParser::sellAnswereParser(const QJsonObject &answer)
{
    const QString marker = QStringLiteral("<OK CHECK=");
    QString text = answer.value(QStringLiteral("xml")).toString();
    text.replace(QStringLiteral("''"), QStringLiteral("'"));

    SellAnswerData data;
    // Set before the search, so that a text without a receipt answer still returns a usable time.
    data.dateTime = QDateTime::currentSecsSinceEpoch();

    const QStringList parts = text.split(QChar(0x03), Qt::SkipEmptyParts);
    for (QString part : parts) {
        // A control character left at the end of a piece is dropped before the attributes are
        // read.
        if (!part.isEmpty() && part.back().unicode() <= 31)
            part.chop(1);
        part = part.trimmed();
        const qsizetype at = part.indexOf(marker);
        if (part.isEmpty() || at < 0)
            continue;
        // The receipt's own answer: earlier answers joined to it do not
        // lend it their attributes.
        const QString own = part.mid(at);
        data.receiptNumber = nordekAnswerInt(NordekParserHelper::extractAttribute(QStringLiteral("CHECK"), own));
        bool ok = false;
        // The decimal separator must be a point: "150.50" gives 150.5, but "150,50" does not
        // convert and gives 0.
        const double total = NordekParserHelper::extractAttribute(QStringLiteral("TOTAL"), own).toDouble(&ok);
        data.total = ok ? total : 0;
        data.documentNumber = nordekAnswerInt(NordekParserHelper::extractAttribute(QStringLiteral("FD"), own));
        data.fiscalSign = NordekParserHelper::extractAttribute(QStringLiteral("FP"), own);
        const QString date = NordekParserHelper::extractAttribute(QStringLiteral("DATE"), own);
        const QString time = NordekParserHelper::extractAttribute(QStringLiteral("TIME"), own);
        data.dateTime = QDateTime::currentSecsSinceEpoch();
        if (!date.isEmpty() && !time.isEmpty()) {
            const QString joined = date + QLatin1Char(' ') + time;
            QDateTime when = QDateTime::fromString(joined, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // Second attempt for a time without seconds, such as "10:30".
            if (!when.isValid())
                when = QDateTime::fromString(joined, QStringLiteral("yyyy-MM-dd HH:mm"));
            if (when.isValid())
                data.dateTime = when.toSecsSinceEpoch();
        }
        // The first matching answer wins; later ones are not looked at.
        break;
    }
    data.shiftNumber = 0;
    return data;
}

} // namespace Nordek
