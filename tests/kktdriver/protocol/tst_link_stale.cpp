// Answers that belong to no command just sent: delivered twice, late until
// the next command, kept on a line across connections, or numbered wrongly
// every time. Each command gets its own answer or none, and frames go again
// at most a bounded number of times. The register's state changes between
// two commands, so an answer taken for the wrong command shows.

#include "faultlink.h"
#include "linktest.h"
#include "logcapture.h"

#include "tarnek/nativefiscalprinter.h"

#include "ptypair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using namespace linktest;
using kktemu::Protocol;
using kkttest::FaultLink;
using kkttest::LinkFault;
using kkttest::LinkFraming;
using kkttest::LinkMode;
using Kind = kktemu::LogEntry::Kind;
using hostbytes::Bytes;

namespace {

class StaleAnswers : public testing::TestWithParam<Protocol>
{
protected:
    void start(LinkMode mode = LinkMode::PerConnection)
    {
        emu = std::make_unique<Emulator>(hostbytes::options(GetParam()));
        link = std::make_unique<FaultLink>(emu->port(), v2() ? LinkFraming::V2 : LinkFraming::V1, mode);
        printer = std::make_unique<tarnek::NativeFiscalPrinter>(
            protocolFor(tcpUri(link->port(), std::string(v2() ? "protocol=v2&" : "") + "timeout=800")), true);
        ASSERT_TRUE(printer->protocol()->isConnected());
        emu->clearLog();
    }
    bool v2() const { return GetParam() == Protocol::V2; }
    void setMode(std::uint8_t mode)
    {
        emu->update([mode](kktemu::State &s) { s.mode = mode; });
    }

    std::unique_ptr<Emulator> emu;
    std::unique_ptr<FaultLink> link;
    std::unique_ptr<tarnek::NativeFiscalPrinter> printer;
};

TEST_P(StaleAnswers, AnAnswerDeliveredTwiceIsNotTakenForTheNextCommandOfTheSameCode)
{
    start();
    link->arm(0x10, LinkFault::Twice);
    const auto first = printer->readShortStatus();
    ASSERT_EQ(first.result, 0);
    EXPECT_EQ(first.mode, kktemu::ModeShiftClosed);
    ASSERT_TRUE(link->fired());
    for (const std::uint8_t mode : {kktemu::ModeShiftOpen, kktemu::ModeShiftOver24h}) {
        setMode(mode);
        const auto next = printer->readShortStatus();
        EXPECT_EQ(next.result, 0);
        EXPECT_EQ(next.mode, mode) << "its own answer, not the copy of the one before";
    }
    EXPECT_EQ(emu->commandCount(0x10), 3u);
    EXPECT_EQ(hostbytes::countKind(emu->log(), Kind::Repeat), 0u);
}

TEST_P(StaleAnswers, AnAnswerLateUntilTheNextCommandIsDroppedThere)
{
    kkttest::LogCapture capture;
    start();
    setMode(kktemu::ModeShiftOpen);
    link->arm(0x50, LinkFault::Late);
    EXPECT_EQ(printer->cashIn(100).result, -1) << "its answer did not come in time";
    EXPECT_EQ(printer->protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50));
    setMode(kktemu::ModeShiftOver24h);
    const auto status = printer->readShortStatus();
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(status.command, 0x10);
    EXPECT_EQ(status.mode, kktemu::ModeShiftOver24h);
    EXPECT_TRUE(capture.contains("dropped the late answer of command 50")) << capture.dump();
    EXPECT_FALSE(printer->protocol()->unknownOutcome().has_value());
    EXPECT_EQ(emu->commandCount(0x50), 1u) << "never sent again";
    EXPECT_EQ(emu->state().cashRegisters[241], 100u);
    setMode(kktemu::ModeShiftOpen);
    EXPECT_EQ(printer->readShortStatus().mode, kktemu::ModeShiftOpen);
}

TEST_P(StaleAnswers, ALineKeptAcrossConnectionsGivesTheNextConnectionNoStaleAnswer)
{
    kkttest::LogCapture capture;
    start(LinkMode::Kept);
    link->arm(0x10, LinkFault::Late);
    EXPECT_EQ(printer->readShortStatus().result, -1);
    // The late answer waits on the line for the next connection's first
    // frame: protocol 2's synchronisation, protocol 1's first command.
    printer->disconnect();
    setMode(kktemu::ModeShiftOpen);
    ASSERT_EQ(printer->connect().result, 0);
    const auto status = printer->readShortStatus();
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(status.mode, kktemu::ModeShiftOpen);
    EXPECT_EQ(emu->commandCount(0x10), 2u);
    if (v2()) {
        EXPECT_EQ(hostbytes::countKind(emu->log(), Kind::Repeat), 0u) << "no number used twice";
        EXPECT_TRUE(capture.contains("that answers no synchronisation")) << capture.dump();
    }
}

