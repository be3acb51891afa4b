// The emulator's link protocols, seen from a host that sends raw bytes.

#include "hostbytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hostbytes;
using namespace kktemu;
using namespace std::chrono_literals;

namespace {

// Lets one test body run over either link; the emulator must have been built with options for the
// same link.
RawPeer connect(const Emulator &emu, Link link)
{
    return link == Link::Tcp ? RawPeer::tcp(emu.port()) : RawPeer::pty(emu.ptyPath());
}

// The parameter is the link, so each TEST_P of this suite runs once over TCP and once over a pty,
// with an emulator of its own.
class ProtocolOne : public testing::TestWithParam<Link>
{
};

TEST_P(ProtocolOne, HandshakeAnswerAndRepeatUntilTheHostAcknowledges)
{
    Emulator emu(options(Protocol::V1, GetParam()));
    RawPeer host = connect(emu, GetParam());

    host.send({0x05});
    EXPECT_EQ(host.read(1), bytes({0x15})) << "idle ENQ gets NAK";

    // Short status with password 30.
    host.send(bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0B}));
    const Bytes first = host.read(3);
    ASSERT_EQ(first, bytes({0x06, 0x02, 0x10})) << kktemu::hex(first);
    // After ACK, STX and LEN there remain 16 data bytes and the LRC, 17 in all.
    const Bytes frame = host.read(0x11);
    ASSERT_EQ(frame.size(), 0x11u);
    EXPECT_EQ(frame[0], 0x10);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 30) << "operator number of the administrator password";
    // The sum starts from LEN, which was read apart from this block; STX and the ACK do not count.
    std::uint8_t x = 0x10;
    for (int i = 0; i < 0x10; ++i)
        x ^= frame[i];
    EXPECT_EQ(x, frame[0x10]);

    // Without the host's ACK the answer stays pending and comes again.
    host.send({0x05});
    EXPECT_EQ(host.read(3 + 0x11), cat(bytes({0x06, 0x02, 0x10}), frame));
    host.send({0x06});
    host.send({0x05});
    EXPECT_EQ(host.read(1), bytes({0x15}));

    // A bad LRC: NAK, nothing run.
    host.send(bytes({0x02, 0x05, 0x10, 0x1E, 0x00, 0x00, 0x00, 0x0C}));
    // The right LRC is 0B, as in the request above. The ENQ that follows gets a NAK too, which
    // shows that no answer was left pending.
    EXPECT_EQ(host.read(1), bytes({0x15}));
    host.send({0x05});
    EXPECT_EQ(host.read(1), bytes({0x15}));
    EXPECT_EQ(emu.commandCount(0x10), 1u);

    const auto log = emu.log();
    // The four ENQs gave three idle NAKs and one repeat; the fourth NAK is the one for the bad
    // LRC.
    EXPECT_EQ(countKind(log, LogEntry::Kind::Enq), 4u);
    EXPECT_EQ(countKind(log, LogEntry::Kind::HostAck), 1u);
    EXPECT_EQ(countKind(log, LogEntry::Kind::Repeat), 1u);
    EXPECT_EQ(countKind(log, LogEntry::Kind::Nak), 4u);
}

