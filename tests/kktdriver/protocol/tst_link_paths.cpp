// One table of link paths against the register emulator: damaged, split,
// noisy and short answers, closed links and the two plain starts.

#include "linktest.h"
#include "logcapture.h"

#include "tarnek/nativefiscalprinter.h"

#include <gtest/gtest.h>

using namespace linktest;
using kktemu::Fault;
using kktemu::Protocol;
using Kind = kktemu::LogEntry::Kind;

namespace {

// One row: setup, which may be empty, prepares the emulator before the printer connects, and check
// runs on the connected printer.
struct PathCase
{
    const char *name;
    Protocol protocol;
    const char *query;
    std::function<void(Emulator &)> setup;
    std::function<void(Emulator &, tarnek::NativeFiscalPrinter &, kkttest::LogCapture &)> check;
    bool startPlain = false;
};

// Gives the number the next frame will carry, so it is read before a command is sent. The cast to
// a reference throws std::bad_cast if the printer does not use V2.
std::uint16_t numberOf(tarnek::NativeFiscalPrinter &printer)
{
    return dynamic_cast<tarnek::ProtocolV2 &>(*printer.protocol()).packetNumber();
}

// Answer data of FF41 with two bytes more, the last chosen so that the
// frame's CRC holds 8F or 9F.
std::vector<std::uint8_t> answerWithStuffedCrc(std::uint16_t number)
{
    // Only the last data byte varies. The CRC covers the length, the number and the data before
    // stuffing; with six data bytes the length is 6 + 2 = 8, stored as 08 00, and number 0x0102
    // follows as 02 01.
    for (int x = 0; x < 256; ++x) {
        std::vector<std::uint8_t> data{0xFF, 0x41, 0x00, 0x8F, 0x9F, static_cast<std::uint8_t>(x)};
        std::vector<std::uint8_t> body{static_cast<std::uint8_t>(data.size() + 2), 0x00,
                                       static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)};
        body.insert(body.end(), data.begin(), data.end());
        const std::uint16_t crc = tarnek::crc16(body);
        const int low = crc & 0xFF, high = crc >> 8;
        if (low == 0x8F || low == 0x9F || high == 0x8F || high == 0x9F)
            return data;
    }
    // No value gave such a CRC; the caller asserts that the result is not empty.
    return {};
}

// The first command meets the close and must shut the link; the second must then fail without
// touching the line.
void expectClosedAndQuiet(Emulator &emu, tarnek::NativeFiscalPrinter &printer)
{
    EXPECT_EQ(printer.readShortStatus().result, -1);
    EXPECT_FALSE(printer.protocol()->isConnected());
    // The emulator notes the hang-up on its own time. Clearing the log before that entry is in
    // would let it turn up later and fail the last check.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return hostbytes::countKind(log, Kind::HangUp) == 1; }));
    emu.clearLog();
    EXPECT_EQ(printer.readShortStatus().result, -1);
    EXPECT_TRUE(printer.protocol()->lastTraffic().first.empty()) << "no I/O";
    EXPECT_TRUE(emu.log().empty());
}

