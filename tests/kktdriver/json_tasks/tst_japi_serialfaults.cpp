// Register sales over a serial line: the driver opens a pseudo-terminal as
// its serial port, and a fault link between it and the register emulator's
// own pseudo-terminal doubles, delays and drops the register's bytes, gives
// back an old answer at the closing, pulls the cable in the middle of an
// answer, keeps the line dark while the
// register has no power, and checks the line speed. What the register ran,
// stored and closed is read from the emulator: a receipt is closed only as
// it was built (all its items and its total) or not at all, a line that
// comes back within the settle time is read before "outcome unknown", and a
// failed configure in a fresh library leaves the port it named configured.
// The rows of each protocol run in a process of their own, side by side:
// each has its own library, emulator and pseudo-terminals.

#include "faultlink.h"
#include "japitest.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace japitest;
using kktemu::Protocol;
using kkttest::FaultLink;
using kkttest::LinkFault;
using kkttest::LinkFraming;

constexpr int kLinkTimeoutMs = 1000;

bool warning(const Json &answer, const char *key)
{
    return answer.is_object() && answer.contains("warnings") && answer["warnings"].value(key, false);
}

std::string protocolName(Protocol protocol)
{
    return protocol == Protocol::V1 ? "V1" : "V2";
}

constexpr const char *kChildMarker = "JAPI_SERIAL_LINE_CHILD";

bool inChild()
{
    return std::getenv(kChildMarker) != nullptr;
}

class SerialLine : public testing::TestWithParam<Protocol>
{
protected:
    void SetUp() override
    {
        if (!inChild())
            GTEST_SKIP() << "runs in a process of its own (SerialLineRows)";
    }

    // A fresh register on a serial line, the driver configured on it.
    // `settle`: the URI's settle_timeout, or none for its default.
    void start(bool shiftOpen, int settle = -1)
    {
        link.reset();
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(GetParam(), kktemu::Link::Pty));
        emu->update([&](kktemu::State &s) {
            s.mode = shiftOpen ? kktemu::ModeShiftOpen : kktemu::ModeShiftClosed;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            s.documentNumber = 41;
            s.fiscalSignSeed = 0x5EED;
            s.cashRegisters[241] = 1000;
        });
        link = std::make_unique<FaultLink>(emu->ptyPath(), v2() ? LinkFraming::V2 : LinkFraming::V1);
        configureOn(uri(115200, kLinkTimeoutMs, settle));
        emu->clearLog();
    }

    std::string uri(int baudrate, int timeoutMs, int settle = -1) const
    {
        return "serial://" + link->ptyPath() + "?baudrate=" + std::to_string(baudrate) +
               "&timeout=" + std::to_string(timeoutMs) + (v2() ? "&protocol=v2" : "&protocol=v1") +
               (settle >= 0 ? "&settle_timeout=" + std::to_string(settle) : "");
    }

    bool v2() const { return GetParam() == Protocol::V2; }
    std::size_t ran(std::uint16_t code) const { return emu->commandCount(code); }

    // Nothing fiscal ran twice, and no receipt is left open.
    void expectRegisterSound() const
    {
        for (const std::uint16_t fiscal : {0x8D, 0xFF45, 0x50, 0xE0, 0x88})
            EXPECT_LE(ran(fiscal), 1u) << std::hex << fiscal;
        EXPECT_LE(ran(0xFF46), 3u);
        EXPECT_FALSE(emu->state().receiptOpen()) << "no receipt left open";
    }

    // The line goes on: a sale after the fault gets its own answers.
    void expectCleanSale()
    {
        emu->clearLog();
        const std::size_t before = emu->state().closedReceipts.size();
        const Json clean = Json::parse(run(threeLineSale()));
        ASSERT_EQ(emu->state().closedReceipts.size(), before + 1) << clean.dump();
        ASSERT_TRUE(clean.contains("fiscalParams")) << clean.dump();
        EXPECT_EQ(clean["fiscalParams"]["fiscalDocumentSign"],
                  std::to_string(emu->state().closedReceipts.back().fiscalSign));
        EXPECT_EQ(emu->state().closedReceipts.back().total, 2825u);
        EXPECT_EQ(ran(0xFF46), 3u);
    }

    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<FaultLink> link;
};

