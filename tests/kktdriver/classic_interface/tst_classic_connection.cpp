// The classic interface against the register emulator, in Russian: Connect
// and Disconnect, the call frame's result codes and texts, the register's
// error texts, the long status and the device metrics.

#include "emulator.h"
#include "hostbytes.h"
#include "logcapture.h"
#include "loopback.h"

#include "classic_interface/classic_interface.h"
#include "classic_interface/impl.h"

#include "tarnek/factorypasswords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

using kkt_driver::classic_interface;
using kktemu::Emulator;
using kktemu::Fault;
using kktemu::Link;
using kktemu::Protocol;
using kktemu::Scripted;

namespace {

// Drives the interface through its public methods and compares return codes, properties and
// captured log lines with the commands the emulator recorded. ClassicConnection repeats its tests
// over protocol and link, ClassicTcpConnection over the protocol alone. A test body creates its
// own interface, connects it, and only then clears the command log or arms scripts and faults,
// because Connect itself exchanges commands that would use them up or be counted. The expected
// texts are Russian, so the language variable is set during static initialization, ahead of the
// test bodies.
const bool kRussian = ::setenv("TARNEK_LANG", "ru", 1) == 0;

struct LinkCase
{
    Protocol protocol;
    Link link;
};

// Yields suffixes such as V1Tcp or V1Pty. GoogleTest needs them unique within the suite and free
// of punctuation, so a new link kind needs its own word here.
std::string linkCaseName(const testing::TestParamInfo<LinkCase> &info)
{
    return std::string(info.param.protocol == Protocol::V1 ? "V1" : "V2") +
           (info.param.link == Link::Tcp ? "Tcp" : "Pty");
}

// The protocol part starts with "&" because it follows the timeout parameter. V1 adds nothing and
// so relies on the interface's default: V2 over TCP ends in "?timeout=2000&protocol=v2", V1 in
// "?timeout=2000".
std::string uriOf(const Emulator &emu, const LinkCase &c)
{
    const std::string protocol = c.protocol == Protocol::V2 ? "&protocol=v2" : "";
    if (c.link == Link::Tcp)
        return "tcp://127.0.0.1:" + std::to_string(emu.port()) + "?timeout=2000" + protocol;
    return "serial:" + emu.ptyPath() + "?baudrate=115200&timeout=2000" + protocol;
}

std::size_t commandsWithCode(const Emulator &emu, std::uint16_t code)
{
    return emu.commandCount(code);
}

// Copies the bytes unconverted and without the terminating zero, so callers must pass ASCII; a
// Cyrillic literal would arrive in the source file's encoding.
kktemu::Bytes cp1251Text(const char *text)
{
    // The emulator's error texts: ASCII is the same in Windows-1251.
    return kktemu::Bytes(text, text + std::strlen(text));
}

// The fixture owns just the emulator, so a test can change its state before connecting or connect
// a second object to it. Interfaces are locals of the test bodies and are gone before the emulator
// is destroyed.
class ClassicConnection : public testing::TestWithParam<LinkCase>
{
protected:
    ClassicConnection()
        : emu(hostbytes::options(GetParam().protocol, GetParam().link))
    {
    }

    // Connects `ci` to the emulator.
    std::int32_t connect(classic_interface &ci)
    {
        ci.Set_ConnectionURI(uriOf(emu, GetParam()));
        return ci.Connect();
    }

