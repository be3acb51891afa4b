#include "ng_tools/tcpsocketio.h"

#include "ng_tools/resolve.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <climits>
#include <netinet/in.h>
#include <vector>

namespace ng_tools {

namespace {

using Clock = std::chrono::steady_clock;

// Why `fd` cannot be adopted as a TCP stream socket, or empty.
std::string notATcpSocket(std::uint64_t fd, int &family)
{
    if (fd > static_cast<std::uint64_t>(INT_MAX))
        return "Bad file descriptor";
    const int handle = static_cast<int>(fd);
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(handle, SOL_SOCKET, SO_TYPE, &value, &length) != 0)
        return std::strerror(errno);
    if (value != SOCK_STREAM)
        return "not a stream socket";
    length = sizeof value;
    if (::getsockopt(handle, SOL_SOCKET, SO_DOMAIN, &family, &length) != 0)
        return std::strerror(errno);
    if (family != AF_INET && family != AF_INET6)
        return "not an internet socket";
    length = sizeof value;
    if (::getsockopt(handle, SOL_SOCKET, SO_PROTOCOL, &value, &length) != 0)
        return std::strerror(errno);
    if (value != IPPROTO_TCP)
        return "not a TCP socket";
    return {};
}

} // namespace

TcpSocketIO::TcpSocketIO(std::string host, int port)
    : ASIOLayer(getLogger(fmt::format("TcpSocketIO_{}", pointerText(this))), (cachedLogFlags() & kLogSplitTraffic) == 0)
    , m_host(std::move(host))
    , m_port(port)
{
}

TcpSocketIO::TcpSocketIO(std::uint64_t fd)
    : ASIOLayer(getLogger(fmt::format("TcpSocketIO_{}", pointerText(this))), (cachedLogFlags() & kLogSplitTraffic) == 0)
{
    int family = 0;
    std::string problem = notATcpSocket(fd, family);
    if (problem.empty()) {
        boost::system::error_code ec;
        m_stream.assign(family == AF_INET6 ? boost::asio::ip::tcp::v6() : boost::asio::ip::tcp::v4(),
                        static_cast<int>(fd), ec);
        if (ec)
            problem = ec.message();
    }
    if (!problem.empty()) {
        m_logger->error("unable to make socket from tcpfd: {} -> {}", fd, problem);
        m_stream = boost::asio::ip::tcp::socket(m_io);
        return;
    }
    setNoDelay(true);
    setKeepAlive(true);
}

TcpSocketIO::~TcpSocketIO()
{
    close();
}

bool TcpSocketIO::isOpen() const
{
    return m_stream.is_open();
}

bool TcpSocketIO::supportsPlainTransfer() const
{
    return true;
}

bool TcpSocketIO::openImpl()
{
    if (m_stream.is_open())
        return true;
    const auto start = Clock::now();
    const ResolveResult resolved = resolveHost(m_host, timeout());
    if (resolved.addresses.empty()) {
        m_logger->error("unable to resolve {}: {}", m_host, resolved.error);
        return false;
    }
    std::vector<boost::asio::ip::tcp::endpoint> endpoints;
    for (const auto &address : resolved.addresses)
        endpoints.emplace_back(address, static_cast<std::uint16_t>(m_port));

    boost::system::error_code result = boost::asio::error::would_block;
    boost::asio::async_connect(m_stream, endpoints,
                               [&](const boost::system::error_code &ec, const boost::asio::ip::tcp::endpoint &) {
                                   result = ec;
                               });
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    runFor(std::max<std::int64_t>(timeout() - spent, 0));
    if (result) {
        m_logger->error("connect to {}:{} failed: {}", m_host, m_port,
                        result == boost::asio::error::operation_aborted ? std::string("timed out") : result.message());
        closeSocket();
        return false;
    }
    setNoDelay(true);
    setKeepAlive(true);
    return true;
}

void TcpSocketIO::closeSocket()
{
    boost::system::error_code ec;
    m_stream.close(ec);
    if (ec)
        m_logger->error("close: {}", ec.message());
}

void TcpSocketIO::setNoDelay(bool on)
{
    boost::system::error_code ec;
    m_stream.set_option(boost::asio::ip::tcp::no_delay(on), ec);
    if (ec)
        m_logger->error("unable to set {} {} option for socket: {}", "nodelay", on, ec.message());
    m_logger->info("set socket {} to {}", "nodelay", on);
}

void TcpSocketIO::setKeepAlive(bool on)
{
    boost::system::error_code ec;
    m_stream.set_option(boost::asio::socket_base::keep_alive(on), ec);
    if (ec)
        m_logger->error("unable to set {} {} option for socket: {}", "keepalive", on, ec.message());
    m_logger->info("set socket {} to {}", "keepalive", on);
}

void TcpSocketIO::closeImpl()
{
    boost::system::error_code ec;
    m_stream.shutdown(boost::asio::socket_base::shutdown_send, ec);
    if (!ec) {
        std::array<std::uint8_t, 256> scratch{};
        m_stream.async_read_some(boost::asio::buffer(scratch), [](const boost::system::error_code &, std::size_t) {});
        runFor(0);
        m_stream.shutdown(boost::asio::socket_base::shutdown_receive, ec);
    }
    if (ec)
        m_logger->error("shutdown: {}", ec.message());
    closeSocket();
}

std::int64_t TcpSocketIO::available()
{
    boost::system::error_code ec;
    const std::size_t waiting = m_stream.is_open() ? m_stream.available(ec) : 0;
    return ec ? 0 : static_cast<std::int64_t>(waiting);
}

bool TcpSocketIO::clearReceiveBuffer()
{
    boost::system::error_code ec;
    const std::size_t waiting = m_stream.available(ec);
    if (ec) {
        m_logger->error("{}", ec.message());
        return false;
    }
    if (waiting == 0)
        return true;
    m_logger->warn("{} bytes in recv buffer, clearing now", waiting);
    std::vector<std::uint8_t> scratch(waiting);
    const std::int64_t n = readRaw(scratch.data(), scratch.size());
    if (n == static_cast<std::int64_t>(waiting)) {
        m_logger->debug("cleared ok");
        return true;
    }
    m_logger->debug("unable to clear ok");
    return false;
}

} // namespace ng_tools
