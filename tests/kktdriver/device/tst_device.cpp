// The device object against the register emulator: model properties learnt
// once, settings tables, passwords, error texts, the busy test,
// reconnection and the window of the basic print line.

#include "devicetest.h"
#include "logcapture.h"

#include "tarnek/codepages.h"
#include "tarnek/exceptions.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace devicetest;
using kktemu::Fault;

namespace {

// Static initialisation runs this before main, so the language is set before a test body starts.
// The last argument 1 replaces a value already in the environment.
const bool kEnglish = ::setenv("TARNEK_LANG", "en", 1) == 0;

// Each TEST_P below runs twice, once per protocol. GetParam() picks the emulator's options and the
// device's connection alike, so the two sides speak the same protocol.
class Device : public testing::TestWithParam<Protocol>
{
protected:
    Device()
        : emu(hostbytes::options(GetParam()))
    {
    }
    void SetUp() override
    {
        // Connected here and not in the constructor, because the ASSERT macros need a function
        // that returns void. A failed ASSERT in SetUp also keeps the test body from running.
        device = deviceOn(emu, GetParam());
        ASSERT_TRUE(device);
        // Commands sent while connecting would spoil the exact counts and command lists the tests
        // compare, so each test starts with an empty log. The emulator's state stays as it is.
        emu.clearLog();
    }

    // The emulator serves one connection at a time: the fixture's device
    // lets it go before another device connects.
    void releaseLink() { device->nativePrinter()->disconnect(); }

    // Declared before the device, so it is destroyed after it: the device still has its peer while
    // it shuts down.
    Emulator emu;
    std::unique_ptr<tarnek::VelkorFiscalPrinter> device;
};

// ---- properties

TEST_P(Device, PropertiesComeFromTheRegisterOnce)
{
    auto &properties = device->deviceProperties();
    EXPECT_EQ(properties.OfdTableNmb(), kktemu::kOfdTable);
    EXPECT_EQ(properties.FsTableNmb(), kktemu::kFsTable);
    EXPECT_EQ(properties.embeddedTableNmb(), kktemu::kEmbeddedTable);
    EXPECT_EQ(properties.maxCmdLength(), 512);
    EXPECT_EQ(properties.font1Width(), 42);
    EXPECT_EQ(properties.fonts().size(), 7u);
    // Integer division of the line width by the character width: 576 / 26 gives 22 whole
    // characters.
    EXPECT_EQ(properties.fonts()[1].charsPerLine(), 576 / 26);
    EXPECT_EQ(properties.name(), "ЭМУЛЯТОР ВЕЛКОР-Ф");
    EXPECT_TRUE(properties.flag36());
    EXPECT_TRUE(properties.flag44());
    EXPECT_FALSE(properties.flag23());
    EXPECT_EQ(properties.UIN(), "0021234567890123");
    EXPECT_TRUE(properties.isUM());
    EXPECT_TRUE(properties.loaded(tarnek::DeviceProperties::kAllParts));

    // The first call above did all the loading, so the count taken here must not move when the
    // properties are asked for again.
    const auto sent = commandCodes(emu).size();
    device->deviceProperties();
    EXPECT_EQ(commandCodes(emu).size(), sent) << "a second update sends nothing";
}

TEST_P(Device, UnsupportedPartsTakeBuiltInValuesAndSecretsStayOutOfTheLog)
{
    // 55 is the register's "not supported". A scripted answer serves one request and is then used
    // up, so a device that asked again would get the emulator's real values and fail the checks
    // below.
    emu.script(0xF7, {Scripted::code(55)});
    emu.script(0xFC, {Scripted::code(55)});
    kkttest::LogCapture capture;
    auto &properties = device->deviceProperties();
    EXPECT_EQ(properties.OfdTableNmb(), 19);
    EXPECT_EQ(properties.FsTableNmb(), 18);
    EXPECT_EQ(properties.maxCmdLength(), 255);
    // The three flags checked next are clear in this value: the hex digit for bits 47 to 44 is 6
    // (bit 44 is 0), the one for bits 39 to 36 is 2 (bit 36 is 0) and the one for bits 23 to 20 is
    // 4 (bit 23 is 0).
    EXPECT_EQ(properties.flags(), 0x6C200740A05AULL);
    EXPECT_FALSE(properties.flag23());
    EXPECT_FALSE(properties.flag36());
    EXPECT_FALSE(properties.flag44());
    EXPECT_EQ(properties.embeddedTableNmb(), 24) << "0 reported: 24";
    EXPECT_EQ(properties.name(), "unknown");
    EXPECT_EQ(properties.modelKind(), 0);
    EXPECT_EQ(properties.defaultAdminPassword(), tarnek::factoryPasswords().sysAdminPassword);
    EXPECT_TRUE(capture.contains("defaultTaxPassword: ***")) << capture.dump();
    EXPECT_TRUE(capture.contains("defaultAdminPassword: ***")) << capture.dump();
}

TEST_P(Device, AFailedPartLoadsAtTheNextUpdate)
{
    // Unlike 55, which selects built-in values, 51 is a real refusal and has to reach the caller
    // as an exception.
    emu.script(0xFC, {Scripted::code(51)});
    try {
        device->deviceProperties();
        FAIL() << "the failed part raises";
    } catch (const tarnek::BadCommandResultException &error) {
        EXPECT_EQ(error.code(), 51);
    }
    // Read through the cache, since deviceProperties() would try the failed part again. The
    // reference stays live: the check after the second update sees the new parts through it.
    const auto &cached = device->cachedProperties();
    EXPECT_TRUE(cached.loaded(tarnek::DeviceProperties::kModelParameters));
    EXPECT_FALSE(cached.loaded(tarnek::DeviceProperties::kModelIdentity));

    emu.clearLog();
    // The scripted refusal was used up by the first attempt, so this time the emulator answers
    // 0xFC normally.
    device->deviceProperties();
    EXPECT_TRUE(cached.loaded(tarnek::DeviceProperties::kAllParts));
    const auto codes = commandCodes(emu);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0xFC) << "the parts already loaded are not asked again";
    EXPECT_EQ(emu.commandCount(0xF7), 0u);
}

