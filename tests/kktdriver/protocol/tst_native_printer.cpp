// The command set over both link protocols against the register emulator:
// passwords, texts, refusals, result codes, trace lines, masked traffic and
// the device lock.

#include "linktest.h"
#include "logcapture.h"

#include "tarnek/factorypasswords.h"
#include "tarnek/messages.h"
#include "tarnek/nativefiscalprinter.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace linktest;
using kktemu::Fault;
using kktemu::PasswordUse;
using kktemu::Protocol;
using Kind = kktemu::LogEntry::Kind;

namespace {

// The trace lines of these tests are the Russian ones.
const bool kRussian = ::setenv("TARNEK_LANG", "ru", 1) == 0;

// Each test gets a fresh emulator and a printer already pointed at its port, once for V1 and once
// for V2. Tests compare two views of a command: what the driver recorded in lastTraffic() and what
// the emulator logged.
class CommandSet : public testing::TestWithParam<Protocol>
{
protected:
    CommandSet()
        : emu(hostbytes::options(GetParam()))
        , printer(protocolFor(tcpUri(emu.port(), std::string(GetParam() == Protocol::V2 ? "protocol=v2&" : "") +
                                                      "timeout=2000")),
                  true)
    {
    }

    std::string sent() const { return printer.protocol()->lastTraffic().first; }
    std::string received() const { return printer.protocol()->lastTraffic().second; }
    // The last logged command's entry.
    kktemu::LogEntry lastCommand() const
    {
        // Kept in a local so that both iterators below walk the same log. Searching from the end
        // skips entries of other kinds logged after the command.
        const auto log = emu.log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind == Kind::Command)
                return *it;
        return {};
    }
    // The frame's data and checksum as sent (version 1: after STX LEN and
    // without the ACK of the answer; version 2: after 8F LEN number),
    // hexadecimal.
    std::string sentData() const
    {
        // Call this after a command that was sent: on empty traffic the substr calls throw
        // std::out_of_range. For V2 the ten digits cut are five bytes, 8F, two of LEN and two of
        // the number. For V1 "020510********" "**" "06" becomes "10********" "**".
        const std::string s = sent();
        if (GetParam() == Protocol::V2)
            return s.substr(10);
        EXPECT_EQ(s.substr(s.size() - 2), "06");
        return s.substr(4, s.size() - 6);
    }

    // Must stay declared before the printer, whose constructor argument reads emu.port().
    // Destruction runs the other way, so the printer goes while its emulator still exists.
    Emulator emu;
    tarnek::NativeFiscalPrinter printer;
};

TEST_P(CommandSet, PasswordCommandsCarryTheFactoryAdministratorPassword)
{
    EXPECT_EQ(printer.password(), tarnek::factoryPasswords().sysAdminPassword);
    EXPECT_EQ(printer.readShortStatus().result, 0);
    EXPECT_EQ(lastCommand().password, PasswordUse::SysAdmin);
}

