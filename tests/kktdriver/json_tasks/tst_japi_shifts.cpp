// The shift, X report and cash tasks against the register emulator: the
// commands they send in order, their answers, and the failures that end
// them, a lost answer among them (never sent twice).

#include "japitest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace japitest;
using kktemu::Fault;
using kktemu::Scripted;

// Each test starts the emulator in a known state, runs a JSON task and compares the whole answer
// text. It then reads the emulator's log for the order of commands and its state for what really
// changed.
class JapiShifts : public EmulatorTest
{
protected:
    // A configured emulator: shift 6 closed, 41 fiscal documents so far.
    void start(const std::function<void(kktemu::State &)> &change = {})
    {
        // The test's own change is applied last, so it can override the values set here.
        startConfigured([&](kktemu::State &s) {
            s.sessionNumber = 6;
            s.documentNumber = 41;
            if (change)
                change(s);
        });
    }

    // Builds on start(), so the document count stays at 41 while the shift becomes number 7, open,
    // with 3 receipts. The test's change runs after these values are set.
    void startOpen(const std::function<void(kktemu::State &)> &change = {})
    {
        start([&](kktemu::State &s) {
            s.mode = kktemu::ModeShiftOpen;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            if (change)
                change(s);
        });
    }

    // The tags sent with FF0C, in order.
    std::vector<Bytes> sentTags() const
    {
        // Order and repeats are kept, so comparing this list with an expected one also fails on an
        // extra tag or a swapped pair.
        std::vector<Bytes> out;
        for (const auto &e : all(0xFF0C))
            out.push_back(payloadOf(e));
        return out;
    }

    // The position of the first `code` in the log after `from`, or -1.
    long position(std::uint16_t code, long from = 0) const
    {
        // The entry at `from` itself is included in the search. A `from` beyond the log is cut to
        // its size, which gives -1. The result counts from the start of the log, not from `from`,
        // so positions from different searches can be compared.
        const auto codes = codesOf(*emu);
        const auto it = std::find(codes.begin() + std::min<long>(from, static_cast<long>(codes.size())), codes.end(), code);
        return it == codes.end() ? -1 : static_cast<long>(it - codes.begin());
    }
};

// Compared with dump(), so it must keep the compact form without spaces.
constexpr const char *kNotPrinted = R"({"notPrinted":true})";

TEST_F(JapiShifts, OpenShiftSendsItsRequisitesAndAnswersTheNewShift)
{
    // The numbers expected below follow from this state: closed shift 6 makes the new one 7, and
    // 41 documents make the opening report number 42.
    start();
    // The attribute's value arrives as base64: "QUJD" decodes to "ABC", which is what tag 1277
    // must carry below.
    const Json answer = Json::parse(run({{"type", "openShift"},
                                         {"password", 30},
                                         {"authkey", ""},
                                         {"operator", {{"name", "Cook"}, {"vatin", "771234567890"}}},
                                         {"aditionalAttribute", {{"name", "shift"}, {"value", "QUJD"}}},
                                         {"address", ""},
                                         {"paymentAddress", "Kitchen"}}));
    EXPECT_EQ(answer.dump(),
              R"({"fiscalParams":{"fiscalDocumentDateTime":"2026-12-14T10:00:00Z","fiscalDocumentNumber":42,)"
              R"("fiscalDocumentSign":"","fnNumber":"1234567","fnsUrl":"www.nalog.gov.ru",)"
              R"("registrationNumber":"0000000001012345","shiftNumber":7}})");
    EXPECT_TRUE(emu->state().shiftOpen());

    // The beginning, the tags (no empty address: no 1009), the driver's
    // note in table 25, the opening.
    const long begin = position(0xFF41);
    // The searches below start from this position, so a missing FF41 has to stop the test here
    // rather than pass -1 on.
    ASSERT_GE(begin, 0);
    // Searching from the beginning command keeps a table write sent before it from being taken for
    // the note.
    const long note = position(0x1E, begin);
    ASSERT_GT(note, begin);
    // The last table write of the whole task must be the note, so no setting is written after it.
    EXPECT_EQ(all(0x1E).back().field("table"), "25");
    const long open = position(0xE0, begin);
    EXPECT_GT(open, note);
    // The tags follow a fixed order: the operator's name and number, the attribute's name and
    // value, then the payment address. A maintainer who reorders the sending must change this list
    // too.
    EXPECT_EQ(sentTags(), (std::vector<Bytes>{tlvBlock(1021, bytesOf("Cook")), tlvBlock(1203, bytesOf("771234567890")),
                                               tlvBlock(1276, bytesOf("shift")), tlvBlock(1277, bytesOf("ABC")),
                                               tlvBlock(1187, bytesOf("Kitchen"))}));
    const auto codes = codesOf(*emu);
    // The reverse search finds the last FF0C, and base() points one past it. With the last tag at
    // 9 and the opening at 11 this compares 10 with 11 and passes; an opening at 10 would fail, so
    // some other command has to stand between them.
    EXPECT_LT(std::find(codes.rbegin(), codes.rend(), 0xFF0C).base() - codes.begin(), open)
        << "the tags go before the opening";
    // External output on, the electronic flag read and set to paper.
    const auto writes = all(0x1E);
    // Guards the indexing below.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].field("table"), "17");
    EXPECT_EQ(writes[0].field("field"), "36");
}

