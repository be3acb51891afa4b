/*
 * Runs a TLS server inside the test process. The constructor loads the certificate set-up, opens
 * the listening socket and starts a thread, which accepts a connection, completes the handshake
 * and passes it to the handler or the echo loop. An atomic stop flag is shared with the
 * connection, whose waits are cut into short steps so that the flag is noticed. Stopping joins the
 * thread before the sockets it uses are closed.
 */
#include "tlsserver.h"

#include "ng_tools/sslsocketio.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kkttest {

std::string testCertPath(const std::string &file)
{
    return std::string(KKT_TEST_CERT_DIR) + "/" + file;
}

// Holds the mbedTLS state that connections share. The configuration keeps pointers to the chain,
// the key and the random generator, so these must live as long as it does.
struct TestTlsServer::Tls
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context random;
    mbedtls_ssl_config config;
    mbedtls_x509_crt chain;
    mbedtls_pk_context key;

    Tls(const std::string &certName, bool tls11Only)
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&random);
        mbedtls_ssl_config_init(&config);
        mbedtls_x509_crt_init(&chain);
        mbedtls_pk_init(&key);
        static const unsigned char personal[] = "tarnek_tests";
        if (mbedtls_ctr_drbg_seed(&random, mbedtls_entropy_func, &entropy, personal, sizeof personal - 1) != 0)
            throw std::runtime_error("seed failed");
        // Parsing appends to the chain, so the server's own certificate must come first to match
        // the key; the CA follows. A positive result, meaning that some certificates were not
        // parsed, also counts as failure.
        if (mbedtls_x509_crt_parse_file(&chain, testCertPath(certName + ".crt").c_str()) != 0 ||
            mbedtls_x509_crt_parse_file(&chain, testCertPath("ca.crt").c_str()) != 0)
            throw std::runtime_error("certificate files missing");
        if (mbedtls_pk_parse_keyfile(&key, testCertPath(certName + ".key").c_str(), nullptr) != 0)
            throw std::runtime_error("key file missing");
        if (mbedtls_ssl_config_defaults(&config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT) != 0)
            throw std::runtime_error("config failed");
        if (tls11Only) {
            // On the wire TLS 1.0 is version 3.1 and TLS 1.1 is 3.2, while the other branch
            // requires at least 3.3, which is TLS 1.2.
            mbedtls_ssl_conf_min_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_1);
            mbedtls_ssl_conf_max_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_2);
        } else {
            mbedtls_ssl_conf_min_version(&config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
        }
        mbedtls_ssl_conf_rng(&config, mbedtls_ctr_drbg_random, &random);
        // A blocked read gives up after 100 ms with a time-out code, which lets the loops in
        // handshake() and read() look at their deadline and the stop flag.
        mbedtls_ssl_conf_read_timeout(&config, 100);
        if (mbedtls_ssl_conf_own_cert(&config, &chain, &key) != 0)
            throw std::runtime_error("own cert failed");
    }
    ~Tls()
    {
        mbedtls_pk_free(&key);
        mbedtls_x509_crt_free(&chain);
        mbedtls_ssl_config_free(&config);
        mbedtls_ctr_drbg_free(&random);
        mbedtls_entropy_free(&entropy);
    }
};

namespace {

// Takes over the accepted descriptor: mbedtls_net_free in the destructor closes it. The stop flag
// is held by reference and must outlive the connection.
class Connection : public TlsServerConnection
{
public:
    Connection(mbedtls_ssl_config &config, int fd, const std::atomic<bool> &stop)
        : m_stop(stop)
    {
        mbedtls_net_init(&m_net);
        m_net.fd = fd;
        mbedtls_ssl_init(&m_ssl);
        mbedtls_ssl_setup(&m_ssl, &config);
        mbedtls_ssl_set_bio(&m_ssl, &m_net, ng_tools::tlsSend, ng_tools::tlsRecv, ng_tools::tlsRecvTimeout);
        ng_tools::setSendTimeout(fd, 5000);
    }
    ~Connection() override
    {
        mbedtls_ssl_free(&m_ssl);
        mbedtls_net_free(&m_net);
    }

