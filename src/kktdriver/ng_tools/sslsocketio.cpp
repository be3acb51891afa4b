#include "ng_tools/sslsocketio.h"

#include "ng_tools/resolve.h"

#include <mbedtls/error.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace ng_tools {

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char kPersonalization[] = "tarnek_client"; // 13 bytes

std::int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void forwardDebug(void *context, int, const char *, int, const char *text)
{
    auto *logger = static_cast<spdlog::logger *>(context);
    std::string line(text ? text : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    logger->debug("{}", line);
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

int mapSocketError(int error, bool sending)
{
    if (error == EAGAIN || error == EWOULDBLOCK)
        return MBEDTLS_ERR_SSL_TIMEOUT;
    if (error == EPIPE || error == ECONNRESET)
        return MBEDTLS_ERR_NET_CONN_RESET;
    if (error == EINTR)
        return sending ? MBEDTLS_ERR_SSL_WANT_WRITE : MBEDTLS_ERR_SSL_WANT_READ;
    return sending ? MBEDTLS_ERR_NET_SEND_FAILED : MBEDTLS_ERR_NET_RECV_FAILED;
}

// Connects one socket to `address` within timeLeftMs; the socket or -1.
int connectOne(const boost::asio::ip::address &address, std::uint16_t port, std::int64_t timeLeftMs)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.is_v4()) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(&in->sin_addr, bytes.data(), bytes.size());
        length = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const auto v6 = address.to_v6();
        const auto bytes = v6.to_bytes();
        std::memcpy(&in6->sin6_addr, bytes.data(), bytes.size());
        in6->sin6_scope_id = v6.scope_id();
        length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0;
    if (!connected && errno == EINPROGRESS && timeLeftMs > 0) {
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(timeLeftMs, INT32_MAX)));
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t errorLength = sizeof error;
        connected = ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0;
    }
    if (!connected) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::string mbedtlsErrorText(int code)
{
    char buffer[256] = {};
    mbedtls_strerror(code, buffer, sizeof buffer);
    return buffer;
}

int tlsSend(void *net, const unsigned char *data, std::size_t size)
{
    const int fd = static_cast<mbedtls_net_context *>(net)->fd;
    if (fd < 0)
        return MBEDTLS_ERR_NET_INVALID_CONTEXT;
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0)
        return mapSocketError(errno, true);
    return static_cast<int>(n);
}

int tlsRecv(void *net, unsigned char *data, std::size_t size)
{
    const int fd = static_cast<mbedtls_net_context *>(net)->fd;
    if (fd < 0)
        return MBEDTLS_ERR_NET_INVALID_CONTEXT;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0)
        return mapSocketError(errno, false);
    return static_cast<int>(n);
}

int tlsRecvTimeout(void *net, unsigned char *data, std::size_t size, std::uint32_t timeoutMs)
{
    const int fd = static_cast<mbedtls_net_context *>(net)->fd;
    if (fd < 0)
        return MBEDTLS_ERR_NET_INVALID_CONTEXT;
    if (timeoutMs > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
        if (ready == 0)
            return MBEDTLS_ERR_SSL_TIMEOUT;
        if (ready < 0)
            return errno == EINTR ? MBEDTLS_ERR_SSL_WANT_READ : MBEDTLS_ERR_NET_RECV_FAILED;
    }
    return tlsRecv(net, data, size);
}

