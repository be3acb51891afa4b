// Faults of the link protocols that once lost a command's outcome, showed
// passwords or crashed: a frame written late, a wrong echo after a lost
// answer, a failed connect in forced plain transfer, late answers with
// secrets, and a protocol without a transport.

#include "linktest.h"
#include "logcapture.h"

#include "tarnek/nativefiscalprinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

using namespace linktest;
using kktemu::Fault;
using kktemu::Protocol;
using Kind = kktemu::LogEntry::Kind;

namespace {

// Set during static initialisation, before main runs any test, because the log texts compared
// below are English.
const bool kEnglish = ::setenv("TARNEK_LANG", "en", 1) == 0;

// A transport over another one whose next write returns only after a pause,
// as a slow line would.
class SlowWriteIo : public ng_tools::IoLayer
{
public:
    explicit SlowWriteIo(std::unique_ptr<ng_tools::IoLayer> inner)
        : IoLayer(ng_tools::getLogger("SlowWriteIo"), true, true)
        , m_inner(std::move(inner))
    {
    }
    // Closes here, while m_inner and the overrides still exist; in the base destructor a virtual
    // call would no longer reach closeImpl of this class.
    ~SlowWriteIo() override { close(); }

    // Holds for one write only: writeRaw takes the value and sets it back to 0.
    void delayNextWrite(int ms) { m_delayMs = ms; }

    bool isOpen() const override { return IoLayer::isOpen() && m_inner->isOpen(); }
    // Both layers get the timeout, since the raw reads and writes are carried out by the inner
    // one.
    std::int64_t setTimeout(std::int64_t ms) override
    {
        m_inner->setTimeout(ms);
        return IoLayer::setTimeout(ms);
    }
    bool openImpl() override { return m_inner->open(); }
    void closeImpl() override { m_inner->close(); }
    bool clearReceiveBuffer() override { return m_inner->clearReceiveBuffer(); }
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override
    {
        // The order matters: the bytes are handed over first and the pause follows, so the peer
        // has the whole frame although the call returns late.
        const std::int64_t n = m_inner->writeRaw(data, size);
        if (const int ms = m_delayMs.exchange(0); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return n;
    }
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override { return m_inner->readRaw(data, size); }

private:
    std::unique_ptr<ng_tools::IoLayer> m_inner;
    std::atomic<int> m_delayMs{0};
};

TEST(LinkFaults, AFrameWhollyWrittenAfterItsDeadlineCountsAsSent)
{
    Emulator emu(hostbytes::options(Protocol::V2));
    emu.update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    const std::string uri = tcpUri(emu.port(), "protocol=v2&timeout=400");
    auto slow = std::make_unique<SlowWriteIo>(tarnek::createIoFromUri(uri));
    // Ownership moves to the protocol in the next statement; this pointer stays usable as long as
    // the printer lives.
    SlowWriteIo *io = slow.get();
    tarnek::NativeFiscalPrinter printer(tarnek::getProtocolFromString(uri, std::move(slow)), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    kkttest::LogCapture capture;

    // 700 ms against a timeout of 400 ms: the write returns about 300 ms after the deadline with
    // the frame complete.
    io->delayNextWrite(700);
    const auto cash = printer.cashIn(100);
    EXPECT_EQ(cash.result, -1);
    // The result is -1, yet the register may have run the command, so its code is kept as an
    // unknown outcome and not treated as unsent.
    EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50));
    EXPECT_TRUE(capture.contains("went out but its answer did not come")) << capture.dump();

