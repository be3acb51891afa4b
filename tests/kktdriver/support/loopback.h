#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kkttest {

// A TCP listener on 127.0.0.1 with a port chosen by the system.
class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    std::uint16_t port() const { return m_port; }
    // The next connection, waiting at most timeoutMs; -1 when none came. The
    // caller owns the socket.
    int accept(int timeoutMs);
    // Stops listening (the port then refuses connections).
    void close();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
std::uint16_t closedLoopbackPort();
// A socket connected to 127.0.0.1:port, or -1.
int connectLoopback(std::uint16_t port);
bool sendAll(int fd, const std::vector<std::uint8_t> &bytes);
// Waits until everything sent on `fd` has been taken in by the peer's socket
// (its send queue is empty), at most timeoutMs.
bool waitDelivered(int fd, int timeoutMs);
// Reads exactly `count` bytes within timeoutMs; returns what came.
std::vector<std::uint8_t> receive(int fd, std::size_t count, int timeoutMs);
void closeSocket(int &fd);

} // namespace kkttest
