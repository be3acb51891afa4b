// The receipt and correction receipt tasks against the register emulator:
// the commands of a whole receipt in order, its sums and requisites, its
// answer, the checks before anything is sent, and the failures after the
// opening, each of which cancels the receipt and never repeats a fiscal
// command.

#include "japitest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace japitest;
using hostbytes::bytes;
using kktemu::Fault;
using kktemu::Scripted;

// The answer when a handler ends in an exception, for instance on a key of the wrong JSON type.
constexpr const char *kSystemError = R"({"code":32775,"message":"system error","status":"failed"})";

// Runs whole tasks through run() and judges them by the command log, the emulator's state and the
// answer text. Nothing starts by itself: each test calls start() first, and the tables that need a
// clean register call it again for each row.
class JapiReceipts : public EmulatorTest
{
protected:
    // A configured emulator with shift 7 open (3 receipts, 41 documents).
    void start(const std::function<void(kktemu::State &)> &change = {})
    {
        // The test's own change is applied last, so it can override these values, as the
        // closed-shift test does with the mode.
        startConfigured([&](kktemu::State &s) {
            s.mode = kktemu::ModeShiftOpen;
            s.sessionNumber = 7;
            s.receiptNumber = 3;
            s.documentNumber = 41;
            if (change)
                change(s);
        });
    }

    // The commands of the task from its first step on (external output on),
    // the table accesses named by their cell; the status polls and the
    // table descriptions left out.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        bool connected = false;
        for (const auto &e : commandsOf(*emu)) {
            // The write to table 17, field 36 marks the beginning. The flag then stays set, and
            // that write itself is kept as the first step.
            connected = connected || (e.code == 0x1E && e.field("table") == "17" && e.field("field") == "36");
            if (!connected || e.code == 0x2D || e.code == 0x2E)
                continue;
            char code[8];
            std::snprintf(code, sizeof code, "%X", e.code);
            if (e.code == 0x1E || e.code == 0x1F)
                out.push_back(std::string(code) + "(" + e.field("table") + "," + e.field("row") + "," +
                              e.field("field") + ")");
            else if (e.code != 0x10 && e.code != 0xD1)
                out.push_back(code);
        }
        return out;
    }

    bool wroteNds20Mode() const
    {
        // Writing table 17, field 69 is what tells the opening that sets the rate mode from the
        // plain one.
        for (const auto &e : all(0x1E))
            if (e.field("table") == "17" && e.field("field") == "69")
                return true;
        return false;
    }
};

// The object with the members of `extra` set.
Json withKeys(Json object, const Json &extra)
{
    // Replaces values whole: an items or payments array in extra takes the place of the default
    // one and is not appended to it.
    for (const auto &[key, value] : extra.items())
        object[key] = value;
    return object;
}

// The free line and the zero cash payment agree with each other, so a test can change one key and
// still have a receipt that closes.
Json sale(const Json &extra = Json::object())
{
    // One free line: a receipt without lines is refused.
    return withKeys({{"type", "sell"}, {"password", 30}, {"items", {position("Free", 0)}},
                     {"payments", {{{"type", "cash"}, {"sum", 0}}}}},
                    extra);
}

