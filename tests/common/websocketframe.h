#pragma once

#include <QByteArray>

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

} // namespace websockettest
