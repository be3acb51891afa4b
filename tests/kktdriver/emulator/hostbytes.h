#pragma once

// Host-side byte helpers of the emulator's own tests, written apart from the
// emulator so that its framing is checked against an independent reading.

#include "emulator.h"
#include "rawpeer.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace hostbytes {

using kktemu::Bytes;

// Emulator options for a protocol and a link.
inline kktemu::Options options(kktemu::Protocol protocol, kktemu::Link link = kktemu::Link::Tcp)
{
    kktemu::Options o;
    o.protocol = protocol;
    o.link = link;
    return o;
}

// The number of log entries of one kind.
inline std::size_t countKind(const std::vector<kktemu::LogEntry> &log, kktemu::LogEntry::Kind kind)
{
    std::size_t n = 0;
    for (const auto &e : log)
        n += e.kind == kind;
    return n;
}

inline Bytes bytes(std::initializer_list<int> list)
{
    Bytes b;
    for (int v : list)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

inline Bytes cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes le(std::uint64_t v, int width)
{
    Bytes b;
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// A password command: code bytes, the password, fields.
inline Bytes cmd(std::initializer_list<int> code, std::uint32_t password, const Bytes &fields = {})
{
    return cat(cat(bytes(code), le(password, 4)), fields);
}

// Protocol 1 frame: STX LEN data LRC (exclusive-or of LEN and data).
inline Bytes v1Frame(const Bytes &data)
{
    Bytes f{0x02, static_cast<std::uint8_t>(data.size())};
    std::uint8_t x = static_cast<std::uint8_t>(data.size());
    for (auto b : data) {
        f.push_back(b);
        x ^= b;
    }
    f.push_back(x);
    return f;
}

// Reads ACK and one answer frame, checks the LRC, acknowledges it and
// answers its data.
inline Bytes v1Answer(kktemu::RawPeer &peer, bool acknowledge = true)
{
    const Bytes head = peer.read(3);
    EXPECT_EQ(head.size(), 3u);
    if (head.size() < 3 || head[0] != 0x06 || head[1] != 0x02) {
        ADD_FAILURE() << "expected 06 02, got " << kktemu::hex(head);
        return {};
    }
    const Bytes rest = peer.read(head[2] + 1u);
    EXPECT_EQ(rest.size(), head[2] + 1u);
    if (rest.size() != head[2] + 1u)
        return {};
    std::uint8_t x = head[2];
    for (std::size_t i = 0; i + 1 < rest.size(); ++i)
        x ^= rest[i];
    EXPECT_EQ(x, rest.back()) << "LRC of " << kktemu::hex(rest);
    if (acknowledge)
        peer.send({0x06});
    return Bytes(rest.begin(), rest.end() - 1);
}

// One protocol-1 exchange: frame out, answer data back.
inline Bytes v1Call(kktemu::RawPeer &peer, const Bytes &data)
{
    peer.send(v1Frame(data));
    return v1Answer(peer);
}

// Protocol 2 unstuffing of a whole frame (after its 8F): nullopt when broken.
inline std::optional<Bytes> unstuff(const Bytes &wire, std::size_t from = 1)
{
    Bytes out;
    for (std::size_t i = from; i < wire.size(); ++i) {
        if (wire[i] == 0x8F)
            return std::nullopt;
        if (wire[i] == 0x9F) {
            if (i + 1 >= wire.size())
                return std::nullopt;
            const auto n = wire[++i];
            if (n == 0x81)
                out.push_back(0x8F);
            else if (n == 0x83)
                out.push_back(0x9F);
            else
                return std::nullopt;
        } else {
            out.push_back(wire[i]);
        }
    }
    return out;
}

// Reads one protocol-2 frame (8F first) as it comes on the wire.
inline Bytes v2ReadFrame(kktemu::RawPeer &peer)
{
    Bytes wire = peer.read(1);
    if (wire.empty() || wire[0] != 0x8F) {
        ADD_FAILURE() << "expected 8F, got " << kktemu::hex(wire);
        return wire;
    }
    // Read until LEN + 4 unstuffed bytes are there.
    for (;;) {
        const auto raw = unstuff(wire);
        if (raw && raw->size() >= 2 && raw->size() >= std::size_t((*raw)[0] | ((*raw)[1] << 8)) + 4u &&
            wire.back() != 0x9F)
            return wire;
        const Bytes more = peer.read(1);
        if (more.empty()) {
            ADD_FAILURE() << "frame incomplete: " << kktemu::hex(wire);
            return wire;
        }
        wire.push_back(more[0]);
    }
}

struct V2Answer
{
    std::uint16_t number = 0;
    Bytes data;
    bool crcOk = false;
};

inline V2Answer v2Decode(const Bytes &wire)
{
    V2Answer a;
    const auto raw = unstuff(wire);
    if (!raw || raw->size() < 4)
        return a;
    const std::size_t len = (*raw)[0] | ((*raw)[1] << 8);
    if (raw->size() != len + 4 || len < 2)
        return a;
    a.number = static_cast<std::uint16_t>((*raw)[2] | ((*raw)[3] << 8));
    a.data.assign(raw->begin() + 4, raw->begin() + 2 + len);
    const std::uint16_t crc = kktemu::crc16(raw->data(), 2 + len);
    a.crcOk = crc == ((*raw)[2 + len] | ((*raw)[3 + len] << 8));
    return a;
}

} // namespace hostbytes
