// Shifts, reports, the register's and fiscal storage's state and waiting
// for printing, against the register emulator.

#include "classictest.h"

#include "tarnek/messages.h"

#include <ctime>
#include <regex>

namespace {

using classictest::Connected;

// Adds nothing to Connected; it gives these tests a suite of their own.
class ClassicSession : public Connected
{
};

// Turns a wall-clock moment in the machine's time zone into seconds since the epoch, the form in
// which the driver's Date and Time are compared. Tests built on it therefore hold in whatever zone
// they run.
std::int64_t localTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value makes mktime work out for itself whether summer time applies on that date.
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

TEST_F(ClassicSession, ShiftOpensAfterTheDriverNoteAndClosesWithTheDailyReport)
{
    connect();
    // Taken before the call so that the note's time can be bracketed. The note has whole seconds,
    // as time() does, so both bounds allow equality.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(ci->FNOpenSession(), 0) << impl().ResultCodeDescription.get();
    const auto cmds = codes();
    const auto note = std::find(cmds.begin(), cmds.end(), 0x1E);
    const auto open = std::find(cmds.begin(), cmds.end(), 0xE0);
    ASSERT_NE(note, cmds.end());
    ASSERT_NE(open, cmds.end());
    // The note is written ahead of the shift opening, so it is in the table by the time E0
    // arrives.
    EXPECT_LT(note, open);
    EXPECT_EQ(emu->state().sessionNumber, 4);
    EXPECT_EQ(impl().OperatorNumber.get(), 1);

    const std::string text = emu->state().text(25, 1, 1);
    std::smatch match;
    // regex_match needs the whole text to fit, so extra characters around the note fail too. The
    // group picks out the time for parsing.
    ASSERT_TRUE(std::regex_match(text, match, std::regex("tarnek 1\\.6\\.0\\.447 (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)")))
        << text;
    // strptime fills in just the fields its format names, so the rest have to start at zero.
    std::tm utc{};
    ASSERT_TRUE(strptime(match[1].str().c_str(), "%Y-%m-%dT%H:%M:%SZ", &utc));
    // The trailing Z means UTC, hence timegm; mktime would shift the result by the local offset.
    const std::time_t written = timegm(&utc);
    EXPECT_GE(written, before);
    EXPECT_LE(written, std::time(nullptr));

    // This report leaves the shift open, which the successful closing right after it depends on.
    EXPECT_EQ(ci->PrintReportWithoutCleaning(), 0);
    EXPECT_EQ(ci->FNCloseSession(), 0);
    // The shift state is in the low four bits of the mode, so the upper ones are masked off.
    EXPECT_EQ(emu->state().mode & 0x0F, kktemu::ModeShiftClosed);
    EXPECT_EQ(emu->state().printed.back().code, 0x41);
    // A closed shift cannot be closed again: the register's code comes back.
    EXPECT_EQ(ci->FNCloseSession(), 61);
}

TEST_F(ClassicSession, AModelOfKindOneGetsNoDriverNoteAndAFailedNoteNeverStopsTheShift)
{
    // The model number alone decides this case: no table write is sent, yet the shift opens with a
    // single E0.
    connect([](kktemu::State &s) { s.deviceType.model = 16; });
    ASSERT_EQ(ci->FNOpenSession(), 0);
    EXPECT_EQ(all(0x1E).size(), 0u);
    EXPECT_EQ(all(0xE0).size(), 1u);

    // Without table 25 the note has nowhere to go. The failure must end up in the log and not in
    // the result of FNOpenSession.
    connect([](kktemu::State &s) { s.tables.erase(25); });
    kkttest::LogCapture capture;
    ASSERT_EQ(ci->FNOpenSession(), 0);
    EXPECT_TRUE(capture.contains("unable to write driver info to tables: ")) << capture.dump();
    EXPECT_EQ(emu->state().mode & 0x0F, kktemu::ModeShiftOpen);
}

TEST_F(ClassicSession, FiscalStorageStateAndCashRegisters)
{
    connect([](kktemu::State &s) {
        // Four different bytes show up a wrong byte order, and the cash value below needs more
        // than 32 bits, so a cut to int would be noticed.
        s.documentNumber = 0x01020304;
        s.cashRegisters[241] = 0x123456789ABull;
        s.fn.fiscalResultsLong = true;
    });
    ASSERT_EQ(ci->FNGetStatus(), 0);
    EXPECT_EQ(impl().FNLifeState.get(), 3);
    EXPECT_EQ(impl().FNSessionState.get(), 0);
    EXPECT_EQ(impl().Date.get(), localTime(2026, 12, 14, 10, 0));
    // Both properties hold the same full moment; Date is not reduced to midnight.
    EXPECT_EQ(impl().Time.get(), impl().Date.get());
    EXPECT_EQ(impl().SerialNumber.get(), "9999078900012345");
    EXPECT_EQ(impl().DocumentNumber.get(), 0x01020304);

    impl().RegisterNumber.set(241);
    ASSERT_EQ(ci->GetCashReg(), 0);
    EXPECT_EQ(impl().ContentsOfCashRegister.get(), 0x123456789ABll);
    // The name depends on the current language, so it is compared with the same lookup. The next
    // check keeps two empty names from passing as equal.
    EXPECT_EQ(impl().NameCashReg.get(), tarnek::cashRegisterName(241, tarnek::currentLanguage()));
    EXPECT_FALSE(impl().NameCashReg.get().empty());
    emu->clearLog();
    impl().RegisterNumber.set(256);
    EXPECT_EQ(ci->GetCashReg(), -8);
    EXPECT_TRUE(commands().empty());

    ASSERT_EQ(ci->FNGetVersion(), 0);
    // The trailing space belongs to the sixteen characters received and is not trimmed.
    EXPECT_EQ(impl().FNSoftVersion.get(), "fn v 2.0.2 emul ");
    EXPECT_EQ(impl().FNSoftType.get(), 1);
    ASSERT_EQ(ci->FNGetImplementation(), 0);
    EXPECT_EQ(impl().FNImplementation.get(), "ФН-1.2 эмулятор");
    ASSERT_EQ(ci->FNGetExpirationTime(), 0);
    // Date is shared between methods and now holds the expiry date, at local midnight, in place of
    // the moment read by FNGetStatus.
    EXPECT_EQ(impl().Date.get(), localTime(2028, 6, 30, 0, 0));
    EXPECT_EQ(impl().FreeRegistration.get(), 29);
    EXPECT_EQ(impl().RegistrationNumber.get(), 1);
    ASSERT_EQ(ci->FNGetFiscalizationResult(), 0);
    EXPECT_EQ(impl().Time.get(), localTime(2026, 1, 10, 9, 30));
    EXPECT_EQ(impl().INN.get(), "7712345678");
    EXPECT_EQ(impl().FiscalSignAsString.get(), std::to_string(0x5A5A0001u));
    EXPECT_EQ(impl().INNOFD.get(), "7704211201");
    ASSERT_EQ(ci->FNGetCurrentSessionParams(), 0);
    EXPECT_EQ(impl().SessionNumber.get(), 3);
}

// One row of the waiting test: the state the register is put in, the code WaitForPrinting has to
// return, and how many B0 commands it may send on the way.
struct WaitCase
{
    const char *name;
    std::uint8_t mode;
    std::uint8_t subMode;
    int result;
    std::size_t continuations;
};

TEST_F(ClassicSession, WaitForPrintingBySubmode)
{
    // Submode 3 is answered with one continuation, after which the register is idle. Submodes 1
    // and 2 end at once with -34, submode 4 is polled until the time runs out, and the unknown 9
    // counts as finished.
    const WaitCase cases[] = {
        {"idle", 4, 0, 0, 0},
        {"paper put back", 4, 3, 0, 1},
        {"no paper", 4, 1, -34, 0},
        {"no paper, printing", 4, 2, -34, 0},
        {"printing all the time", 4, 4, -50, 0},
        {"unknown submode", 4, 9, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connect([&](kktemu::State &s) {
            s.mode = c.mode;
            s.subMode = c.subMode;
        });
        // A delay of 10 against a timeout of 150 leaves room for several polls, so the case that
        // never finishes ends quickly and still asks more than once.
        impl().WaitForPrintingDelay.set(10);
        impl().WaitForPrintingTimeout.set(150);
        kkttest::LogCapture capture;
        EXPECT_EQ(ci->WaitForPrinting(), c.result) << impl().ResultCodeDescription.get();
        EXPECT_EQ(all(0xB0).size(), c.continuations);
        if (c.result == -50) {
            const auto line = capture.find("WaitForPrinting returned because of logical timeout, try to increase "
                                           "WaitForPrintingTimeout property");
            // find() may come back empty, and the next line dereferences its result.
            ASSERT_TRUE(line);
            EXPECT_EQ(line->level, spdlog::level::warn);
            // Just a lower bound, because the number of polls that fit depends on timing.
            EXPECT_GE(all(0x10).size(), 2u);
        } else if (c.result == 0 && c.subMode == 0) {
            // An idle register is recognised from the first status, with no second question.
            EXPECT_EQ(all(0x10).size(), 1u);
        }
        // Nothing but the status, the printer status and the continuation.
        for (const auto code : codes())
            EXPECT_TRUE(code == 0x10 || code == 0xD1 || code == 0xB0) << std::hex << code;
    }
}

TEST_F(ClassicSession, WaitForPrintingAsksAgainWhilePrintingGoesOnInModeTwelve)
{
    connect([](kktemu::State &s) {
        s.mode = 12;
        s.subMode = 3;
        s.printerFlags = 1; // the printer is idle once the paper is back
    });
    // The continuation does not take at first: the register stays in submode 3.
    emu->script(0xB0, {kktemu::Scripted::answer({0xB0, 0x00, 0x1E})});
    impl().WaitForPrintingDelay.set(5);
    impl().WaitForPrintingTimeout.set(2000);
    emu->update([](kktemu::State &s) { s.subMode = 3; });
    EXPECT_EQ(ci->WaitForPrinting(), 0) << impl().ResultCodeDescription.get();
    // The first B0 gets the scripted answer and changes nothing, so the next poll sees submode 3
    // again. The second B0 reaches the emulator's own handling and ends the wait.
    EXPECT_EQ(all(0xB0).size(), 2u);
}

TEST_F(ClassicSession, WaitForPrintingEndsWithTheLinksCodeOnceTheConnectionTimeOutPassed)
{
    connect();
    // With no time allowed for a lost link, the wait gives up and returns the link's -1 and not
    // the -50 of its own timeout.
    impl().ConnectionTimeout.set(0);
    impl().WaitForPrintingDelay.set(5);
    // Silence starts after connect(), which needs the register's answers.
    emu->setFault(kktemu::Fault::Silence);
    EXPECT_EQ(ci->WaitForPrinting(), -1);
    emu->clearFaults();
    EXPECT_TRUE(all(0xB0).empty());
}

} // namespace
