/*
 * Runs the plain TCP transport over loopback sockets: transfer in both directions, clearing of
 * unread input, timeouts, a peer that leaves, failed connects and the adoption of an existing
 * descriptor. Most tests start from a connected pair whose far end is a raw socket, so exact bytes
 * can be sent and checked without the transport's own code on that side. Return values are
 * compared with isOpen() and the captured log, because a timeout must leave the transport open
 * while a lost peer must close it.
 */
#include "logcapture.h"
#include "loopback.h"
#include "ng_tools/iolayer.h"
#include "ng_tools/tcpsocketio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

using namespace ng_tools;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A transport and the raw socket at its other end. If the open or the accept fails, the
// constructor does not report it: peer is then negative, so tests check it before they use the
// pair.
struct Connected
{
    kkttest::LoopbackListener listener;
    std::unique_ptr<IoLayer> io;
    int peer = -1;

    Connected()
    {
        io = IoLayer::createFromURI(fmt::format("tcp://127.0.0.1:{}", listener.port()));
        io->setTimeout(5000);
        // One thread is enough for both ends: the kernel completes the connect from the listen
        // queue before accept is called.
        if (io->open())
            peer = listener.accept(5000);
    }
    ~Connected() { kkttest::closeSocket(peer); }
};

TEST(TcpSocketIO, MovesBytesBothWaysOverLoopback)
{
    kkttest::LogCapture log;
    Connected c;
    ASSERT_TRUE(c.io->isOpen());
    ASSERT_GE(c.peer, 0);
    const auto nodelay = log.indexOf("set socket nodelay to true");
    const auto keepalive = log.indexOf("set socket keepalive to true");
    EXPECT_LT(nodelay, keepalive) << log.dump();
    // An index below the record count means the line was found; together with the check above,
    // both options were logged, nodelay first.
    EXPECT_LT(keepalive, log.records().size());
    EXPECT_TRUE(c.io->supportsPlainTransfer());

    ASSERT_TRUE(kkttest::sendAll(c.peer, {0x06, 0x02, 0x05}));
    std::uint8_t b[3] = {};
    EXPECT_EQ(c.io->read(b, 3), 3);
    const Bytes out{0x05, 0x10, 0x1E};
    EXPECT_EQ(c.io->write(out.data(), out.size()), 3);
    EXPECT_EQ(kkttest::receive(c.peer, 3, 5000), out);
    std::string sent, received;
    c.io->takeTrafficLog(sent, received);
    // The traffic texts are hex without spaces, while the log lines below separate the bytes.
    EXPECT_EQ(received, "060205");
    EXPECT_EQ(sent, "05101E");
    EXPECT_TRUE(log.contains("<- 06 02 05"));
    EXPECT_TRUE(log.contains("-> 05 10 1E"));

    // A bigger block in pieces, read whole.
    Bytes block(100000);
    // Multiplying by 7 modulo 256 repeats only after 256 bytes, as 7 is odd, so a lost or shifted
    // piece shows in the comparison. Byte 37 is 259 - 256 = 3.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(kkttest::sendAll(c.peer, block));
    Bytes in(block.size());
    std::int64_t read = 0;
    EXPECT_TRUE(c.io->readExactly(in.data(), in.size(), read));
    EXPECT_EQ(read, static_cast<std::int64_t>(block.size()));
    EXPECT_EQ(in, block);
}

TEST(TcpSocketIO, ClearsUnreadInput)
{
    kkttest::LogCapture log;
    Connected c;
    ASSERT_GE(c.peer, 0);
    // With nothing waiting the call succeeds and logs nothing about the buffer.
    EXPECT_TRUE(c.io->clearReceiveBuffer());
    EXPECT_FALSE(log.contains("recv buffer"));

    ASSERT_TRUE(kkttest::sendAll(c.peer, {1, 2, 3, 4, 5}));
    // Without this wait some of the five bytes could still be on their way, and the count in the
    // log line would be smaller.
    ASSERT_TRUE(kkttest::waitDelivered(c.peer, 5000));
    EXPECT_TRUE(c.io->clearReceiveBuffer());
    EXPECT_TRUE(log.contains("5 bytes in recv buffer, clearing now")) << log.dump();
    EXPECT_TRUE(log.contains("cleared ok"));

    // The discarded bytes are neither read later nor in the traffic texts.
    ASSERT_TRUE(kkttest::sendAll(c.peer, {9}));
    std::uint8_t b[8] = {};
    // Eight bytes are asked for and one is there: read returns what has come and does not wait for
    // a full buffer.
    EXPECT_EQ(c.io->read(b, sizeof b), 1);
    EXPECT_EQ(b[0], 9);
    std::string sent, received;
    c.io->takeTrafficLog(sent, received);
    EXPECT_EQ(received, "09");
}

