// Protocol version 2 against the register emulator and a raw peer.

#include "linktest.h"
#include "logcapture.h"

#include "tarnek/nativefiscalprinter.h"

#include <gtest/gtest.h>

using namespace linktest;
using kktemu::Fault;
using kktemu::Protocol;
using Kind = kktemu::LogEntry::Kind;

namespace {

kktemu::Options v2(std::uint16_t number = 0)
{
    auto o = hostbytes::options(Protocol::V2);
    o.packetNumber = number;
    return o;
}

tarnek::ProtocolV2 &asV2(tarnek::PrinterProtocol &p)
{
    return dynamic_cast<tarnek::ProtocolV2 &>(p);
}

TEST(ProtocolV2, CrcAndStuffing)
{
    const std::string check = "123456789";
    EXPECT_EQ(tarnek::crc16({reinterpret_cast<const std::uint8_t *>(check.data()), check.size()}), 0x29B1);
    std::vector<std::uint8_t> out;
    tarnek::stuffInto(out, std::vector<std::uint8_t>{0x8F, 0x01, 0x9F});
    EXPECT_EQ(hex(out), "9F81019F83");
}

TEST(ProtocolV2, ConnectSendsTheSynchronisationFrame)
{
    std::vector<std::uint8_t> got;
    ScriptedPeer peer([&](int fd) {
        got = kkttest::receive(fd, 5, 3000);
        kkttest::sendAll(fd, Emulator::frameV2(5, {}));
        kkttest::receive(fd, 1, 300);
    });
    auto protocol = protocolFor(tcpUri(peer.port(), "protocol=v2&timeout=2000"));
    EXPECT_TRUE(protocol->connect());
    EXPECT_EQ(hex(got), "8F00000F1D");
    EXPECT_EQ(asV2(*protocol).packetNumber(), 6);
}

TEST(ProtocolV2, CommandFrameCarriesTheNumberAfterTheSynchronisation)
{
    struct Case
    {
        std::uint16_t synchronised;
        const char *numberBytes;
    };
    for (const Case c : {Case{0, "0100"}, Case{41, "2A00"}, Case{0xFFFF, "0000"}}) {
        SCOPED_TRACE(c.synchronised);
        Emulator emu(v2(c.synchronised));
        auto protocol = protocolFor(tcpUri(emu.port(), "protocol=v2&timeout=2000"));
        ASSERT_TRUE(protocol->connect());
        protocol->execute(RawCommand({0x01}));
        const std::string sent = protocol->lastTraffic().first;
        EXPECT_EQ(sent.substr(6, 4), c.numberBytes) << sent;
        if (c.synchronised == 0)
            EXPECT_EQ(sent, "8F0300010001CFD8");
    }
}

TEST(ProtocolV2, AnAnswerWithAnotherNumberIsRejectedAndTheFrameResent)
{
    kkttest::LogCapture capture;
    Emulator emu(v2(6));
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "protocol=v2&timeout=700")), true);
    auto &protocol = asV2(*printer.protocol());
    ASSERT_EQ(protocol.packetNumber(), 7);
    emu.setFault(Fault::OtherNumber, 1, 2);
    EXPECT_EQ(printer.readShortStatus().result, -1) << "the register repeats its stored answer numbered 9";
    EXPECT_EQ(emu.commandCount(0x10), 1u) << "run once";
    EXPECT_GE(count(emu, Kind::Repeat), 1u) << "the frame went again with number 7";
    EXPECT_EQ(protocol.packetNumber(), 10);
    const auto next = printer.readShortStatus();
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(printer.protocol()->lastTraffic().first.substr(6, 4), "0A00");
}

TEST(ProtocolV2, SilenceFailsTheConnect)
{
    kkttest::LogCapture capture;
    Emulator emu(v2());
    emu.setFault(Fault::Silence);
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "protocol=v2&timeout=300")), false);
    const auto answer = printer.connect();
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.command, 0xFFFF);
    EXPECT_TRUE(capture.contains("can't synchronize packets in ")) << capture.dump();
    EXPECT_TRUE(capture.contains("ms. stopping...")) << capture.dump();
    EXPECT_FALSE(printer.protocol()->isConnected());
    EXPECT_EQ(printer.connect().result, -1) << "a second try synchronises again";
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return hostbytes::countKind(log, Kind::Connected) == 2; }))
        << "the failed link was closed and a new one opened";
}

TEST(ProtocolV2, ASynchronisationAnswerWithoutNumberFailsTheConnectQuietly)
{
    ScriptedPeer peer([](int fd) {
        kkttest::receive(fd, 5, 3000);
        // LEN 1: no room for a packet number.
        std::vector<std::uint8_t> body{0x01, 0x00, 0x07};
        const std::uint16_t crc = tarnek::crc16(body);
        body.push_back(static_cast<std::uint8_t>(crc));
        body.push_back(static_cast<std::uint8_t>(crc >> 8));
        std::vector<std::uint8_t> frame{0x8F};
        tarnek::stuffInto(frame, body);
        kkttest::sendAll(fd, frame);
        kkttest::receive(fd, 1, 300);
    });
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(peer.port(), "protocol=v2&timeout=1000")), false);
    tarnek::BaseResponse answer;
    EXPECT_NO_THROW(answer = printer.connect());
    EXPECT_EQ(answer.result, -1);
}

TEST(ProtocolV2, ALostAnswerMovesTheNumberOnAndIsDroppedWhenItComes)
{
    kkttest::LogCapture capture;
    Emulator emu(v2());
    tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), "protocol=v2&timeout=300")), true);
    auto &protocol = asV2(*printer.protocol());
    emu.setFault(Fault::AnswerDelay, 1, 700);
    EXPECT_EQ(printer.openSession().result, -1);
    EXPECT_EQ(protocol.packetNumber(), 2) << "the next command gets a number of its own";
    EXPECT_TRUE(capture.contains("read its state before repeating it")) << capture.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto status = printer.readShortStatus();
    EXPECT_EQ(status.result, 0);
    EXPECT_EQ(emu.commandCount(0xE0), 1u);
    EXPECT_EQ(emu.commandCount(0x10), 1u);
    EXPECT_TRUE(capture.contains("dropped the late answer of command E0")) << capture.dump();
}

TEST(ProtocolV2, CommandsOverThePty)
{
    auto options = v2();
    options.link = kktemu::Link::Pty;
    Emulator emu(options);
    tarnek::NativeFiscalPrinter printer(protocolFor(uriOf(emu, kktemu::Link::Pty, "protocol=v2&timeout=2000")), true);
    ASSERT_TRUE(printer.protocol()->isConnected());
    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(printer.getDeviceModel().result, 0);
    EXPECT_EQ(emu.commandCount(0x10), 1u);
}

} // namespace