TEST_P(Device, ReportedGapsAreFilledFromTheFonts)
{
    emu.update([](kktemu::State &s) {
        // A width of 0 in the model's answer counts as not reported, so the device turns to the
        // font metrics.
        s.model.font1Width = 0;
        s.model.font2Width = 0;
        // With one font in the list the emulator refuses a question about font 2 with 51. Font 1
        // can fill its gap with 11, while font 2 has no source and stays 0.
        s.fonts = {{504, 11, 20}};
        s.setText(23, 1, 11, "1231234567890123");
    });
    auto &properties = device->deviceProperties();
    EXPECT_EQ(properties.font1Width(), 11) << "font 1's character width";
    EXPECT_EQ(properties.font2Width(), 0) << "one font only";
    EXPECT_EQ(properties.fonts().size(), 1u);
    EXPECT_FALSE(properties.isUM());
}

TEST_P(Device, ModelKinds)
{
    // One row of the expected mapping. Model 13 appears twice, giving kind 2 without flag 23 and
    // kind 1 with it, which shows that the flag outweighs the model number.
    struct Case
    {
        std::uint8_t model;
        bool flag23;
        int kind;
    };
    releaseLink();
    for (const Case c : {Case{13, false, 2}, Case{16, false, 1}, Case{0, false, 0}, Case{13, true, 1}}) {
        SCOPED_TRACE(int(c.model));
        emu.update([&](kktemu::State &s) {
            s.deviceType.model = c.model;
            // Replaces the whole flag word, so bit 23 is the only flag that can be set here.
            s.model.flags = c.flag23 ? (1ULL << 23) : 0;
        });
        // A device keeps properties once loaded, so each case needs a new one. It is destroyed at
        // the end of the loop body, which frees the emulator's single connection for the next
        // case.
        auto fresh = deviceOn(emu, GetParam());
        EXPECT_EQ(fresh->deviceProperties().modelKind(), c.kind);
    }
}

