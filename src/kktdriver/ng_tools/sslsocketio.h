#pragma once

#include "ng_tools/iolayer.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <cstdint>
#include <string>

namespace ng_tools {

// A TLS client over TCP (mbedTLS, TLS 1.2 at least). The name lookup, the
// connect, the handshake, every read and every write wait at most the I/O
// time-out. The server's certificate is checked against the CA file and the
// name cnHost (or host); with verifyPeer false a failed check is only warned.
class SslSocketIO : public IoLayer
{
public:
    SslSocketIO(std::string host, std::uint16_t port, std::string caPath, bool verifyPeer, std::string cnHost);
    ~SslSocketIO() override;

    bool supportsPlainTransfer() const override;
    bool openImpl() override;
    void closeImpl() override;
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override;
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override;
    // Decrypted bytes waiting, else whether a record waits on the socket.
    std::int64_t available() override;

    const std::string &host() const { return m_host; }
    std::uint16_t port() const { return m_port; }
    const std::string &caPath() const { return m_caPath; }
    bool verifyPeer() const { return m_verifyPeer; }
    const std::string &cnHost() const { return m_cnHost; }

private:
    void initState();
    void freeState();
    // Resolves and connects within the time left; an mbedTLS error code or 0.
    int connectSocket(std::int64_t timeLeftMs);

    bool m_connected = false;
    std::string m_host;
    std::uint16_t m_port;
    std::string m_caPath;
    bool m_verifyPeer;
    std::string m_cnHost;
    mbedtls_net_context m_net;
    mbedtls_entropy_context m_entropy;
    mbedtls_ctr_drbg_context m_random;
    mbedtls_ssl_context m_ssl;
    mbedtls_ssl_config m_config;
    mbedtls_x509_crt m_trusted;
    bool m_stateLive = false;
};

// The TLS library's text for an error code.
std::string mbedtlsErrorText(int code);

} // namespace ng_tools

namespace ng_tools {

// Socket callbacks for an mbedTLS context whose context pointer is an
// mbedtls_net_context. Sends never raise SIGPIPE; a send time-out (SO_SNDTIMEO)
// and an expired receive wait give MBEDTLS_ERR_SSL_TIMEOUT.
int tlsSend(void *net, const unsigned char *data, std::size_t size);
int tlsRecv(void *net, unsigned char *data, std::size_t size);
int tlsRecvTimeout(void *net, unsigned char *data, std::size_t size, std::uint32_t timeoutMs);
// Bounds the blocking sends of a socket (0: no bound).
void setSendTimeout(int fd, std::int64_t timeoutMs);

} // namespace ng_tools
