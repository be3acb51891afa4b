// The faults of a register line, each at one fiscal command of a task, run
// through kkt_driver::entry against the register emulator behind a fault
// link: an answer delivered twice, noise ahead of it, an answer late until
// the driver's next command, protocol 2's wrong packet numbers, and the
// register losing its power before or after running the command. The link
// gives each task a connection of its own, or keeps one line to the register
// across tasks as a serial line does. What the register received and ran is
// read from its own log and state: no command runs twice, the task succeeds
// exactly when the register did what it asked, no receipt stays open, the
// tasks after it get their own answers, and frames go again at most the
// bounded number of times.

#include "faultlink.h"
#include "japitest.h"

#include "tarnek/protocolv2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace japitest;
using kktemu::Protocol;
using kkttest::FaultLink;
using kkttest::LinkFault;
using kkttest::LinkFraming;
using kkttest::LinkMode;

constexpr int kLinkTimeoutMs = 1000;

enum class Fault { Twice, NoiseBefore, Late, NumberMinus1, NumberPlus1, NumberPlus256, CutBefore, CutAfter };

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::Twice: return "answer twice";
    case Fault::NoiseBefore: return "noise before the frame";
    case Fault::Late: return "late during the next command";
    case Fault::NumberMinus1: return "packet number -1";
    case Fault::NumberPlus1: return "packet number +1";
    case Fault::NumberPlus256: return "packet number +256";
    case Fault::CutBefore: return "power cut before running";
    case Fault::CutAfter: return "power cut after running";
    }
    return "?";
}

// The faults a protocol's line can show.
std::vector<Fault> faultsOf(Protocol protocol)
{
    std::vector<Fault> faults{Fault::Twice, Fault::NoiseBefore, Fault::Late, Fault::CutBefore, Fault::CutAfter};
    if (protocol == Protocol::V2)
        faults.insert(faults.end(), {Fault::NumberMinus1, Fault::NumberPlus1, Fault::NumberPlus256});
    return faults;
}

bool warning(const Json &answer, const char *key)
{
    return answer.is_object() && answer.contains("warnings") && answer["warnings"].value(key, false);
}