TEST(TcpSocketIO, IdleReadGivesNothingAfterTheTimeout)
{
    Connected c;
    ASSERT_GE(c.peer, 0);
    c.io->setTimeout(150);
    std::uint8_t b[4];
    EXPECT_EQ(c.io->read(b, 4), 0);
    // Starts at -1 so that the 0 expected below proves that readExactly set it.
    std::int64_t read = -1;
    EXPECT_FALSE(c.io->readExactly(b, 4, read));
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(c.io->isOpen());
}

TEST(TcpSocketIO, PeerClosingFailsTheReadAndClosesTheTransport)
{
    kkttest::LogCapture log;
    Connected c;
    ASSERT_GE(c.peer, 0);
    kkttest::closeSocket(c.peer);
    std::uint8_t b[4];
    // The end of the stream is an error here, unlike the idle read that gives 0. It closes the
    // transport, so the next read is refused with a log line of its own.
    EXPECT_EQ(c.io->read(b, 4), -1);
    EXPECT_FALSE(c.io->isOpen());
    EXPECT_TRUE(log.contains("read problem: ")) << log.dump();
    EXPECT_EQ(c.io->read(b, 4), -1);
    EXPECT_TRUE(log.contains("read() called, but IO closed"));
}

TEST(TcpSocketIO, WritingToAClosedPeerFailsWithoutSignal)
{
    Connected c;
    ASSERT_GE(c.peer, 0);
    kkttest::closeSocket(c.peer);
    const Bytes data(65536, 0x55);
    std::int64_t result = 0;
    // Early writes can succeed until the peer's reset arrives, hence up to 50 tries of 65536
    // bytes, 3,276,800 in all.
    for (int i = 0; i < 50 && result >= 0; ++i)
        result = c.io->write(data.data(), data.size());
    EXPECT_EQ(result, -1); // and the process is still here: no SIGPIPE
    EXPECT_FALSE(c.io->isOpen());
}

TEST(TcpSocketIO, AClosedPortFailsAtOnce)
{
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(fmt::format("tcp://127.0.0.1:{}", kkttest::closedLoopbackPort()));
    io->setTimeout(60000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(io->open());
    // Half of the 60 s timeout: the open has to end on the refused connection, not by waiting the
    // timeout out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(log.contains("open() false"));
    EXPECT_FALSE(io->isOpen());
}

TEST(TcpSocketIO, ANameLookupThatCannotRunFailsTheOpen)
{
    // A host name with no time to look it up, and an empty host: open is
    // false, nothing escapes.
    kkttest::LogCapture log;
    TcpSocketIO named("register.example", 7778);
    named.setTimeout(0);
    EXPECT_FALSE(named.open());
    auto empty = IoLayer::createFromURI("tcp://:7778");
    EXPECT_FALSE(empty->open());
    EXPECT_EQ(log.count("open() false"), 2u) << log.dump();
}

TEST(TcpSocketIO, AdoptsAConnectedSocket)
{
    kkttest::LoopbackListener listener;
    const int fd = kkttest::connectLoopback(listener.port());
    ASSERT_GE(fd, 0);
    int peer = listener.accept(5000);
    ASSERT_GE(peer, 0);
    kkttest::LogCapture log;
    auto io = IoLayer::createFromURI(fmt::format("tcpfd://{}", fd));
    // An adopted socket counts as open from the start, and open() then succeeds without
    // connecting. Once closed it cannot be reopened, because the URI holds a descriptor and no
    // address.
    EXPECT_TRUE(io->isOpen());
    EXPECT_TRUE(io->open());
    EXPECT_TRUE(log.contains("set socket keepalive to true"));
    ASSERT_TRUE(kkttest::sendAll(peer, {0x42}));
    std::uint8_t b = 0;
    EXPECT_EQ(io->read(&b, 1), 1);
    EXPECT_EQ(b, 0x42);
    io->close();
    EXPECT_FALSE(io->isOpen());
    EXPECT_FALSE(io->open()); // no host to connect to
    kkttest::closeSocket(peer);
}

TEST(TcpSocketIO, AdoptsOnlyATcpSocket)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    kkttest::LogCapture log;
    // 4294967296 is 2^32. Cut to 32 bits it would become descriptor 0, so the number has to be
    // refused as out of range and not wrapped.
    for (const std::string number : {std::to_string(pipeFds[0]), std::string("4294967296")}) {
        auto io = IoLayer::createFromURI("tcpfd://" + number);
        EXPECT_FALSE(io->isOpen());
        EXPECT_FALSE(io->open());
        EXPECT_TRUE(log.contains("unable to make socket from tcpfd: " + number + " -> ")) << log.dump();
    }
    // The pipe is not taken over.
    EXPECT_EQ(write(pipeFds[1], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

} // namespace
