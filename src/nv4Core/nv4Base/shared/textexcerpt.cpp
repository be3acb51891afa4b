#include "shared/textexcerpt.h"

namespace TextExcerpt {

QString of(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype head = qMax<qsizetype>(limit, 0);
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    return text.left(head) + QStringLiteral("…[%1]").arg(text.size());
}

QByteArray of(const QByteArray &bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qsizetype head = qMax<qsizetype>(limit, 0);
    // A UTF-8 sequence is not cut in its middle.
    while (head > 0 && (uchar(bytes.at(head)) & 0xC0) == 0x80)
        --head;
    return bytes.left(head) + "\xE2\x80\xA6[" + QByteArray::number(bytes.size()) + ']';
}

QString ofUtf8(const QString &text, qsizetype byteLimit)
{
    // A character takes at most three bytes of UTF-8 (a surrogate pair, two
    // characters, takes four).
    if (text.size() * 3 <= byteLimit)
        return text;
    QByteArray head = QStringView(text).left(byteLimit + 1).toUtf8();
    if (text.size() <= byteLimit && head.size() <= byteLimit)
        return text;
    const QByteArray mark = "\xE2\x80\xA6[" + QByteArray::number(text.size()) + ']';
    qsizetype cut = qMax<qsizetype>(byteLimit - mark.size(), 0);
    // A UTF-8 sequence is not cut in its middle.
    while (cut > 0 && (uchar(head.at(cut)) & 0xC0) == 0x80)
        --cut;
    head.truncate(cut);
    return QString::fromUtf8(head + mark);
}

} // namespace TextExcerpt