class LineFaults : public testing::TestWithParam<std::pair<Protocol, LinkMode>>
{
protected:
    void start(Protocol protocol, LinkMode mode, bool shiftOpen)
    {
        link.reset();
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(protocol));
        emu->update([&](kktemu::State &s) {
            s.mode = shiftOpen ? kktemu::ModeShiftOpen : kktemu::ModeShiftClosed;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            s.documentNumber = 41;
            s.fiscalSignSeed = 0x5EED;
            s.cashRegisters[241] = 1000;
        });
        link = std::make_unique<FaultLink>(emu->port(), protocol == Protocol::V1 ? LinkFraming::V1 : LinkFraming::V2,
                                           mode);
        configureOn(linkUri(link->port(), protocol, kLinkTimeoutMs));
        emu->clearLog();
    }

    void arm(Fault fault, std::uint16_t code)
    {
        switch (fault) {
        case Fault::Twice: link->arm(code, LinkFault::Twice); break;
        case Fault::NoiseBefore: link->arm(code, LinkFault::NoiseBefore); break;
        case Fault::Late: link->arm(code, LinkFault::Late); break;
        case Fault::NumberMinus1: link->arm(code, LinkFault::Number, -1); break;
        case Fault::NumberPlus1: link->arm(code, LinkFault::Number, 1); break;
        case Fault::NumberPlus256: link->arm(code, LinkFault::Number, 256); break;
        case Fault::CutBefore: emu->powerCut(code, kktemu::PowerCut::BeforeRunning); break;
        case Fault::CutAfter: emu->powerCut(code, kktemu::PowerCut::AfterRunning); break;
        }
    }

    bool applied(Fault fault) const
    {
        return fault == Fault::CutBefore || fault == Fault::CutAfter ? emu->poweredOff() : link->fired();
    }

    // Every command the register ran, counted by code, since the log was
    // last cleared; a repeated frame answered from the stored answer is no
    // run.
    std::size_t ran(std::uint16_t code) const { return emu->commandCount(code); }

    std::size_t resends() const { return hostbytes::countKind(emu->log(), LogEntry::Kind::Repeat); }

    // What the register saw, for a failure's message.
    std::string seen() const
    {
        std::string text;
        for (const auto &e : emu->log()) {
            char code[16];
            std::snprintf(code, sizeof code, " %X", e.code);
            text += std::string(kktemu::kindName(e.kind)) + (e.kind == LogEntry::Kind::Command ? code : "") +
                    (e.note.empty() ? "" : " (" + e.note + ")") +
                    (e.kind == LogEntry::Kind::Repeat ? " " + kktemu::hex(e.bytes) : "") + "; ";
        }
        return text;
    }

    // One row: the task with the fault at `code`, then the tasks after it.
    void runRow(Protocol protocol, LinkMode mode, std::uint16_t code, Fault fault)
    {
        const bool shift = code == 0xE0;
        const bool cash = code == 0x50;
        start(protocol, mode, !shift);
        arm(fault, code);
        const Json task = shift  ? Json{{"type", "openShift"}, {"password", 30}}
                          : cash ? Json{{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}
                                 : threeLineSale();
        const Json answer = Json::parse(run(task));
        ASSERT_TRUE(applied(fault));

        // Nothing ran twice: each fiscal command once, the sale's lines once
        // each.
        for (const std::uint16_t fiscal : {0x8D, 0xFF45, 0x50, 0xE0, 0x88, 0xFF41})
            EXPECT_LE(ran(fiscal), 1u) << std::hex << fiscal;
        EXPECT_LE(ran(0xFF46), 3u);
        if (protocol == Protocol::V2)
            EXPECT_LE(resends(), static_cast<std::size_t>(tarnek::ProtocolV2::kMaxResends));

        const auto state = emu->state();
        EXPECT_FALSE(state.receiptOpen()) << "no receipt left open";
        EXPECT_FALSE(warning(answer, "outcomeUnknown")) << "the register could be read: " << answer.dump();

        // What the register did decides the answer.
        const bool made = shift  ? state.shiftOpen()
                          : cash ? state.cashRegisters[241] == 1500
                                 : state.closedReceipts.size() == 1;
        const bool lost = fault == Fault::Late || fault == Fault::CutAfter;
        const bool completes = fault != Fault::CutBefore && (!lost || code == 0xFF45 || cash || shift);
        EXPECT_EQ(made, completes) << answer.dump();
        if (made) {
            EXPECT_FALSE(answer.contains("status")) << answer.dump();
            EXPECT_EQ(warning(answer, "answerLost"), lost) << answer.dump();
            EXPECT_FALSE(warning(answer, "signUnknown")) << answer.dump();
            if (cash) {
                EXPECT_EQ(answer["counters"]["cashSum"], 15.0) << answer.dump();
            } else if (shift) {
                EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], state.sessionNumber) << answer.dump();
                EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], state.documentNumber) << answer.dump();
            } else {
                const auto &receipt = state.closedReceipts[0];
                const Json params = answer["fiscalParams"];
                EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber) << answer.dump();
                EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign)) << answer.dump();
                EXPECT_EQ(params["total"], 28.25);
                EXPECT_EQ(params["shiftNumber"], 7);
                EXPECT_EQ(params["fiscalReceiptNumber"], 4);
            }
        } else {
            EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
            EXPECT_FALSE(warning(answer, "answerLost"));
            EXPECT_EQ(state.cashRegisters[241], 1000u);
            EXPECT_TRUE(state.closedReceipts.empty());
        }

        // The register goes on, over the same line: each later task gets its
        // own answer, and each of its commands runs once.
        if (!emu->state().shiftOpen()) {
            emu->clearLog();
            const Json opened = Json::parse(run({{"type", "openShift"}, {"password", 30}}));
            EXPECT_EQ(opened["fiscalParams"]["shiftNumber"], emu->state().sessionNumber) << opened.dump();
            EXPECT_EQ(ran(0xE0), 1u);
        }
        emu->clearLog();
        const std::size_t receipts = emu->state().closedReceipts.size();
        const Json clean = Json::parse(run(threeLineSale()));
        EXPECT_EQ(emu->state().closedReceipts.size(), receipts + 1);
        ASSERT_TRUE(clean.contains("fiscalParams")) << clean.dump();
        EXPECT_FALSE(clean.contains("warnings")) << clean.dump();
        EXPECT_EQ(clean["fiscalParams"]["fiscalDocumentSign"],
                  std::to_string(emu->state().closedReceipts.back().fiscalSign));
        EXPECT_EQ(ran(0x8D), 1u);
        EXPECT_EQ(ran(0xFF46), 3u);
        EXPECT_EQ(ran(0xFF45), 1u);
        EXPECT_EQ(resends(), 0u) << "no command was answered with another one's stored answer: " << seen();
        emu->clearLog();
        const std::int64_t drawer = static_cast<std::int64_t>(emu->state().cashRegisters[241]);
        const Json cashed = Json::parse(run({{"type", "cashIn"}, {"password", 30}, {"cashSum", 1}}));
        EXPECT_EQ(cashed["counters"]["cashSum"], static_cast<double>(drawer + 100) / 100.0) << cashed.dump();
        EXPECT_EQ(ran(0x50), 1u);
        EXPECT_FALSE(emu->state().receiptOpen());
    }

    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<FaultLink> link;
};

TEST_P(LineFaults, EachFaultAtEachFiscalCommand)
{
    const auto [protocol, mode] = GetParam();
    for (const std::uint16_t code : {0x8D, 0xFF46, 0xFF45, 0x50, 0xE0}) {
        for (const Fault fault : faultsOf(protocol)) {
            char name[64];
            std::snprintf(name, sizeof name, "%X, %s", code, faultName(fault));
            SCOPED_TRACE(name);
            runRow(protocol, mode, code, fault);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineFaults,
    testing::Values(std::pair{Protocol::V1, LinkMode::PerConnection}, std::pair{Protocol::V1, LinkMode::Kept},
                    std::pair{Protocol::V2, LinkMode::PerConnection}, std::pair{Protocol::V2, LinkMode::Kept}),
    [](const auto &info) {
        return std::string(info.param.first == Protocol::V1 ? "V1" : "V2") +
               (info.param.second == LinkMode::Kept ? "OneLineKeptAcrossTasks" : "AConnectionPerTask");
    });

} // namespace