void setSendTimeout(int fd, std::int64_t timeoutMs)
{
    if (fd < 0)
        return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

SslSocketIO::SslSocketIO(std::string host, std::uint16_t port, std::string caPath, bool verifyPeer, std::string cnHost)
    : IoLayer(getLogger(fmt::format("SslSocketIO_{}", pointerText(this))), (cachedLogFlags() & kLogHexTraffic) == 0,
              (cachedLogFlags() & kLogHexTraffic) != 0)
    , m_host(std::move(host))
    , m_port(port)
    , m_caPath(std::move(caPath))
    , m_verifyPeer(verifyPeer)
    , m_cnHost(std::move(cnHost))
{
}

SslSocketIO::~SslSocketIO()
{
    close();
    if (m_stateLive)
        freeState();
}

bool SslSocketIO::supportsPlainTransfer() const
{
    return true;
}

void SslSocketIO::initState()
{
    mbedtls_net_init(&m_net);
    mbedtls_ssl_init(&m_ssl);
    mbedtls_ssl_config_init(&m_config);
    mbedtls_x509_crt_init(&m_trusted);
    mbedtls_ctr_drbg_init(&m_random);
    mbedtls_entropy_init(&m_entropy);
    m_stateLive = true;
}

void SslSocketIO::freeState()
{
    if (!m_stateLive)
        return;
    mbedtls_net_free(&m_net);
    mbedtls_x509_crt_free(&m_trusted);
    mbedtls_ssl_free(&m_ssl);
    mbedtls_ssl_config_free(&m_config);
    mbedtls_ctr_drbg_free(&m_random);
    mbedtls_entropy_free(&m_entropy);
    m_stateLive = false;
    m_connected = false;
}

int SslSocketIO::connectSocket(std::int64_t timeLeftMs)
{
    if (timeLeftMs <= 0)
        return MBEDTLS_ERR_SSL_TIMEOUT;
    const auto start = Clock::now();
    const ResolveResult resolved = resolveHost(m_host, timeLeftMs);
    if (resolved.addresses.empty()) {
        m_logger->error("unable to resolve {}: {}", m_host, resolved.error);
        return MBEDTLS_ERR_NET_UNKNOWN_HOST;
    }
    for (const auto &address : resolved.addresses) {
        const std::int64_t left = timeLeftMs - msSince(start);
        if (left <= 0)
            return MBEDTLS_ERR_SSL_TIMEOUT;
        const int fd = connectOne(address, m_port, left);
        if (fd >= 0) {
            m_net.fd = fd;
            return 0;
        }
    }
    return MBEDTLS_ERR_NET_CONNECT_FAILED;
}

bool SslSocketIO::openImpl()
{
    if (m_connected) {
        m_logger->warn("already connected!?");
        return true;
    }
    const std::string portText = std::to_string(m_port);
    if (m_caPath.empty() && m_verifyPeer) {
        m_logger->error("empty/invalid ca_cert path");
        return false;
    }
    const auto start = Clock::now();
    const auto timeLeft = [&] { return timeout() - msSince(start); };
    const auto fail = [&] {
        freeState();
        return false;
    };

    initState();
    int rc = mbedtls_ctr_drbg_seed(&m_random, mbedtls_entropy_func, &m_entropy, kPersonalization,
                                   sizeof kPersonalization - 1);
    if (rc != 0) {
        m_logger->error("mbedtls_ctr_drbg_seed failed: {}", mbedtlsErrorText(rc));
        return fail();
    }
    rc = mbedtls_x509_crt_parse_file(&m_trusted, m_caPath.c_str());
    if (rc < 0) {
        m_logger->error("mbedtls_x509_crt_parse failed: {}", mbedtlsErrorText(rc));
        return fail();
    }
    m_logger->debug("Connecting to ssl://{}:{}...", m_host, portText);
    std::fflush(stdout);
    rc = connectSocket(timeLeft());
    if (rc != 0) {
        m_logger->error("mbedtls_net_connect failed {}", mbedtlsErrorText(rc));
        return fail();
    }
    rc = mbedtls_ssl_config_defaults(&m_config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                     MBEDTLS_SSL_PRESET_DEFAULT);
    if (rc != 0) {
        m_logger->error("mbedtls_ssl_config_defaults failed {}", mbedtlsErrorText(rc));
        return fail();
    }
    mbedtls_ssl_conf_min_version(&m_config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_authmode(&m_config, MBEDTLS_SSL_VERIFY_OPTIONAL);
    mbedtls_ssl_conf_ca_chain(&m_config, &m_trusted, nullptr);
    mbedtls_ssl_conf_rng(&m_config, mbedtls_ctr_drbg_random, &m_random);
    mbedtls_ssl_conf_dbg(&m_config, forwardDebug, m_logger.get());
    rc = mbedtls_ssl_setup(&m_ssl, &m_config);
    if (rc != 0) {
        m_logger->error("mbedtls_ssl_setup failed {}", mbedtlsErrorText(rc));
        return fail();
    }
    rc = mbedtls_ssl_set_hostname(&m_ssl, (m_cnHost.empty() ? m_host : m_cnHost).c_str());
    if (rc != 0) {
        m_logger->error("mbedtls_ssl_set_hostname failed {}", mbedtlsErrorText(rc));
        return fail();
    }
    mbedtls_ssl_set_bio(&m_ssl, &m_net, tlsSend, tlsRecv, tlsRecvTimeout);

    // Every step of the handshake waits at most for the time that is left.
    for (;;) {
        const std::int64_t left = timeLeft();
        if (left <= 0) {
            rc = MBEDTLS_ERR_SSL_TIMEOUT;
            break;
        }
        mbedtls_ssl_conf_read_timeout(&m_config, static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX)));
        setSendTimeout(m_net.fd, left);
        rc = mbedtls_ssl_handshake(&m_ssl);
        if (rc != MBEDTLS_ERR_SSL_WANT_READ && rc != MBEDTLS_ERR_SSL_WANT_WRITE)
            break;
    }
    if (rc != 0) {
        m_logger->error("mbedtls_ssl_handshake failed {}", mbedtlsErrorText(rc));
        return fail();
    }
    const std::uint32_t flags = mbedtls_ssl_get_verify_result(&m_ssl);
    if (flags != 0) {
        if (m_verifyPeer) {
            char info[512] = {};
            mbedtls_x509_crt_verify_info(info, sizeof info, "", flags);
            m_logger->error("unable to verify peer cert: {}", trimmed(info));
            return fail();
        }
        m_logger->warn("unable to verify peer cert failed, verification=skip, continue anyway");
    }
    m_logger->debug("ssl handshake done!");
    m_connected = true;
    return true;
}