// Each row gets its own emulator and printer, so faults, counts and packet numbers do not carry
// over to the next.
TEST(LinkPaths, AgainstTheEmulator)
{
    const std::vector<PathCase> cases = {
        {"v2: bad CRC once is resent with the same number and run once", Protocol::V2, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             emu.setFault(Fault::BadCrc, 1);
             const std::uint16_t number = numberOf(printer);
             EXPECT_EQ(printer.readShortStatus().result, 0);
             EXPECT_EQ(emu.commandCount(0x10), 1u);
             // The emulator saw the frame twice but ran it once: the second was recognised by its
             // number as a repeat.
             EXPECT_EQ(hostbytes::countKind(emu.log(), Kind::Repeat), 1u);
             const std::string sent = printer.protocol()->lastTraffic().first;
             // Two equal frames make a text whose halves are equal. A new number in the resent
             // frame would make them differ.
             const std::string frame = sent.substr(0, sent.size() / 2);
             EXPECT_EQ(sent, frame + frame) << "the same frame twice";
             EXPECT_EQ(numberOf(printer), number + 1);
         }},
        {"v2: 8F and 9F stuffed in the data and in the CRC", Protocol::V2, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             // Read before the command, because the CRC, and with it the chosen data byte, depends
             // on the number of this very frame.
             const std::uint16_t number = numberOf(printer);
             const auto data = answerWithStuffedCrc(number);
             ASSERT_FALSE(data.empty());
             emu.script(0xFF41, {kktemu::Scripted::answer(data)});
             EXPECT_EQ(printer.fsBeginOpenSession().result, 0);
             // Compares the raw bytes received, stuffing included, with the emulator's own framing
             // of the same data.
             EXPECT_EQ(printer.protocol()->lastTraffic().second, hex(Emulator::frameV2(number, data)));
         }},
        {"v2: a 9F split across reads", Protocol::V2, "", [](Emulator &emu) {
             // Puts 9F bytes into the status answer, so that there is an escaped byte to split.
             emu.update([](kktemu::State &s) { s.flags = 0x9F9F; });
         },
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             emu.setFault(Fault::SplitEscape, 1);
             const auto status = printer.readShortStatus();
             EXPECT_EQ(status.result, 0);
             EXPECT_EQ(status.flags, 0x9F9F);
         }},
        {"v2: noise before 8F", Protocol::V2, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             emu.setFault(Fault::Noise, 1);
             EXPECT_EQ(printer.readShortStatus().result, 0);
         }},
        {"v2: LEN below 2 is a driver exception", Protocol::V2, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             // The length includes the two bytes of the number, so a smaller value cannot belong
             // to a valid frame. It is thrown, not returned as a result.
             emu.setFault(Fault::ShortLen, 1);
             try {
                 printer.readShortStatus();
                 ADD_FAILURE() << "no exception";
             } catch (const tarnek::Exception &error) {
                 EXPECT_EQ(error.code(), -11);
             }
         }},
        {"v1: peer close", Protocol::V1, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             emu.setFault(Fault::CloseMidAnswer, 1);
             expectClosedAndQuiet(emu, printer);
         }},
        {"v2: peer close", Protocol::V2, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             emu.setFault(Fault::CloseMidAnswer, 1);
             expectClosedAndQuiet(emu, printer);
         }},
        {"v1: after got 15 one run and no second frame", Protocol::V1, "", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &capture) {
             // Drops the entries of the connect, so the Enq count below covers the cash-in alone.
             emu.clearLog();
             emu.setFault(Fault::NotAck, 1);
             EXPECT_EQ(printer.cashIn(1000).result, -1);
             EXPECT_TRUE(capture.contains("only 06 or FF expected here, got 15"));
             // The register ran the cash-in even though the driver reports -1; a second frame
             // would have booked it twice.
             EXPECT_EQ(emu.commandCount(0x50), 1u);
             EXPECT_EQ(hostbytes::countKind(emu.log(), Kind::Enq), 0u);
         }},
        {"v1: forced plain transfer connects without an exchange", Protocol::V1, "plain_transfer=force", {},
         [](Emulator &emu, tarnek::NativeFiscalPrinter &printer, kkttest::LogCapture &) {
             // The connect has already succeeded here, so an empty count shows that it asked the
             // register nothing. The status request is then the first exchange.
             EXPECT_EQ(hostbytes::countKind(emu.log(), Kind::Enq), 0u);
             EXPECT_EQ(printer.readShortStatus().result, 0);
         },
         true},
    };
    for (const auto &c : cases) {
        // Names the row in each failure message. A failed ASSERT inside a check leaves only that
        // lambda and the next rows still run, while the one on connect below ends the whole test.
        SCOPED_TRACE(c.name);
        auto options = hostbytes::options(c.protocol);
        options.startPlain = c.startPlain;
        Emulator emu(options);
        if (c.setup)
            c.setup(emu);
        std::string query = c.protocol == Protocol::V2 ? "protocol=v2&timeout=800" : "timeout=800";
        if (*c.query)
            query += std::string("&") + c.query;
        kkttest::LogCapture capture;
        tarnek::NativeFiscalPrinter printer(protocolFor(tcpUri(emu.port(), query)), false);
        ASSERT_EQ(printer.connect().result, 0);
        c.check(emu, printer, capture);
    }
}

} // namespace