// The switch must not take effect with the answer to FE itself: the host may have missed that
// answer, and has to be able to ask for it with ENQ in the old framing.
TEST_P(ProtocolOne, PlainTransferAfterTheHostAcknowledgesTheSwitch)
{
    Emulator emu(options(Protocol::V1, GetParam()));
    RawPeer host = connect(emu, GetParam());

    host.send(v1Frame(bytes({0xFE, 0x05, 0x00, 0x00, 0x00, 0x00})));
    // The false leaves the answer without an ACK, which the repeat below depends on. The second
    // call passes true and so completes the switch.
    EXPECT_EQ(v1Answer(host, false), bytes({0xFE, 0x00}));
    // Not yet plain: the unacknowledged answer comes again on ENQ.
    host.send({0x05});
    EXPECT_EQ(v1Answer(host, true), bytes({0xFE, 0x00}));

    // In plain transfer a request is just LEN and data: 05, then the code and the four password
    // bytes.
    host.send(bytes({0x05, 0x10, 0x1E, 0x00, 0x00, 0x00}));
    // The 17 bytes are LEN and 16 data bytes here, whereas in the framed answer they were data and
    // LRC.
    const Bytes answer = host.read(0x11);
    ASSERT_EQ(answer.size(), 0x11u);
    EXPECT_EQ(answer[0], 0x10) << "LEN first, no ACK";
    EXPECT_EQ(answer[1], 0x10);
    EXPECT_EQ(answer[2], 0x00);
    EXPECT_TRUE(host.readFor(150ms).empty()) << "no LRC, nothing after the data";
    // Plain both ways: no ACK from the host is needed for the next one.
    host.send(bytes({0x05, 0x10, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(host.read(3), bytes({0x02, 0x10, 0x4F})) << "wrong password answered plain";
}

// With startPlain the first request already goes without STX and LRC, and no FE command comes
// before it.
TEST_P(ProtocolOne, SwitchStartsAConnectionPlain)
{
    Options o = options(Protocol::V1, GetParam());
    o.startPlain = true;
    Emulator emu(o);
    RawPeer host = connect(emu, GetParam());
    host.send(bytes({0x01, 0xFC}));
    const Bytes answer = host.read(2);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[1], 0xFC);
}

TEST_P(ProtocolOne, HalfFrameTimesOutAndTheLinkRecovers)
{
    Options o = options(Protocol::V1, GetParam());
    // Shortened so that the wait for the timeout entry stays brief.
    o.frameTimeout = 200ms;
    Emulator emu(o);
    RawPeer host = connect(emu, GetParam());
    // LEN promises five data bytes and one arrives. The ENQ must wait until the timeout is logged,
    // or the emulator could take 05 as the next data byte.
    host.send(bytes({0x02, 0x05, 0x10}));
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return countKind(log, LogEntry::Kind::FrameTimeout) == 1; }));
    host.send({0x05});
    EXPECT_EQ(host.read(1), bytes({0x15}));
    EXPECT_EQ(emu.commandCount(0x10), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, ProtocolOne, testing::Values(Link::Tcp, Link::Pty),
                         [](const auto &info) { return info.param == Link::Tcp ? "Tcp" : "Pty"; });

TEST(ProtocolOneTcp, EachConnectionStartsAfreshOneAtATime)
{
    Emulator emu(options(Protocol::V1, Link::Tcp));
    {
        RawPeer host = RawPeer::tcp(emu.port());
        host.send(v1Frame(bytes({0xFE, 0x05, 0x00, 0x00, 0x00, 0x00})));
        EXPECT_EQ(v1Answer(host), bytes({0xFE, 0x00}));
    }
    // The emulator serves one connection at a time, so the next one is opened after the hang-up of
    // the first, which came when the inner block destroyed the host.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return countKind(log, LogEntry::Kind::HangUp) == 1; }));
    RawPeer again = RawPeer::tcp(emu.port());
    again.send({0x05});
    // If plain transfer were still on, 05 would be read as a LEN and no NAK would come.
    EXPECT_EQ(again.read(1), bytes({0x15})) << "plain transfer ended with the connection";
}

TEST(ProtocolOnePty, SlaveClosingIsAHangUpAndTheSlaveCanBeOpenedAgain)
{
    Emulator emu(options(Protocol::V1, Link::Pty));
    {
        RawPeer host = RawPeer::pty(emu.ptyPath());
        host.send({0x05});
        EXPECT_EQ(host.read(1), bytes({0x15}));
    }
    // The slave closes at the end of the block. Opening it again before the emulator noticed would
    // mix up the end of one session and the start of the next.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return countKind(log, LogEntry::Kind::HangUp) == 1; }));
    RawPeer again = RawPeer::pty(emu.ptyPath());
    again.send({0x05});
    EXPECT_EQ(again.read(1), bytes({0x15}));
}

// A terminal that is not raw can act on control bytes or translate them, for instance CR to LF,
// and frames hold any byte value.
TEST(ProtocolOnePty, RawModePassesEveryByteUnchanged)
{
    Emulator emu(options(Protocol::V1, Link::Pty));
    RawPeer host = RawPeer::pty(emu.ptyPath());
    // XON, CR, ^C and ^D in a frame: all must reach the register as they are.
    const Bytes data = cmd({0x1F}, 30, bytes({0x11, 0x0D, 0x03, 0x04}));
    host.send(v1Frame(data));
    const Bytes answer = v1Answer(host);
    ASSERT_GE(answer.size(), 2u);
    // Table 17 is the 0x11 sent as the first byte after the password; the log below confirms the
    // other three as well.
    EXPECT_EQ(answer[1], 51) << "there is no table 17: the request arrived intact";
    const auto log = emu.log();
    ASSERT_EQ(emu.commandCount(0x1F), 1u);
    for (const auto &e : log)
        if (e.kind == LogEntry::Kind::Command)
            EXPECT_EQ(e.bytes, bytes({0x1F, 0x11, 0x0D, 0x03, 0x04}));
}