void SslSocketIO::closeImpl()
{
    freeState();
    m_connected = false;
}

std::int64_t SslSocketIO::available()
{
    if (!m_connected)
        return 0;
    if (const std::size_t decrypted = mbedtls_ssl_get_bytes_avail(&m_ssl); decrypted > 0)
        return static_cast<std::int64_t>(decrypted);
    int waiting = 0;
    if (m_net.fd < 0 || ::ioctl(m_net.fd, FIONREAD, &waiting) != 0)
        return 0;
    return waiting > 0 ? waiting : 0;
}

std::int64_t SslSocketIO::readRaw(std::uint8_t *data, std::size_t size)
{
    const auto start = Clock::now();
    if (!m_connected)
        return -1;
    const std::int64_t left = timeout() - msSince(start);
    if (left <= 0) {
        m_logger->error("timeout...");
        return -1;
    }
    mbedtls_ssl_conf_read_timeout(&m_config, static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX)));
    const int rc = mbedtls_ssl_read(&m_ssl, data, size);
    if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE)
        return -1;
    if (rc == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        m_logger->error("peer closing connection...");
        mbedtls_ssl_close_notify(&m_ssl);
        close();
        return -1;
    }
    if (rc < 0) {
        m_logger->error("mbedtls_ssl_read failed {}", mbedtlsErrorText(rc));
        return -1;
    }
    if (rc == 0) {
        m_logger->error("peer closed connection");
        close();
        return -1;
    }
    return rc;
}

std::int64_t SslSocketIO::writeRaw(const std::uint8_t *data, std::size_t size)
{
    const auto start = Clock::now();
    if (!m_connected)
        return -1;
    if (size == 0)
        return 0;
    for (;;) {
        const std::int64_t left = timeout() - msSince(start);
        if (left <= 0) {
            m_logger->error("timeout...");
            return -1;
        }
        setSendTimeout(m_net.fd, left);
        const int rc = mbedtls_ssl_write(&m_ssl, data, size);
        if (rc > 0)
            return rc;
        if (rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE)
            continue;
        m_logger->error("mbedtls_ssl_write failed {}", mbedtlsErrorText(rc));
        return -1;
    }
}

} // namespace ng_tools