TEST_F(JapiShifts, ShiftTasksWarnWhenElectronicOrNotPrinted)
{
    start();
    // The shift does open here; the warning only tells that no paper document came out.
    EXPECT_EQ(Json::parse(run({{"type", "openShift"}, {"password", 30}, {"electronically", true}}))["warnings"].dump(),
              kNotPrinted);
    // The flag stays in the register's table after the task has ended, so a later task has to set
    // it for itself.
    EXPECT_EQ(emu->state().number(kktemu::kReceiptSettingsTable, 1, 7), 1u);

    // Printing that cannot end (no paper) after closing the shift.
    emu->update([](kktemu::State &s) { s.subMode = 1; });
    const Json closed = Json::parse(run({{"type", "closeShift"}, {"password", 30}}));
    EXPECT_EQ(closed["warnings"].dump(), kNotPrinted);
    // A printing problem after the closing leaves the result in place: the answer carries the
    // fiscal data together with the warning, and the shift is closed.
    EXPECT_TRUE(closed.contains("fiscalParams"));
    EXPECT_FALSE(emu->state().shiftOpen());
    // The opening above left this field at 1; a closing without "electronically" puts it back to
    // 0.
    EXPECT_EQ(emu->state().number(kktemu::kReceiptSettingsTable, 1, 7), 0u);

    // "electronically" counts only as the text "true".
    emu->update([](kktemu::State &s) { s.subMode = 0; });
    // The sub-mode has to be back at 0 first, or the printing trouble would bring the same warning
    // and hide how the number 1 was read.
    EXPECT_FALSE(Json::parse(run({{"type", "openShift"}, {"password", 30}, {"electronically", 1}})).contains("warnings"));
}

TEST_F(JapiShifts, CloseShiftReportsTheShiftItClosed)
{
    startOpen();
    const Json answer = Json::parse(run({{"type", "closeShift"}, {"password", 30}, {"operator", {{"name", "Cook"}}}}));
    // The shift number is that of the shift being closed, 7, not the next one. The receipt count 3
    // comes from startOpen(), and the closing report is document 42 after 41.
    EXPECT_EQ(answer.dump(),
              R"({"fiscalParams":{"fiscalDocumentDateTime":"2026-12-14T10:00:00Z","fiscalDocumentNumber":42,)"
              R"("fiscalDocumentSign":"","fnNumber":"1234567","fnsUrl":"www.nalog.gov.ru",)"
              R"("receiptsCount":3,"registrationNumber":"7712345678","shiftNumber":7}})");
    const long params = position(0xFF40);
    const long begin = position(0xFF42);
    ASSERT_GE(params, 0);
    // The shift's parameters are read before the closing begins. A missing FF42 gives -1 and fails
    // this check as well.
    EXPECT_LT(params, begin);
    // The cashier's tag belongs between the beginning of the closing and the command that
    // completes it.
    EXPECT_LT(position(0xFF0C, begin), position(0x41, begin));
    EXPECT_EQ(sentTags(), std::vector<Bytes>{tlvBlock(1021, bytesOf("Cook"))});
    EXPECT_FALSE(emu->state().shiftOpen());
}

