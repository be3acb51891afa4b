#pragma once

#include <QByteArray>
#include <QtGlobal>

// gzip bodies: the server's compressed replies and the peers' compressed
// messages.
class Gzip
{
public:
    Gzip() = default;

    // The most a body inflates to unless the caller names a bound.
    static constexpr qsizetype defaultMaxInflated = 256 * 1024 * 1024;

    // The content of the first gzip member of `data`; bytes after it are
    // ignored. Empty when the input has 4 bytes or fewer, is not gzip data,
    // is corrupt, ends before the member's end marker, or would inflate to
    // more than `maxSize` bytes (then `tooLarge`, when given, is set; it is
    // cleared otherwise). Inflating stops at the bound: no more than
    // `maxSize` bytes are ever held.
    static QByteArray decompress(const QByteArray &data, qsizetype maxSize = defaultMaxInflated,
                                 bool *tooLarge = nullptr);
    // `data` as one gzip member (default level); empty when zlib fails.
    static QByteArray compress(const QByteArray &data);
};