    // Handshake within 10 s (the server's read time-out is 100 ms a step).
    bool handshake()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const int rc = mbedtls_ssl_handshake(&m_ssl);
            if (rc == 0)
                return true;
            const bool again = rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE ||
                               rc == MBEDTLS_ERR_SSL_TIMEOUT;
            // "Try again" codes continue the same handshake; another error, a stop request or the
            // deadline ends it.
            if (!again || m_stop || std::chrono::steady_clock::now() > deadline)
                return false;
        }
    }

    int read(std::uint8_t *data, std::size_t size, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int rc = mbedtls_ssl_read(&m_ssl, data, size);
            if (rc > 0)
                return rc;
            // End of stream gives 0 in mbedTLS, but 0 means "nothing in time" to the callers here,
            // so it is turned into -1. A close-notify arrives as an error code and becomes -1
            // below.
            if (rc == 0)
                return -1;
            const bool again = rc == MBEDTLS_ERR_SSL_WANT_READ || rc == MBEDTLS_ERR_SSL_WANT_WRITE ||
                               rc == MBEDTLS_ERR_SSL_TIMEOUT;
            if (!again)
                return -1;
            // Checked after an attempt, so even a timeoutMs of 0 tries to read once.
            if (m_stop || std::chrono::steady_clock::now() > deadline)
                return 0;
        }
    }

    bool write(const std::vector<std::uint8_t> &bytes) override
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One call may take only part of the data. After a "want" code `done` is unchanged, so
            // the call is repeated with the same arguments, as mbedTLS requires.
            const int rc = mbedtls_ssl_write(&m_ssl, bytes.data() + done, bytes.size() - done);
            if (rc > 0)
                done += static_cast<std::size_t>(rc);
            else if (rc != MBEDTLS_ERR_SSL_WANT_READ && rc != MBEDTLS_ERR_SSL_WANT_WRITE)
                return false;
        }
        return true;
    }

    void closeNotify() override { mbedtls_ssl_close_notify(&m_ssl); }
    bool stopping() const override { return m_stop; }

private:
    const std::atomic<bool> &m_stop;
    mbedtls_net_context m_net;
    mbedtls_ssl_context m_ssl;
};

void echo(TlsServerConnection &connection)
{
    std::vector<std::uint8_t> buffer(4096);
    while (!connection.stopping()) {
        // The short wait brings the loop back to the stop flag; a result of 0 just means another
        // round.
        const int n = connection.read(buffer.data(), buffer.size(), 100);
        if (n < 0)
            return;
        if (n > 0 && !connection.write({buffer.begin(), buffer.begin() + n}))
            return;
    }
}

} // namespace

TestTlsServer::TestTlsServer()
    : TestTlsServer(Options{})
{
}

TestTlsServer::TestTlsServer(Options options)
    : m_options(std::move(options))
    , m_tls(std::make_unique<Tls>(m_options.certName, m_options.tls11Only))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0)
        throw std::runtime_error("listen failed");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, since the thread uses the listener and the TLS state straight away.
    m_thread = std::thread([this] { run(); });
}

TestTlsServer::~TestTlsServer()
{
    stop();
}

// Can be called again, as the destructor does after an explicit stop. It must not be called from a
// handler, which would make the server thread join itself.
void TestTlsServer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // m_silentSockets has no lock: the server thread alone fills it, so it may be touched here
    // only after the join.
    for (int fd : m_silentSockets)
        ::close(fd);
    m_silentSockets.clear();
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
}

void TestTlsServer::run()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        if (m_options.silent) {
            // Kept open so that the client sees a live connection without an answer instead of a
            // close.
            m_silentSockets.push_back(fd);
            continue;
        }
        // Blocks until this connection ends; further clients wait in the listen queue meanwhile.
        serve(fd);
    }
}

void TestTlsServer::serve(int fd)
{
    // Its destructor closes the socket on each way out. No close-notify is sent unless the handler
    // calls closeNotify().
    Connection connection(m_tls->config, fd, m_stop);
    if (!connection.handshake())
        return;
    ++m_handshakes;
    if (m_options.handler)
        m_options.handler(connection);
    else
        echo(connection);
}

} // namespace kkttest