TEST_P(CommandSet, ModelAndErrorTextCommandsCarryNoPassword)
{
    struct Case
    {
        const char *name;
        std::function<int()> run;
        std::uint16_t code;
        std::string data;
    };
    // `data` is the start of the frame's data in hexadecimal, command code first. The results of
    // the calls are not compared, as the test is about what was sent.
    const std::vector<Case> cases = {
        {"FC", [&] { return printer.getDeviceModel().result; }, 0xFC, "FC"},
        {"F7", [&] { return printer.getDeviceModelWide().result; }, 0xF7, "F701"},
        {"6B", [&] { return printer.getErrorDescription().result; }, 0x6B, "6B"},
        {"6B with code", [&] { return printer.getErrorDescription(0x37).result; }, 0x6B, "6B37"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(lastCommand().code, c.code);
        EXPECT_EQ(lastCommand().password, PasswordUse::None);
        const std::string data = sentData();
        EXPECT_EQ(data.substr(0, c.data.size()), c.data);
        EXPECT_EQ(data.find('*'), std::string::npos) << data;
        // The checksum takes two digits in V1 and four in V2, so "6B37" must come out as 6 or 8
        // characters. A password would add eight more.
        EXPECT_EQ(data.size(), c.data.size() + (GetParam() == Protocol::V1 ? 2 : 4))
            << "the data and the checksum, nothing more";
    }
}

TEST_P(CommandSet, TrafficShowsPasswordsAndTheirChecksumsMasked)
{
    kkttest::LogCapture capture;
    printer.readShortStatus();
    // One code byte, four masked password bytes, then the masked checksum, which is computed over
    // the password too. In the full V1 frame below, LEN 05 counts the code and the password.
    EXPECT_EQ(sentData(), GetParam() == Protocol::V1 ? "10********" "**" : "10********" "****");
    if (GetParam() == Protocol::V1)
        EXPECT_EQ(sent(), "020510********" "**" "06");
    // The log separates bytes with spaces while lastTraffic() does not, so the two are searched
    // with different patterns.
    for (const auto &line : capture.textsOf("TcpSocketIO"))
        EXPECT_EQ(line.find("1E 00 00 00"), std::string::npos) << line;
    EXPECT_TRUE(capture.contains("** ** ** **")) << capture.dump();

    // The model's default passwords in F7's answer are masked too.
    emu.update([](kktemu::State &s) {
        // Four different bytes in each value make the order on the wire visible: low byte first,
        // 0x11223344 travels as 44332211. The parsed field must still hold the real number, since
        // masking concerns the traffic and not the answer.
        s.model.defaultTaxPassword = 0x11223344;
        s.model.defaultAdminPassword = 0x55667788;
    });
    capture.clear();
    const auto model = printer.getDeviceModelWide();
    ASSERT_EQ(model.result, 0);
    EXPECT_EQ(model.defaultAdminPassword, 0x55667788u);
    EXPECT_EQ(received().find("44332211"), std::string::npos) << received();
    EXPECT_EQ(received().find("88776655"), std::string::npos) << received();
    // Sixteen asterisks are two masked four-byte passwords standing side by side.
    EXPECT_NE(received().find("****************"), std::string::npos) << received();
    EXPECT_EQ(capture.count("44 33 22 11"), 0u) << capture.dump();
    EXPECT_EQ(capture.count("88 77 66 55"), 0u) << capture.dump();
}

TEST_P(CommandSet, TextsGoInWindows1251)
{
    printer.printStringWithFont(2, 1, "Чек");
    const std::string data = sentData();
    // Code, password and the two arguments 2 and 1 fill 14 digits, so the text starts at 14. It is
    // 40 bytes wide, or 80 digits: three letters take 6 and zero padding the other 74.
    EXPECT_EQ(data.substr(0, 14), "2F********0201");
    EXPECT_EQ(data.substr(14, 80), "D7E5EA" + std::string(74, '0'));

    printer.printStringWithFont(2, 1, "中");
    EXPECT_EQ(sentData().substr(14, 80), "3F" + std::string(78, '0'))
        << "a character Windows-1251 lacks prints as one \"?\", never an empty line";

    printer.printBasicLineWithFont(2, 1, "\xD7\xE5\xEA");
    EXPECT_EQ(sentData().substr(14, 6), "D7E5EA") << "already Windows-1251: unchanged";
}

TEST_P(CommandSet, UploadOfMoreThan64BytesIsRefusedUnsent)
{
    // The largest accepted block comes first to fix the limit at 64. The log is then cleared so
    // that the count of DD below covers the refused calls alone.
    ASSERT_EQ(printer.uploadData(0, 0, std::vector<std::uint8_t>(64, 0xAB)).result, 0);
    emu.clearLog();
    const auto big = printer.uploadData(0, 0, std::vector<std::uint8_t>(65, 0xAB));
    EXPECT_EQ(big.result, 51);
    EXPECT_EQ(printer.uploadData(0, 128, std::vector<std::uint8_t>(8, 0xAB)).result, 51);
    // The accepted upload did leave traffic, so an empty string here shows that a refused call
    // also resets the record of the last exchange.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(emu.commandCount(0xDD), 0u);
}

TEST_P(CommandSet, RegisterErrorWithTraceLineAndDescription)
{
    kkttest::LogCapture capture;
    emu.script(0x10, {kktemu::Scripted::code(0x37)});
    EXPECT_EQ(printer.readShortStatus().result, 55);
    // The text is matched up to the duration, which differs from run to run. The description must
    // be the very next record, at error level, so nothing may be logged between the two.
    const auto line = capture.find("command 10 (Короткий запрос состояния) return code: 55 execution took ");
    ASSERT_TRUE(line) << capture.dump();
    EXPECT_EQ(line->level, spdlog::level::debug);
    const auto at = capture.indexOf("command 10 (Короткий запрос состояния) return code: 55");
    const auto records = capture.records();
    ASSERT_LT(at + 1, records.size());
    EXPECT_EQ(records[at + 1].level, spdlog::level::err);
    EXPECT_EQ(records[at + 1].text, tarnek::errorDescription(55, 1));
    EXPECT_EQ(printer.protocol()->statistics().failed, 1u);

    // A scripted answer is used up by one command, so it is given again here. The unscripted read
    // further down succeeds.
    emu.script(0x10, {kktemu::Scripted::code(0x37)});
    try {
        // kCheckedCopy makes the constructor throw when the source's result is not 0, and the
        // exception carries that code. Reaching the next line is therefore a failure.
        const tarnek::ReadShortStatusCommandFields checked(printer.readShortStatus(), tarnek::kCheckedCopy);
        ADD_FAILURE() << "copied an answer with result 55";
    } catch (const tarnek::BadCommandResultException &error) {
        EXPECT_EQ(error.code(), 55);
    }
    const tarnek::ReadShortStatusCommandFields good(printer.readShortStatus(), tarnek::kCheckedCopy);
    EXPECT_EQ(good.result, 0);
}

TEST_P(CommandSet, WrongEchoGivesMinus11)
{
    emu.setFault(Fault::WrongEcho, 1);
    EXPECT_EQ(printer.readShortStatus().result, -11);
    // The fault was set for one answer. The next command must work on the same connection, without
    // reconnecting.
    EXPECT_EQ(printer.readShortStatus().result, 0);
}

TEST_P(CommandSet, DisconnectedCommandsEndAtOnce)
{
    printer.disconnect();
    // The hang-up is logged by the emulator in its own time. Clearing the log before it arrives
    // would let it show up later and break the check for an empty log.
    ASSERT_TRUE(emu.waitForLog([](const auto &log) { return hostbytes::countKind(log, Kind::HangUp) == 1; }));
    emu.clearLog();
    const auto start = tarnek::steadyNowNs();
    EXPECT_EQ(printer.readShortStatus().result, -1);
    EXPECT_EQ(printer.cashIn(5).result, -1);
    // The limit for both commands together is below the 2000 ms time-out, so a command that waited
    // for an answer would fail here.
    EXPECT_LT(tarnek::elapsedMs(start), 1000);
    EXPECT_TRUE(emu.log().empty());
    EXPECT_EQ(printer.connect().result, 0);
    EXPECT_EQ(printer.readShortStatus().result, 0);
}

TEST_P(CommandSet, AnotherThreadWaitsForAScopedPasswordAndGetsTheRestoredOne)
{
    std::thread other;
    {
        // The guard keeps the device for this thread until the scope ends, and this thread can
        // still run commands under it. The other thread is joined after the scope: joined inside,
        // it would wait for the guard while the guard waited for it.
        tarnek::ScopedPassword guard(printer, tarnek::factoryPasswords().operatorPassword);
        printer.readTable(1, 1, 1, 1, true);
        other = std::thread([&] { EXPECT_EQ(printer.readShortStatus().result, 0); });
        // Gives the other thread time to reach the lock. Without the lock its 0x10 would land in
        // the log between 0x1F and 0x11.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(printer.readLongStatus().result, 0);
    }
    other.join();
    std::vector<std::pair<std::uint16_t, PasswordUse>> commands;
    for (const auto &e : emu.log())
        if (e.kind == Kind::Command)
            commands.emplace_back(e.code, e.password);
    // The order proves the lock, and SysAdmin on 0x10 proves that the password was restored before
    // the lock was let go. The log was not cleared first, so connecting must run no command of its
    // own.
    const std::vector<std::pair<std::uint16_t, PasswordUse>> expected = {
        {0x1F, PasswordUse::Operator}, {0x11, PasswordUse::Operator}, {0x10, PasswordUse::SysAdmin}};
    EXPECT_EQ(commands, expected);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, CommandSet, testing::Values(Protocol::V1, Protocol::V2),
                         [](const auto &info) { return info.param == Protocol::V1 ? "V1" : "V2"; });

} // namespace
