#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kkttest {

// Files of the test CA made at configure time (openssl): "ca.crt" and, for
// the names "localhost" (certificate for 127.0.0.1, as a DNS name) and
// "other" (certificate for other.test), NAME.crt and NAME.key.
std::string testCertPath(const std::string &file);

// One accepted TLS connection of TestTlsServer, used on the server's thread.
class TlsServerConnection
{
public:
    virtual ~TlsServerConnection() = default;
    // Up to `size` bytes, waiting at most timeoutMs: the count, 0 when
    // nothing came in time, -1 when the peer closed or the link failed.
    virtual int read(std::uint8_t *data, std::size_t size, int timeoutMs) = 0;
    virtual bool write(const std::vector<std::uint8_t> &bytes) = 0;
    // Sends the close-notify alert.
    virtual void closeNotify() = 0;
    // True once the server is being stopped: handlers end then.
    virtual bool stopping() const = 0;
};

// An in-process TLS server (mbedTLS) on 127.0.0.1 with a port chosen by the
// system, serving one connection at a time on a thread of its own, with a
// certificate of the test CA. By default it echoes what it reads; a handler
// replaces that. A silent server accepts TCP connections and then never
// answers (the handshake never completes). The destructor stops and joins.
class TestTlsServer
{
public:
    using Handler = std::function<void(TlsServerConnection &)>;

    struct Options
    {
        std::string certName = "localhost";
        bool silent = false;
        Handler handler; // empty: echo
        bool tls11Only = false; // speaks TLS 1.0 and 1.1 only
    };

    TestTlsServer();
    explicit TestTlsServer(Options options);
    ~TestTlsServer();
    TestTlsServer(const TestTlsServer &) = delete;
    TestTlsServer &operator=(const TestTlsServer &) = delete;

    std::uint16_t port() const { return m_port; }
    // TCP connections accepted so far.
    int connections() const { return m_connections.load(); }
    // Handshakes completed so far.
    int handshakes() const { return m_handshakes.load(); }
    void stop();

private:
    void run();
    void serve(int fd);

    Options m_options;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_handshakes{0};
    std::vector<int> m_silentSockets;
    std::thread m_thread;
    struct Tls;
    std::unique_ptr<Tls> m_tls;
};

} // namespace kkttest
