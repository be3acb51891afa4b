#pragma once

#include <QString>

// Money as a count of kopecks (hundredths of the currency unit) in a signed
// 64-bit integer, with its decimal forms and the rounding rule of shares
// computed from a percentage.
class Money
{
public:
    Money() = default;

    // The amount with two decimals, independent of the locale: an optional
    // minus sign, the integer digits without grouping, a point, two digits
    // (12345 gives "123.45", -1 gives "-0.01"). Exact for every amount.
    static QString toString(qint64 amount);

    // The amount in currency units: the double nearest to toString(amount).
    static double toDecimal(qint64 amount);

    // The share of the amount (kopecks) that the percentage (12.5 means
    // 12.5 per cent) gives, in whole kopecks: x = percent / 100 * amount;
    // the first decimal digit of x decides, 4 or less rounds down (floor),
    // more rounds up (ceil). A negative share therefore always rounds down.
    static qint64 integerDiscount(double percent, qint64 amount);

    // The value brought to two decimals: value * 100 rounded half away from
    // zero, divided by 100, all in double precision (1.005 gives 1.0).
    static double round(double value);
};
