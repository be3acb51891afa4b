// Protocol version 1 against the register emulator over TCP and a pty.

#include "linktest.h"
#include "logcapture.h"

#include "tarnek/nativefiscalprinter.h"

#include <gtest/gtest.h>

using namespace linktest;
using kktemu::Fault;
using kktemu::Link;
using kktemu::Protocol;
using Kind = kktemu::LogEntry::Kind;

namespace {

kktemu::Options v1(Link link = Link::Tcp)
{
    return hostbytes::options(Protocol::V1, link);
}

tarnek::ProtocolV1 &asV1(tarnek::PrinterProtocol &p)
{
    return dynamic_cast<tarnek::ProtocolV1 &>(p);
}

std::int64_t msSince(std::int64_t startNs)
{
    return tarnek::elapsedMs(startNs);
}

TEST(ProtocolV1, ConnectSendsOneEnqAndGoodExchangesNeedNoMore)
{
    kkttest::LogCapture capture;
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=1000")), false);
    EXPECT_EQ(printer.connect().result, 0);
    EXPECT_TRUE(capture.contains("connect() true")) << capture.dump();
    EXPECT_EQ(count(emu, Kind::Enq), 1u);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(count(emu, Kind::Enq), 1u) << "auto mode: no ENQ while in sync";

    // A frame the register drops: -1, and the next command starts with ENQ.
    emu.setFault(Fault::NoAck, 1);
    EXPECT_EQ(printer.readShortStatus().result, -1);
    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(count(emu, Kind::Enq), 2u);
    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(count(emu, Kind::Enq), 2u);
}

TEST(ProtocolV1, EnforcedModeSendsEnqBeforeEveryCommand)
{
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=2000&enq_mode=1")), true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(count(emu, Kind::Enq), 4u);
}

TEST(ProtocolV1, FillerBeforeNakAndAckCounts)
{
    Emulator emu(v1());
    emu.setFault(Fault::Filler);
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=2000&enq_mode=1")), false);
    EXPECT_EQ(printer.connect().result, 0);
    EXPECT_EQ(printer.readShortStatus().result, 0);
}

TEST(ProtocolV1, AnAnswerThatCameTooLateIsAcknowledgedDroppedAndLogged)
{
    kkttest::LogCapture capture;
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=500")), true);
    emu.setFault(Fault::AnswerDelay, 1, 900);
    EXPECT_EQ(printer.cashIn(100).result, -1);
    EXPECT_TRUE(capture.contains("command 50 (")) << capture.dump();
    EXPECT_EQ(printer.protocol()->unknownOutcome(), 0x50);
    EXPECT_TRUE(capture.contains("read its state before repeating it")) << capture.dump();
    // Let the late frame reach the link before the next command.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) {
        return std::any_of(log.begin(), log.end(), [](const auto &e) { return e.kind == Kind::Fault; });
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_TRUE(capture.contains("dropped the late answer of command 50")) << capture.dump();
    EXPECT_TRUE(capture.contains("): return code ")) << capture.dump();
    EXPECT_EQ(emu.commandCount(0x50), 1u) << "never sent again";
    EXPECT_FALSE(printer.protocol()->unknownOutcome().has_value());
}

TEST(ProtocolV1, DataUpTo254BytesGoesOutAndLongerIsRefusedUnsent)
{
    kkttest::LogCapture capture;
    Emulator emu(v1());
    auto protocol = protocolFor(tcpUri(emu.port(), "timeout=1000"));
    ASSERT_TRUE(protocol->connect());
    std::vector<std::uint8_t> data(254, 0x00);
    data[0] = 0xFC;
    protocol->execute(RawCommand(data));
    EXPECT_EQ(protocol->lastTraffic().first.substr(0, 4), "02FE");
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return hostbytes::countKind(log, Kind::HostAck) == 1; }));

    emu.clearLog();
    data.push_back(0);
    EXPECT_EQ(protocol->execute(RawCommand(data)).result, -1);
    EXPECT_TRUE(capture.contains("too large data to transfer asked 255 while max 254")) << capture.dump();
    EXPECT_TRUE(protocol->lastTraffic().first.empty());
    EXPECT_TRUE(emu.log().empty()) << "no ENQ, no frame";
}

