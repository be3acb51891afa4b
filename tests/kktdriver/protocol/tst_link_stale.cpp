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
#include <optional>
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

// A protocol 1 register played by hand on a pseudo-terminal: each frame is
// answered with the next answer given for its code (nothing when there is
// none), each ENQ with the next answer given for code 05, else NAK.
class HandPlayedRegister
{
public:
    HandPlayedRegister()
        : m_thread([this] { run(); })
    {
    }
    ~HandPlayedRegister()
    {
        m_stop = true;
        m_thread.join();
    }

    std::string uri() const { return "serial:" + m_line.slavePath() + "?baudrate=115200&timeout=800"; }
    void give(std::uint8_t code, const Bytes &answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers[code].push_back(answer);
    }
    // Bytes sent unasked; true once the host's port holds them.
    bool sendNow(const Bytes &bytes)
    {
        return m_line.writeMaster(bytes) && m_line.waitSlaveInput(static_cast<int>(bytes.size()), 2000);
    }
    // ACK and the answer frame of a command run by an emulated register in
    // `mode`.
    static Bytes answerOf(std::uint8_t code, std::uint8_t mode)
    {
        kktemu::Device device;
        device.update([mode](kktemu::State &s) { s.mode = mode; });
        bool plain = false;
        const Bytes frame = Emulator::frameV1(device.execute({code, 30, 0, 0, 0}, 1, plain));
        Bytes out{0x06};
        out.insert(out.end(), frame.begin(), frame.end());
        return out;
    }

private:
    std::optional<Bytes> next(std::uint8_t code)
    {
        std::lock_guard lock(m_mutex);
        auto &queue = m_answers[code];
        if (queue.empty())
            return std::nullopt;
        Bytes answer = queue.front();
        queue.pop_front();
        return answer;
    }
    void run()
    {
        Bytes in;
        while (!m_stop) {
            const auto got = m_line.readMaster(1, 20);
            in.insert(in.end(), got.begin(), got.end());
            while (!in.empty()) {
                if (in[0] == 0x05) {
                    m_line.writeMaster(next(0x05).value_or(Bytes{0x15}));
                    in.erase(in.begin());
                } else if (in[0] != 0x02) { // the host's ACK
                    in.erase(in.begin());
                } else if (in.size() >= 3 && in.size() >= 3u + in[1]) {
                    const std::uint8_t code = in[2];
                    in.erase(in.begin(), in.begin() + 3 + in[1]);
                    if (const auto answer = next(code))
                        m_line.writeMaster(*answer);
                } else {
                    break;
                }
            }
        }
    }

    kkttest::PtyPair m_line;
    std::mutex m_mutex;
    std::map<std::uint8_t, std::deque<Bytes>> m_answers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Protocol 1 cannot tell a copy of an answer from the answer itself when
// both carry the same code and the line looked quiet: the copy is taken for
// the next command's answer. When that command's own answer then arrives,
// unlike the one taken, it is dropped before the next command and the link
// says that the exchange went out of step (once).
TEST(StaleAnswersV1, AnAnswerUnlikeTheOneTakenPutsTheExchangeOutOfStep)
{
    kkttest::LogCapture capture;
    HandPlayedRegister reg;
    tarnek::NativeFiscalPrinter printer(protocolFor(reg.uri()), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    const Bytes closed = HandPlayedRegister::answerOf(0x10, kktemu::ModeShiftClosed);
    const Bytes open = HandPlayedRegister::answerOf(0x10, kktemu::ModeShiftOpen);
    reg.give(0x10, closed);
    EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftClosed);
    // The second read is answered with a copy of the first answer.
    reg.give(0x10, closed);
    EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftClosed) << "the copy was taken";
    EXPECT_FALSE(printer.protocol()->takeOutOfStep());
    // Its own answer comes after it.
    ASSERT_TRUE(reg.sendNow(open));
    reg.give(0x11, HandPlayedRegister::answerOf(0x11, kktemu::ModeShiftOpen));
    EXPECT_EQ(printer.readLongStatus().result, 0);
    EXPECT_TRUE(printer.protocol()->takeOutOfStep()) << capture.dump();
    EXPECT_TRUE(capture.contains("went out of step")) << capture.dump();
    EXPECT_FALSE(printer.protocol()->takeOutOfStep()) << "taken once";
    // A copy equal to the answer taken is no sign of it.
    reg.give(0x10, open);
    EXPECT_EQ(printer.readShortStatus().mode, kktemu::ModeShiftOpen);
    ASSERT_TRUE(reg.sendNow(open));
    reg.give(0x11, HandPlayedRegister::answerOf(0x11, kktemu::ModeShiftOpen));
    EXPECT_EQ(printer.readLongStatus().result, 0);
    EXPECT_FALSE(printer.protocol()->takeOutOfStep()) << capture.dump();
}

