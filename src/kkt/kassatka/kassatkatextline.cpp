/*
 * Composes one print line in a buffer of fixed length: inserts overwrite columns in place, so a
 * later call wins and the length stays the same. Aligned and numeric inserts work out a start
 * column and end in the positional insert, which does the clipping.
 */
#include "kkt/kassatka/kassatkatextline.h"

namespace Kassatka {

TextLine::TextLine(bool doubleWidth, bool doubleHeight)
    : m_width(doubleWidth ? 32 : 64)
    , m_text(m_width, QLatin1Char(' '))
    , m_doubleWidth(doubleWidth)
    , m_doubleHeight(doubleHeight)
{
}

TextLine &TextLine::insert(int position, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype column = position + i;
        if (column >= m_width)
            break;
        if (column >= 0)
            m_text[column] = text.at(i);
    }
    return *this;
}

TextLine &TextLine::insert(const QString &text, Aligment alignment)
{
    if (text.isEmpty())
        return *this;
    // Capped so that the int arithmetic below cannot overflow.
    const int length = int(qMin<qsizetype>(text.size(), 1 << 20));
    int start = 0;
    // An overlong text gets a negative start: 70 characters aligned right in 64 columns start at
    // -6, and the first six are dropped.
    if (alignment == Right)
        start = m_width - length;
    else if (alignment == Center)
        start = m_width / 2 - length / 2;
    return insert(start, text);
}

TextLine &TextLine::insert(double value, Aligment alignment)
{
    return insert(QString::number(value, 'g', 6), alignment);
}

TextLine &TextLine::insert(int value, Aligment alignment)
{
    return insert(QString::number(value), alignment);
}

TextLine &TextLine::font(int number)
{
    m_font = number;
    return *this;
}

TextLine &TextLine::fill(char c)
{
    m_text.fill(QChar::fromLatin1(c));
    return *this;
}

} // namespace Kassatka