// Protocol 1 cannot tell a copy of an answer from the answer itself when
// both carry the same code and the line looked quiet: the copy is taken for
// the next command's answer. When that command's own answer then arrives,
// unlike the one taken, it is dropped before the next command and the link
// says that the exchange went out of step (once). The register is played by
// hand on a pseudo-terminal: ENQ is answered NAK, each frame with the next
// answer the test gave for its code.
TEST(StaleAnswersV1, AnAnswerUnlikeTheOneTakenPutsTheExchangeOutOfStep)
{
    kkttest::LogCapture capture;
    kkttest::PtyPair line;
    // ACK and the answer frame of a command run by an emulated register in
    // `mode`.
    const auto answerOf = [](std::uint8_t code, std::uint8_t mode) {
        kktemu::Device device;
        device.update([mode](kktemu::State &s) { s.mode = mode; });
        bool plain = false;
        const Bytes frame = Emulator::frameV1(device.execute({code, 30, 0, 0, 0}, 1, plain));
        Bytes out{0x06};
        out.insert(out.end(), frame.begin(), frame.end());
        return out;
    };
    std::mutex mutex;
    std::map<std::uint8_t, std::deque<Bytes>> answers;
    std::atomic<bool> stop{false};
    std::thread registerSide([&] {
        Bytes in;
        while (!stop) {
            const auto got = line.readMaster(1, 20);
            in.insert(in.end(), got.begin(), got.end());
            while (!in.empty()) {
                if (in[0] == 0x05) { // ENQ: ready
                    line.writeMaster({0x15});
                    in.erase(in.begin());
                } else if (in[0] != 0x02) { // the host's ACK
                    in.erase(in.begin());
                } else if (in.size() >= 3 && in.size() >= 3u + in[1]) {
                    const std::uint8_t code = in[2];
                    in.erase(in.begin(), in.begin() + 3 + in[1]);
                    std::lock_guard lock(mutex);
                    if (!answers[code].empty()) {
                        line.writeMaster(answers[code].front());
                        answers[code].pop_front();
                    }
                } else {
                    break;
                }
            }
        }
    });
    const auto give = [&](std::uint8_t code, const Bytes &answer) {
        std::lock_guard lock(mutex);
        answers[code].push_back(answer);
    };
    {
        tarnek::NativeFiscalPrinter printer(
            protocolFor("serial:" + line.slavePath() + "?baudrate=115200&timeout=800"), true);
        ASSERT_TRUE(printer.protocol()->isConnected());
        const Bytes closed = answerOf(0x10, kktemu::ModeShiftClosed);
        give(0x10, closed);
        EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftClosed);
        // The second read is answered with a copy of the first answer.
        give(0x10, closed);
        EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftClosed) << "the copy was taken";
        EXPECT_FALSE(printer.protocol()->takeOutOfStep());
        // Its own answer comes after it.
        const Bytes open = answerOf(0x10, kktemu::ModeShiftOpen);
        ASSERT_TRUE(line.writeMaster(open));
        ASSERT_TRUE(line.waitSlaveInput(static_cast<int>(open.size()), 2000));
        give(0x11, answerOf(0x11, kktemu::ModeShiftOpen));
        EXPECT_EQ(printer.readLongStatus().result, 0);
        EXPECT_TRUE(printer.protocol()->takeOutOfStep()) << capture.dump();
        EXPECT_TRUE(capture.contains("went out of step")) << capture.dump();
        EXPECT_FALSE(printer.protocol()->takeOutOfStep()) << "taken once";
        // A copy equal to the answer taken is no sign of it.
        give(0x10, open);
        EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftOpen);
        ASSERT_TRUE(line.writeMaster(open));
        ASSERT_TRUE(line.waitSlaveInput(static_cast<int>(open.size()), 2000));
        give(0x11, answerOf(0x11, kktemu::ModeShiftOpen));
        EXPECT_EQ(printer.readLongStatus().result, 0);
        EXPECT_FALSE(printer.protocol()->takeOutOfStep()) << capture.dump();
    }
    stop = true;
    registerSide.join();
}

