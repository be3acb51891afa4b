#include "logcapture.h"
#include "ng_tools/iolayer.h"
#include "ng_tools/serialio.h"
#include "ng_tools/sslsocketio.h"
#include "ng_tools/stubiolayer.h"
#include "ng_tools/tcpsocketio.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ng_tools;

namespace {

enum class Kind { Stub, Serial, Tcp, Ssl };

struct UriCase
{
    std::string uri;
    Kind kind;
    std::string target;  // port name or host
    int number = 0;      // baud rate or port
    int stopBits = 1;    // serial; for TLS: 1 = verify peer
    int parity = 0;
    std::string caPath;  // TLS
    std::string cnHost;  // TLS
    std::vector<std::string> lines; // what the parsers log, besides "io_url looks good"
};

std::ostream &operator<<(std::ostream &os, const UriCase &c)
{
    return os << c.uri;
}

class CreateFromUri : public testing::TestWithParam<UriCase>
{
};

std::vector<std::string> parserLines(const kkttest::LogCapture &log)
{
    std::vector<std::string> out;
    for (const auto &r : log.records()) {
        const bool parser = r.logger == "ng_tools::IoLayer::createFromURI" ||
                            r.logger.rfind("`anonymous-namespace'::getUriHo", 0) == 0;
        if (parser && r.text.rfind("io_url looks good: ", 0) != 0)
            out.push_back(r.text);
    }
    return out;
}

TEST_P(CreateFromUri, GivesTheTransportTheUriNames)
{
    const UriCase &c = GetParam();
    kkttest::LogCapture log;
    const auto io = IoLayer::createFromURI(c.uri);
    ASSERT_TRUE(io);
    EXPECT_FALSE(io->isOpen());
    EXPECT_EQ(parserLines(log), c.lines) << log.dump();
    switch (c.kind) {
    case Kind::Stub:
        EXPECT_TRUE(dynamic_cast<StubIoLayer *>(io.get()));
        EXPECT_FALSE(io->supportsPlainTransfer());
        break;
    case Kind::Serial: {
        auto *serial = dynamic_cast<SerialIO *>(io.get());
        ASSERT_TRUE(serial);
        EXPECT_EQ(serial->portName(), c.target);
        EXPECT_EQ(serial->baudRate(), c.number);
        EXPECT_EQ(serial->dataBits(), 8);
        EXPECT_EQ(serial->stopBits(), c.stopBits);
        EXPECT_EQ(serial->parity(), c.parity);
        EXPECT_EQ(serial->flowControl(), 0);
        EXPECT_EQ(serial->getOption("baudrate"), c.number);
        break;
    }
    case Kind::Tcp: {
        auto *tcp = dynamic_cast<TcpSocketIO *>(io.get());
        ASSERT_TRUE(tcp);
        EXPECT_EQ(tcp->host(), c.target);
        EXPECT_EQ(tcp->port(), c.number);
        EXPECT_TRUE(tcp->supportsPlainTransfer());
        break;
    }
    case Kind::Ssl: {
        auto *ssl = dynamic_cast<SslSocketIO *>(io.get());
        ASSERT_TRUE(ssl);
        EXPECT_EQ(ssl->host(), c.target);
        EXPECT_EQ(ssl->port(), c.number);
        EXPECT_EQ(ssl->verifyPeer(), c.stopBits == 1);
        EXPECT_EQ(ssl->caPath(), c.caPath);
        EXPECT_EQ(ssl->cnHost(), c.cnHost);
        break;
    }
    }
}

const std::string kBadPort = "Empty/bad port value. Using default `7778`";

INSTANTIATE_TEST_SUITE_P(
    Table, CreateFromUri,
    testing::Values(
        UriCase{"", Kind::Stub, "", 0, 1, 0, "", "", {}},
        UriCase{"stub", Kind::Stub, "", 0, 1, 0, "", "", {}},
        UriCase{"stub://x", Kind::Stub, "", 0, 1, 0, "", "", {"invalid uri scheme: stub, returning stub iolayer"}},
        UriCase{"COM3", Kind::Stub, "", 0, 1, 0, "", "", {"io_url looks bad: COM3"}},
        UriCase{"SERIAL://ttyS1", Kind::Stub, "", 0, 1, 0, "", "", {"invalid uri scheme: SERIAL, returning stub iolayer"}},
        UriCase{"ftp://host/x", Kind::Stub, "", 0, 1, 0, "", "", {"invalid uri scheme: ftp, returning stub iolayer"}},
        UriCase{"serial://ttyS9", Kind::Serial, "ttyS9", 4800, 1, 0, "", "", {"Empty baudrate, using default: 4800 "}},
        UriCase{"serial:ttyS3?baudrate=115200", Kind::Serial, "ttyS3", 115200, 1, 0, "", "", {}},
        UriCase{"serial:///dev/pts/7?baudrate=9600", Kind::Serial, "/dev/pts/7", 9600, 1, 0, "", "", {}},
        UriCase{"serial://ttyS9?baudrate=9600x", Kind::Serial, "ttyS9", 9600, 1, 0, "", "", {}},
        UriCase{"serial://ttyS9?baudrate=abc", Kind::Serial, "ttyS9", 4800, 1, 0, "", "",
                {"Empty/bad baudrate `abc`", "Using default `4800`"}},
        UriCase{"serial://ttyS9?baudrate=4294967297", Kind::Serial, "ttyS9", 4800, 1, 0, "", "",
                {"Empty/bad baudrate `4294967297`", "Using default `4800`"}},
        UriCase{"serial://ttyS9?baudrate=19200&stopbits=1.5&parity=odd", Kind::Serial, "ttyS9", 19200, 3, 3, "", "", {}},
        UriCase{"serial://ttyS9?baudrate=19200&stopbits=two&parity=mark", Kind::Serial, "ttyS9", 19200, 2, 5, "", "", {}},
        UriCase{"serial://ttyS9?baudrate=19200&stopbits=one-half&parity=space", Kind::Serial, "ttyS9", 19200, 3, 4, "", "", {}},
        UriCase{"serial://ttyS9?baudrate=19200&parity=Even&stopbits=3", Kind::Serial, "ttyS9", 19200, 1, 0, "", "",
                {"Bad stopbits `3`", "Using default `one`", "Bad parity `Even`", "Using default `none`"}},
        UriCase{"tcp://h", Kind::Tcp, "h", 7778, 1, 0, "", "", {kBadPort}},
        UriCase{"tcp://10.0.0.5:5555?timeout=3", Kind::Tcp, "10.0.0.5", 5555, 1, 0, "", "", {}},
        UriCase{"tcp://h:70000", Kind::Tcp, "h", 7778, 1, 0, "", "", {kBadPort}},
        UriCase{"tcp://h:99999999999999999999999", Kind::Tcp, "h", 7778, 1, 0, "", "", {kBadPort}},
        UriCase{"tcp://h:", Kind::Tcp, "h", 7778, 1, 0, "", "", {kBadPort}},
        UriCase{"tcp://h:0", Kind::Tcp, "h", 0, 1, 0, "", "", {}},
        UriCase{"tcp://[::1]:7000", Kind::Tcp, "::1", 7000, 1, 0, "", "", {}},
        UriCase{"https://h", Kind::Ssl, "h", 443, 1, 0, "", "", {}},
        UriCase{"tls://h", Kind::Ssl, "h", 7778, 1, 0, "", "", {kBadPort}},
        UriCase{"https://m%2Dx.example:8443?ca_path=/etc/ca%20file.pem&cn_host=name.test&verification=skip",
                Kind::Ssl, "m-x.example", 8443, 0, 0, "/etc/ca file.pem", "name.test", {}},
        UriCase{"ssl://h:1?verification=ignore", Kind::Ssl, "h", 1, 0, 0, "", "", {}},
        UriCase{"ssl://h:1?verification=SKIP", Kind::Ssl, "h", 1, 1, 0, "", "", {}},
        UriCase{"ssl://h:1?verification=skip&verification=no", Kind::Ssl, "h", 1, 0, 0, "", "", {}}));

TEST(StubIoLayer, NeverOpens)
{
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI("");
    EXPECT_FALSE(io->open());
    EXPECT_TRUE(log.contains("Connection not established"));
    std::uint8_t b[2] = {};
    EXPECT_EQ(io->read(b, 2), -1);
    EXPECT_EQ(io->write(b, 2), -1);
    EXPECT_EQ(io->readRaw(b, 2), -1);
    EXPECT_EQ(io->writeRaw(b, 2), -1);
    EXPECT_TRUE(log.contains("read() called, but IO closed"));
}

TEST(CreateFromUriTcpfd, ANumberThatIsNoNumberThrows)
{
    EXPECT_THROW(IoLayer::createFromURI("tcpfd://abc"), std::invalid_argument);
    EXPECT_THROW(IoLayer::createFromURI("tcpfd://99999999999999999999999"), std::out_of_range);
}

TEST(CreateFromUriParsers, LogWithFlag0x10)
{
    // The flag word is set once per process; all bits are set in the tests,
    // so the parser loggers are at debug level.
    ASSERT_NE(cachedLogFlags() & kLogParsers, 0u);
    kkttest::LogCapture log;
    IoLayer::createFromURI("tcp://h:1");
    EXPECT_TRUE(log.contains("io_url looks good: tcp://h:1"));
}

} // namespace