TEST(ProtocolV1, ABadLrcIsNeverAcknowledged)
{
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=800")), true);
    emu.clearLog();
    emu.setFault(Fault::BadLrc, 1);
    const auto start = tarnek::steadyNowNs();
    EXPECT_EQ(printer.readShortStatus().result, -1);
    EXPECT_GE(msSince(start), 790) << "waits for the deadline";
    EXPECT_EQ(count(emu, Kind::HostAck), 0u);
}

TEST(ProtocolV1, AnswerStartingWith15IsLoggedAndTheCommandNotSentAgain)
{
    kkttest::LogCapture capture;
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=800")), true);
    emu.clearLog();
    emu.setFault(Fault::NotAck, 1);
    EXPECT_EQ(printer.openSession().result, -1);
    EXPECT_TRUE(capture.contains("only 06 or FF expected here, got 15")) << capture.dump();
    EXPECT_EQ(emu.commandCount(0xE0), 1u);
    EXPECT_EQ(count(emu, Kind::Enq), 0u) << "no ENQ and no second frame for that command";
}

TEST(ProtocolV1, AckTimeoutEndsASilentExchangeEarly)
{
    kkttest::LogCapture capture;
    Emulator emu(v1());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=15000&ack_timeout=2000")), true);
    emu.setFault(Fault::Silence);
    const auto start = tarnek::steadyNowNs();
    EXPECT_EQ(printer.readShortStatus().result, -1);
    const auto took = msSince(start);
    EXPECT_GE(took, 1990);
    EXPECT_LT(took, 10000) << "the ACK time-out, not the command's";
    EXPECT_TRUE(capture.contains("ack timeout...stopping")) << capture.dump();
}

TEST(ProtocolV1, PlainTransferAfterConnectOverTcpOnly)
{
    {
        Emulator emu(v1());
        auto protocol = protocolFor(tcpUri(emu.port(), "timeout=2000&plain_transfer=auto"));
        ASSERT_TRUE(protocol->connect());
        EXPECT_EQ(emu.commandCount(0xFE), 1u);
        EXPECT_TRUE(asV1(*protocol).plainTransferActive());
        protocol->execute(RawCommand({0x11, 0x22}));
        EXPECT_EQ(protocol->lastTraffic().first, "021122");
        EXPECT_EQ(protocol->execute(tarnek::ReadShortStatusCommand(30)).result, 0);
        EXPECT_EQ(emu.commandCount(0xFE), 1u);
    }
    {
        kkttest::LogCapture capture;
        Emulator emu(v1(Link::Pty));
        auto protocol = protocolFor(uriOf(emu, Link::Pty, "timeout=2000&plain_transfer=auto"));
        ASSERT_TRUE(protocol->connect());
        EXPECT_TRUE(capture.contains("plain transfer does not supported by underlying IO layer")) << capture.dump();
        EXPECT_EQ(emu.commandCount(0xFE), 0u);
        EXPECT_FALSE(asV1(*protocol).plainTransferActive());
        EXPECT_EQ(protocol->execute(tarnek::ReadShortStatusCommand(30)).result, 0);
    }
}

TEST(ProtocolV1, ForcedPlainTransferConnectsWithoutAnExchange)
{
    auto options = v1();
    options.startPlain = true;
    Emulator emu(options);
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "timeout=2000&plain_transfer=force")), false);
    EXPECT_EQ(printer.connect().result, 0);
    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(count(emu, Kind::Enq), 0u);
    EXPECT_EQ(printer.protocol()->lastTraffic().first.substr(0, 4), "0510");
}

TEST(ProtocolV1, CommandsOverThePty)
{
    Emulator emu(v1(Link::Pty));
    tarnek::NativeFiscalPrinter printer(protocolFor(uriOf(emu, Link::Pty, "timeout=2000")), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    EXPECT_EQ(printer.readShortStatus().result, 0);
    const auto model = printer.getDeviceModel();
    EXPECT_EQ(model.result, 0);
}

} // namespace
