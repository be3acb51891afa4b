// Each fault switch of the emulator, as it shows in the bytes.

#include "hostbytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace hostbytes;
using namespace kktemu;
using namespace std::chrono_literals;

namespace {

// The good request that the cases send. Its answer in protocol 1 is 20 bytes: ACK, STX, LEN 0x10,
// 16 data bytes and LRC, so index 3 of that answer is the command code.
const Bytes kStatus = cmd({0x10}, 30);

// Rebuilds the last byte as the XOR of LEN and the data. The frame must start at STX, without the
// ACK, and must already hold a last byte, whose old value is ignored. For 02 05 10 1E 00 00 00 xx
// the sum runs 05, 15, 0B, so xx becomes 0B.
Bytes withLrc(Bytes frame)
{
    std::uint8_t x = 0;
    // Starting at 1 leaves STX out of the sum, and stopping one short leaves out the old LRC.
    for (std::size_t i = 1; i + 1 < frame.size(); ++i)
        x ^= frame[i];
    frame.back() = x;
    return frame;
}

// One row of the protocol 1 table. The normal bytes given to the check begin with the ACK, so a
// check that rebuilds the LRC has to cut that byte off first and put it back afterwards.
struct V1Case
{
    const char *name;
    Fault fault;
    int param;
    // Gets the link after the fault was set and the normal answer (ACK and
    // frame) of the same request; sends the request itself.
    std::function<void(Emulator &, RawPeer &, const Bytes &)> check;
};

void send(RawPeer &host) { host.send(v1Frame(kStatus)); }

TEST(ProtocolOneFaults, EachShowsInTheBytes)
{
    const std::vector<V1Case> cases = {
        {"first byte not ACK", Fault::NotAck, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             // Only the ACK turns into 15; everything from STX to the LRC must stay as it was.
             EXPECT_EQ(h.readFor(200ms), cat(bytes({0x15}), Bytes(normal.begin() + 1, normal.end())));
         }},
        {"bad LRC", Fault::BadLrc, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             Bytes expected = normal;
             expected.back() ^= 0xFF;
             EXPECT_EQ(h.readFor(200ms), expected);
         }},
        {"late ACK", Fault::LateAck, 600,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             // The window has to stay well below the 600 given as the parameter, or a slow run
             // could see the ACK inside it. The read after it then takes ACK and frame together.
             EXPECT_TRUE(h.readFor(150ms).empty());
             EXPECT_EQ(h.read(normal.size()), normal);
         }},
        {"no ACK", Fault::NoAck, 0,
         [](Emulator &e, RawPeer &h, const Bytes &) {
             send(h);
             EXPECT_TRUE(h.readFor(200ms).empty());
             // The one run counted is the request that the loop sent before the fault was set.
             EXPECT_EQ(e.commandCount(0x10), 1u) << "not run";
         }},
        {"FF filler", Fault::Filler, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             h.send({0x05});
             // The filler also precedes the single NAK that an idle ENQ gets, so it belongs to the
             // reply and not to the frame.
             EXPECT_EQ(h.read(2), bytes({0xFF, 0x15}));
             send(h);
             EXPECT_EQ(h.read(normal.size() + 1), cat(bytes({0xFF}), normal));
         }},
        {"one byte per write", Fault::OneBytePerWrite, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             // A stream does not show where one write ended, so this checks only that the content
             // survives being sent in pieces.
             EXPECT_EQ(h.read(normal.size()), normal);
         }},
        {"silence", Fault::Silence, 0,
         [](Emulator &e, RawPeer &h, const Bytes &) {
             // Both an ENQ and a full request must go unanswered, and the count below shows that
             // the request was not run either.
             h.send({0x05});
             send(h);
             EXPECT_TRUE(h.readFor(200ms).empty());
             EXPECT_EQ(e.commandCount(0x10), 1u);
         }},
        {"wrong code echo", Fault::WrongEcho, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             Bytes expected = normal;
             // Index 3 is the code, after ACK, STX and LEN. Since it changes from 10 to 11, the
             // LRC is computed anew: the answer is well formed and only its code is wrong.
             expected[3] = 0x11;
             EXPECT_EQ(h.read(normal.size()), cat(bytes({0x06}), withLrc(Bytes(expected.begin() + 1, expected.end()))));
         }},
        {"closing mid-answer", Fault::CloseMidAnswer, 0,
         [](Emulator &e, RawPeer &h, const Bytes &normal) {
             send(h);
             const std::size_t frame = normal.size() - 1;
             // The frame without the ACK is 19 bytes and 19 / 2 is 9, so the host gets 10 bytes,
             // the ACK included, before the link closes.
             EXPECT_EQ(h.read(1 + frame / 2), Bytes(normal.begin(), normal.begin() + 1 + frame / 2));
             EXPECT_TRUE(h.closedByPeer());
             EXPECT_TRUE(e.waitForLog([](const auto &log) { return log.back().kind == LogEntry::Kind::HangUp; }));
         }},
        {"ACK without STX", Fault::AckWithoutFrame, 0,
         [](Emulator &, RawPeer &h, const Bytes &) {
             send(h);
             EXPECT_EQ(h.readFor(200ms), bytes({0x06}));
         }},
        {"truncated frame", Fault::TruncatedFrame, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             // With the parameter 0 two bytes are missing, the last data byte and the LRC, so 18
             // of the 20 arrive.
             EXPECT_EQ(h.readFor(200ms), Bytes(normal.begin(), normal.end() - 2));
         }},
        {"delay between ACK and answer", Fault::AnswerDelay, 600,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             EXPECT_EQ(h.read(1), bytes({0x06}));
             // Unlike the late ACK, the ACK comes at once here and the pause lies between it and
             // STX.
             EXPECT_TRUE(h.readFor(150ms).empty());
             EXPECT_EQ(h.read(normal.size() - 1), Bytes(normal.begin() + 1, normal.end()));
         }},
        {"answer too short", Fault::ShortAnswer, 0,
         [](Emulator &, RawPeer &h, const Bytes &normal) {
             send(h);
             // Drops the ACK, the last data byte and the LRC, lowers LEN from 10 to 0F and adds a
             // zero for withLrc to overwrite. LEN and LRC thus agree with the 15 data bytes left,
             // and the host reads 19 bytes in all.
             Bytes frame(normal.begin() + 1, normal.end() - 2);
             frame[1] = static_cast<std::uint8_t>(frame[1] - 1);
             frame.push_back(0);
             EXPECT_EQ(h.read(normal.size() - 1), cat(bytes({0x06}), withLrc(frame)));
         }},
    };
    // Each case has its own emulator and connection, so neither a lasting fault nor a pending
    // answer reaches the next one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu(options(Protocol::V1));
        RawPeer host = RawPeer::tcp(emu.port());
        send(host);
        const Bytes normal = host.read(3 + 0x11);
        ASSERT_EQ(normal.size(), 3u + 0x11u);
        // An answer without the host's ACK stays pending and would come again on the next ENQ,
        // where the filler case expects a NAK. Waiting for the log entry makes sure the ACK was
        // handled before the fault is set.
        host.send({0x06});
        ASSERT_TRUE(emu.waitForLog([](const auto &log) { return log.back().kind == LogEntry::Kind::HostAck; }));
        // With -1 the fault outlasts a single answer; the filler case relies on this for its two
        // replies.
        emu.setFault(c.fault, -1, c.param);
        c.check(emu, host, normal);
        // A fault must also leave a log entry with its name. Silence and one byte per write are
        // let through without one, so for them the check of the bytes has to suffice.
        EXPECT_TRUE(emu.waitForLog([&](const auto &log) {
            for (const auto &e : log)
                if (e.kind == LogEntry::Kind::Fault && e.note == kktemu::faultName(c.fault))
                    return true;
            return c.fault == Fault::Silence || c.fault == Fault::OneBytePerWrite;
        }));
    }
}