// While stale answers may be about, an answer is confirmed with ENQ and
// taken only once NAK shows the line quiet. When the ENQ is answered with
// anything else (an ACK alone) the answer is not taken: the command's
// outcome stays open, to be read from the register. A frame answering the
// ENQ (an answer the register still held) makes the line be asked again.
TEST(StaleAnswersV1, AnAnswerIsTakenOnlyOnceTheLineShowedQuiet)
{
    HandPlayedRegister reg;
    tarnek::NativeFiscalPrinter printer(protocolFor(reg.uri()), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    const Bytes open = HandPlayedRegister::answerOf(0x10, kktemu::ModeShiftOpen);
    for (const bool ackOnly : {true, false}) {
        SCOPED_TRACE(ackOnly ? "ENQ answered ACK" : "ENQ answered with the held answer");
        // Something waits on the line: the next answer is confirmed.
        ASSERT_TRUE(reg.sendNow(HandPlayedRegister::answerOf(0x11, kktemu::ModeShiftClosed)));
        reg.give(0x05, {0x15}); // the line check before the command
        reg.give(0x10, open);
        reg.give(0x05, ackOnly ? Bytes{0x06} : open);
        const auto status = printer.readShortStatus();
        if (ackOnly) {
            EXPECT_EQ(status.result, -1) << "never an unconfirmed answer";
            EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x10));
        } else {
            EXPECT_EQ(status.result, 0) << "asked again, the NAK came";
            EXPECT_EQ(status.mode, kktemu::ModeShiftOpen);
        }
    }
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

namespace {

// A garbled answer to a fiscal frame: the frame goes again only once the
// register showed it still holds the frame's number. Here its
// synchronisation answer shows another number (it lost its power after
// answering), so the cash-in is not sent again and its outcome stays open.
// The register is played by hand on a pseudo-terminal.
TEST(StaleAnswersV2, AFiscalFrameIsNotSentAgainAfterAGarbledAnswerWhenTheRegisterLostItsNumber)
{
    kkttest::PtyPair line;
    const int fd = line.master();
    std::vector<std::uint8_t> probe;
    std::vector<std::uint8_t> after;
    std::thread registerSide([&] {
        kkttest::receive(fd, 5, 5000); // the synchronisation
        kkttest::sendAll(fd, Emulator::frameV2(5, {}));
        readFrameV2(fd); // the cash-in, numbered 6
        Bytes garbled = Emulator::frameV2(6, {0x50, 0x00, 0x1E, 0x2A, 0x00});
        garbled.back() ^= 0x5A; // its CRC damaged on the way
        kkttest::sendAll(fd, garbled);
        probe = readFrameV2(fd);
        kkttest::sendAll(fd, Emulator::frameV2(0, {}));
        after = kkttest::receive(fd, 4096, 1500);
    });
    {
        tarnek::NativeFiscalPrinter printer(
            protocolFor("serial:" + line.slavePath() + "?baudrate=115200&protocol=v2&timeout=1000"), true);
        EXPECT_TRUE(printer.protocol()->isConnected());
        EXPECT_EQ(printer.cashIn(100).result, -1);
        EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50));
        registerSide.join();
    }
    EXPECT_EQ(hex(probe), "8F00000F1D") << "the line was asked with a synchronisation, not the frame";
    EXPECT_TRUE(after.empty()) << "nothing more was sent: " << hex(after);
}

} // namespace