    Emulator emu;
};

// No status method is called between Connect and the getters, so the model, description, serial
// number and mode checked here must have been read by Connect itself.
TEST_P(ClassicConnection, ConnectReadsTheModelAndStatus)
{
    // Stops here if the variable could not be set; otherwise the text comparisons would fail for a
    // reason that has nothing to do with the interface.
    ASSERT_TRUE(kRussian);
    classic_interface ci;
    kkttest::LogCapture capture;
    ASSERT_EQ(connect(ci), 0) << capture.dump();
    EXPECT_EQ(ci.impl().ResultCode.get(), 0);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Ошибок нет");
    EXPECT_TRUE(ci.impl().Connected.get());
    EXPECT_EQ(ci.Get_UModel(), 22);
    EXPECT_EQ(ci.Get_UDescription(), "ЭМУЛЯТОР ВЕЛКОР-Ф");
    EXPECT_EQ(ci.Get_SerialNumber(), "1234567");
    EXPECT_EQ(ci.Get_ECRMode(), 4);

    const auto model = capture.find("model: 22");
    ASSERT_TRUE(model) << capture.dump();
    EXPECT_EQ(model->level, spdlog::level::info);
    EXPECT_TRUE(capture.contains("desciption: ЭМУЛЯТОР ВЕЛКОР-Ф"));
    // The firmware day at the current time of day, shown in UTC.
    const auto fwDate = capture.find("fw_date: ");
    ASSERT_TRUE(fwDate);
    // Three days are accepted because the conversion to UTC can move the date either way: 01:00 on
    // the 15th in a UTC+3 zone is 22:00 on the 14th.
    EXPECT_TRUE(std::regex_match(fwDate->text, std::regex("fw_date: 2023-03-1[456] \\d\\d:\\d\\d:\\d\\d UTC")))
        << fwDate->text;
    EXPECT_TRUE(capture.contains("Connect()"));
    EXPECT_TRUE(capture.contains("Connect() ok"));

    EXPECT_EQ(ci.Disconnect(), 0);
    EXPECT_FALSE(ci.impl().Connected.get());
}

// The passwords the long-status requests carried, in order.
std::vector<kktemu::PasswordUse> statusPasswords(const Emulator &emu)
{
    std::vector<kktemu::PasswordUse> uses;
    for (const auto &entry : emu.log()) {
        // 0x11 is the long status. Other logged commands are skipped, so the result holds one
        // entry per status request, whatever was sent in between.
        if (entry.kind == kktemu::LogEntry::Kind::Command && entry.code == 0x11)
            uses.push_back(entry.password);
    }
    return uses;
}

// A password set on a connected object must take effect without a reconnect. Comparing whole
// vectors checks two things at once: the kind of password used and that exactly one status request
// was sent.
TEST_P(ClassicConnection, TheNextCommandCarriesANewPassword)
{
    classic_interface ci;
    ASSERT_EQ(connect(ci), 0);
    emu.clearLog();
    ASSERT_EQ(ci.GetECRStatus(), 0);
    EXPECT_EQ(statusPasswords(emu), std::vector<kktemu::PasswordUse>{kktemu::PasswordUse::Operator});

    ci.Set_Password(tarnek::factoryPasswords().sysAdminPassword);
    emu.clearLog();
    ASSERT_EQ(ci.GetECRStatus(), 0);
    EXPECT_EQ(statusPasswords(emu), std::vector<kktemu::PasswordUse>{kktemu::PasswordUse::SysAdmin});
}

// Follows a register error through the call frame: the status answer carries 2, the frame then
// asks for the text with 0x6B, and the caller still gets 2. The driver's own text lands in
// ResultCodeDescription and the register's in ErrorDescription.
TEST_P(ClassicConnection, ADeviceErrorFetchesTheRegistersText)
{
    // The index is the error code, so it has to match the code scripted for 0x11 below.
    emu.update([](kktemu::State &s) { s.errorTexts[2] = cp1251Text("FN state differs"); });
    classic_interface ci;
    ASSERT_EQ(connect(ci), 0);
    kkttest::LogCapture capture;
    emu.clearLog();
    // Scripted after connecting, so that the answer goes to the call below and not to the status
    // Connect reads. It holds a single entry; the later call gets the emulator's normal answer.
    emu.script(0x11, {Scripted::code(2)});
    EXPECT_EQ(ci.GetECRStatus(), 2);
    EXPECT_EQ(ci.impl().ResultCode.get(), 2);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Неверное состояние ФН");
    EXPECT_EQ(ci.impl().ErrorDescription.get(), "FN state differs");
    EXPECT_EQ(commandsWithCode(emu, 0x6B), 1u);
    const auto fail = capture.find("GetECRStatus() fail");
    ASSERT_TRUE(fail) << capture.dump();
    EXPECT_EQ(fail->level, spdlog::level::debug);
    const auto text = capture.find("FN state differs");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->level, spdlog::level::err);
    // An error code from the register is still a complete answer, so the link counts as up.
    EXPECT_TRUE(ci.impl().Connected.get());

    // The next method succeeds again with the text of 0.
    EXPECT_EQ(ci.GetECRStatus(), 0);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Ошибок нет");
}