// A copy of the first item's answer arrives as the next item's frame goes
// out, and the register answers every frame 50 ms late, as a printing one
// does; the 2nd or 3rd item is refused. The copy must never be taken for
// the next item's answer in a way that closes the receipt with fewer items.
TEST_P(SerialLine, DoubledAnswerAtTheNextItemNeverClosesAnotherReceipt)
{
    for (const int refused : {2, 3}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("item " + std::to_string(refused) + " refused, round " + std::to_string(round + 1));
            start(true, 3000);
            link->setLatency(50);
            std::vector<kktemu::Scripted> items(static_cast<std::size_t>(refused - 1), kktemu::Scripted::code(0));
            items.push_back(kktemu::Scripted::code(51));
            emu->script(0xFF46, items);
            link->arm(0xFF46, LinkFault::TwiceLater);
            const Json answer = Json::parse(run(threeLineSale()));
            ASSERT_TRUE(link->fired());
            expectRegisterSound();
            const auto state = emu->state();
            // Closed as built (3 items, 28.25) or not at all; an item was
            // refused, so not at all.
            for (const auto &receipt : state.closedReceipts) {
                EXPECT_EQ(receipt.operations.size(), 3u) << answer.dump();
                EXPECT_EQ(receipt.total, 2825u) << answer.dump();
            }
            EXPECT_TRUE(state.closedReceipts.empty()) << answer.dump();
            EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
            EXPECT_FALSE(warning(answer, "outcomeUnknown")) << answer.dump();
            link->setLatency(0);
            expectCleanSale();
        }
    }
}

