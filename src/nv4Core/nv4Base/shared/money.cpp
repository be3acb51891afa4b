/*
 * Formats kopeck amounts with integer arithmetic and computes percentage shares and two-decimal
 * rounding in double.
 */
#include "money.h"

#include <cmath>

QString Money::toString(qint64 amount)
{
    // The magnitude in unsigned arithmetic, so that the lowest value has one too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    QString text;
    if (amount < 0)
        text.append(QLatin1Char('-'));
    text.append(QString::number(magnitude / 100));
    text.append(QLatin1Char('.'));
    // Padded to two digits: 1205 gives "12.05", not "12.5".
    text.append(QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0')));
    return text;
}

double Money::toDecimal(qint64 amount)
{
    return toString(amount).toDouble();
}

qint64 Money::integerDiscount(double percent, qint64 amount)
{
    const double x = (percent / 100.0) * double(amount);
    const auto whole = qint64(x);
    // 12.5 per cent of 1236 is 154.5, digit 5, giving 155; of 1235 it is 154.375, digit 3, giving
    // 154.
    const auto tenth = qint64((x - double(whole)) * 10.0);
    return qint64(tenth <= 4 ? std::floor(x) : std::ceil(x));
}

double Money::round(double value)
{
    return std::round(value * 100.0) / 100.0;
}
