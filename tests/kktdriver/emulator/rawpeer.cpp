/*
 * Opens a non-blocking descriptor, by TCP or by pty path, and moves bytes through it with poll()
 * before every transfer. Both factories hand the descriptor to a RawPeer, which owns it until
 * close() or destruction. Setup and send errors are thrown, whereas the reading methods report a
 * timeout or a closed link through what they return. Bytes read by one method are gone for the
 * others, so the order of calls matters.
 */
#include "rawpeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kktemu {

// The socket becomes non-blocking after connect(), so connecting simply waits for its result and
// needs no EINPROGRESS handling.
RawPeer RawPeer::tcp(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    }
    // Without TCP_NODELAY the kernel may hold back small writes, which would distort tests that
    // send a frame in pieces.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    return RawPeer(fd);
}

// O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
RawPeer RawPeer::pty(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(std::string("open pty: ") + std::strerror(errno));
    return RawPeer(fd);
}

RawPeer::~RawPeer()
{
    close();
}

// Resetting to -1 makes a second call harmless, including the one from the destructor, and a
// moved-from peer closes nothing.
void RawPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Loops because write() may accept part of the data. The five seconds limit each wait for room,
// not the whole transfer.
void RawPeer::send(const Bytes &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 5000) <= 0)
            throw std::runtime_error("send timed out");
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

// Returns fewer than `n` bytes on timeout, end of stream or error; callers have to check the size.
Bytes RawPeer::read(std::size_t n, std::chrono::milliseconds timeout)
{
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        // A timed-out or interrupted poll goes back to the loop head, where the fixed deadline
        // decides whether to stop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::uint8_t buf[4096];
        // Never asks for more than is still missing, so bytes of a following frame stay in the
        // kernel for the next call.
        const ssize_t r = ::read(m_fd, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0)
            out.insert(out.end(), buf, buf + r);
        else if (r == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return out;
}

// The quiet period starts anew after each chunk, so the total time grows with the traffic.
Bytes RawPeer::readFor(std::chrono::milliseconds quiet)
{
    Bytes out;
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0)
            return out;
        std::uint8_t buf[4096];
        const ssize_t r = ::read(m_fd, buf, sizeof buf);
        if (r > 0)
            out.insert(out.end(), buf, buf + r);
        else if (r == 0 || (errno != EAGAIN && errno != EINTR))
            return out;
    }
}

// Data that arrives before the close is read and thrown away, so read expected answers first.
// Errors other than EAGAIN and EINTR count as closed, since a pty reports its closed master that
// way.
bool RawPeer::closedByPeer(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        std::uint8_t buf[256];
        const ssize_t r = ::read(m_fd, buf, sizeof buf);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

} // namespace kktemu