// The register is scripted to answer an item without registering it: the
// subtotal shows it, and the receipt is cancelled with both sums named. A
// subtotal below the caller's total cancels too.
TEST_P(SerialLine, SubtotalUnlikeTheItemsSentCancelsTheReceipt)
{
    struct Row
    {
        const char *name;
        bool skip;
        const char *type;
        double total;
        std::string registered;
        std::string expected;
    };
    const Row rows[] = {
        {"sale, 2nd item skipped", true, "sell", 28.25, "23.25", "28.25"},
        {"sale, total above the items", false, "sell", 30.00, "28.25", "30.00"},
        {"correction, 2nd item skipped", true, "sellCorrection", 28.25, "23.25", "28.25"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        start(true, 2000);
        if (row.skip)
            emu->script(0xFF46, {kktemu::Scripted::code(0), kktemu::Scripted::answer({0xFF, 0x46, 0x00})});
        Json task = threeLineSale();
        task["type"] = row.type;
        task["total"] = row.total;
        if (std::string(row.type) == "sellCorrection") {
            task["correctionType"] = "self";
            task["correctionBaseDate"] = "2024.01.02";
            task["correctionBaseNumber"] = "17";
        }
        const Json answer = Json::parse(run(task));
        EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
        EXPECT_EQ(answer.value("code", 0), japi::kReceiptNotAsBuilt) << answer.dump();
        const std::string message = answer.value("message", "");
        EXPECT_NE(message.find(row.registered), std::string::npos) << message;
        EXPECT_NE(message.find(row.expected), std::string::npos) << message;
        EXPECT_EQ(ran(0x88), 1u) << "cancelled";
        EXPECT_EQ(ran(0xFF45), 0u) << "never closed";
        EXPECT_TRUE(emu->state().closedReceipts.empty());
        expectRegisterSound();
    }
}

// The line goes out at one fiscal command: the cable pulled for 3 s in the
// middle of the answer, the register's power cut for 1.5 s after it ran the
// command, or its answer held for two time-outs. With the default settle
// time the register is read once it is back: the closing, the cash and the
// shift answer what the register did (the closing with its number and sign),
// an opening or an item fails with the receipt cancelled, and nothing is
// "outcome unknown".
TEST_P(SerialLine, LineOutAtEachFiscalCommandIsSettledOnceTheLineIsBack)
{
    enum class Out { Cable, Power, Held };
    for (const Out out : {Out::Cable, Out::Power, Out::Held}) {
        for (const std::uint16_t code : {0x8D, 0xFF46, 0xFF45, 0x50, 0xE0}) {
            char name[64];
            std::snprintf(name, sizeof name, "%X, %s", code,
                          out == Out::Cable   ? "cable out 3 s"
                          : out == Out::Power ? "power cut 1.5 s"
                                              : "answer held two time-outs");
            SCOPED_TRACE(name);
            const bool shift = code == 0xE0;
            const bool cash = code == 0x50;
            start(!shift);
            switch (out) {
            case Out::Cable:
                link->arm(code, LinkFault::CableOut, 3000);
                break;
            case Out::Power:
                emu->powerCut(code, kktemu::PowerCut::AfterRunning);
                link->setPowerOff([e = emu.get()] { return e->poweredOff(); }, 1500);
                break;
            case Out::Held:
                link->arm(code, LinkFault::Delay, 2 * kLinkTimeoutMs);
                break;
            }
            const Json task = shift  ? Json{{"type", "openShift"}, {"password", 30}}
                              : cash ? Json{{"type", "cashIn"}, {"password", 30}, {"cashSum", 5}}
                                     : threeLineSale();
            const auto started = std::chrono::steady_clock::now();
            const Json answer = Json::parse(run(task));
            const auto took = std::chrono::steady_clock::now() - started;
            ASSERT_TRUE(out == Out::Power ? emu->poweredOff() : link->fired());
            EXPECT_LT(took, std::chrono::seconds(16)) << "the cashier's wait is bounded";
            expectRegisterSound();
            EXPECT_FALSE(warning(answer, "outcomeUnknown")) << "the line came back: " << answer.dump();

            const auto state = emu->state();
            const bool made = shift  ? state.shiftOpen()
                              : cash ? state.cashRegisters[241] == 1500
                                     : state.closedReceipts.size() == 1;
            const bool done = code == 0xFF45 || shift || cash;
            EXPECT_EQ(made, done) << answer.dump();
            if (done && made) {
                EXPECT_FALSE(answer.contains("status")) << answer.dump();
                ASSERT_TRUE(answer.contains(cash ? "counters" : "fiscalParams")) << answer.dump();
                if (shift) {
                    EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], state.sessionNumber) << answer.dump();
                } else if (cash) {
                    EXPECT_EQ(answer["counters"]["cashSum"], 15.0) << answer.dump();
                } else {
                    const auto &receipt = state.closedReceipts[0];
                    EXPECT_EQ(receipt.operations.size(), 3u);
                    EXPECT_EQ(receipt.total, 2825u);
                    const Json params = answer["fiscalParams"];
                    EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber) << answer.dump();
                    EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign)) << answer.dump();
                    EXPECT_FALSE(warning(answer, "signUnknown")) << answer.dump();
                }
            } else if (!done) {
                EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
                EXPECT_TRUE(state.closedReceipts.empty());
                EXPECT_EQ(ran(0x88), 1u) << "the receipt it opened is cancelled";
            }
            if (!emu->state().shiftOpen())
                emu->update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
            expectCleanSale();
        }
    }
}

