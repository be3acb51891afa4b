#include "loopback.h"

#include "fdwait.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kkttest {

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

LoopbackListener::LoopbackListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error("socket failed");
    // Port 0 lets the system choose; getsockname below then reads the chosen number back into the
    // same address.
    sockaddr_in address = loopback(0);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 8) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    close();
}

int LoopbackListener::accept(int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    // Polling first bounds the wait, because accept4 on this blocking socket would otherwise wait
    // without limit.
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return -1;
    return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

void LoopbackListener::close()
{
    closeSocket(m_fd);
}

std::uint16_t closedLoopbackPort()
{
    // The return value is taken before the listener's destructor releases the port.
    LoopbackListener listener;
    return listener.port();
}

int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    return writeFully(fd, bytes);
}

bool waitDelivered(int fd, int timeoutMs)
{
    bool failed = false;
    const bool done = waitUntil(
        [&] {
            int queued = 0;
            // A failed ioctl ends the wait at once and is then reported as false, not as an empty
            // queue.
            failed = ::ioctl(fd, SIOCOUTQ, &queued) != 0;
            return failed || queued == 0;
        },
        timeoutMs);
    return done && !failed;
}

std::vector<std::uint8_t> receive(int fd, std::size_t count, int timeoutMs)
{
    return readWithin(fd, count, timeoutMs);
}

void closeSocket(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        // Resetting the caller's variable makes a second call do nothing, so an explicit close()
        // before the destructor does no harm.
        fd = -1;
    }
}

} // namespace kkttest