// Each row breaks the task at one step and checks two things: the answer names that step, and the
// commands listed as absent were not sent.
TEST_F(JapiShifts, ShiftFailuresEndTheTaskWithTheirStep)
{
    struct Case
    {
        const char *name;
        bool open;                                    // the shift is open before the task
        Json task;
        // Empty when the task or the shift's state is enough to cause the failure.
        std::function<void(kktemu::Emulator &)> arm;
        // Null where the code is left to the emulator; the test then asks only for a nonzero code
        // and one of the known messages.
        const char *answer;
        std::vector<std::uint16_t> absent;            // commands never sent
    };
    // A scripted code comes back unchanged in "code", such as 79 for a refused closing, while
    // errors found in the task itself give 32769 or 32775 before the listed commands go out.
    // "QUJDR" is bad base64 because its fifth character leaves 6 bits, too few for a byte.
    const Case cases[] = {
        {"no password", false, {{"type", "openShift"}}, {},
         R"({"code":32769,"message":"no password found","status":"failed"})", {0xFF41, 0x1E}},
        {"bad base64", false, {{"type", "openShift"}, {"password", 30}, {"aditionalAttribute", {{"value", "QUJDR"}}}},
         {}, R"({"code":32775,"message":"system error","status":"failed"})", {0xFF41, 0x1E}},
        {"shift already open", true, {{"type", "openShift"}, {"password", 30}}, {},
         nullptr, {0xE0, 0xFF0C}},
        {"tag refused", false, {{"type", "openShift"}, {"password", 30}, {"operator", {{"name", "Cook"}}}},
         [](kktemu::Emulator &e) { e.script(0xFF0C, {Scripted::code(2)}); },
         R"({"code":2,"message":"failed to write tag 1021","status":"failed"})", {0xE0}},
        {"opening refused", false, {{"type", "openShift"}, {"password", 30}},
         [](kktemu::Emulator &e) { e.script(0xE0, {Scripted::code(79)}); }, nullptr, {0xFF40}},
        {"closing never begun", false, {{"type", "closeShift"}, {"password", 30}}, {}, nullptr, {0x41}},
        {"closing refused", true, {{"type", "closeShift"}, {"password", 30}},
         [](kktemu::Emulator &e) { e.script(0x41, {Scripted::code(79)}); },
         R"({"code":79,"message":"failed to close session","status":"failed"})", {}},
        {"session read refused", true, {{"type", "closeShift"}, {"password", 30}},
         [](kktemu::Emulator &e) { e.script(0xFF40, {Scripted::code(2)}); },
         R"({"code":2,"message":"cant get current session params","status":"failed"})", {0xFF42}},
        {"external output refused", false, {{"type", "closeShift"}, {"password", 30}},
         [](kktemu::Emulator &e) { e.script(0x1E, {Scripted::code(2)}); },
         R"({"code":2,"message":"cant enable external output","status":"failed"})", {0xFF40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row gets its own start, so a shift opened or closed by one row does not decide the
        // result of the next.
        if (c.open)
            startOpen();
        else
            start();
        // Armed after the start, so the scripted refusal meets the task's commands and not those
        // of the setup.
        if (c.arm)
            c.arm(*emu);
        const std::string answer = run(c.task);
        if (c.answer) {
            EXPECT_EQ(answer, c.answer);
        } else {
            // The message still has to name the beginning or the completion of the shift command,
            // so a failure at some unrelated step does not pass.
            const Json parsed = Json::parse(answer);
            EXPECT_EQ(parsed["status"], "failed");
            EXPECT_NE(parsed["code"], 0);
            const std::string message = parsed["message"];
            EXPECT_TRUE(message == "cant begin opening session" || message == "failed to open session" ||
                        message == "cant begin closing session")
                << message;
        }
        for (const auto code : c.absent)
            EXPECT_TRUE(all(code).empty()) << std::hex << code;
    }
}

TEST_F(JapiShifts, ItemListsPrintAroundTheShiftCashAndReportCommands)
{
    const Json text = Json::array({{{"type", "text"}, {"text", "Kitchen"}}});
    // An item without a type cannot be printed, which makes the list fail without any fault in the
    // register.
    const Json broken = Json::array({{{"text", "no type"}}});

    // "openShift" prints both lists before it opens the shift, and a list
    // that fails ends it.
    start();
    EXPECT_TRUE(Json::parse(run({{"type", "openShift"}, {"password", 30}, {"preItems", text}, {"postItems", text}}))
                    .contains("fiscalParams"));
    // One line from each list. Together with the next check this shows that printing starts before
    // the opening begins.
    ASSERT_EQ(all(0x2F).size(), 2u);
    EXPECT_LT(position(0x2F), position(0xFF41));
    EXPECT_EQ(emu->state().printed.size(), 2u);
    start();
    // Both lists fail with the same code, so the message is what tells which one it was.
    EXPECT_EQ(run({{"type", "openShift"}, {"password", 30}, {"preItems", broken}}),
              R"({"code":32769,"message":"failed to print pre items","status":"failed"})");
    EXPECT_EQ(run({{"type", "openShift"}, {"password", 30}, {"postItems", broken}}),
              R"({"code":32769,"message":"failed to print post items","status":"failed"})");
    // Covers both failed tasks since the last start(): neither of them got as far as beginning the
    // opening.
    EXPECT_TRUE(all(0xFF41).empty());

    // The others go on.
    startOpen();
    // Unlike the opening, a closing with a broken list still answers with its fiscal data, and the
    // answer below shows that an X report hides the failure of both lists.
    EXPECT_TRUE(Json::parse(run({{"type", "closeShift"}, {"password", 30}, {"preItems", broken}})).contains("fiscalParams"));
    EXPECT_EQ(run({{"type", "reportX"}, {"password", 30}, {"preItems", broken}, {"postItems", broken}}), "null");
    // The closing above left the shift closed, so an open one is set up again for the cash tasks.
    startOpen();
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 1}, {"preItems", broken}}),
              R"({"counters":{"cashSum":1.0}})");

    // Around the report and before the cash moves.
    emu->clearLog();
    // The log was cleared just before, so the positions below belong to this report alone.
    EXPECT_EQ(run({{"type", "reportX"}, {"password", 30}, {"preItems", text}, {"postItems", text}}), "null");
    const long report = position(0x40);
    EXPECT_LT(position(0x2F), report);
    // The search starts at the report itself, so only a line printed after it can satisfy this.
    EXPECT_GT(position(0x2F, report), report);
    emu->clearLog();
    // Takes out the 1 that the cashIn above put in, which brings the drawer back to 0.
    EXPECT_EQ(run({{"type", "cashOut"}, {"password", 30}, {"cashSum", 1}, {"preItems", text}, {"postItems", text}}),
              R"({"counters":{"cashSum":0.0}})");
    EXPECT_EQ(all(0x2F).size(), 2u);
    const long moved = position(0x51);
    // Starting one past the first printed line finds the second, so both lists, "postItems"
    // included, come before the cash command.
    EXPECT_LT(position(0x2F, position(0x2F) + 1), moved);
}