// Stopping has to work while the emulator is in the middle of a frame: 8F opens it and 10 is only
// the first of two LEN bytes.
TEST(EmulatorThread, JoinsWithAHalfFrameAndASilentPeerConnected)
{
    for (Link link : {Link::Tcp, Link::Pty}) {
        Emulator emu(options(Protocol::V2, link));
        RawPeer host = connect(emu, link);
        host.send(bytes({0x8F, 0x10}));
        emu.setFault(kktemu::Fault::Silence);
        // Some log entry must exist before the stop, so that the thread is known to be at work
        // with this peer.
        ASSERT_TRUE(emu.waitForLog([](const auto &log) { return !log.empty(); }));
        emu.stop(); // returns: the test finishing is the check
    }
}

// --- protocol 2 ---------------------------------------------------------------

TEST(ProtocolTwoBytes, CrcStuffingAndFrameShape)
{
    const Bytes check = bytes({'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    // This is the well-known check value of CRC-16 with polynomial 1021 and start value FFFF over
    // the digits 1 to 9.
    EXPECT_EQ(kktemu::crc16(check.data(), check.size()), 0x29B1);
    // LEN is 3, two bytes of number and one of data, and does not count the CRC. LEN, number and
    // CRC all go low byte first, so the CRC D8CF ends the frame as CF D8.
    EXPECT_EQ(Emulator::frameV2(1, bytes({0x01})), bytes({0x8F, 0x03, 0x00, 0x01, 0x00, 0x01, 0xCF, 0xD8}));
    const Bytes zeros = bytes({0x00, 0x00});
    // Two zero bytes are the LEN of a sync frame, so this value is the 0F 1D at the end of each
    // sync sent in these tests.
    EXPECT_EQ(kktemu::crc16(zeros.data(), 2), 0x1D0F);
    Bytes stuffed;
    const Bytes raw = bytes({0x8F, 0x9F, 0x10});
    kktemu::stuffInto(stuffed, raw.data(), raw.size());
    // 8F becomes 9F 81 and 9F becomes 9F 83; other bytes such as 10 pass as they are.
    EXPECT_EQ(stuffed, bytes({0x9F, 0x81, 0x9F, 0x83, 0x10}));
}

class ProtocolTwo : public testing::TestWithParam<Link>
{
};

TEST_P(ProtocolTwo, SyncCommandRepeatAndStuffedAnswer)
{
    Options o = options(Protocol::V2, GetParam());
    // The sync frame carries no number of its own, so its answer shows the number configured here.
    o.packetNumber = 0x0041;
    Emulator emu(o);
    // An answer byte 8F: the register flags 008F.
    emu.update([](kktemu::State &s) { s.flags = 0x008F; });
    RawPeer host = connect(emu, GetParam());

    host.send(bytes({0x8F, 0x00, 0x00, 0x0F, 0x1D}));
    const auto sync = v2Decode(v2ReadFrame(host));
    EXPECT_TRUE(sync.crcOk);
    EXPECT_EQ(sync.number, 0x0041);
    EXPECT_TRUE(sync.data.empty());

    const Bytes request = Emulator::frameV2(0x0042, bytes({0x10, 0x1E, 0x00, 0x00, 0x00}));
    host.send(request);
    // The raw bytes are kept beside the decoded answer because the repeat is compared byte for
    // byte, stuffing included.
    const Bytes wire = v2ReadFrame(host);
    const auto answer = v2Decode(wire);
    EXPECT_TRUE(answer.crcOk);
    EXPECT_EQ(answer.number, 0x0042);
    ASSERT_EQ(answer.data.size(), 16u);
    EXPECT_EQ(answer.data[0], 0x10);
    EXPECT_EQ(answer.data[1], 0x00);
    EXPECT_EQ(answer.data[3], 0x8F);
    // On the wire the 8F went as 9F 81; no other 8F than the start byte.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), 0x8F), 1);
    const Bytes escaped = bytes({0x9F, 0x81});
    EXPECT_NE(std::search(wire.begin(), wire.end(), escaped.begin(), escaped.end()), wire.end());

    host.send(request);
    EXPECT_EQ(v2ReadFrame(host), wire) << "a resent number gets the stored bytes";
    EXPECT_EQ(emu.commandCount(0x10), 1u);
    EXPECT_EQ(countKind(emu.log(), LogEntry::Kind::Repeat), 1u);

    // Any other number is a new command, answered with its own number.
    host.send(Emulator::frameV2(0x0007, bytes({0xFC})));
    EXPECT_EQ(v2Decode(v2ReadFrame(host)).number, 0x0007);
    host.send(Emulator::frameV2(0x0007, bytes({0xFC})));
    EXPECT_EQ(v2Decode(v2ReadFrame(host)).number, 0x0007);
    EXPECT_EQ(emu.commandCount(0xFC), 1u);
}

TEST_P(ProtocolTwo, DamagedFramesAreDroppedAndNoiseSkipped)
{
    Emulator emu(options(Protocol::V2, GetParam()));
    RawPeer host = connect(emu, GetParam());
    Bytes badCrc = Emulator::frameV2(5, bytes({0xFC}));
    // One flipped bit in the CRC is enough for the frame to be dropped, and protocol 2 sends no
    // NAK for it.
    badCrc.back() ^= 0x01;
    host.send(badCrc);
    host.send(bytes({0x8F, 0x03, 0x00, 0x9F, 0x00, 0x00, 0x01, 0x02}));          // broken stuffing
    const Bytes shortBody = bytes({0x01, 0x00, 0x06});
    Bytes shortFrame{0x8F};
    // The CRC is right for the short body, so LEN alone makes this frame invalid. The start byte
    // was put in before stuffing, because it must go out unescaped.
    const Bytes shortTail = cat(shortBody, le(kktemu::crc16(shortBody.data(), 3), 2));
    kktemu::stuffInto(shortFrame, shortTail.data(), shortTail.size());
    host.send(shortFrame); // LEN below 2
    EXPECT_TRUE(host.readFor(200ms).empty());
    EXPECT_EQ(emu.commandCount(0xFC), 0u);

    // The 9F right before the start byte must not count as an escape, or it would swallow the 8F
    // and lose a good frame.
    host.send(cat(bytes({0x00, 0x42, 0x9F}), Emulator::frameV2(6, bytes({0xFC}))));
    const auto answer = v2Decode(v2ReadFrame(host));
    EXPECT_TRUE(answer.crcOk);
    EXPECT_EQ(answer.number, 6);
    // The log must show at least two bad frames; the exact number for the three damaged ones is
    // left open.
    EXPECT_GE(countKind(emu.log(), LogEntry::Kind::BadFrame), 2u);
}

TEST_P(ProtocolTwo, LargestFramesPass)
{
    Emulator emu(options(Protocol::V2, GetParam()));
    RawPeer host = connect(emu, GetParam());
    // A TLV whose value is 65519 bytes of 8F: LEN 65535, every byte stuffed.
    const std::size_t valueSize = 65535 - 2 - 2 - 4 - 4 - 4;
    Bytes tlv = cat(le(1008, 2), le(valueSize, 2));
    tlv.resize(tlv.size() + valueSize, 0x8F);
    const Bytes request = Emulator::frameV2(9, cmd({0xFF, 0x0C}, 1, tlv));
    // The value alone takes 2 * 65519 = 131038 bytes on the wire, since each 8F doubles. Buffers
    // must therefore be sized for the stuffed length and not for LEN.
    EXPECT_GT(request.size(), 131000u);
    host.send(request);
    const auto answer = v2Decode(v2ReadFrame(host));
    // A two-byte command is echoed with both its bytes, and the error code follows at index 2.
    EXPECT_EQ(answer.data, bytes({0xFF, 0x0C, 0x00}));
    EXPECT_EQ(emu.state().documentTlv.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Links, ProtocolTwo, testing::Values(Link::Tcp, Link::Pty),
                         [](const auto &info) { return info.param == Link::Tcp ? "Tcp" : "Pty"; });

TEST(ProtocolTwoTcp, PacketNumberAndStoredAnswerResetPerConnection)
{
    Options o = options(Protocol::V2, Link::Tcp);
    o.packetNumber = 10;
    Emulator emu(o);
    {
        RawPeer host = RawPeer::tcp(emu.port());
        host.send(Emulator::frameV2(11, bytes({0xFC})));
        EXPECT_EQ(v2Decode(v2ReadFrame(host)).number, 11);
    }
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return countKind(log, LogEntry::Kind::HangUp) == 1; }));
    RawPeer host = RawPeer::tcp(emu.port());
    host.send(bytes({0x8F, 0x00, 0x00, 0x0F, 0x1D}));
    // Sync on the new connection gives the configured 10 and not the 11 that the first connection
    // had reached.
    EXPECT_EQ(v2Decode(v2ReadFrame(host)).number, 10);
    host.send(Emulator::frameV2(11, bytes({0xFC})));
    EXPECT_EQ(v2Decode(v2ReadFrame(host)).number, 11);
    // One run per connection: had the stored answer survived the hang-up, the second request would
    // have counted as a repeat and the total would be 1.
    EXPECT_EQ(emu.commandCount(0xFC), 2u) << "number 11 of a new connection runs again";
}

} // namespace
