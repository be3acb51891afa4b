#pragma once

#include <QByteArray>

#include <optional>

namespace websockettest {

// One whole frame as a client sends it (masked), for the tests' raw
// WebSocket clients: `opcode` 0x1 for text, 0x9 ping, 0xA pong; a payload
// below 64 KiB.
inline QByteArray clientFrame(int opcode, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload.at(i) ^ mask[i % 4]));
    return frame;
}

// One frame read off the front of what a raw socket received.
struct Frame
{
    int opcode = 0;
    // Unmasked.
    QByteArray payload;
};

// Takes the first frame out of `buffer` once it has come whole (masked or
// not); none while it has not.
inline std::optional<Frame> takeFrame(QByteArray &buffer)
{
    if (buffer.size() < 2)
        return std::nullopt;
    quint64 length = quint8(buffer.at(1)) & 0x7f;
    int header = 2;
    if (length == 126) {
        if (buffer.size() < 4)
            return std::nullopt;
        length = (quint8(buffer.at(2)) << 8) | quint8(buffer.at(3));
        header = 4;
    } else if (length == 127) {
        if (buffer.size() < 10)
            return std::nullopt;
        length = 0;
        for (int i = 0; i < 8; ++i)
            length = (length << 8) | quint8(buffer.at(2 + i));
        header = 10;
    }
    const int masked = (quint8(buffer.at(1)) & 0x80) ? 4 : 0;
    if (quint64(buffer.size()) < header + masked + length)
        return std::nullopt;
    Frame frame{buffer.at(0) & 0x0f, buffer.mid(header + masked, qsizetype(length))};
    for (qsizetype i = 0; masked && i < frame.payload.size(); ++i)
        frame.payload[i] = char(frame.payload.at(i) ^ buffer.at(header + i % 4));
    buffer.remove(0, header + masked + qsizetype(length));
    return frame;
}

} // namespace websockettest
