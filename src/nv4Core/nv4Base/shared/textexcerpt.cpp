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

} // namespace TextExcerpt
