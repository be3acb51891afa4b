/*
 * Pulls single values out of a register's answer with regular expressions, taking the first match
 * and keeping a found empty value apart from one that is not there.
 */
#include "kkt/nordek/nordekparserhelper.h"

#include <QRegularExpression>

namespace Nordek {

QString NordekParserHelper::extractAttribute(const QString &name, const QString &text)
{
    // The name goes into the pattern unescaped, so it must hold no characters special to regular
    // expressions.
    const QRegularExpression re(name + QStringLiteral("=['\"]([^'\"]*)['\"]"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return QString();
    // A matched empty value is an empty, not a null, text.
    const QString value = match.captured(1);
    return value.isNull() ? QStringLiteral("") : value;
}

QString NordekParserHelper::extractTag(const QString &tag, const QString &text)
{
    const QRegularExpression re(QLatin1Char('<') + tag + QStringLiteral(">([^<]*)</") + tag + QLatin1Char('>'));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return QString();
    QString value = match.captured(1);
    if (value.isNull())
        value = QStringLiteral("");
    // Other entities stay as they came.
    return value.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
}

} // namespace Nordek