TEST_F(JapiShifts, AShiftOpeningWhoseAnswerIsLostIsNotSentAgainAndIsReadBack)
{
    start();
    // The register carries out the command and the link breaks partway through its answer, once.
    // The driver cannot tell from the answer whether the shift opened.
    emu->setFaultFor(0xE0, Fault::CloseMidAnswer, 1);
    const Json answer = Json::parse(run({{"type", "openShift"}, {"password", 30}}));
    // A second opening would meet a shift that is already open and turn a success into a failure.
    EXPECT_EQ(emu->commandCount(0xE0), 1u);
    ASSERT_TRUE(emu->state().shiftOpen());
    EXPECT_EQ(answer["warnings"]["answerLost"], true) << answer.dump();
    // Compared with the emulator's state, since these values have to be read back from the
    // register after the loss.
    EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], emu->state().sessionNumber);
    EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], emu->state().documentNumber);
    EXPECT_FALSE(answer.contains("status"));
}

TEST_F(JapiShifts, ReportXAnswersNullOrItsWarning)
{
    start();
    // The shift is closed here, and the report still succeeds. Success without a warning has
    // nothing to tell, so the answer is a plain null.
    EXPECT_EQ(run({{"type", "reportX"}, {"password", 30}, {"operator", {{"name", "Cook"}}}}), "null");
    EXPECT_EQ(all(0x40).size(), 1u);
    EXPECT_TRUE(all(0xFF0C).empty()) << "the X report sends no requisites";

    emu->update([](kktemu::State &s) { s.subMode = 1; });
    // The warning replaces null; no other field appears.
    EXPECT_EQ(run({{"type", "reportX"}, {"password", 30}}), R"({"warnings":{"notPrinted":true}})");

    emu->update([](kktemu::State &s) { s.subMode = 0; });
    // The sub-mode is reset first, so that the scripted refusal is the only trouble this run
    // meets.
    emu->script(0x40, {Scripted::code(80)});
    EXPECT_EQ(run({{"type", "reportX"}, {"password", 30}}),
              R"({"code":80,"message":"failed to print PrintReportWithoutCleaning","status":"failed"})");
    EXPECT_EQ(run({{"type", "reportX"}}), R"({"code":32769,"message":"no password found","status":"failed"})");
}