    // The next command goes with a number of its own and is run, not
    // answered with the cash-in's stored answer.
    const auto status = printer.readShortStatus();
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(status.command, 0x10);
    // One cash-in in total: the late frame was run and the driver did not send it again.
    EXPECT_EQ(emu.commandCount(0x50), 1u);
    EXPECT_EQ(emu.commandCount(0x10), 1u);
}

class LinkFaultsBoth : public testing::TestWithParam<Protocol>
{
protected:
    // V1 is what a URI without a protocol gets, so only V2 is named: "protocol=v2&timeout=500"
    // against "timeout=500".
    std::string uri(const Emulator &emu, const std::string &query) const
    {
        return tcpUri(emu.port(), std::string(GetParam() == Protocol::V2 ? "protocol=v2&" : "") + query);
    }
};

TEST_P(LinkFaultsBoth, OnlyAnAnswerToItsOwnCodeSettlesAnUnknownOutcome)
{
    Emulator emu(hostbytes::options(GetParam()));
    tarnek::NativeFiscalPrinter printer(protocolFor(uri(emu, "timeout=500")), true);
    ASSERT_TRUE(printer.protocol()->isConnected());

    emu.setFault(Fault::Silence);
    EXPECT_EQ(printer.cashIn(100).result, -1);
    ASSERT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50));
    emu.clearFault(Fault::Silence);

    // Limited to one answer, so the status request after it gets a correct echo and can settle the
    // outcome.
    emu.setFault(Fault::WrongEcho, 1);
    EXPECT_NE(printer.readShortStatus().result, 0);
    EXPECT_EQ(printer.protocol()->unknownOutcome(), std::optional<std::uint16_t>(0x50))
        << "an answer that echoes another code settles nothing";

    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_FALSE(printer.protocol()->unknownOutcome().has_value());
}

// The answer to getDeviceModelWide carries both passwords. When it comes too late it is leftover
// input for the next command, and must not be shown there either.
TEST_P(LinkFaultsBoth, ALateAnswerKeepsItsSecretsOutOfTheTraffic)
{
    Emulator emu(hostbytes::options(GetParam()));
    emu.update([](kktemu::State &s) {
        // On the line the bytes go lowest first: 0x11223344 appears as 44 33 22 11, which is the
        // form searched for below, with spaces in the log and without them in the traffic texts.
        s.model.defaultTaxPassword = 0x11223344;
        s.model.defaultAdminPassword = 0x55667788;
    });
    tarnek::NativeFiscalPrinter printer(protocolFor(uri(emu, "timeout=400")), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    kkttest::LogCapture capture;

    emu.setFault(Fault::AnswerDelay, 1, 700);
    EXPECT_EQ(printer.getDeviceModelWide().result, -1);
    // Let the late answer arrive before the next command.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(printer.readShortStatus().result, 0);

    // Without captured transport lines the loop below would pass while checking nothing.
    ASSERT_FALSE(capture.textsOf("TcpSocketIO").empty()) << capture.dump();
    for (const auto &line : capture.texts()) {
        EXPECT_EQ(line.find("44 33 22 11"), std::string::npos) << line;
        EXPECT_EQ(line.find("88 77 66 55"), std::string::npos) << line;
    }
    const auto [sent, received] = printer.protocol()->lastTraffic();
    EXPECT_EQ(received.find("44332211"), std::string::npos) << received;
    EXPECT_EQ(received.find("88776655"), std::string::npos) << received;
}

// A null transport has to end in ordinary failures: connect() is false, and the printer's calls
// give -1 and do not crash.
TEST_P(LinkFaultsBoth, ConnectWithoutATransportFails)
{
    std::unique_ptr<tarnek::PrinterProtocol> protocol;
    if (GetParam() == Protocol::V1)
        protocol = std::make_unique<tarnek::ProtocolV1>(nullptr);
    else
        protocol = std::make_unique<tarnek::ProtocolV2>(nullptr);
    EXPECT_FALSE(protocol->connect());
    EXPECT_FALSE(protocol->isConnected());
    tarnek::NativeFiscalPrinter printer(std::move(protocol), false);
    EXPECT_EQ(printer.connect().result, -1);
    EXPECT_EQ(printer.readShortStatus().result, -1);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LinkFaultsBoth, testing::Values(Protocol::V1, Protocol::V2),
                         [](const auto &info) { return info.param == Protocol::V1 ? "V1" : "V2"; });

TEST(LinkFaults, AFailedConnectKeepsForcedPlainTransfer)
{
    const auto protocol =
        protocolFor(tcpUri(kkttest::closedLoopbackPort(), "timeout=300&plain_transfer=force"));
    auto *v1 = dynamic_cast<tarnek::ProtocolV1 *>(protocol.get());
    // A URI that names no protocol gives V1; the cast fails the test if that changes.
    ASSERT_NE(v1, nullptr);
    ASSERT_TRUE(v1->plainTransferActive());
    EXPECT_FALSE(v1->connect());
    EXPECT_TRUE(v1->plainTransferActive()) << "the URI's setting outlives a failed connect";
    // A second attempt, because the first failure could have reset the setting for the connects
    // after it.
    EXPECT_FALSE(v1->connect());
    EXPECT_TRUE(v1->plainTransferActive());
}

} // namespace