INSTANTIATE_TEST_SUITE_P(Protocols, StaleAnswers, testing::Values(Protocol::V1, Protocol::V2),
                         [](const auto &info) { return info.param == Protocol::V1 ? "V1" : "V2"; });

TEST(StaleAnswersV2, ResendsAreBoundedWhenEveryAnswerCarriesAnotherNumber)
{
    struct Case
    {
        int delta;
        bool fiscal;
    };
    for (const Case c : {Case{1, false}, Case{256, false}, Case{1, true}, Case{256, true}, Case{-1, true}}) {
        SCOPED_TRACE(std::to_string(c.delta) + (c.fiscal ? " cash-in" : " status"));
        Emulator emu(hostbytes::options(Protocol::V2));
        emu.update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
        tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "protocol=v2&timeout=2000")), true);
        ASSERT_TRUE(printer.protocol()->isConnected());
        emu.clearLog();
        // The register stores the answer with the wrong number and sends it
        // so again whenever the number comes back.
        emu.setFault(kktemu::Fault::OtherNumber, 1, c.delta);
        const int result = c.fiscal ? printer.cashIn(100).result : printer.readShortStatus().result;
        EXPECT_EQ(result, -1);
        const std::uint16_t code = c.fiscal ? 0x50 : 0x10;
        EXPECT_EQ(emu.commandCount(code), 1u) << "run once";
        EXPECT_GE(hostbytes::countKind(emu.log(), Kind::Repeat), 1u) << "sent again for the stored answer";
        EXPECT_LE(hostbytes::countKind(emu.log(), Kind::Repeat),
                  static_cast<std::size_t>(tarnek::ProtocolV2::kMaxResends));
        EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(code));
        emu.clearLog();
        const auto next = printer.readShortStatus();
        EXPECT_EQ(next.result, 0);
        EXPECT_EQ(emu.commandCount(0x10), 1u);
        EXPECT_EQ(hostbytes::countKind(emu.log(), Kind::Repeat), 0u);
        if (c.fiscal)
            EXPECT_EQ(emu.state().cashRegisters[241], 100u);
    }
}

// One protocol 2 frame as it came (stuffed), read byte by byte.
std::vector<std::uint8_t> readFrameV2(int fd)
{
    std::vector<std::uint8_t> raw = kkttest::receive(fd, 1, 5000);
    if (raw != std::vector<std::uint8_t>{0x8F})
        return raw;
    std::vector<std::uint8_t> plain;
    std::size_t need = 4; // LEN and CRC until LEN is known
    while (plain.size() < need) {
        const auto b = kkttest::receive(fd, 1, 5000);
        if (b.empty())
            break;
        raw.push_back(b[0]);
        std::uint8_t value = b[0];
        if (value == 0x9F) {
            const auto next = kkttest::receive(fd, 1, 5000);
            if (next.empty())
                break;
            raw.push_back(next[0]);
            value = next[0] == 0x81 ? 0x8F : 0x9F;
        }
        plain.push_back(value);
        if (plain.size() == 2)
            need = 2 + static_cast<std::size_t>(plain[0] | (plain[1] << 8)) + 2;
    }
    return raw;
}

TEST(StaleAnswersV2, AFiscalFrameIsNotSentAgainWhenTheRegisterMayNotHoldItsAnswer)
{
    // The register answers the cash-in with another number, then its
    // synchronisation answer shows a number that is not the frame's: it may
    // have run the frame and lost its answer, so the frame stays unsent.
    std::vector<std::uint8_t> probe;
    std::vector<std::uint8_t> after;
    auto peer = std::make_unique<ScriptedPeer>([&](int fd) {
        kkttest::receive(fd, 5, 5000);
        kkttest::sendAll(fd, Emulator::frameV2(5, {}));
        readFrameV2(fd); // the cash-in, numbered 6
        kkttest::sendAll(fd, Emulator::frameV2(9, {0x50, 0x00, 0x1E, 0x2A, 0x00}));
        probe = readFrameV2(fd);
        kkttest::sendAll(fd, Emulator::frameV2(3, {}));
        after = kkttest::receive(fd, 4096, 10000); // until the driver closes
    });
    {
        tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(peer->port(), "protocol=v2&timeout=3000")), true);
        EXPECT_TRUE(printer.protocol()->isConnected());
        EXPECT_EQ(printer.cashIn(100).result, -1);
        EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50));
    }
    peer.reset(); // the peer saw the driver close
    EXPECT_EQ(hex(probe), "8F00000F1D") << "the line was asked with a synchronisation";
    EXPECT_TRUE(after.empty()) << "nothing more was sent: " << hex(after);
}

} // namespace