// ---- tables

TEST_P(Device, TableStructureIsAskedOnceAndBusyAnswersAreRepeated)
{
    EXPECT_EQ(device->operatorName(), "Кассир 1");
    EXPECT_EQ(device->operatorName(), "Кассир 1");
    // The first read asks for the table structure (0x2D), the field structure (0x2E) and then the
    // value (0x1F). The second needs only the value.
    EXPECT_EQ(commandCodes(emu), (std::vector<std::uint16_t>{0x2D, 0x2E, 0x1F, 0x1F}));

    // 80 is the busy answer. A scripted 0 does not replace the answer: the emulator then runs the
    // command as usual, so the third attempt returns the real name.
    emu.script(0x1F, {Scripted::code(80), Scripted::code(80), Scripted::code(0)});
    EXPECT_EQ(device->operatorName(), "Кассир 1");
    // Two reads from before plus three attempts here, two busy and one good, make 5.
    EXPECT_EQ(emu.commandCount(0x1F), 5u);
}

TEST_P(Device, BusyRepeatsAndThePrintWaitEndWithTheProtocolTimeOut)
{
    releaseLink();
    // 300 ms is this device's protocol time-out. Both waits below must end by it, and the 5 s
    // limits only leave room for a slow machine.
    auto quick = deviceOn(emu, GetParam(), 300);
    // A good read first, so the table structure is already known and the call below goes straight
    // to the busy 0x1F.
    EXPECT_EQ(quick->operatorName(), "Кассир 1");
    // Far more busy answers than 300 ms can use up; if the queue ran dry, the read would succeed
    // and the test would fail.
    emu.script(0x1F, std::vector<Scripted>(50000, Scripted::code(80)));
    auto start = std::chrono::steady_clock::now();
    try {
        quick->operatorName();
        ADD_FAILURE() << "a register busy for good";
    } catch (const tarnek::BadCommandResultException &error) {
        EXPECT_EQ(error.code(), 80);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The log still holds the good read, so more than 3 means at least three busy attempts.
    EXPECT_GT(emu.commandCount(0x1F), 3u);

    // A register that stays in submode 5 (printing) after the shift opened.
    emu.update([](kktemu::State &s) { s.subMode = 5; });
    emu.clearLog();
    start = std::chrono::steady_clock::now();
    // Opening the shift leaves the emulator's submode at 5, so the wait for printing to end can
    // finish only by its time-out. The result is still true because the shift was opened.
    EXPECT_TRUE(quick->checkState(2)) << "the wait gives the last code, 0";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GE(emu.commandCount(0x10), 2u);
    // Waiting repeats the status request, never the shift opening.
    EXPECT_EQ(emu.commandCount(0xE0), 1u);
}

TEST_P(Device, ValuesThatDoNotFitTheFieldAreRefusedUnsent)
{
    struct Case
    {
        const char *name;
        std::function<void()> write;
    };
    // These cases use the emulator's default tables. The first is one step past the limit: four
    // bytes hold at most 4294967295, and 2^32 is 4294967296.
    const std::vector<Case> cases = {
        {"2^32 into four bytes", [&] { device->tables()->writeFieldNumber(8, 1, 1, 1ULL << 32, 30); }},
        {"65 characters into 64 bytes",
         [&] { device->tables()->writeField(kktemu::kFsTable, 1, 7, std::string(65, 'x'), 30); }},
        {"a text into a number field", [&] { device->tables()->writeField(8, 1, 1, "abc", 30); }},
        {"table 0", [&] { device->tables()->writeField(0, 1, 1, "1", 30); }},
    };
    // Adds a one-byte number field and a 40-byte text field, so the limits can be tested one step
    // above and exactly at the edge.
    emu.update([](kktemu::State &s) {
        s.tables[9] = kktemu::Table{"Один байт", 1, {kktemu::TableField{"Значение", false, 1, 0, 255}}, {}};
        s.tables[10] = kktemu::Table{"Текст", 1, {kktemu::TableField{"Текст", true, 40, 0, 0}}, {}};
    });
    std::vector<Case> all = cases;
    all.push_back({"256 into a one-byte field", [&] { device->tables()->writeFieldNumber(9, 1, 1, 256, 30); }});
    all.push_back({"41 characters into a 40-byte text field",
                   [&] { device->tables()->writeField(10, 1, 1, std::string(41, 'x'), 30); }});
    for (const auto &c : all) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            ADD_FAILURE() << "accepted";
        } catch (const tarnek::BadCommandResultException &error) {
            // The register's own result is a single unsigned byte, so a negative code comes from
            // the library, before anything is sent.
            EXPECT_EQ(error.code(), -9);
            EXPECT_EQ(dynamic_cast<const tarnek::OutOfRangeException *>(&error), nullptr)
                << "a register result, not a range error of the library";
        }
        // The log is not cleared between cases, so one write sent by an earlier case would show up
        // here as well.
        EXPECT_EQ(emu.commandCount(0x1E), 0u) << "nothing written";
    }

    // The largest values that fit: 255 in one byte and 40 single-byte characters in 40 bytes. They
    // show that the limits are inclusive.
    device->tables()->writeFieldNumber(9, 1, 1, 255, 30);
    device->tables()->writeField(10, 1, 1, std::string(40, 'y'), 30);
    device->setPaymentTypeName(3, "Карта");
    EXPECT_EQ(device->paymentTypeName(3), "Карта");
    device->setTaxRate(3, 500);
    EXPECT_EQ(device->taxRate(3), 500u);
    EXPECT_EQ(emu.state().number(9, 1, 1), 255u);
    EXPECT_EQ(emu.state().text(10, 1, 1), std::string(40, 'y'));
}