// An old answer the line gives back while the register is at the closing:
// a copy of the last sale's subtotal answer (unlike this receipt's) comes
// as the closing goes out, so the exchange is found out of step at the
// closing; or a copy of the last sale's closing answer comes as this
// closing goes out, ahead of the register's own (50 ms late), so the copy is
// taken for the closing's answer and the register's own, arriving later,
// shows the exchange out of step after the closing was answered. Either
// way what the register did is read: a receipt it closed is answered with
// its own number and sign (never the copy's), one it refused to close is
// cancelled and the task fails. Protocol 2 tells the copy by its packet
// number: it never goes out of step, and answers the same.
TEST_P(SerialLine, OutOfStepAtOrAfterTheClosingIsSettledFromTheRegister)
{
    struct Row
    {
        const char *name;
        std::uint16_t copied; // the last sale's answer given back at the closing
        bool refused;         // the register refuses the closing
        const char *found;    // where protocol 1 finds the exchange out of step
    };
    const Row rows[] = {
        {"subtotal copy at the closing, closed", 0x89, false, "out of step at the closing:"},
        {"subtotal copy at the closing, closing refused", 0x89, true, "out of step at the closing:"},
        {"closing copy taken for the closing, closed", 0xFF45, false, "out of step after the closing:"},
        {"closing copy taken for the closing, closing refused", 0xFF45, true, "out of step after the closing:"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        start(true, 3000);
        // The last sale: one item of 10.00, its answers kept by the line.
        link->keepAnswer(row.copied);
        Json last = threeLineSale();
        last["items"] = Json::array({position("Tea", 10)});
        last["total"] = 10.0;
        const Json lastAnswer = Json::parse(run(last));
        ASSERT_TRUE(lastAnswer.contains("fiscalParams")) << lastAnswer.dump();
        ASSERT_EQ(emu->state().closedReceipts.size(), 1u);
        const auto lastDocument = emu->state().closedReceipts[0].documentNumber;
        emu->clearLog();

        link->setLatency(50);
        link->replayAt(0xFF45);
        if (row.refused)
            emu->script(0xFF45, {kktemu::Scripted::code(0x45)});
        kkttest::LogCapture log;
        const Json answer = Json::parse(run(threeLineSale()));
        ASSERT_TRUE(link->replayed());
        EXPECT_EQ(log.count(row.found), v2() ? 0u : 1u) << log.dump();
        EXPECT_EQ(log.count("differs from it: the exchange went out of step"), v2() ? 0u : 1u) << log.dump();
        expectRegisterSound();
        const auto state = emu->state();
        EXPECT_EQ(ran(0xFF45), 1u);
        EXPECT_FALSE(warning(answer, "outcomeUnknown")) << answer.dump();
        if (row.refused) {
            EXPECT_EQ(state.closedReceipts.size(), 1u) << answer.dump();
            EXPECT_EQ(answer.value("status", ""), "failed") << answer.dump();
            EXPECT_FALSE(answer.contains("fiscalParams")) << answer.dump();
            EXPECT_EQ(ran(0x88), 1u) << "the receipt left open is cancelled";
        } else {
            ASSERT_EQ(state.closedReceipts.size(), 2u) << answer.dump();
            const auto &receipt = state.closedReceipts[1];
            EXPECT_EQ(receipt.operations.size(), 3u);
            EXPECT_EQ(receipt.total, 2825u);
            EXPECT_NE(receipt.documentNumber, lastDocument);
            EXPECT_FALSE(answer.contains("status")) << answer.dump();
            ASSERT_TRUE(answer.contains("fiscalParams")) << answer.dump();
            const Json params = answer["fiscalParams"];
            EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber) << answer.dump();
            EXPECT_EQ(params.value("fiscalDocumentSign", ""), std::to_string(receipt.fiscalSign)) << answer.dump();
            EXPECT_EQ(params["total"], 28.25) << answer.dump();
            EXPECT_FALSE(warning(answer, "signUnknown")) << answer.dump();
            // Protocol 1 settled it from the register: its answer was lost.
            EXPECT_EQ(warning(answer, "answerLost"), !v2()) << answer.dump();
            EXPECT_EQ(ran(0x88), 0u);
        }
        link->setLatency(0);
        expectCleanSale();
    }
}

// A line that stays out: the register is read again for the settle time,
// no longer, and the closing is then "outcome unknown" (no cancel is sent).
TEST_P(SerialLine, ALineThatStaysOutIsUnknownOnceTheSettleTimeIsOver)
{
    start(true, 2500);
    link->arm(0xFF45, LinkFault::CableOut, 60000);
    const auto started = std::chrono::steady_clock::now();
    const Json answer = Json::parse(run(threeLineSale()));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(link->fired());
    EXPECT_TRUE(warning(answer, "outcomeUnknown")) << answer.dump();
    EXPECT_GE(took, std::chrono::milliseconds(kLinkTimeoutMs + 2500)) << "read again for the settle time";
    EXPECT_LT(took, std::chrono::seconds(12)) << "and not much longer";
    EXPECT_EQ(ran(0xFF45), 1u);
    EXPECT_EQ(ran(0x88), 0u) << "no cancel before the state is known";
    EXPECT_EQ(emu->state().closedReceipts.size(), 1u) << "the register did close it";
}

