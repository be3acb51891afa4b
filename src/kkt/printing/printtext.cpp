/*
 * Prepares text for a renderer: as wrapped lines, as HTML or as the data of a ZPL field. wrap(),
 * html() and zplFieldData() begin with clean(), so the code after it meets "\n" as the sole
 * character below 0x20 and treats that as the one line break. hangingIndent() reads the raw text
 * and gives an indent that a caller passes on to wrap(). The functions keep no state between
 * calls.
 */
#include "kkt/printing/printtext.h"

#include <QList>

namespace Printing::PrintText {

namespace {

// Positions and counts are code points, so a character outside the BMP takes one place in a line
// and its surrogate pair is not cut in two.
QString fromCodePoints(const QList<uint> &points, qsizetype from, qsizetype count)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + from), count);
}

} // namespace

QString clean(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1Char('\n'));
        } else if (c == u'\n') {
            out.append(QLatin1Char('\n'));
        } else if (c < 0x20 || c == 0x7F) {
            out.append(QLatin1Char(' '));
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

QStringList wrap(const QString &text, int width, int indent)
{
    width = qMax(1, width);
    // Leaves at least one character of room on each line, without which the loop below would not
    // advance: width 10 with indent 12 gives indent 9.
    indent = qBound(0, indent, width - 1);
    const QStringList paragraphs = clean(text).split(QLatin1Char('\n'));
    QStringList lines;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QList<uint> points = paragraphs.at(p).toUcs4();
        const qsizetype size = points.size();
        qsizetype at = 0;
        bool firstLine = p == 0;
        if (!firstLine) {
            while (at < size && points.at(at) == ' ')
                ++at;
        }
        if (at >= size) {
            lines << (firstLine ? paragraphs.at(p) : QString());
            continue;
        }
        for (;;) {
            const int prefix = firstLine ? 0 : indent;
            const qsizetype room = width - prefix;
            const QString lead(prefix, QLatin1Char(' '));
            if (size - at <= room) {
                lines << lead + fromCodePoints(points, at, size - at);
                break;
            }
            // The last space that leaves the line within its room.
            qsizetype end = at + room;
            qsizetype cut = -1;
            // The search starts one past the room, because a space there means the line fits
            // exactly: "hello world" at width 5 finds the space at 5 and gives "hello" and
            // "world".
            for (qsizetype k = end; k > at; --k) {
                if (points.at(k) == ' ') {
                    cut = k;
                    break;
                }
            }
            qsizetype lineEnd = cut > at ? cut : end;
            while (lineEnd > at && points.at(lineEnd - 1) == ' ')
                --lineEnd;
            if (lineEnd == at) {
                // Nothing but spaces before the break: cut the run.
                lineEnd = end;
                // Without this the next line would go back to the space: "   abcdef" at width 4
                // gives "   a", "bcde" and "f", not "a" twice.
                cut = -1;
            }
            lines << lead + fromCodePoints(points, at, lineEnd - at);
            at = cut > at ? cut : lineEnd;
            while (at < size && points.at(at) == ' ')
                ++at;
            if (at >= size)
                break;
            firstLine = false;
        }
    }
    return lines;
}

QString html(const QString &text, int indent)
{
    static const QString nbsp = QStringLiteral("&nbsp;");
    const QStringList paragraphs = clean(text).split(QLatin1Char('\n'));
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        qsizetype at = 0;
        if (p > 0) {
            out += QLatin1String("<br>");
            while (at < paragraph.size() && paragraph.at(at) == QLatin1Char(' '))
                ++at;
            if (at < paragraph.size())
                for (int i = 0; i < indent; ++i)
                    out += nbsp;
        }
        // A plain space where HTML would not fold it away (not first on
        // the line, not after another plain one), so that a line can still
        // break there; a non-breaking one elsewhere.
        bool spaceFolds = true;
        for (; at < paragraph.size(); ++at) {
            const QChar c = paragraph.at(at);
            bool plainSpace = false;
            switch (c.unicode()) {
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            case u'&': out += QLatin1String("&amp;"); break;
            case u'"': out += QLatin1String("&quot;"); break;
            case u' ':
                if (spaceFolds) {
                    out += nbsp;
                } else {
                    out += QLatin1Char(' ');
                    plainSpace = true;
                }
                break;
            default: out += c; break;
            }
            // Three spaces between words thus come out plain, non-breaking, plain.
            spaceFolds = plainSpace;
        }
    }
    return out;
}

int hangingIndent(const QString &text)
{
    int spaces = 0;
    while (spaces < text.size() && text.at(spaces) == QLatin1Char(' '))
        ++spaces;
    // For "  - no onion" this gives 2 + 2 = 4; a "-" with no space after it is text, not a list
    // sign.
    const QStringView sign = QStringView(text).mid(spaces, 2);
    if (sign == QLatin1String("- ") || sign == QLatin1String("+ ") || sign == QLatin1String("* "))
        return spaces + 2;
    return spaces;
}

QString zplFieldData(const QString &text)
{
    const QString cleaned = clean(text);
    QString out;
    out.reserve(cleaned.size());
    for (const QChar c : cleaned) {
        switch (c.unicode()) {
        case u'\n': out.append(QLatin1Char(' ')); break;
        // With ^FH in force "_" starts a hexadecimal code, so an unescaped "A_41" would print as
        // "AA".
        case u'_': out.append(QLatin1String("_5F")); break;
        case u'^': out.append(QLatin1String("_5E")); break;
        case u'~': out.append(QLatin1String("_7E")); break;
        default: out.append(c); break;
        }
    }
    return out;
}

QString zplField(const QString &text)
{
    // ^FH has to come before ^FD and applies to this field alone, so it is written for each field;
    // without it the codes would print as they stand.
    return QLatin1String("^FH^FD") + zplFieldData(text) + QLatin1String("^FS");
}

} // namespace Printing::PrintText