// One row of the protocol 2 table. Here the check gets the decoded data only, without number or
// CRC, so a check that compares wire bytes frames the data again under number 2.
struct V2Case
{
    const char *name;
    Fault fault;
    int param;
    // Gets the link after the fault was set and the normal answer data.
    std::function<void(Emulator &, RawPeer &, const Bytes &)> check;
};

// The request numbered 2 (number 1 gave the normal answer).
const Bytes kRequest2 = Emulator::frameV2(2, kStatus);

TEST(ProtocolTwoFaults, EachShowsInTheBytes)
{
    const std::vector<V2Case> cases = {
        {"noise before 8F", Fault::Noise, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const Bytes frame = Emulator::frameV2(2, data);
             // The four noise bytes include a 9F but no 8F, so the first 8F the host meets is the
             // true start of the frame.
             EXPECT_EQ(h.read(4 + frame.size()), cat(bytes({0x00, 0x55, 0x9F, 0xAA}), frame));
         }},
        {"9F split across writes", Fault::SplitEscape, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const Bytes frame = Emulator::frameV2(2, data);
             // Makes sure there is exactly one escape pair to split; without any, the comparison
             // below would pass and prove nothing.
             EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x9F), 1);
             EXPECT_EQ(h.read(frame.size()), frame);
         }},
        {"another packet number", Fault::OtherNumber, 5,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const auto a = v2Decode(v2ReadFrame(h));
             EXPECT_TRUE(a.crcOk);
             // The parameter is added to the request's number: 2 + 5 = 7. The CRC is valid, so
             // only the number can tell the host that the answer is not its own.
             EXPECT_EQ(a.number, 7);
             EXPECT_EQ(a.data, data);
         }},
        {"bad CRC", Fault::BadCrc, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const auto a = v2Decode(v2ReadFrame(h));
             EXPECT_FALSE(a.crcOk);
             EXPECT_EQ(a.data, data);
         }},
        {"bad CRC once, then the repeated number", Fault::BadCrc, 0,
         [](Emulator &e, RawPeer &h, const Bytes &data) {
             // Replaces the lasting fault set by the loop with one that is used up by the first
             // answer.
             e.setFault(Fault::BadCrc, 1);
             h.send(kRequest2);
             EXPECT_FALSE(v2Decode(v2ReadFrame(h)).crcOk);
             h.send(kRequest2);
             const auto again = v2Decode(v2ReadFrame(h));
             EXPECT_TRUE(again.crcOk);
             EXPECT_EQ(again.number, 2);
             EXPECT_EQ(again.data, data);
             // Number 1 ran before the fault and number 2 ran once; the resent request got the
             // stored answer, this time undamaged.
             EXPECT_EQ(e.commandCount(0x10), 2u) << "run once for number 2";
         }},
        {"LEN below 2", Fault::ShortLen, 0,
         [](Emulator &, RawPeer &h, const Bytes &) {
             h.send(kRequest2);
             const auto raw = unstuff(h.readFor(200ms));
             ASSERT_TRUE(raw.has_value());
             ASSERT_EQ(raw->size(), 5u);
             // LEN is 1, too small for the two-byte number, so just one byte follows it. The CRC
             // over these three bytes is right and comes low byte first, which leaves LEN as the
             // only defect.
             EXPECT_EQ(Bytes(raw->begin(), raw->begin() + 3), bytes({0x01, 0x00, 0x02}));
             EXPECT_EQ(kktemu::crc16(raw->data(), 3), (*raw)[3] | ((*raw)[4] << 8));
         }},
        {"silence", Fault::Silence, 0,
         [](Emulator &e, RawPeer &h, const Bytes &) {
             // This is the sync frame, with LEN 0 and its CRC. It needs an answer as much as a
             // command does, so silence must cover both.
             h.send(bytes({0x8F, 0x00, 0x00, 0x0F, 0x1D}));
             h.send(kRequest2);
             EXPECT_TRUE(h.readFor(200ms).empty());
             EXPECT_EQ(e.commandCount(0x10), 1u);
         }},
        {"wrong code echo", Fault::WrongEcho, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             Bytes expected = data;
             expected[0] = 0x11;
             EXPECT_EQ(v2Decode(v2ReadFrame(h)).data, expected);
         }},
        {"closing mid-answer", Fault::CloseMidAnswer, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const Bytes frame = Emulator::frameV2(2, data);
             // The length is that of the stuffed frame: start byte, 2 of LEN, 2 of number, 16 of
             // data, 2 of CRC and one more for the escape make 24, so 12 arrive.
             EXPECT_EQ(h.read(frame.size() / 2), Bytes(frame.begin(), frame.begin() + frame.size() / 2));
             EXPECT_TRUE(h.closedByPeer());
         }},
        {"start byte without frame", Fault::AckWithoutFrame, 0,
         [](Emulator &, RawPeer &h, const Bytes &) {
             h.send(kRequest2);
             EXPECT_EQ(h.readFor(200ms), bytes({0x8F}));
         }},
        {"truncated frame", Fault::TruncatedFrame, 3,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const Bytes frame = Emulator::frameV2(2, data);
             // The parameter counts wire bytes cut from the end, after stuffing.
             EXPECT_EQ(h.readFor(200ms), Bytes(frame.begin(), frame.end() - 3));
         }},
        {"delay before the answer", Fault::AnswerDelay, 600,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             // Protocol 2 sends no ACK ahead of the answer, so the whole link stays quiet during
             // the delay.
             EXPECT_TRUE(h.readFor(150ms).empty());
             EXPECT_EQ(v2Decode(v2ReadFrame(h)).data, data);
         }},
        {"answer too short", Fault::ShortAnswer, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             const auto a = v2Decode(v2ReadFrame(h));
             EXPECT_TRUE(a.crcOk);
             // LEN and CRC fit the shortened data, so the host can notice the loss only by the
             // number of data bytes.
             EXPECT_EQ(a.data, Bytes(data.begin(), data.end() - 1));
         }},
        {"one byte per write", Fault::OneBytePerWrite, 0,
         [](Emulator &, RawPeer &h, const Bytes &data) {
             h.send(kRequest2);
             EXPECT_EQ(v2Decode(v2ReadFrame(h)).data, data);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Emulator emu(options(Protocol::V2));
        // Set before the first request, so that the normal answer and the one under the fault
        // carry the same flags.
        emu.update([](kktemu::State &s) { s.flags = 0x009F; }); // an escape in every status answer
        RawPeer host = RawPeer::tcp(emu.port());
        host.send(Emulator::frameV2(1, kStatus));
        const auto normal = v2Decode(v2ReadFrame(host));
        ASSERT_TRUE(normal.crcOk);
        ASSERT_EQ(normal.data.size(), 16u);
        emu.setFault(c.fault, -1, c.param);
        c.check(emu, host, normal.data);
    }
}