TEST_F(JapiReceipts, ASaleRunsFromOpeningToClosingAndAnswersItsFiscalData)
{
    start();
    // The lines come to 21.14 and the two payments cover it. The caller's total of 20.00 is 1.14
    // lower, more than rounding may take off, so the receipt closes at 21.14.
    const Json answer = Json::parse(run(sale({{"taxes", {{{"type", "vat20"}, {"sum", 1.5}}}},
                                              {"operator", {{"name", "Cook"}}},
                                              {"items", {position("Tea", 19.99), position("Bread", 1.15)}},
                                              {"payments", {{{"type", "cash"}, {"sum", 19.99}}, {{"type", "1"}, {"sum", 1.15}}}},
                                              {"total", 20.00},
                                              {"taxationType", "usnIncome"},
                                              {"timeZone", "2"}})));
    // The full order matters: 8D opens, the operator tag precedes the lines, 89 reads the subtotal
    // after them, the time zone tag follows, and FF45 closes. What comes after the closing just
    // reads data for the answer.
    EXPECT_EQ(steps(), (std::vector<std::string>{"1E(17,1,36)", "1F(17,1,7)", "1E(17,1,7)", "8D", "FF0C", "FF46",
                                                 "FF46", "89", "FF0C", "FF45", "FF09", "1F(18,1,3)", "1F(18,1,13)",
                                                 "FF40"}));
    EXPECT_EQ(all(0xFF46).at(0).field("type"), "1") << "a sale's lines carry calculation sign 1";
    const auto tags = all(0xFF0C);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(payloadOf(tags[0]), tlvBlock(1021, bytesOf("Cook")));
    EXPECT_EQ(payloadOf(tags[1]), tlvBlock(1011, {2}));
    const LogEntry close = all(0xFF45).at(0);
    // The two payment types go into separate sums, in kopecks: "cash" into the first and "1" into
    // the second.
    EXPECT_EQ(close.field("sum1"), "1999");
    EXPECT_EQ(close.field("sum2"), "115");
    EXPECT_EQ(close.field("taxValue1"), "150");
    EXPECT_EQ(close.field("taxSystem"), "2");
    EXPECT_EQ(payloadOf(all(0x8D).at(0)), bytes({0x00}));

    const auto state = emu->state();
    ASSERT_EQ(state.closedReceipts.size(), 1u);
    const auto &receipt = state.closedReceipts[0];
    ASSERT_EQ(receipt.operations.size(), 2u);
    EXPECT_EQ(receipt.total, 2114u);
    const Json params = answer["fiscalParams"];
    EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber);
    EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign));
    // start() set receipt number 3, so this one is the fourth.
    EXPECT_EQ(params["fiscalReceiptNumber"], 4);
    EXPECT_EQ(params["shiftNumber"], 7);
    EXPECT_EQ(params["total"], 21.14) << "the sum the register closed, not the caller's total";
    EXPECT_EQ(params["fnNumber"], "1234567") << "the register's serial number";
    EXPECT_EQ(params["registrationNumber"], "7712345678");
    EXPECT_EQ(params["fnsUrl"], "www.nalog.gov.ru");
    // Twenty characters is the length of a time such as 2024-03-05T14:07:09Z; the value depends on
    // the clock and is not compared.
    EXPECT_EQ(params["fiscalDocumentDateTime"].get<std::string>().size(), 20u);
    EXPECT_EQ(answer.size(), 1u) << "no status, code, warnings or marks: " << answer.dump();
}

// 0.29 * 100 is slightly under 29 in binary, so cutting off would send 28. Half a kopeck, 0.005,
// rounds up to 1.
TEST_F(JapiReceipts, CashSumsReachTheRegisterRoundedToTheKopeck)
{
    start();
    for (const auto &[rubles, kopecks] : std::vector<std::pair<double, const char *>>{
             {19.99, "1999"}, {1.15, "115"}, {0.57, "57"}, {0.29, "29"}, {0.005, "1"}}) {
        // Needed in each round, since at(0) below reads the first closing in the log.
        emu->clearLog();
        EXPECT_TRUE(Json::parse(run(sale({{"payments", {{{"type", "cash"}, {"sum", rubles}}}}})))
                        .contains("fiscalParams"));
        EXPECT_EQ(all(0xFF45).at(0).field("sum1"), kopecks) << rubles;
    }
    // A later sum of the same type replaces the earlier one; an unknown type
    // writes nothing.
    emu->clearLog();
    // "cash" and "0" name the same payment type, so 2 replaces 1 and the register gets 200
    // kopecks, not 300. The 5 under "card" is lost without an error.
    run(sale({{"payments", {{{"type", "cash"}, {"sum", 1}}, {{"type", "0"}, {"sum", 2}}, {{"type", "card"}, {"sum", 5}}}}}));
    EXPECT_EQ(all(0xFF45).at(0).field("sum1"), "200");
}