// In a library no configure has touched: a configure at a wrong line speed
// fails; the next sale tries that port again (and fails with its own
// error), never the default one; configured at the right speed, the sale
// goes to that port, and a later failed configure leaves it configured.
TEST_P(SerialLine, FailedConfigureKeepsThePortItNamed)
{
    ASSERT_TRUE(japi::storedConnectionUri().empty()) << "a library of its own";
    emu = std::make_unique<kktemu::Emulator>(hostbytes::options(GetParam(), kktemu::Link::Pty));
    emu->update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    link = std::make_unique<FaultLink>(emu->ptyPath(), v2() ? LinkFraming::V2 : LinkFraming::V1);
    link->setLineSpeed(B115200);
    const std::string wrong = uri(9600, 500, 2000);
    const std::string failedConfigure = R"({"type":"configure","uri":")" + wrong + R"("})";
    const std::string unableToConnect = R"({"code":32771,"message":"unable connect device","status":"failed"})";
    EXPECT_EQ(kkt_driver::entry(failedConfigure), unableToConnect);
    EXPECT_EQ(japi::storedConnectionUri(), wrong);
    emu->clearLog();
    std::size_t heard = link->hostBytes();
    const Json failed = Json::parse(run(threeLineSale()));
    EXPECT_EQ(failed.value("message", ""), "fr connection failed") << failed.dump();
    EXPECT_GT(link->hostBytes(), heard) << "the sale went to the configured port";
    EXPECT_TRUE(commandsOf(*emu).empty());

    const std::string right = uri(115200, 500, 2000);
    configureOn(right);
    emu->clearLog();
    const Json sold = Json::parse(run(threeLineSale()));
    ASSERT_EQ(emu->state().closedReceipts.size(), 1u) << sold.dump();
    ASSERT_TRUE(sold.contains("fiscalParams")) << sold.dump();
    EXPECT_EQ(sold["fiscalParams"]["total"], 28.25);
    EXPECT_EQ(ran(0xFF46), 3u);

    // A connection that worked stays configured when another configure fails.
    EXPECT_EQ(kkt_driver::entry(failedConfigure), unableToConnect);
    EXPECT_EQ(japi::storedConnectionUri(), right);
    const Json again = Json::parse(run(threeLineSale()));
    EXPECT_EQ(emu->state().closedReceipts.size(), 2u) << again.dump();
}

INSTANTIATE_TEST_SUITE_P(Protocols, SerialLine, testing::Values(Protocol::V1, Protocol::V2),
                         [](const auto &info) { return protocolName(info.param); });

// Runs the rows of both protocols, each protocol in a process of its own,
// at the same time (and the configure rows each in one of their own).
TEST(SerialLineRows, BothProtocolsSideBySide)
{
    if (inChild())
        GTEST_SKIP();
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    const std::string program(self.data(), static_cast<std::size_t>(n));
    struct Child
    {
        std::string filter;
        kkttest::ProcessResult result;
    };
    // The configure rows need a library no configure has touched.
    std::vector<Child> children{{"*/V1:-*FailedConfigure*", {}},
                                {"*/V2:-*FailedConfigure*", {}},
                                {"FailedConfigureKeepsThePortItNamed/V1", {}},
                                {"FailedConfigureKeepsThePortItNamed/V2", {}}};
    std::vector<std::thread> threads;
    for (auto &child : children) {
        threads.emplace_back([&program, &child] {
            child.result = kkttest::runProcess(
                program, {"--gtest_filter=Protocols/SerialLine." + child.filter},
                {std::string(kChildMarker) + "=1", "TZ=UTC", "TARNEK_LANG=en", "TARNEK_LOG_PATH=/dev/null",
                 "PATH=/usr/bin:/bin"},
                "/tmp", std::chrono::minutes(5));
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (const auto &child : children) {
        const std::string output = child.result.out + child.result.err;
        EXPECT_TRUE(child.result.exitCode == 0 && !child.result.timedOut &&
                    output.find("[  PASSED  ]") != std::string::npos &&
                    output.find("[  PASSED  ] 0 tests") == std::string::npos &&
                    output.find("[  SKIPPED ]") == std::string::npos && output.find("[  FAILED  ]") == std::string::npos)
            << child.filter << ":\n"
            << output;
    }
}

} // namespace