TEST_F(JapiShifts, CashMovesAndAnswersTheDrawerTotal)
{
    startOpen();
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 10.5}}), R"({"counters":{"cashSum":10.5}})");
    ASSERT_EQ(all(0x50).size(), 1u);
    // The task gives the sum in major units and the command carries hundredths: 10.5 becomes 1050.
    EXPECT_EQ(all(0x50)[0].field("sum"), "1050");
    const long moved = position(0x50);
    const long read = position(0x1A, moved);
    ASSERT_GT(read, moved);
    // The position found among the codes is used as an index into the commands, as both lists
    // follow the same log. Register 241 is the drawer total that the answer reports.
    EXPECT_EQ(commandsOf(*emu)[static_cast<std::size_t>(read)].field("register"), "241");

    // The sum may also be text. 0.29 times 100 is slightly below 29 in binary floating point, so
    // cutting off the fraction would send 28. The drawer then holds 1050 - 29 = 1021, answered as
    // 10.21.
    EXPECT_EQ(run({{"type", "cashOut"}, {"password", 30}, {"cashSum", "0.29"}}), R"({"counters":{"cashSum":10.21}})");
    EXPECT_EQ(all(0x51).at(0).field("sum"), "29");
    EXPECT_EQ(emu->state().cashRegisters[241], 1021u);

    // Nothing in the drawer to take out: the register's own code.
    const Json refused = Json::parse(run({{"type", "cashOut"}, {"password", 30}, {"cashSum", 100}}));
    // The drawer holds 10.21 and 100 is asked for. The refusal leaves the total as it was, which
    // the next answer confirms.
    EXPECT_EQ(refused["message"], "CashOutcome failed");
    EXPECT_NE(refused["code"], 0);

    // An electronic movement and one that cannot finish printing.
    emu->update([](kktemu::State &s) { s.subMode = 1; });
    // A zero sum is accepted and leaves the total unchanged.
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 0}, {"electronically", true}}),
              R"({"counters":{"cashSum":10.21},"warnings":{"notPrinted":true}})");
    EXPECT_EQ(emu->state().number(kktemu::kReceiptSettingsTable, 1, 7), 1u);
}

TEST_F(JapiShifts, CashTasksRefuseWhatTheyCannotMove)
{
    startOpen();
    struct Case
    {
        Json task;
        const char *answer;
    };
    // A negative sum gets the same answer as a missing one, though zero is allowed. A value of the
    // wrong JSON type ends as a system error instead.
    const Case cases[] = {
        {{{"type", "cashIn"}, {"password", 30}, {"cashSum", -0.01}},
         R"({"code":32769,"message":"no cashSum found","status":"failed"})"},
        {{{"type", "cashOut"}, {"password", 30}}, R"({"code":32769,"message":"no cashSum found","status":"failed"})"},
        {{{"type", "cashIn"}}, R"({"code":32769,"message":"no password found","status":"failed"})"},
        {{{"type", "cashIn"}, {"password", 30}, {"cashSum", Json::object()}},
         R"({"code":32775,"message":"system error","status":"failed"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(run(c.task), c.answer);
    }
    // Checked once after the loop: none of the refused tasks moved any cash.
    EXPECT_TRUE(all(0x50).empty());
    EXPECT_TRUE(all(0x51).empty());
}

TEST_F(JapiShifts, AMovementIsNeverRepeatedAndADrawerReadFailureKeepsTheSuccess)
{
    startOpen();
    // The movement is made and only its answer is cut off, a single time.
    emu->setFaultFor(0x50, Fault::CloseMidAnswer, 1);
    // The drawer before and after tell that the lost movement was made.
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}),
              R"({"counters":{"cashSum":5.0},"warnings":{"answerLost":true}})");
    // Sending the command again would put the 5 in twice and leave 1000 in the register instead of
    // 500.
    EXPECT_EQ(emu->commandCount(0x50), 1u);
    EXPECT_EQ(emu->state().cashRegisters[241], 500u);

    // The drawer read after the movement fails: the success stands.
    emu->clearLog();
    // The first read gets a good answer and the second a refusal, so the failure falls on the read
    // that follows the movement.
    emu->script(0x1A, {Scripted::answer({0x1A, 0x00, 30, 0xF4, 0x01, 0, 0, 0, 0}), Scripted::code(2)});
    // No counters, as the total is unknown, but no failed status either: a caller told of a
    // failure might move the cash again.
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}), "{}");
    EXPECT_EQ(emu->commandCount(0x50), 1u);
    // The script changes only what the reads answer; the movement itself is real and takes the
    // drawer from 500 to 1000.
    EXPECT_EQ(emu->state().cashRegisters[241], 1000u);
}

} // namespace