// Once the text request itself is answered with 55, the object stops sending it. That memory
// belongs to the object and not to the register, which the second object shows by asking again.
TEST_P(ClassicConnection, NoDescriptionRequestAfterA55)
{
    classic_interface ci;
    ASSERT_EQ(connect(ci), 0);
    // A leftover value, planted to show that a failed text request empties the property and does
    // not leave the text of an earlier error.
    ci.impl().ErrorDescription.set("old");
    emu.clearLog();
    emu.script(0x6B, {Scripted::code(55)});
    // Two entries, one for each of the two status calls below.
    emu.script(0x11, {Scripted::code(2), Scripted::code(2)});
    EXPECT_EQ(ci.GetECRStatus(), 2);
    EXPECT_EQ(ci.impl().ErrorDescription.get(), "");
    EXPECT_EQ(ci.GetECRStatus(), 2);
    // Counted over both calls: the first sends one request, the second none.
    EXPECT_EQ(commandsWithCode(emu, 0x6B), 1u);

    // A new object asks again.
    ci.Disconnect();
    classic_interface other;
    ASSERT_EQ(connect(other), 0);
    // Without this the request made for the first object would still be in the log and the count
    // below would be 2.
    emu.clearLog();
    emu.script(0x11, {Scripted::code(2)});
    EXPECT_EQ(other.GetECRStatus(), 2);
    EXPECT_EQ(commandsWithCode(emu, 0x6B), 1u);
}

TEST_P(ClassicConnection, AModelWithoutBit36GetsNoDescriptionRequests)
{
    // Changed before connecting, as the model is read once per connection. The one is widened
    // before the shift because bit 36 lies outside a 32-bit int; the inverted mask leaves the
    // other flags as they were.
    emu.update([](kktemu::State &s) { s.model.flags &= ~(std::uint64_t(1) << 36); });
    classic_interface ci;
    ASSERT_EQ(connect(ci), 0);
    emu.clearLog();
    emu.script(0x11, {Scripted::code(2)});
    EXPECT_EQ(ci.GetECRStatus(), 2);
    EXPECT_EQ(commandsWithCode(emu, 0x6B), 0u);
}

TEST_P(ClassicConnection, AShortStatusAnswerIsAnUnknownError)
{
    classic_interface ci;
    ASSERT_EQ(connect(ci), 0);
    // Armed after connecting and for one answer, so it hits the status call and not an exchange of
    // Connect.
    emu.setFault(Fault::ShortAnswer, 1);
    kkttest::LogCapture capture;
    EXPECT_EQ(ci.GetECRStatus(), -8);
    EXPECT_EQ(ci.impl().ResultCode.get(), -8);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Неопознанная ошибка");
    EXPECT_TRUE(capture.contains("GetECRStatus() fail")) << capture.dump();
}

// The refusal must not depend on a link, so it is checked before and after connecting. The
// successful Connect in between sets the result code to 0, which makes the second check of -12
// prove that the second call wrote it.
TEST_P(ClassicConnection, PrintBarcodeGraphIsNotSupported)
{
    classic_interface ci;
    kkttest::LogCapture capture;
    EXPECT_EQ(ci.PrintBarcodeGraph(), -12);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Не поддерживается в данной версии драйвера");
    ASSERT_EQ(connect(ci), 0);
    EXPECT_EQ(ci.PrintBarcodeGraph(), -12);
    EXPECT_EQ(ci.impl().ResultCode.get(), -12);
    const auto entry = capture.find("PrintBarcodeGraph()");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->level, spdlog::level::trace);
    // One failed call logs at three levels: entry at trace, the fail line at debug, the text at
    // error.
    EXPECT_EQ(capture.find("PrintBarcodeGraph() fail")->level, spdlog::level::debug);
    EXPECT_EQ(capture.find("Не поддерживается в данной версии драйвера")->level, spdlog::level::err);
}

// The first block is the counter-check: a connection without AutoEoD must not log the sender's
// line. Its scope destroys that object before the second one connects to the same emulator.
TEST_P(ClassicConnection, AutoEoDStartsTheSenderAndDisconnectStopsIt)
{
    {
        classic_interface ci;
        kkttest::LogCapture capture;
        ASSERT_EQ(connect(ci), 0);
        EXPECT_EQ(ci.Disconnect(), 0);
        EXPECT_FALSE(capture.contains("OFD address:")) << "no sender without AutoEoD";
    }
    classic_interface ci;
    // Set before Connect, which is the call that starts the sender.
    ci.impl().AutoEoD.set(true);
    kkttest::LogCapture capture;
    ASSERT_EQ(connect(ci), 0);
    // The sender's line may appear some time after Connect returns, so the log is polled every 10
    // ms for at most 5 seconds. The steady clock keeps the limit independent of changes to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!capture.contains("OFD address:") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(capture.contains("OFD address:")) << capture.dump();
    EXPECT_EQ(ci.Disconnect(), 0);
    // Checked right after Disconnect returns, so the stop has to be logged by then.
    EXPECT_TRUE(capture.contains("stopping")) << capture.dump();
}