TEST_F(JapiReceipts, TheRatesChooseHowTheReceiptIsOpened)
{
    start();
    struct Case
    {
        const char *name;
        Json taxes;
        bool nds20;
    };
    // Rates of 20 % and 20/120 take the plain opening. Others take the one that writes the mode,
    // and so does a receipt without taxes.
    const Case cases[] = {
        {"20 %", {{{"type", "vat20"}, {"sum", 1}}}, false},
        {"20/120", {{{"type", "vat120"}, {"sum", 1}}}, false},
        {"22 %", {{{"type", "vat22"}, {"sum", 1}}}, true},
        {"10 %", {{{"type", "vat10"}, {"sum", 1}}}, true},
        {"no taxes", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emu->clearLog();
        Json task = sale();
        // A null in the table means the key is left out of the task, which is not the same as
        // sending null.
        if (!c.taxes.is_null())
            task["taxes"] = c.taxes;
        EXPECT_TRUE(Json::parse(run(task)).contains("fiscalParams"));
        EXPECT_EQ(wroteNds20Mode(), c.nds20);
        // Whichever way is taken, the receipt is opened once.
        EXPECT_EQ(all(0x8D).size(), 1u);
    }
}

TEST_F(JapiReceipts, ChecksBeforeTheRegisterIsTouched)
{
    start();
    struct Case
    {
        Json task;
        const char *answer;
    };
    // The first task lacks a password too, yet the answer is about the rates: a sale checks them
    // first. A password of -1 counts as missing because that is also the reader's default.
    const Case cases[] = {
        {{{"type", "sell"}, {"taxes", {{{"type", "vat20"}, {"sum", 10}}, {{"type", "vat122"}, {"sum", 5}}}}},
         R"({"code":32769,"message":"NDS should be either 20 or 22","status":"failed"})"},
        {{{"type", "sell"}}, R"({"code":32769,"message":"no password found","status":"failed"})"},
        {{{"type", "buyReturn"}, {"password", -1}}, R"({"code":32769,"message":"no password found","status":"failed"})"},
        {{{"type", "sell"}, {"password", {{"a", 1}}}}, kSystemError},
        {{{"type", "sell"}, {"password", 30}, {"operator", {{"name", {1, 2}}}}}, kSystemError},
        // Sums are checked before the receipt is opened.
        {sale({{"payments", {{{"type", {{"a", 1}}}, {"sum", 1}}}}}), kSystemError},
        {{{"type", "Sell"}, {"password", 30}}, R"({"code":80,"message":"uknown command","status":"failed"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(run(c.task), c.answer);
    }
    // The log is not cleared between the cases, so these two checks cover all of them.
    EXPECT_TRUE(all(0x8D).empty());
    // The first step of a receipt is a table write, so an empty list shows that none of the tasks
    // got that far.
    EXPECT_TRUE(all(0x1E).empty());

    // The handler itself, given a type of another case.
    kkt_driver::classic_interface ci;
    // This interface has no address and no connection; the type is refused before either is
    // needed. Type names are case-sensitive, and the sale handler does not take correction types.
    EXPECT_EQ(japi::sell(ci, Json{{"type", "Sell"}, {"password", 30}}).dump(),
              R"({"code":32769,"message":"invalid or missing type","status":"failed"})");
    EXPECT_EQ(japi::sell(ci, Json{{"type", "sellCorrection"}, {"password", 30}}).dump(),
              R"({"code":32769,"message":"invalid or missing type","status":"failed"})");

    // A password given as digits is that number.
    EXPECT_TRUE(Json::parse(run(sale({{"password", "30"}}))).contains("fiscalParams"));
}

TEST_F(JapiReceipts, TheRoundingTakesTheSubtotalDownToTheCallersTotal)
{
    start();
    struct Case
    {
        std::uint64_t subtotal;
        Json total;
        const char *rounding;
    };
    // A surplus under one rouble is rounded off: 100.50 against 100.00 gives 50. A full rouble,
    // 101.00, is left alone. Without a total nothing is rounded.
    const Case cases[] = {
        {10050, 100.00, "50"}, {10100, 100.00, "0"}, {9950, 100.00, "0"}, {10001, 100, "1"}, {10050, nullptr, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subtotal);
        emu->clearLog();
        // The scripted answer repeats the command code, then gives error 0 and operator 30. The
        // subtotal follows in five bytes, lowest first: 10050 is 0x2742, sent as 42 27 00 00 00.
        Bytes subtotal = {0x89, 0x00, 30};
        for (int i = 0; i < 5; ++i)
            subtotal.push_back(static_cast<std::uint8_t>(c.subtotal >> (8 * i)));
        emu->script(0x89, {Scripted::answer(subtotal)});
        // The line comes to the subtotal, as the register counts it.
        const double sum = static_cast<double>(c.subtotal) / 100.0;
        Json task = sale({{"items", {position("Free", sum)}}, {"payments", {{{"type", "cash"}, {"sum", sum}}}}});
        if (!c.total.is_null())
            task["total"] = c.total;
        const Json answer = Json::parse(run(task));
        // With a single line the subtotal may be one kopeck short at most; 99.50 against 100.00 is
        // 50 short. The rounding in that row of the table is not used.
        if (!c.total.is_null() && c.subtotal < static_cast<std::uint64_t>(std::llround(c.total.get<double>() * 100))) {
            // Below the caller's total an item is missing: cancelled.
            EXPECT_EQ(answer.value("code", 0), japi::kReceiptNotAsBuilt) << answer.dump();
            EXPECT_TRUE(all(0xFF45).empty());
            EXPECT_EQ(all(0x88).size(), 1u);
            continue;
        }
        // The rounding is sent as a kopeck amount next to the unchanged payment sums.
        EXPECT_EQ(all(0xFF45).at(0).field("rounding"), c.rounding);
        // The sum the register closed: its subtotal less the rounding.
        EXPECT_EQ(answer["fiscalParams"]["total"],
                  static_cast<double>(c.subtotal - std::stoull(c.rounding)) / 100.0);
    }
}

// The caller rounds the receipt once (3 x 0.3333 kg at 149.90 is 149.89),
// the register every line (3 x 49.96 = 149.88). Up to a kopeck a line
// below the caller's total is that rounding: the receipt closes at the
// register's sum. More than that, or an item the register did not
// register, cancels it; a subtotal above the total is still rounded down.
TEST_F(JapiReceipts, ACallersTotalRoundedOnceClosesAtTheRegistersSum)
{
    struct Row
    {
        const char *name;
        const char *type;
        double total;
        bool itemSkipped;
        std::int64_t closedAt; // kopecks; -1: cancelled
        const char *rounding;
    };
    // Three lines allow three kopecks: the register's 149.88 passes against 149.91 but not against
    // 149.92. In the other direction, 148.89 is 99 kopecks lower, still under a rouble, and is
    // rounded down to.
    const Row rows[] = {
        {"sale, total rounded once", "sell", 149.89, false, 14988, "0"},
        {"sale, total a kopeck a line above", "sell", 149.91, false, 14988, "0"},
        {"sale, total more than a kopeck a line above", "sell", 149.92, false, -1, ""},
        {"sale, an item missing", "sell", 149.89, true, -1, ""},
        {"sale, subtotal 99 kopecks above the total", "sell", 148.89, false, 14889, "99"},
        {"correction, total rounded once", "sellCorrection", 149.89, false, 14988, "0"},
        {"correction, an item missing", "sellCorrection", 149.89, true, -1, ""},
    };
    const Json weighed =
        withKeys(position("Cheese", 149.90), {{"quantity", 0.3333}, {"measurementUnit", "kilogram"}});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new start for each row, so closedReceipts holds this row's receipt alone.
        start();
        // The register reports success for the lines although an item is lost, so no command fails
        // and the loss can be noticed only from the subtotal.
        if (row.itemSkipped)
            emu->script(0xFF46, {Scripted::code(0), Scripted::answer({0xFF, 0x46, 0x00})});
        Json task = sale({{"type", row.type},
                          {"items", {weighed, weighed, weighed}},
                          {"payments", {{{"type", "cash"}, {"sum", 150}}}},
                          {"total", row.total}});
        if (std::string(row.type) == "sellCorrection") {
            task["correctionType"] = "self";
            task["correctionBaseDate"] = "2024.01.02";
            task["correctionBaseNumber"] = "17";
        }
        const Json answer = Json::parse(run(task));
        // Three even in the rows with a missing item: all lines were sent.
        EXPECT_EQ(all(0xFF46).size(), 3u);
        const auto state = emu->state();
        // A refused receipt has to be cancelled and not left open, or it would block the next one.
        if (row.closedAt < 0) {
            EXPECT_EQ(answer.value("code", 0), japi::kReceiptNotAsBuilt) << answer.dump();
            EXPECT_TRUE(all(0xFF45).empty()) << "never closed";
            EXPECT_EQ(all(0x88).size(), 1u) << "cancelled";
            EXPECT_TRUE(state.closedReceipts.empty());
            EXPECT_FALSE(state.receiptOpen());
            continue;
        }
        ASSERT_TRUE(answer.contains("fiscalParams")) << answer.dump();
        ASSERT_EQ(state.closedReceipts.size(), 1u);
        const auto &receipt = state.closedReceipts[0];
        EXPECT_EQ(receipt.operations.size(), 3u);
        for (const auto &line : receipt.operations)
            EXPECT_EQ(line.sum, 4996u) << "the register rounds every line";
        EXPECT_EQ(receipt.total, 14988u) << "the register's sum of the lines";
        // The customer hands over 150 for 149.88. The payment is sent as given, not reduced to the
        // sum due.
        EXPECT_EQ(all(0xFF45).at(0).field("sum1"), "15000");
        // The sum closed: the register's less the rounding it was given.
        EXPECT_EQ(all(0xFF45).at(0).field("rounding"), row.rounding);
        // The answer gives the closed sum, not the caller's total: 149.88 where the caller said
        // 149.89.
        EXPECT_EQ(answer["fiscalParams"]["total"], static_cast<double>(row.closedAt) / 100.0);
        EXPECT_TRUE(all(0x88).empty());
    }
}

TEST_F(JapiReceipts, AMarkedPositionIsCheckedBeforeItsLineAndBoundAfterIt)
{
    // Prepares what the register replies to the marking check, so that the check succeeds and its
    // result reaches the answer.
    start([](kktemu::State &s) {
        s.marking.localResult = 1;
        s.marking.markingType = 4;
        s.marking.checkTail = {0x02, 0x00, 0x0F};
    });
    // The literal is split after \x1d because a hex escape takes every hex digit that follows;
    // "93ABCD" would otherwise become part of it.
    const std::string mark = "0104601234567890215abcdefghijkl\x1d"
                             "93ABCD";
    const Json marked = withKeys(position("Tea", 1),
                                 {{"paymentObject", "commodityWithMarking"},
                                  {"imcParams",
                                   {{"imc", base64Of(mark)}, {"imcModeProcessing", 0},
                                    {"itemEstimatedStatus", "itemPieceSold"}}}});
    const Json answer =
        Json::parse(run(sale({{"items", {marked}}, {"payments", {{{"type", "cash"}, {"sum", 1}}}},
                              {"validateMarkingCodes", true}})));
    std::vector<std::uint16_t> marking;
    // Keeps the four marking and line commands in order and ignores the rest, so that unrelated
    // polls do not disturb the comparison.
    for (const auto code : codesOf(*emu))
        if (code == 0xFF61 || code == 0xFF69 || code == 0xFF46 || code == 0xFF67)
            marking.push_back(code);
    EXPECT_EQ(marking, (std::vector<std::uint16_t>{0xFF61, 0xFF69, 0xFF46, 0xFF67}));
    ASSERT_EQ(answer["validateMarks"].size(), 1u) << answer.dump();
    EXPECT_EQ(answer["validateMarks"][0]["driverError"]["code"], 0);
    EXPECT_EQ(answer["validateMarks"][0]["offlineValidation"]["fmCheckResult"], true);
    EXPECT_TRUE(answer.contains("fiscalParams"));

    // Without the flag the code is bound but not checked, and no marks are
    // answered.
    emu->clearLog();
    // Same position, no flag: the line and the binding still happen, just the check and its
    // results drop out.
    const Json unchecked = Json::parse(run(sale({{"items", {marked}}, {"payments", {{{"type", "cash"}, {"sum", 1}}}}})));
    EXPECT_TRUE(all(0xFF61).empty());
    EXPECT_EQ(all(0xFF67).size(), 1u);
    EXPECT_FALSE(unchecked.contains("validateMarks"));
}

TEST_F(JapiReceipts, WarningsAndMarksJoinTheAnswerWhenDue)
{
    // Submode 1 is what makes the answer carry the notPrinted warning; the receipt itself closes
    // and returns its fiscal data.
    start([](kktemu::State &s) { s.subMode = 1; });
    const Json answer = Json::parse(run(sale({{"validateMarkingCodes", true}})));
    EXPECT_EQ(answer["warnings"].dump(), R"({"notPrinted":true})");
    // Validation was asked for but no position is marked, so the list is present and empty.
    // Without the flag the key is absent.
    EXPECT_EQ(answer["validateMarks"].dump(), "[]");
    EXPECT_TRUE(answer.contains("fiscalParams"));
    EXPECT_FALSE(answer.contains("status"));
}

TEST_F(JapiReceipts, AFailureAfterTheOpeningCancelsTheReceipt)
{
    struct Case
    {
        const char *name;
        Json task;
        std::function<void(kktemu::Emulator &)> arm;
        const char *answer;
    };
    // The failures come in the order of a receipt's life, from its first tag to the closing. Some
    // are refusals scripted on the register, others are items the driver rejects itself, and one
    // is an exception thrown in the middle of the list. All have to end in a cancelled receipt.
    const Case cases[] = {
        {"tag refused", sale({{"paymentsPlace", "Kitchen"}}),
         [](kktemu::Emulator &e) { e.script(0xFF0C, {Scripted::code(2)}); },
         R"({"code":2,"message":"failed to write tag 1187","status":"failed"})"},
        {"subtotal refused", sale(), [](kktemu::Emulator &e) { e.script(0x89, {Scripted::code(80)}); },
         R"({"code":80,"message":"CheckSubTotal is failed","status":"failed"})"},
        {"time zone refused", sale({{"timeZone", "3"}}),
         [](kktemu::Emulator &e) { e.script(0xFF0C, {Scripted::code(2)}); },
         R"({"code":2,"message":"tag write is failed 1011","status":"failed"})"},
        {"pre items", sale({{"preItems", {{{"text", "no type"}}}}}), {},
         R"({"code":32769,"message":"failed to print preItems","status":"failed"})"},
        {"line refused", sale({{"items", {position("Tea", 1)}}}),
         [](kktemu::Emulator &e) { e.script(0xFF46, {Scripted::code(1)}); },
         R"({"code":1,"message":"failed to print positions","status":"failed"})"},
        {"product code of the wrong kind",
         sale({{"items", {withKeys(position("Tea", 1), {{"productCodes", {{"codes", {{"ean13", 4601234567890}}}}}}), position("Tea", 1)}}}),
         {}, kSystemError},
        {"post items", sale({{"postItems", {{{"type", "text"}, {"text", "Thanks"}}, {{"text", "no type"}}}}}), {},
         R"({"code":32769,"message":"failed print postItems","status":"failed"})"},
        {"closing refused", sale(), [](kktemu::Emulator &e) { e.script(0xFF45, {Scripted::code(69)}); },
         R"({"code":69,"message":"FNCloseCheckEx is failed","status":"failed"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // Cases that need no register fault leave the function empty, and calling an empty
        // std::function throws.
        if (c.arm)
            c.arm(*emu);
        EXPECT_EQ(run(c.task), c.answer);
        const auto codes = codesOf(*emu);
        // The search for the cancel begins at the opening, so a cancel sent before it would not
        // count.
        const auto open = std::find(codes.begin(), codes.end(), 0x8D);
        ASSERT_NE(open, codes.end());
        EXPECT_TRUE(std::find(open, codes.end(), 0x88) != codes.end()) << "cancelled";
        // Zero for the cases that fail earlier, one for the refused closing: a refusal is not
        // tried again.
        EXPECT_LE(emu->commandCount(0xFF45), 1u);
        EXPECT_FALSE(emu->state().receiptOpen());
    }
}

// The register closes the receipt but the connection drops during the answer. Repeating the
// command or cancelling would both be wrong now, so the outcome is read from the register and a
// warning tells the caller how it was learnt.
TEST_F(JapiReceipts, AClosingWhoseAnswerIsLostIsReadBackFromTheRegister)
{
    start();
    emu->setFaultFor(0xFF45, Fault::CloseMidAnswer, 1);
    const Json answer = Json::parse(run(sale({{"items", {position("Tea", 19.99)}},
                                              {"payments", {{{"type", "cash"}, {"sum", 20}}}}})));
    ASSERT_EQ(emu->state().closedReceipts.size(), 1u);
    const auto receipt = emu->state().closedReceipts[0];
    EXPECT_EQ(emu->commandCount(0xFF45), 1u);
    EXPECT_TRUE(all(0x88).empty()) << "the register closed it: nothing to cancel";
    EXPECT_EQ(answer["warnings"].dump(), R"({"answerLost":true})");
    EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], receipt.documentNumber);
    // The sum is the receipt's 19.99, not the 20 paid in cash.
    EXPECT_EQ(answer["fiscalParams"]["total"], 19.99);
    EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], 7);
    EXPECT_EQ(answer["fiscalParams"]["fiscalReceiptNumber"], 4);
    EXPECT_FALSE(answer.contains("status"));
}

