#pragma once

#include <QByteArray>

// gzip bodies: the server's compressed replies and the peers' compressed
// messages.
class Gzip
{
public:
    Gzip() = default;

    // The content of the first gzip member of `data`; bytes after it are
    // ignored. Empty when the input has 4 bytes or fewer, is not gzip data,
    // is corrupt, or ends before the member's end marker.
    static QByteArray decompress(const QByteArray &data);
    // `data` as one gzip member (default level); empty when zlib fails.
    static QByteArray compress(const QByteArray &data);
};
