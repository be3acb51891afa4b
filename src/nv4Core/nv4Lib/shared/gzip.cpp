#include "gzip.h"

#include <zlib.h>

namespace {

constexpr int inflateChunk = 8192;
constexpr int deflateChunk = 16384;
// zlib's window bits for a gzip wrapper with a 32 KiB window.
constexpr int gzipWindowBits = 31;

} // namespace

QByteArray Gzip::decompress(const QByteArray &data, qsizetype maxSize, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (data.size() <= 4)
        return {};

    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK)
        return {};

    QByteArray result;
    char buffer[inflateChunk];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = inflateChunk;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR || status == Z_DATA_ERROR || status == Z_MEM_ERROR
            || status == Z_NEED_DICT) {
            inflateEnd(&stream);
            return {};
        }
        const qsizetype produced = inflateChunk - qsizetype(stream.avail_out);
        if (result.size() + produced > maxSize) {
            inflateEnd(&stream);
            if (tooLarge)
                *tooLarge = true;
            return {};
        }
        // Grown by doubling up to the bound, never past it: left to append,
        // the array would hold twice the bound by the time it reached it.
        if (result.size() + produced > result.capacity())
            result.reserve(qMin(maxSize, qMax<qsizetype>(2 * result.capacity(), inflateChunk * 8)));
        result.append(buffer, produced);
        if (status == Z_STREAM_END) {
            inflateEnd(&stream);
            return result;
        }
        // The input ran out before the end marker: no more data will come,
        // so the stream is incomplete.
        if (status == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return {};
        }
    }
}

QByteArray Gzip::compress(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return {};

    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray result;
    char buffer[deflateChunk];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = deflateChunk;
        const int status = deflate(&stream, Z_FINISH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            return {};
        }
        result.append(buffer, deflateChunk - int(stream.avail_out));
        if (stream.avail_out != 0 || status == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return result;
}
