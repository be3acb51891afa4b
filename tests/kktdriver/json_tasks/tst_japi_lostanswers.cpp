// Fiscal tasks whose answers get lost on the way: a link between the driver
// and the register emulator cuts, delays, halves or garbles the answer to
// one chosen command frame. The register's own log and state say what it
// did; the task must answer exactly that, never run a fiscal command twice
// and never leave a receipt open. Also the receipt left open by someone
// else, the checks of a receipt before anything is sent, and the answer's
// total.

#include "faultlink.h"
#include "japitest.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace japitest;
using kktemu::Fault;
using kktemu::Protocol;
using kkttest::FaultLink;
using kkttest::LinkFault;
using kkttest::LinkFraming;

constexpr int kLinkTimeoutMs = 1000;
constexpr int kDelayMs = 1600; // past the link's time-out

bool isOutcomeUnknown(const Json &answer)
{
    return answer.value("code", 0) == -1 && answer.value("message", "") == japi::kOutcomeUnknownMessage &&
           answer.contains("warnings") && answer["warnings"].value("outcomeUnknown", false);
}

bool answerLost(const Json &answer)
{
    return answer.contains("warnings") && answer["warnings"].value("answerLost", false);
}

struct Row
{
    std::uint16_t code;
    LinkFault fault;
    Protocol protocol;
};

std::string rowName(const Row &row)
{
    char text[64];
    std::snprintf(text, sizeof text, "%X %s v%d", row.code, kkttest::linkFaultName(row.fault),
                  row.protocol == Protocol::V1 ? 1 : 2);
    return text;
}

class JapiLostAnswers : public testing::Test
{
protected:
    // `uriTail`: more of the URI's query ("&settle_timeout=0").
    void start(Protocol protocol, const std::function<void(kktemu::State &)> &change, const std::string &uriTail = {})
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(protocol));
        emu->update([&](kktemu::State &s) {
            s.mode = kktemu::ModeShiftOpen;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            s.documentNumber = 41;
            s.cashRegisters[241] = 1000;
            if (change)
                change(s);
        });
        link = std::make_unique<FaultLink>(emu->port(),
                                           protocol == Protocol::V1 ? LinkFraming::V1 : LinkFraming::V2);
        configureOn(linkUri(link->port(), protocol, kLinkTimeoutMs) + uriTail);
        emu->clearLog();
    }

    // The commands of the connection alone (a task that sends nothing).
    std::vector<std::uint16_t> connectionCodes()
    {
        emu->clearLog();
        EXPECT_EQ(run({{"type", "test"}}), "{}");
        return codesOf(*emu);
    }

    // No fiscal command ran twice: each task sends each at most once (the
    // lines of the sale once each).
    void expectNothingRanTwice() const
    {
        for (const std::uint16_t code : {0x8D, 0xFF45, 0x50, 0xE0, 0x88, 0xFF41})
            EXPECT_LE(emu->commandCount(code), 1u) << std::hex << code;
        EXPECT_LE(emu->commandCount(0xFF46), 3u);
    }

    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<FaultLink> link;
};