// V2 is exercised over TCP and not over the pseudo-terminal; the three cases are named V1Tcp,
// V2Tcp and V1Pty.
INSTANTIATE_TEST_SUITE_P(Links, ClassicConnection,
                         testing::Values(LinkCase{Protocol::V1, Link::Tcp}, LinkCase{Protocol::V2, Link::Tcp},
                                         LinkCase{Protocol::V1, Link::Pty}),
                         linkCaseName);

// ---- TCP only

class ClassicTcpConnection : public testing::TestWithParam<Protocol>
{
protected:
    // No link is passed, so the options' default has to be TCP: uri() builds its address from the
    // emulator's port.
    ClassicTcpConnection()
        : emu(hostbytes::options(GetParam()))
    {
    }
    std::string uri() const { return uriOf(emu, LinkCase{GetParam(), Link::Tcp}); }

    Emulator emu;
};

// The answer breaks off in the middle, so the call ends with -1 whether or not reconnecting is
// enabled. ReconnectPort decides just what Connected says afterwards: true if the link was
// restored, false if it stayed down. Even with the link restored the command is not repeated.
TEST_P(ClassicTcpConnection, ACutAnswerEndsWithMinusOneAndConnectedTellsTheLink)
{
    for (const bool reconnect : {true, false}) {
        SCOPED_TRACE(reconnect ? "reconnect" : "no reconnect");
        classic_interface ci;
        ci.Set_ConnectionURI(uri());
        ci.impl().ReconnectPort.set(reconnect);
        ASSERT_EQ(ci.Connect(), 0);
        emu.setFault(Fault::CloseMidAnswer, 1);
        emu.clearLog();
        EXPECT_EQ(ci.GetECRStatus(), -1);
        EXPECT_EQ(ci.impl().Connected.get(), reconnect);
        EXPECT_EQ(emu.commandCount(0x6B), 0u) << "the library's own codes get no register text";
        EXPECT_EQ(emu.commandCount(0x11), 1u) << "a status whose answer was lost is not sent again";
        // Both rounds share the fixture's emulator, so the fault and the connection are cleared
        // away before the next one starts.
        emu.clearFaults();
        ci.Disconnect();
    }
}

TEST_P(ClassicTcpConnection, NothingListeningIsMinusOne)
{
    classic_interface ci;
    ci.Set_ConnectionURI("tcp://127.0.0.1:" + std::to_string(kkttest::closedLoopbackPort()) + "?timeout=500" +
                         (GetParam() == Protocol::V2 ? "&protocol=v2" : ""));
    emu.clearLog();
    EXPECT_EQ(ci.Connect(), -1);
    EXPECT_FALSE(ci.impl().Connected.get());
    EXPECT_EQ(ci.impl().ResultCode.get(), -1);
}

TEST_P(ClassicTcpConnection, AUriWithoutTransportIsAnUnknownError)
{
    // A file-descriptor link needs a number: the transport's own error,
    // which the caller sees only as -8 (its text goes to the log).
    classic_interface ci;
    kkttest::LogCapture capture;
    ci.Set_ConnectionURI("tcpfd://abc");
    // The setter keeps the text as given; a bad address shows up at Connect.
    EXPECT_EQ(ci.Get_ConnectionURI(), "tcpfd://abc");
    EXPECT_EQ(ci.Connect(), -8);
    EXPECT_EQ(ci.impl().ResultCodeDescription.get(), "Неопознанная ошибка");
    const auto failure = capture.find("invalid stoull argument");
    ASSERT_TRUE(failure) << capture.dump();
    EXPECT_EQ(failure->level, spdlog::level::err);
    EXPECT_FALSE(ci.impl().Connected.get());
}