TEST_P(Device, NumbersAndTextsConvertBetweenFieldKinds)
{
    EXPECT_EQ(device->tables()->readFieldAsString(kktemu::kOfdTable, 1, 2, 30), "7777");
    // The text 7712345678 is above 4294967295, so the conversion has to keep more than 32 bits.
    EXPECT_EQ(device->tables()->readFieldAsNumber(kktemu::kFsTable, 1, 2, 30), 7712345678u);
    try {
        device->tables()->readFieldAsNumber(kktemu::kFsTable, 1, 7, 30);
        ADD_FAILURE() << "a name read as a number";
    } catch (const tarnek::Exception &error) {
        EXPECT_EQ(error.code(), -9);
        EXPECT_STREQ(error.what(), "can't convert string to unsigned long");
    }
    // The other direction: field 1 is a text field, so the number is stored as its decimal digits.
    device->tables()->writeFieldNumber(kktemu::kOfdTable, 1, 1, 12345, 30);
    EXPECT_EQ(emu.state().text(kktemu::kOfdTable, 1, 1), "12345");
}

TEST_P(Device, FiscalStorageFieldsJoinTheirContinuationOnKindsZeroAndTwo)
{
    EXPECT_EQ(device->tables()->readFieldsAsString(7, 30), "ООО «Ромашка» и партнёры");
    // Model 16 is of kind 1 (see ModelKinds), which reads the single field without its
    // continuation.
    emu.update([](kktemu::State &s) { s.deviceType.model = 16; });
    releaseLink();
    auto kindOne = deviceOn(emu, GetParam());
    EXPECT_EQ(kindOne->tables()->readFieldsAsString(7, 30), "ООО «Ромашка»");
}

// ---- passwords, error texts, state