TEST_F(JapiReceipts, AReceiptThatCannotBeOpenedSendsNothingMore)
{
    start([](kktemu::State &s) { s.mode = kktemu::ModeShiftClosed; });
    const Json answer = Json::parse(run(sale()));
    EXPECT_EQ(answer["message"], "OpenCheck is failed");
    // The register's own code is passed on, with the name of the failed step as the message.
    EXPECT_EQ(answer["code"], 61);
    EXPECT_EQ(all(0x8D).size(), 1u);
    EXPECT_TRUE(all(0x88).empty()) << "nothing was opened, so nothing is cancelled";
    EXPECT_TRUE(all(0xFF0C).empty());
}

TEST_F(JapiReceipts, AClosedReceiptAnswersSuccessWhenTheShiftReadFails)
{
    start();
    // The read of the shift fails after the receipt is closed. An error here would make a
    // completed sale look failed, so the answer keeps the data it has and leaves out the two
    // numbers that came from this read.
    emu->script(0xFF40, {Scripted::code(2)});
    const Json answer = Json::parse(run(sale()));
    const auto receipt = emu->state().closedReceipts.at(0);
    const Json params = answer["fiscalParams"];
    EXPECT_EQ(params["fiscalDocumentNumber"], receipt.documentNumber);
    EXPECT_EQ(params["fiscalDocumentSign"], std::to_string(receipt.fiscalSign));
    EXPECT_FALSE(params.contains("shiftNumber"));
    EXPECT_FALSE(params.contains("fiscalReceiptNumber"));
    EXPECT_FALSE(answer.contains("status"));
    EXPECT_TRUE(all(0x88).empty());
}