// The capability starts at version 1.2 and the major number is compared first: 2.0 has it although
// its minor number is below 2, and 0.9 lacks it although 9 is above 2.
TEST_P(ClassicTcpConnection, DeviceMetricsTellTheShortStatusCapability)
{
    struct VersionCase
    {
        std::uint8_t major;
        std::uint8_t minor;
        bool capable;
    };
    classic_interface ci;
    ci.Set_ConnectionURI(uri());
    ASSERT_EQ(ci.Connect(), 0);
    for (const auto &c : {VersionCase{1, 1, false}, VersionCase{1, 2, true}, VersionCase{2, 0, true},
                          VersionCase{0, 9, false}}) {
        // The version changes while the connection stays open, so GetDeviceMetrics must ask the
        // register on each call and not reuse what Connect read.
        emu.update([&](kktemu::State &s) {
            s.deviceType.majorProtocolVersion = c.major;
            s.deviceType.minorProtocolVersion = c.minor;
        });
        ASSERT_EQ(ci.GetDeviceMetrics(), 0);
        // The casts make the message print numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(ci.impl().CapGetShortECRStatus.get(), c.capable) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(ci.impl().UMajorProtocolVersion.get(), c.major);
        EXPECT_EQ(ci.impl().UMinorProtocolVersion.get(), c.minor);
    }
}

TEST_P(ClassicTcpConnection, LongStatusFieldsReachTheirProperties)
{
    classic_interface ci;
    ci.Set_ConnectionURI(uri());
    ASSERT_EQ(ci.Connect(), 0);
    emu.update([](kktemu::State &s) {
        s.identity.inn = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // One byte feeds three properties: the low half of 0x34 gives ECRMode 4, the high half
        // gives 3 for both ECRModeStatus and ECRMode8Status.
        s.mode = 0x34;
        // A single bit, number 12, turns on two properties, IsPrinterRightSensorFailure and
        // PresenterIn. The loop below checks that it turns on none of the other listed flags.
        s.flags = 0x1000;
        s.identity.fmFlags = 0x41;
        s.sessionNumber = 42;
    });
    ASSERT_EQ(ci.GetECRStatus(), 0);
    auto &impl = ci.impl();
    EXPECT_EQ(impl.INN.get(), "?? ??????");
    EXPECT_EQ(impl.ECRMode.get(), 4);
    EXPECT_EQ(impl.ECRModeStatus.get(), 3);
    EXPECT_EQ(impl.ECRMode8Status.get(), 3);
    EXPECT_EQ(impl.ECRFlags.get(), 0x1000);
    EXPECT_TRUE(impl.IsPrinterRightSensorFailure.get());
    EXPECT_TRUE(impl.PresenterIn.get());
    // Pointers let the loop read the live properties, and name() tells which one failed.
    for (const auto *flag : {&impl.JournalRibbonIsPresent, &impl.ReceiptRibbonIsPresent, &impl.SlipDocumentIsMoving,
                             &impl.SlipDocumentIsPresent, &impl.PointPosition, &impl.EKLZIsPresent,
                             &impl.JournalRibbonOpticalSensor, &impl.ReceiptRibbonOpticalSensor,
                             &impl.JournalRibbonLever, &impl.ReceiptRibbonLever, &impl.LidPositionSensor,
                             &impl.IsDrawerOpen, &impl.IsPrinterLeftSensorFailure, &impl.PresenterOut,
                             &impl.IsEKLZOverflow, &impl.QuantityPointPosition})
        EXPECT_FALSE(flag->get()) << flag->name();
    EXPECT_TRUE(impl.FM1IsPresent.get());
    EXPECT_TRUE(impl.IsFMSessionOpen.get());
    EXPECT_FALSE(impl.FM2IsPresent.get());
    EXPECT_EQ(impl.TimeStr.get(), "10:00:00");
    EXPECT_EQ(impl.SessionNumber.get(), 42);
    EXPECT_EQ(impl.FreeRecordInFM.get(), 1800);
    EXPECT_EQ(impl.FreeRegistration.get(), 11);
    EXPECT_EQ(impl.RegistrationNumber.get(), 1);
    // Both properties carry the same value; the clock time as text is in TimeStr.
    EXPECT_EQ(impl.Time.get(), impl.Date.get());

    // With the bytes no longer all 0xFF the placeholder must disappear. The check leaves the exact
    // format of the number open.
    emu.update([](kktemu::State &s) { s.identity.inn = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}; });
    ASSERT_EQ(ci.GetECRStatus(), 0);
    EXPECT_NE(impl.INN.get(), "?? ??????");
}

INSTANTIATE_TEST_SUITE_P(Protocols, ClassicTcpConnection, testing::Values(Protocol::V1, Protocol::V2),
                         [](const testing::TestParamInfo<Protocol> &info) {
                             return info.param == Protocol::V1 ? "V1" : "V2";
                         });

} // namespace
