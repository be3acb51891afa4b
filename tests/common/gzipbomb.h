/*
 * Deflates one reused block of zeros repeatedly, so a test gets a small gzip body that expands to
 * the requested size.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace gziptest {

// One gzip member of `size` zero bytes, made without holding them.
inline QByteArray zeroBomb(qint64 size)
{
    z_stream stream{};
    // 31 is 15 + 16: the largest window, with a gzip wrapper instead of zlib's.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[65536];
    qint64 left = size;
    int status = Z_OK;
    do {
        const qint64 chunk = qMin<qint64>(left, zeros.size());
        left -= chunk;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(chunk);
        // A full buffer may mean more output is pending, so the same chunk continues until space
        // remains.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof(buffer);
            // `left` is already reduced, so the last chunk finishes the stream; size 0 still gets
            // one finishing pass.
            status = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace gziptest
