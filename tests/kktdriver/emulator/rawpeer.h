#pragma once

// The host side of a raw byte link to the emulator, for tests that speak the
// register's protocols byte by byte: a TCP connection to 127.0.0.1 or the
// pty slave. Every read is bounded in time.

#include "emuwire.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kktemu {

class RawPeer
{
public:
    static RawPeer tcp(std::uint16_t port);
    static RawPeer pty(const std::string &path);

    RawPeer(RawPeer &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    RawPeer &operator=(RawPeer &&) = delete;
    ~RawPeer();

    void send(const Bytes &bytes);
    // Up to `n` bytes, waiting at most `timeout` in all.
    Bytes read(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whatever arrives until nothing more comes for `quiet`.
    Bytes readFor(std::chrono::milliseconds quiet);
    // True when the emulator closed the link (end of stream or EIO) within `timeout`.
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void close();

private:
    explicit RawPeer(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace kktemu