TEST_F(JapiLostAnswers, EachLostAnswerIsSettledFromTheRegister)
{
    std::vector<Row> rows;
    for (const Protocol protocol : {Protocol::V1, Protocol::V2})
        for (const std::uint16_t code : {0x8D, 0xFF46, 0xFF45, 0x50, 0xE0})
            for (const LinkFault fault : {LinkFault::Cut, LinkFault::Delay, LinkFault::Half, LinkFault::Noise})
                rows.push_back({code, fault, protocol});

    for (const Row &row : rows) {
        SCOPED_TRACE(rowName(row));
        const bool shift = row.code == 0xE0;
        const bool cash = row.code == 0x50;
        start(row.protocol, [&](kktemu::State &s) {
            if (shift)
                s.mode = kktemu::ModeShiftClosed;
        });
        link->arm(row.code, row.fault, kDelayMs);
        const Json task = shift  ? Json{{"type", "openShift"}, {"password", 30}}
                          : cash ? Json{{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}
                                 : threeLineSale();
        const Json answer = Json::parse(run(task));
        ASSERT_TRUE(link->fired());
        expectNothingRanTwice();

        const auto state = emu->state();
        EXPECT_FALSE(state.receiptOpen()) << "no receipt left open after the task";
        EXPECT_FALSE(isOutcomeUnknown(answer)) << "the register's state could be read: " << answer.dump();
        const bool made = shift  ? state.shiftOpen()
                          : cash ? state.cashRegisters[241] == 1500
                                 : state.closedReceipts.size() == 1;
        if (made) {
            EXPECT_FALSE(answer.contains("status")) << answer.dump();
            EXPECT_TRUE(answerLost(answer)) << answer.dump();
            if (cash) {
                EXPECT_EQ(answer["counters"]["cashSum"], 15.0);
            } else if (shift) {
                EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], state.sessionNumber);
                EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], state.documentNumber);
            } else {
                const auto &receipt = state.closedReceipts[0];
                const Json params = answer["fiscalParams"];
                EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber);
                // The sign comes only with the closing's own answer: a late
                // one brings it.
                if (row.fault == LinkFault::Delay)
                    EXPECT_TRUE(params.contains("fiscalDocumentSign")) << answer.dump();
                if (params.contains("fiscalDocumentSign"))
                    EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign));
                EXPECT_EQ(params["total"], 28.25);
                EXPECT_EQ(params["shiftNumber"], 7);
                EXPECT_EQ(params["fiscalReceiptNumber"], 4);
            }
        } else {
            EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
            EXPECT_FALSE(answerLost(answer));
            EXPECT_EQ(state.cashRegisters[241], 1000u);
            EXPECT_TRUE(state.closedReceipts.empty());
        }
        // The fault is where the rows say: only a closing, a cash movement
        // or a shift opening can have been made.
        EXPECT_EQ(made, row.code == 0xFF45 || cash || shift) << answer.dump();

        // The register goes on: the shift (when it is still closed) and one
        // clean sale.
        emu->clearLog();
        if (!state.shiftOpen())
            ASSERT_TRUE(Json::parse(run({{"type", "openShift"}, {"password", 30}})).contains("fiscalParams"));
        const std::size_t receipts = emu->state().closedReceipts.size();
        const Json clean = Json::parse(run(threeLineSale()));
        EXPECT_TRUE(clean.contains("fiscalParams")) << clean.dump();
        EXPECT_FALSE(clean.contains("warnings")) << clean.dump();
        EXPECT_EQ(emu->state().closedReceipts.size(), receipts + 1);
        EXPECT_FALSE(emu->state().receiptOpen());
        expectNothingRanTwice();
    }
}

TEST_F(JapiLostAnswers, AClosingWhoseStateCannotBeReadIsAnsweredAsUnknownAndNothingMoreIsSent)
{
    for (const Protocol protocol : {Protocol::V1, Protocol::V2}) {
        SCOPED_TRACE(protocol == Protocol::V1 ? "v1" : "v2");
        // No settle time: the state is read once.
        start(protocol, {}, "&settle_timeout=0");
        // The closing goes out, and nothing the register says comes back
        // while the task runs: neither the closing's answer nor the state.
        link->arm(0xFF45, LinkFault::Delay, 6000);
        const Json answer = Json::parse(run(threeLineSale()));
        EXPECT_TRUE(isOutcomeUnknown(answer)) << answer.dump();
        EXPECT_EQ(emu->commandCount(0xFF45), 1u);
        EXPECT_EQ(emu->commandCount(0x88), 0u) << "no cancel before the state is known";
        EXPECT_EQ(emu->state().closedReceipts.size(), 1u) << "the register did close it";
        link.reset();
    }
}

TEST_F(JapiLostAnswers, AShortFrameDoesNotKeepItsPacketNumberAndTheCancelRuns)
{
    start(Protocol::V2, {});
    emu->setFaultFor(0xFF46, Fault::ShortLen, 1);
    const Json answer = Json::parse(run(threeLineSale()));
    EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
    EXPECT_EQ(answer["message"], "failed to print positions");
    EXPECT_EQ(emu->commandCount(0xFF46), 1u);
    EXPECT_EQ(emu->commandCount(0x88), 1u) << "the cancel ran on the register";
    EXPECT_FALSE(emu->state().receiptOpen());
    EXPECT_EQ(hostbytes::countKind(emu->log(), LogEntry::Kind::Repeat), 0u)
        << "no command was answered with another one's stored answer";
}