// A fault with a count ends by itself, while one set without a count lasts until it is cleared.
TEST(Faults, CountedFaultsWearOffAndClearingEndsTheOthers)
{
    Emulator emu(options(Protocol::V1));
    RawPeer host = RawPeer::tcp(emu.port());
    emu.setFault(Fault::WrongEcho, 1);
    EXPECT_EQ(v1Call(host, kStatus)[0], 0x11);
    EXPECT_EQ(v1Call(host, kStatus)[0], 0x10);
    // Both answers must be acknowledged before silence begins. A pending one would be repeated on
    // the last ENQ, which has to get a NAK.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) {
        return std::count_if(log.begin(), log.end(), [](const auto &e) { return e.kind == LogEntry::Kind::HostAck; }) == 2;
    }));
    emu.setFault(Fault::Silence);
    host.send({0x05});
    EXPECT_TRUE(host.readFor(150ms).empty());
    emu.clearFaults();
    host.send({0x05});
    EXPECT_EQ(host.read(1), bytes({0x15}));
}

// On a pty the emulator has no socket to close, so the host must see the hang-up on its side of
// the terminal. Reading the ACK first shows that the answer had begun.
TEST(Faults, ClosingMidAnswerOnThePtyHangsTheSlaveUp)
{
    Emulator emu(options(Protocol::V1, Link::Pty));
    RawPeer host = RawPeer::pty(emu.ptyPath());
    emu.setFault(Fault::CloseMidAnswer);
    host.send(v1Frame(kStatus));
    EXPECT_EQ(host.read(1), bytes({0x06}));
    EXPECT_TRUE(host.closedByPeer());
}

