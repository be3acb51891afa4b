/*
 * Runs the TLS transport against a local TLS server and checks certificate and name verification,
 * the CA file, timeouts, the protocol version and the ways a connection ends. Except in the
 * closed-port case, a test starts its own server, builds a client from a URI, sets a timeout and
 * opens it. Results are judged by return values together with the log lines captured meanwhile,
 * which tell at what stage an open failed. The server's handshake and connection counts add the
 * other side's view. The capture has to exist before open() is called, because the lines looked
 * for are written during it.
 */
#include "logcapture.h"
#include "loopback.h"
#include "ng_tools/iolayer.h"
#include "ng_tools/sslsocketio.h"
#include "tlsserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ng_tools;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The query is appended directly behind ca_path, so it must be empty or begin with '&':
// "&cn_host=wrong.test" gives "...?ca_path=<path>&cn_host=wrong.test".
std::string uriFor(const kkttest::TestTlsServer &server, const std::string &query)
{
    return fmt::format("https://127.0.0.1:{}?ca_path={}{}", server.port(), kkttest::testCertPath("ca.crt"), query);
}

// Needs a server that sends back what it receives. A failed write gives an empty result and a
// short read gives only the bytes that came, so comparing with the input fails in both cases. That
// holds only for non-empty input.
Bytes echoed(IoLayer &io, const Bytes &bytes)
{
    std::int64_t written = 0;
    if (!io.writeAll(bytes.data(), bytes.size(), written))
        return {};
    Bytes in(bytes.size());
    std::int64_t read = 0;
    io.readExactly(in.data(), in.size(), read);
    // A negative count is raised to 0 first; cast to size_t, -1 would become a huge size and
    // resize would throw.
    in.resize(static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
    return in;
}

TEST(SslSocketIO, OpensWithTheTestCaAndMovesBytes)
{
    kkttest::TestTlsServer server;
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(10000);
    ASSERT_TRUE(io->open()) << log.dump();
    EXPECT_TRUE(log.contains(fmt::format("Connecting to ssl://127.0.0.1:{}...", server.port())));
    EXPECT_TRUE(log.contains("ssl handshake done!"));
    EXPECT_TRUE(io->supportsPlainTransfer());
    const Bytes hello{'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(echoed(*io, hello), hello);

    // A closed transport connects and shakes hands afresh.
    io->close();
    EXPECT_FALSE(io->isOpen());
    ASSERT_TRUE(io->open());
    EXPECT_EQ(echoed(*io, hello), hello);
    // One handshake for each of the two successful opens.
    EXPECT_EQ(server.handshakes(), 2);
}

// One row of the verification table. The query is passed to uriFor, so it starts with '&' or is
// empty.
struct VerifyCase
{
    std::string certName; // what the server shows
    std::string query;
    bool opens;
    // Part of a log line that must appear. In the skip and ignore rows it is the text of a
    // tolerated failure, which shows that the check ran and failed instead of being left out.
    std::string line;
};

class SslVerification : public testing::TestWithParam<VerifyCase>
{
};

TEST_P(SslVerification, ChecksTheServerName)
{
    const auto &c = GetParam();
    kkttest::TestTlsServer server({c.certName, false, {}});
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, c.query));
    io->setTimeout(10000);
    EXPECT_EQ(io->open(), c.opens) << log.dump();
    EXPECT_TRUE(log.contains(c.line)) << log.dump();
    EXPECT_EQ(io->isOpen(), c.opens);
    io->close();
    server.stop(); // its count is final then
    // The refused rows count a handshake too: the client rejects the certificate after the
    // handshake is through, not by breaking it off.
    EXPECT_EQ(server.handshakes(), 1);
}

// The verification value is case-sensitive: "skip" and "ignore" both let the open go on and log
// the same text, while "SKIP" leaves the check enforced. Without cn_host the "other" certificate
// is refused; naming other.test accepts it.
INSTANTIATE_TEST_SUITE_P(
    Table, SslVerification,
    testing::Values(
        VerifyCase{"localhost", "&cn_host=wrong.test", false, "unable to verify peer cert: "},
        VerifyCase{"localhost", "&cn_host=wrong.test&verification=skip", true,
                   "unable to verify peer cert failed, verification=skip, continue anyway"},
        VerifyCase{"localhost", "&cn_host=wrong.test&verification=ignore", true,
                   "unable to verify peer cert failed, verification=skip, continue anyway"},
        VerifyCase{"localhost", "&cn_host=wrong.test&verification=SKIP", false, "unable to verify peer cert: "},
        VerifyCase{"other", "", false, "unable to verify peer cert: "},
        VerifyCase{"other", "&cn_host=other.test", true, "ssl handshake done!"}));

TEST(SslSocketIO, NeedsACaFile)
{
    kkttest::TestTlsServer server;
    kkttest::LogCapture log;
    auto verifying = IoLayer::createFromURI(fmt::format("https://127.0.0.1:{}", server.port()));
    EXPECT_FALSE(verifying->open());
    EXPECT_TRUE(log.contains("empty/invalid ca_cert path"));
    // Checked before the second client opens, because the capture collects the lines of both.
    EXPECT_FALSE(log.contains("Connecting to ssl://"));

    // Also when the check is not enforced, the CA file must be readable.
    auto skipping = IoLayer::createFromURI(fmt::format("https://127.0.0.1:{}?verification=skip", server.port()));
    EXPECT_FALSE(skipping->open());
    EXPECT_TRUE(log.contains("mbedtls_x509_crt_parse failed: ")) << log.dump();
    // Covers both clients: a CA problem ends the open before any TCP connection is made.
    EXPECT_EQ(server.connections(), 0);
}