TEST_F(JapiLostAnswers, AReceiptLeftOpenIsCancelledFirstByEveryFiscalTask)
{
    struct Case
    {
        const char *name;
        Json task;
    };
    const Case cases[] = {
        {"sell", threeLineSale()},
        {"correction",
         {{"type", "sellCorrection"}, {"password", 30}, {"items", {position("Tea", 1)}},
          {"payments", {{{"type", "cash"}, {"sum", 1}}}}}},
        {"cashIn", {{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}},
        {"cashOut", {{"type", "cashOut"}, {"password", 30}, {"cashSum", 5}}},
        {"closeShift", {{"type", "closeShift"}, {"password", 30}}},
        {"reportX", {{"type", "reportX"}, {"password", 30}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(Protocol::V1, [](kktemu::State &s) {
            s.mode = kktemu::ModeReceipt;
            s.operations.push_back(kktemu::Operation{});
        });
        const Json answer = Json::parse(run(c.task));
        EXPECT_FALSE(answer.contains("status")) << answer.dump();
        EXPECT_EQ(answer["warnings"]["openReceiptCancelled"], true) << answer.dump();
        EXPECT_EQ(emu->commandCount(0x88), 1u);
        const auto codes = codesOf(*emu);
        ASSERT_FALSE(codes.empty());
        const auto cancel = std::find(codes.begin(), codes.end(), 0x88);
        for (const std::uint16_t code : {0x8D, 0x50, 0x51, 0x41, 0x40, 0xFF42})
            EXPECT_TRUE(std::find(codes.begin(), cancel, code) == cancel) << "nothing before the cancel";
        EXPECT_FALSE(emu->state().receiptOpen());
    }

    // An opening refused because a receipt is open starts a cancel and
    // one more opening (here the register refuses the cancel: nothing was
    // open after all).
    start(Protocol::V1, {});
    emu->script(0x8D, {kktemu::Scripted::code(74)});
    const Json answer = Json::parse(run(threeLineSale()));
    EXPECT_TRUE(answer.contains("fiscalParams")) << answer.dump();
    EXPECT_EQ(emu->commandCount(0x88), 1u);
    EXPECT_EQ(emu->commandCount(0x8D), 2u);
    EXPECT_EQ(emu->state().closedReceipts.size(), 1u);
}

TEST_F(JapiLostAnswers, AReceiptWithoutLinesOrWithSumsTheRegisterCannotCarryIsRefusedBeforeAnythingIsSent)
{
    start(Protocol::V1, {});
    const auto connection = connectionCodes();
    ASSERT_FALSE(connection.empty());
    struct Case
    {
        Json change;
        const char *answer;
    };
    const Case cases[] = {
        {{{"items", Json::object()}}, R"({"code":32769,"message":"no items found","status":"failed"})"},
        {{{"items", Json::array()}}, R"({"code":32769,"message":"no items found","status":"failed"})"},
        {{{"items", nullptr}}, R"({"code":32769,"message":"no items found","status":"failed"})"},
        {{{"total", -1e300}}, R"({"code":32769,"message":"total out of range","status":"failed"})"},
        {{{"total", 1e13}}, R"({"code":32769,"message":"total out of range","status":"failed"})"},
        {{{"payments", {{{"type", "cash"}, {"sum", 1e300}}}}},
         R"({"code":32769,"message":"payment sum out of range","status":"failed"})"},
        {{{"payments", {{{"type", "cash"}}}}}, R"({"code":32769,"message":"payment sum out of range","status":"failed"})"},
        {{{"taxes", {{{"type", "vat20"}, {"sum", -5}}}}},
         R"({"code":32769,"message":"tax sum out of range","status":"failed"})"},
    };
    for (const auto &c : cases) {
        for (const char *type : {"sell", "sellCorrection"}) {
            SCOPED_TRACE(c.change.dump() + " " + type);
            Json task = threeLineSale();
            task["type"] = type;
            for (const auto &[key, value] : c.change.items()) {
                if (value.is_null())
                    task.erase(key);
                else
                    task[key] = value;
            }
            emu->clearLog();
            EXPECT_EQ(run(task), c.answer);
            EXPECT_EQ(codesOf(*emu), connection) << "nothing sent but the connection's commands";
        }
    }
    emu->clearLog();
    EXPECT_EQ(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 1e13}}),
              R"({"code":32769,"message":"cashSum out of range","status":"failed"})");
    EXPECT_EQ(codesOf(*emu), connection);
    EXPECT_TRUE(emu->state().closedReceipts.empty());
}

TEST_F(JapiLostAnswers, TheAnswersTotalIsTheSumTheRegisterClosed)
{
    start(Protocol::V1, {});
    Json task = threeLineSale();
    // A ruble or more below the subtotal: no rounding (a total above the
    // subtotal cancels the receipt).
    task["total"] = 27;
    task["payments"] = Json::array({Json{{"type", "cash"}, {"sum", 28.25}}});
    const Json answer = Json::parse(run(task));
    ASSERT_EQ(emu->state().closedReceipts.size(), 1u);
    EXPECT_EQ(emu->state().closedReceipts[0].total, 2825u);
    EXPECT_EQ(answer["fiscalParams"]["total"], 28.25);
}

} // namespace