TEST_P(Device, ThePasswordTypeFollowsTheTwoPasswords)
{
    const auto admin = tarnek::factoryPasswords().sysAdminPassword;
    // The type is worked out by comparison: an operator password equal to the administrator's
    // gives 30, a different one gives 1.
    device->setOperatorPassword(admin);
    EXPECT_EQ(device->passwordType(), 30);
    EXPECT_EQ(device->nativePrinter()->password(), admin);
    EXPECT_EQ(device->currentPassword(), admin);

    device->setOperatorPassword(4321);
    EXPECT_EQ(device->passwordType(), 1);
    EXPECT_EQ(device->nativePrinter()->password(), 4321u);

    // 99 is a marker placed directly in the native printer, behind the device's back. It survives
    // only if setPasswordType leaves the printer's password alone.
    device->nativePrinter()->setPassword(99);
    device->setPasswordType(1);
    EXPECT_EQ(device->nativePrinter()->password(), 99u) << "the same type touches nothing";
    // 0 is not kept as a type. It makes the device work out the type again and hand the matching
    // password, 4321, to the printer, which overwrites the marker.
    device->setPasswordType(0);
    EXPECT_EQ(device->passwordType(), 1) << "derived from the passwords again";
    EXPECT_EQ(device->nativePrinter()->password(), 4321u);
}

TEST_P(Device, ErrorTextsAreAskedOnceAndOnlyWhenTheModelKnowsThem)
{
    EXPECT_EQ(device->errorDescription(0), tarnek::errorDescription(0, tarnek::currentLanguage()));
    EXPECT_EQ(device->errorDescription(-1), tarnek::errorDescription(-1, tarnek::currentLanguage()));
    // 0 and -1 are answered from the library's own texts without asking the register.
    EXPECT_EQ(emu.commandCount(0x6B), 0u);

    EXPECT_EQ(device->errorDescription(60), "Смена открыта – операция невозможна");
    EXPECT_EQ(device->errorDescription(60), "Смена открыта – операция невозможна");
    EXPECT_EQ(emu.commandCount(0x6B), 1u);
    // 60 + 256 is 316, or 0x13C, and its low byte 0x3C is 60 again. The request has room for one
    // byte only.
    EXPECT_EQ(device->errorDescription(60 + 256), "Смена открыта – операция невозможна")
        << "asked as its low byte";

    // Refused once, so the first call falls back to the library's text. The second call asks again
    // and gets the register's text, which it could not if the fallback had been remembered.
    emu.script(0x6B, {Scripted::code(55)});
    EXPECT_EQ(device->errorDescription(61), tarnek::errorDescription(61, tarnek::currentLanguage()));
    EXPECT_EQ(device->errorDescription(61), "Смена не открыта – операция невозможна") << "nothing was cached";

    emu.update([](kktemu::State &s) { s.model.flags &= ~(1ULL << 36); });
    releaseLink();
    auto plain = deviceOn(emu, GetParam());
    // Flag 36 has to be known before the question comes up. The log is cleared afterwards so that
    // the count covers errorDescription alone.
    plain->deviceProperties();
    emu.clearLog();
    EXPECT_EQ(plain->errorDescription(70), tarnek::errorDescription(70, tarnek::currentLanguage()));
    EXPECT_EQ(emu.commandCount(0x6B), 0u) << "a model without error texts is never asked";
}

TEST_P(Device, IsPrintingAnswered55IsFalse)
{
    // A register without this command cannot report printing, so 55 is taken as "not printing".
    // Another refusal, such as 51, still raises.
    emu.script(0xD1, {Scripted::code(55)});
    EXPECT_FALSE(device->isPrinting());
    emu.script(0xD1, {Scripted::code(51)});
    EXPECT_THROW(device->isPrinting(), tarnek::BadCommandResultException);
}

TEST_P(Device, CheckStateOpensTheShiftOnce)
{
    EXPECT_TRUE(device->checkState(2));
    EXPECT_TRUE(emu.state().shiftOpen());
    EXPECT_FALSE(device->checkState(2)) << "the shift is open";
    // Closes the shift in the emulator's state without a command, so the two calls below meet a
    // closed shift and still must not open it.
    emu.update([](kktemu::State &s) { s.mode = kktemu::ModeShiftClosed; });
    EXPECT_FALSE(device->checkState(22)) << "mode 4";
    EXPECT_FALSE(device->checkState(5));
    // One opening for all four calls: only the first one sent 0xE0.
    EXPECT_EQ(emu.commandCount(0xE0), 1u);

}

