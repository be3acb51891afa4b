// What the register did stays done in the answer: a shift, cash movement or
// closing it confirmed is answered as success when the register goes dark
// right after, and a closing whose answer was lost carries the document's
// fiscal sign read back from the fiscal storage, or says that it could not.

#include "japitest.h"

#include <gtest/gtest.h>

namespace {

using namespace japitest;
using kktemu::PowerCut;

// An answer without "warnings" and one whose "warnings" lacks the key both give false. The
// contains() check has to come first, because indexing a const Json by a missing key is not
// allowed.
bool warning(const Json &answer, const char *key)
{
    return answer.contains("warnings") && answer["warnings"].value(key, false);
}

class JapiConfirmed : public testing::Test
{
protected:
    // Replaces the emulator of the previous round, so closed receipts, scripted codes and the log
    // do not carry over from one case to the next. The power is still on here; the tests arrange
    // the cut afterwards, once "configure" has succeeded.
    void start(bool shiftOpen)
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1));
        emu->update([&](kktemu::State &s) {
            s.mode = shiftOpen ? kktemu::ModeShiftOpen : kktemu::ModeShiftClosed;
            s.sessionNumber = 7;
            s.documentNumber = 41;
            s.fiscalSignSeed = 0xC0FFEE;
            // The starting cash that the cash-in case builds on, in hundredths.
            s.cashRegisters[241] = 1000;
        });
        // The 1000 ms here limits how long the driver keeps trying a dark register, so the bound
        // on triesInTheDark() depends on it.
        configureOn(linkUri(emu->port(), kktemu::Protocol::V1, 1000));
        emu->clearLog();
    }

    // Connections the driver tried while the register had no power.
    std::size_t triesInTheDark() const
    {
        // The note is compared as exact text and must stay in step with the emulator's wording.
        std::size_t n = 0;
        for (const auto &e : emu->log())
            if (e.kind == LogEntry::Kind::Fault && e.note == "powered off: connection dropped")
                ++n;
        return n;
    }

    std::unique_ptr<kktemu::Emulator> emu;
};

TEST_F(JapiConfirmed, ACommandTheRegisterAnsweredStaysDoneWhenTheRegisterGoesDarkRightAfter)
{
    struct Case
    {
        const char *name;
        std::uint16_t code;
        Json task;
    };
    const Case cases[] = {
        {"shift opened", 0xE0, {{"type", "openShift"}, {"password", 30}}},
        {"cash in", 0x50, {{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}},
        {"receipt closed", 0xFF45, threeLineSale()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a shift needs a closed one, while cash in and the receipt need it open.
        start(c.code != 0xE0);
        // The cut comes once this command has been answered, so the driver holds the confirmation
        // and what fails is whatever it sends next.
        emu->powerCut(c.code, PowerCut::AfterAnswering, false);
        const Json answer = Json::parse(run(c.task));
        ASSERT_TRUE(emu->poweredOff());
        const auto state = emu->state();
        // A failed task would carry "status":"failed"; these answers have no status and report the
        // trouble as warnings.
        EXPECT_FALSE(answer.contains("status")) << answer.dump();
        // Opening a shift and closing a receipt are expected to report a failed read afterwards,
        // the cash movement is not.
        EXPECT_EQ(warning(answer, "readFailed"), c.code != 0x50) << answer.dump();
        EXPECT_TRUE(warning(answer, "notPrinted")) << answer.dump();
        EXPECT_FALSE(warning(answer, "answerLost")) << "the register did answer: " << answer.dump();
        EXPECT_EQ(emu->commandCount(c.code), 1u);
        if (c.code == 0xE0) {
            EXPECT_TRUE(state.shiftOpen());
            EXPECT_TRUE(answer.contains("fiscalParams")) << answer.dump();
            EXPECT_FALSE(answer["fiscalParams"].contains("shiftNumber")) << "it could not be read";
            EXPECT_FALSE(answer["fiscalParams"].contains("fiscalDocumentNumber")) << "no older document's number";
        } else if (c.code == 0x50) {
            // 1000 at the start plus 5.00 from the task, which is 500 hundredths, gives 1500.
            EXPECT_EQ(state.cashRegisters[241], 1500u);
            EXPECT_FALSE(answer.contains("counters")) << answer.dump();
        } else {
            ASSERT_EQ(state.closedReceipts.size(), 1u);
            const auto &receipt = state.closedReceipts[0];
            // The expected number and sign come from the emulator's own receipt. The number is a
            // JSON number, the sign a string.
            EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], receipt.documentNumber) << answer.dump();
            EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentSign"], std::to_string(receipt.fiscalSign));
            EXPECT_FALSE(answer["fiscalParams"].contains("shiftNumber"));
        }
        // The wait for printing gave up within the link's time-out: a few
        // tries, not a poll every 100 ms for the 15 s connection time-out.
        EXPECT_LE(triesInTheDark(), 40u);
    }
}

TEST_F(JapiConfirmed, ALostClosingCarriesTheSignReadBackOrSaysItIsUnknown)
{
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "the document is read back" : "the document cannot be read back");
        start(true);
        // The register closes the receipt but its answer is lost, so the driver has to find out by
        // itself that the document exists.
        emu->powerCut(0xFF45, PowerCut::AfterRunning);
        // Refuses the read-back of the document with code 8, which leaves the closing known but
        // its sign unknown.
        if (!readable)
            emu->script(0xFF0A, {kktemu::Scripted::code(8)});
        const Json answer = Json::parse(run(threeLineSale()));
        const auto state = emu->state();
        ASSERT_EQ(state.closedReceipts.size(), 1u);
        EXPECT_FALSE(state.receiptOpen());
        const auto &receipt = state.closedReceipts[0];
        const Json params = answer["fiscalParams"];
        EXPECT_FALSE(answer.contains("status")) << answer.dump();
        EXPECT_TRUE(warning(answer, "answerLost")) << answer.dump();
        EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber);
        EXPECT_EQ(params["total"], 28.25);
        // A second closing command could register the sale twice, so the driver must settle the
        // doubt by reading.
        EXPECT_EQ(emu->commandCount(0xFF45), 1u);
        EXPECT_EQ(emu->commandCount(0xFF0A), 1u);
        for (const auto &e : commandsOf(*emu))
            if (e.code == 0xFF0A)
                EXPECT_EQ(e.field("number"), std::to_string(receipt.documentNumber)) << "asked by its number";
        // Both branches are successes; they differ in whether the sign and the "signUnknown"
        // warning are present.
        if (readable) {
            EXPECT_FALSE(warning(answer, "signUnknown")) << answer.dump();
            EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign)) << answer.dump();
            // 2026-12-14 10:00, the fiscal storage's clock at closing.
            EXPECT_EQ(params["fiscalDocumentDateTime"], "2026-12-14T10:00:00Z");
        } else {
            EXPECT_TRUE(warning(answer, "signUnknown")) << answer.dump();
            EXPECT_FALSE(params.contains("fiscalDocumentSign")) << answer.dump();
        }
    }
}

} // namespace