TEST(SslSocketIO, ASilentServerFailsTheOpenAfterTheTimeout)
{
    // With this server the TCP connect succeeds and nothing follows, so the 300 ms run out in the
    // handshake, as the log line below confirms.
    kkttest::TestTlsServer server({"localhost", true, {}});
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(300);
    EXPECT_FALSE(io->open());
    EXPECT_TRUE(log.contains("mbedtls_ssl_handshake failed ")) << log.dump();
}

TEST(SslSocketIO, RefusesTlsBelow12)
{
    kkttest::TestTlsServer server({"localhost", false, {}, true});
    kkttest::LogCapture log;
    // With verification=skip a certificate problem cannot be what fails the open, which leaves the
    // protocol version.
    auto io = IoLayer::createFromURI(uriFor(server, "&verification=skip"));
    io->setTimeout(10000);
    EXPECT_FALSE(io->open());
    EXPECT_TRUE(log.contains("mbedtls_ssl_handshake failed ")) << log.dump();
    server.stop();
    EXPECT_EQ(server.handshakes(), 0);
}

TEST(SslSocketIO, AClosedPortFailsTheConnect)
{
    kkttest::LogCapture log;
    SslSocketIO io("127.0.0.1", kkttest::closedLoopbackPort(), kkttest::testCertPath("ca.crt"), true, "");
    EXPECT_FALSE(io.open());
    EXPECT_TRUE(log.contains("mbedtls_net_connect failed ")) << log.dump();
}

// Zero means no waiting at all, not waiting without limit, and it applies to open, read and write
// alike.
TEST(SslSocketIO, ATimeoutOfZeroFailsAtOnce)
{
    kkttest::TestTlsServer server;
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(0);
    EXPECT_FALSE(io->open());
    EXPECT_TRUE(log.contains("mbedtls_net_connect failed ")) << log.dump();

    // The same object opens after its failed attempt, so a failed open must leave it usable.
    io->setTimeout(10000);
    ASSERT_TRUE(io->open());
    io->setTimeout(0);
    std::uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_EQ(io->read(b, 4), -1);
    EXPECT_EQ(io->write(b, 4), -1);
    // Exactly two: one from the read and one from the write. Neither closes the transport.
    EXPECT_EQ(log.count("timeout..."), 2u);
    EXPECT_TRUE(io->isOpen());
}

// A timed-out read gives -1 here, while the plain TCP transport gives 0 in the same situation.
// Callers tell a timeout from a lost connection by isOpen().
TEST(SslSocketIO, AReadThatTimesOutKeepsTheTransportOpen)
{
    kkttest::TestTlsServer server({"localhost", false, [](kkttest::TlsServerConnection &c) {
                                       std::uint8_t b[16];
                                       // Reads without ever answering, in steps of 100 ms so that
                                       // a stop request is noticed soon.
                                       while (!c.stopping() && c.read(b, sizeof b, 100) >= 0) {
                                       }
                                   }});
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(10000);
    ASSERT_TRUE(io->open());
    io->setTimeout(150);
    std::uint8_t b[4];
    EXPECT_EQ(io->read(b, 4), -1);
    EXPECT_TRUE(log.contains("mbedtls_ssl_read failed ")) << log.dump();
    EXPECT_TRUE(io->isOpen());
}

TEST(SslSocketIO, CloseNotifyClosesTheTransport)
{
    // Atomic because the server's handler sets it while the test thread reads it. Declared before
    // the server, it is also destroyed after it.
    std::atomic<bool> sent{false};
    kkttest::TestTlsServer server({"localhost", false, [&](kkttest::TlsServerConnection &c) {
                                       std::uint8_t b[16];
                                       if (c.read(b, sizeof b, 5000) > 0) { // the client is ready
                                           sent = true;
                                           c.closeNotify();
                                       }
                                       // Holds the TCP connection after the close_notify, so that
                                       // the client's read meets the TLS alert and not a bare end
                                       // of the stream.
                                       while (!c.stopping() && c.read(b, sizeof b, 100) >= 0) {
                                       }
                                   }});
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(10000);
    ASSERT_TRUE(io->open());
    const std::uint8_t go = 1;
    ASSERT_EQ(io->write(&go, 1), 1);
    std::uint8_t b[4];
    EXPECT_EQ(io->read(b, 4), -1);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(log.contains("peer closing connection...")) << log.dump();
    EXPECT_FALSE(io->isOpen());
}

TEST(SslSocketIO, WritingAfterThePeerLeftFailsWithoutSignal)
{
    // The handler returns at once, which ends the server's side of the connection.
    kkttest::TestTlsServer server({"localhost", false, [](kkttest::TlsServerConnection &) {}});
    auto io = IoLayer::createFromURI(uriFor(server, ""));
    io->setTimeout(5000);
    ASSERT_TRUE(io->open());
    const Bytes data(16000, 0x55);
    std::int64_t result = 0;
    // The first writes may still succeed, since the kernel accepts data before it learns that the
    // peer is gone. The loop therefore goes on until an error, for at most 200 * 16000 = 3,200,000
    // bytes.
    for (int i = 0; i < 200 && result >= 0; ++i)
        result = io->write(data.data(), data.size());
    EXPECT_EQ(result, -1); // and no SIGPIPE ended the process
}

} // namespace