TEST_P(Device, ReconnectsAfterALostLinkOnlyWhenAllowed)
{
    emu.setFault(Fault::CloseMidAnswer, 1);
    EXPECT_EQ(device->nativePrinter()->readShortStatus().result, -1);
    emu.clearLog();
    EXPECT_EQ(device->nativePrinter()->readShortStatus().result, -1);
    // The emulator's log also has entries for connections, so an empty log rules out a silent
    // attempt to connect as well as a command.
    EXPECT_TRUE(emu.log().empty()) << "no I/O without reconnection";

    device->setReconnectAllowed(true);
    EXPECT_EQ(device->nativePrinter()->readShortStatus().result, 0);
    EXPECT_EQ(emu.commandCount(0x10), 1u);
}

// ---- the basic print line

TEST_P(Device, ThePrintLineTakesTheCommandBufferOfFlag23Models)
{
    // Longer than the 64 and 247 character limits checked below, so the number of letters printed
    // shows where the line was cut.
    const std::string line(300, 'A');
    const auto printedLength = [&] {
        // Held in a local copy, so that begin() and end() below belong to the same vector.
        // Counting only the letter A leaves padding out of the length.
        const auto printed = emu.state().printed;
        EXPECT_FALSE(printed.empty());
        return printed.empty() ? std::size_t{0}
                               : std::size_t(std::count(printed.back().data.begin(), printed.back().data.end(), 'A'));
    };
    // Before the properties load, and without flag 23: 64.
    emu.update([](kktemu::State &s) { s.model.flags |= 1ULL << 23; });
    ASSERT_EQ(device->nativePrinter()->printBasicLineWithFont(2, 1, line).result, 0);
    EXPECT_EQ(printedLength(), 64u);

    device->deviceProperties();
    ASSERT_EQ(device->nativePrinter()->printBasicLineWithFont(2, 1, line).result, 0);
    // The first protocol carries at most 254 bytes. The code takes 1, the password 4, the flags 1
    // and the font 1, which leaves 247 for text. The second allows 512 bytes here, so all 300
    // characters fit.
    EXPECT_EQ(printedLength(), GetParam() == Protocol::V2 ? 300u : 247u);

    emu.update([](kktemu::State &s) { s.model.flags &= ~(1ULL << 23); });
    releaseLink();
    // The first device still holds flag 23 from its own load, so the cleared flag is visible only
    // to a new one. Its limit stays 64 even with the properties loaded.
    auto plain = deviceOn(emu, GetParam());
    plain->deviceProperties();
    ASSERT_EQ(plain->nativePrinter()->printBasicLineWithFont(2, 1, line).result, 0);
    EXPECT_EQ(printedLength(), 64u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, Device, testing::Values(Protocol::V1, Protocol::V2),
                         [](const auto &info) { return info.param == Protocol::V1 ? "V1" : "V2"; });

TEST(DeviceFactory, BuildsDisconnected)
{
    Emulator emu;
    auto device = tarnek::createFiscalPrinter(uriFor(emu, Protocol::V1));
    // The factory returns a general printer pointer; the settings checked below belong to the
    // concrete class.
    auto *velkor = dynamic_cast<tarnek::VelkorFiscalPrinter *>(device.get());
    ASSERT_NE(velkor, nullptr);
    EXPECT_FALSE(velkor->nativePrinter()->protocol()->isConnected());
    EXPECT_EQ(velkor->passwordType(), 30);
    EXPECT_FALSE(velkor->reconnectAllowed());
    EXPECT_EQ(velkor->kind(), 2);
    EXPECT_EQ(velkor->u64Setting(), 1000u);
    EXPECT_EQ(velkor->intSetting1(), 3u);
    EXPECT_EQ(velkor->intSetting2(), 1);
    EXPECT_FALSE(velkor->fdoSenderConfig().valid);
    EXPECT_EQ(velkor->fdoSenderConfig().port, 8080);

    // The device was never connected, yet the permission to reconnect is enough for a command to
    // open the link.
    velkor->setReconnectAllowed(true);
    EXPECT_EQ(velkor->nativePrinter()->readShortStatus().result, 0) << "the first command connects";
}

} // namespace