TEST(ArmedFaults, StartAtTheAnswerOfTheirCommand)
{
    Emulator emu;
    RawPeer host = RawPeer::tcp(emu.port());
    const Bytes normal = v1Call(host, kStatus);
    emu.setFaultFor(0xFC, Fault::BadLrc, 1);
    // Other commands pass untouched while the fault waits for FC.
    EXPECT_EQ(v1Call(host, kStatus), normal);
    EXPECT_EQ(countKind(emu.log(), LogEntry::Kind::Fault), 0u);
    host.send(v1Frame(bytes({0xFC})));
    // The length of this answer is not fixed here, so the host takes whatever arrives within the
    // window.
    const Bytes wire = host.readFor(300ms);
    ASSERT_GE(wire.size(), 4u);
    EXPECT_EQ(wire[0], 0x06);
    // Without the ACK the bytes start at STX, as withLrc needs. If computing the LRC again changes
    // the frame, the one sent was wrong, whatever its value.
    const Bytes sent(wire.begin() + 1, wire.end());
    EXPECT_NE(withLrc(sent), sent) << "the LRC of the FC answer is wrong";
    EXPECT_EQ(countKind(emu.log(), LogEntry::Kind::Fault), 1u);
    // Used once: the next answer is whole again.
    host.send(bytes({0x06}));
    EXPECT_EQ(v1Call(host, kStatus), normal);
}

} // namespace