// The counterpart of sale(): without requisites, so a test sees just the tags that it asks for
// itself.
Json correction(const Json &extra = Json::object())
{
    return withKeys({{"type", "sellCorrection"}, {"password", 30}, {"items", {position("Free", 0)}},
                     {"payments", {{{"type", "cash"}, {"sum", 0}}}}},
                    extra);
}

TEST_F(JapiReceipts, ACorrectionCarriesItsRequisitesAndAnswersLikeASale)
{
    start();
    const Json answer = Json::parse(run(correction({{"type", "buyReturnCorrection"},
                                                    {"correctionType", "instruction"},
                                                    {"correctionBaseDate", "2024.03.15"},
                                                    {"correctionBaseNumber", "N-15"},
                                                    {"operator", {{"name", "Cook"}}},
                                                    {"validateMarkingCodes", true},
                                                    {"items", {position("Tea", 50.5)}},
                                                    {"payments", {{{"type", "cash"}, {"sum", 50.5}}}},
                                                    {"total", 50.5}})));
    // A correction's opening sets bit 0x80 on top of the receipt type, here 3 for a buy return.
    // The calculation sign on the lines is one more than the type: 4 here, 1 for a sale of type 0.
    EXPECT_EQ(payloadOf(all(0x8D).at(0)), bytes({0x83}));
    ASSERT_EQ(all(0xFF46).size(), 1u);
    EXPECT_EQ(all(0xFF46)[0].field("type"), "4") << "a buy return's lines carry calculation sign 4";
    EXPECT_TRUE(all(0xFF61).empty()) << "corrections check no marking codes";
    const auto tags = all(0xFF0C);
    // Correction type, base number, base date, then the operator; the order is fixed and does not
    // follow the keys of the task.
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(payloadOf(tags[0]), tlvBlock(1173, {1}));
    EXPECT_EQ(payloadOf(tags[1]), tlvBlock(1179, bytesOf("N-15")));
    // Midnight UTC of 2024.03.15 as a four-byte Unix time, lowest byte first: 0x65F38F80 is sent
    // as 80 8F F3 65.
    EXPECT_EQ(payloadOf(tags[2]), tlvBlock(1178, {0x80, 0x8F, 0xF3, 0x65})) << "1710460800";
    EXPECT_EQ(payloadOf(tags[3]), tlvBlock(1021, bytesOf("Cook")));
    const auto receipt = emu->state().closedReceipts.at(0);
    EXPECT_TRUE(receipt.correction);
    EXPECT_EQ(receipt.type, kktemu::BuyReturn);
    EXPECT_EQ(answer["fiscalParams"]["fiscalDocumentNumber"], receipt.documentNumber);
    EXPECT_EQ(answer["fiscalParams"]["total"], 50.5);
    EXPECT_EQ(answer["fiscalParams"]["shiftNumber"], 7);
    EXPECT_FALSE(answer.contains("validateMarks"));

    // "self" is 0; another word sends no 1173.
    for (const auto &[word, sent] : std::vector<std::pair<const char *, bool>>{{"self", true}, {"Instruction", false}}) {
        emu->clearLog();
        run(correction({{"correctionType", word}}));
        const auto sentTags = all(0xFF0C);
        // The emptiness test has to come first, as the unknown word sends no tag and there is no
        // element 0 to read.
        EXPECT_EQ(!sentTags.empty() && payloadOf(sentTags[0]) == tlvBlock(1173, {0}), sent) << word;
        EXPECT_EQ(sentTags.size(), sent ? 1u : 0u);
    }
}

TEST_F(JapiReceipts, CorrectionChecksAndFailures)
{
    start();
    // Both faults are present, and the password is reported: a correction checks it before the
    // rates, the reverse of a sale.
    EXPECT_EQ(run({{"type", "sellCorrection"},
                   {"taxes", {{{"type", "vat20"}, {"sum", 10}}, {{"type", "vat22"}, {"sum", 5}}}}}),
              R"({"code":32769,"message":"no password found","status":"failed"})");
    EXPECT_EQ(run({{"type", "sellCorrection"},
                   {"password", 30},
                   {"taxes", {{{"type", "vat20"}, {"sum", 10}}, {{"type", "vat22"}, {"sum", 5}}}}}),
              R"({"code":32769,"message":"NDS should be either 20 or 22","status":"failed"})");
    kkt_driver::classic_interface ci;
    // Plain types are refused here just as correction types are refused by the sale handler, again
    // without a connection.
    EXPECT_EQ(japi::sellCorrection(ci, Json{{"type", "sell"}, {"password", 30}}).dump(),
              R"({"code":32769,"message":"invalid or missing type","status":"failed"})");
    EXPECT_TRUE(all(0x8D).empty());

    // 20 %: the plain opening; 22 %: the one that sets the rate mode.
    run(correction({{"taxes", {{{"type", "vat20"}, {"sum", 10}}}}}));
    // Holds for both corrections: the same tax sum of 10 goes into the first tax field, and only
    // the opening differs.
    EXPECT_FALSE(wroteNds20Mode());
    EXPECT_EQ(all(0xFF45).at(0).field("taxValue1"), "1000");
    emu->clearLog();
    run(correction({{"taxes", {{{"type", "vat22"}, {"sum", 10}}}}}));
    EXPECT_TRUE(wroteNds20Mode());
    EXPECT_EQ(all(0xFF45).at(0).field("taxValue1"), "1000");

    // A correction date of another form is refused before the opening.
    emu->clearLog();
    // The form is year, month, day with dots. The last date has that form but lies before 1970, so
    // its Unix time would be negative.
    for (const char *date : {"15.03.2024", "2024-03-15", "1969.12.31"}) {
        EXPECT_EQ(run(correction({{"correctionBaseDate", date}})),
                  R"({"code":32769,"message":"failed to write tag 1178","status":"failed"})")
            << date;
    }
    // Though the message speaks of writing a tag, the date is checked first and no receipt is
    // opened, so there is nothing to cancel.
    EXPECT_TRUE(all(0x8D).empty());

    emu->clearLog();
    // When the opening itself is refused, the register's code is answered and no cancel is sent.
    emu->script(0x8D, {Scripted::code(79)});
    EXPECT_EQ(run(correction()), R"({"code":79,"message":"failed to begin correction receipt","status":"failed"})");
    EXPECT_TRUE(all(0x88).empty());

    emu->clearLog();
    // The pre item is valid and the post item is not, so the failure falls after the opening and
    // before the closing.
    EXPECT_EQ(run(correction({{"preItems", {{{"type", "text"}, {"text", "Correction"}}}},
                              {"postItems", {{{"text", "no type"}}}}})),
              R"({"code":32769,"message":"failed to print postItems","status":"failed"})");
    EXPECT_EQ(all(0x2F).size(), 1u) << "the pre items printed";
    EXPECT_EQ(all(0x88).size(), 1u);
    EXPECT_TRUE(all(0xFF45).empty());

    emu->clearLog();
    // The base number is the one tag in this task, so the scripted refusal hits 1179. The receipt
    // is open by then and has to be cancelled.
    emu->script(0xFF0C, {Scripted::code(2)});
    EXPECT_EQ(run(correction({{"correctionBaseNumber", "N-15"}})),
              R"({"code":2,"message":"failed to write tag 1179","status":"failed"})");
    EXPECT_EQ(all(0x88).size(), 1u);
    EXPECT_FALSE(emu->state().receiptOpen());
}

} // namespace
