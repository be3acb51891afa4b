// The marking-code tasks against the register emulator: the checks of one
// or more items with their answers, the items' own errors, the errors that
// end a task, the check framed by the register's server setting, and the
// decision on the checked code.

#include "japitest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace japitest;
using hostbytes::bytes;
using hostbytes::cat;

// The whole reply of a task ended by an error: one bare object, even for validateMarks, whose
// normal answer is a list. Results of items checked before the failing one do not appear in it.
constexpr const char *kSystemError = R"({"code":32775,"message":"system error","status":"failed"})";

// The check result the emulator's answer below gives.
constexpr const char *kCheckedItem =
    R"({"driverError":{"code":0},"offlineValidation":{"fmCheck":true,"fmCheckErrorReason":"checked",)"
    R"("fmCheckResult":true},"onlineValidation":{"imcType":"imcFmVerifyCode44","itemInfoCheckResult":)"
    R"({"ecrStandAloneFlag":false,"imcCheckFlag":true,"imcCheckResult":true,"imcEstimatedStatusCorrect":true,)"
    R"("imcStatusInfo":true}}})";

// The default "QUJD" is base64 for the bytes A B C, which the payload checks below look for. The
// item comes back by value, so a test can erase or change keys without touching another item.
Json item(const std::string &imc = "QUJD")
{
    return Json{{"imc", imc}, {"imcModeProcessing", 0}, {"itemEstimatedStatus", "itemPieceSold"}};
}

// Tests call start() first and then compare exact command lists, so a marking command added to a
// task, dropped from it or moved shows up as a failure. Calling start() again inside a test gives
// the next case a fresh register state.
class JapiMarking : public EmulatorTest
{
protected:
    // A configured emulator whose check answers "checked, code of 44
    // characters verified by the FN" with server status 0x0F.
    void start(const std::function<void(kktemu::State &)> &change = {})
    {
        // The caller's change runs after these defaults, so a test can override any of them or set
        // up other state such as table 19.
        startConfigured([&](kktemu::State &s) {
            s.marking.localResult = 1;
            s.marking.localError = 0;
            s.marking.markingType = 4;
            // The last byte, 0x0F, has its four low bits set, in step with the four true flags of
            // onlineValidation in kCheckedItem. Changing the tail means changing that expected
            // text too.
            s.marking.checkTail = {0x02, 0x00, 0x0F};
            if (change)
                change(s);
        });
    }

    // The codes of the marking commands and of the reads and writes of
    // table 19, in order.
    std::vector<std::uint16_t> markingCodes() const
    {
        std::vector<std::uint16_t> out;
        for (const auto &e : commandsOf(*emu)) {
            // The table filter keeps reads (0x1F) and writes (0x1E) of other tables out of the
            // list; otherwise the exact comparisons would depend on unrelated table traffic.
            const bool table19 = (e.code == 0x1E || e.code == 0x1F) && e.field("table") == "19";
            if (table19 || e.code == 0xFF61 || e.code == 0xFF69)
                out.push_back(e.code);
        }
        return out;
    }
};

TEST_F(JapiMarking, ValidateMarksChecksAndAcceptsEachItem)
{
    start();
    // The inner braces around item() make a JSON list of one. A bare item would be an object, for
    // which the task answers "[]".
    EXPECT_EQ(run({{"type", "validateMarks"}, {"params", {item()}}}), std::string("[") + kCheckedItem + "]");
    const auto checks = all(0xFF61);
    ASSERT_EQ(checks.size(), 1u);
    // Status 1, mode 0, the code's length, no tags, then A B C.
    EXPECT_EQ(payloadOf(checks[0]), bytes({1, 0, 3, 0, 0x41, 0x42, 0x43}));
    // The accept must follow the check. Its payload byte 1 means accept; declining sends 0, as the
    // recorded decisions in the last test show.
    EXPECT_EQ(markingCodes(), (std::vector<std::uint16_t>{0xFF61, 0xFF69}));
    EXPECT_EQ(payloadOf(all(0xFF69).at(0)), bytes({1}));

    // A register that gave no server status has verified nothing.
    emu->update([](kktemu::State &s) {
        // This changes the running emulator without a new start(), so the same configuration now
        // meets a different check answer. The driver code stays 0: a negative verification is
        // still a successful check.
        s.marking.checkTail = {0x00};
        s.marking.localResult = 2;
        s.marking.localError = 7;
        s.marking.markingType = 9;
    });
    EXPECT_EQ(run({{"type", "validateMarks"}, {"params", {item()}}}),
              R"([{"driverError":{"code":0},"offlineValidation":{"fmCheck":true,"fmCheckErrorReason":"other",)"
              R"("fmCheckResult":false},"onlineValidation":{"itemInfoCheckResult":{"ecrStandAloneFlag":false,)"
              R"("imcCheckFlag":false,"imcCheckResult":false,"imcEstimatedStatusCorrect":false,)"
              R"("imcStatusInfo":false}}}])");
}

TEST_F(JapiMarking, AnItemsErrorIsItsOwnAndTheNextItemIsStillChecked)
{
    start();
    // With no earlier item to supply a status, a missing one gives -8 instead of the 32769 that
    // the other bad keys give.
    Json noStatus = item();
    noStatus.erase("itemEstimatedStatus");
    EXPECT_EQ(run({{"type", "validateMarks"}, {"params", {noStatus}}}), R"([{"driverError":{"code":-8}}])");
    EXPECT_TRUE(all(0xFF61).empty()) << "nothing is sent for a status the register cannot take";

    struct Case
    {
        const char *name;
        std::function<void(Json &)> change;
    };
    // Each of these spoils one key and costs just that item its result. The line between this
    // group and the task-ending errors is fine: a mode of "abc" belongs here, while a fraction of
    // "x/2" ends the whole task.
    const Case cases[] = {
        {"no imc", [](Json &i) { i.erase("imc"); }},
        {"empty imc", [](Json &i) { i["imc"] = ""; }},
        {"imc of padding only", [](Json &i) { i["imc"] = "===="; }},
        {"no mode", [](Json &i) { i.erase("imcModeProcessing"); }},
        {"negative mode", [](Json &i) { i["imcModeProcessing"] = -1; }},
        {"mode that is no number", [](Json &i) { i["imcModeProcessing"] = "abc"; }},
        {"fraction of three pieces", [](Json &i) { i["itemFractionalAmount"] = "1/2/3"; }},
        {"fraction with an empty piece", [](Json &i) { i["itemFractionalAmount"] = "1//2"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emu->clearLog();
        Json bad = item();
        c.change(bad);
        // The bad item goes first, so the good result after it proves that the loop went on.
        // Results keep the order of the items, one entry for each.
        EXPECT_EQ(run({{"type", "validateMarks"}, {"params", {bad, item()}}}),
                  std::string(R"([{"driverError":{"code":32769}},)") + kCheckedItem + "]");
        // One check for two items: the bad one was rejected before its check was sent.
        EXPECT_EQ(all(0xFF61).size(), 1u);
    }
}

TEST_F(JapiMarking, TheItemsKeysReachTheCheck)
{
    start();
    // "QUI=" and "QUI" both decode to A B, so both payloads carry length 2: the padding may be
    // left out.
    Json first = item("QUI=");
    // The trailing slash is accepted and the value is read as 1/2, unlike "1/2/3" and "1//2",
    // which are refused.
    first["itemFractionalAmount"] = "1/2/";
    first["itemUnits"] = "kilogram";
    first["itemQuantity"] = 2.7;
    Json second = item("QUI");
    second["itemEstimatedStatus"] = "ItemPieceSold"; // not a status name: the first item's stays
    ASSERT_EQ(run({{"type", "validateMarks"}, {"params", {first, second}}}),
              std::string("[") + kCheckedItem + "," + kCheckedItem + "]");
    const auto checks = all(0xFF61);
    ASSERT_EQ(checks.size(), 2u);
    // Kilogram (2108), quantity 1 for a fraction (1023), the fraction 1/2 (1291).
    const Bytes tags = bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x04, 0x00, 0x06, 0x40, 0x42, 0x0F,
                              0x0B, 0x05, 0x0A, 0x00, 0x0D, 0x05, 0x01, 0x00, 0x01, 0x0E, 0x05, 0x01, 0x00, 0x02});
    // The fourth byte is the length of the tag block. Taking it from tags.size() keeps it right
    // when the expected tags change.
    EXPECT_EQ(payloadOf(checks[0]),
              cat(bytes({1, 0, 2, static_cast<int>(tags.size()), 0x41, 0x42}), tags));
    // The second item gives no fraction and nothing else: the first item's
    // status, unit and quantity (2.7 read as the integer 2) stay.
    const Bytes secondTags = bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x04, 0x00, 0x06, 0x80, 0x84, 0x1E});
    EXPECT_EQ(payloadOf(checks[1]),
              cat(bytes({1, 0, 2, static_cast<int>(secondTags.size()), 0x41, 0x42}), secondTags));
}

TEST_F(JapiMarking, ErrorsThatEndTheWholeTask)
{
    start();
    struct Case
    {
        const char *name;
        std::function<void(Json &)> change;
    };
    // "QUJDQ" fails because its one leftover character holds just six bits, too few for a byte;
    // the three characters of "QUI" hold enough for two.
    const Case cases[] = {
        {"a character outside base64", [](Json &i) { i["imc"] = "Q*JD"; }},
        {"a non-ASCII character", [](Json &i) { i["imc"] = "QUJ\xD0\x96"; }},
        {"one character after whole groups", [](Json &i) { i["imc"] = "QUJDQ"; }},
        {"a fraction piece that is no number", [](Json &i) { i["itemFractionalAmount"] = "x/2"; }},
        {"an object where text is read", [](Json &i) { i["itemUnits"] = Json::object(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json bad = item();
        c.change(bad);
        // The good item stands first here, yet its result is missing from the reply: the error
        // replaces the list.
        EXPECT_EQ(run({{"type", "validateMarks"}, {"params", {item(), bad}}}), kSystemError);
    }

    // "params" that are no list check nothing.
    emu->clearLog();
    EXPECT_EQ(run({{"type", "validateMarks"}, {"params", item()}}), "[]");
    EXPECT_EQ(run({{"type", "validateMarks"}, {"params", Json::array()}}), "[]");
    EXPECT_EQ(run({{"type", "validateMarks"}}), "[]");
    EXPECT_TRUE(all(0xFF61).empty());
}

TEST_F(JapiMarking, BeginValidationChecksWithoutAccepting)
{
    start();
    EXPECT_EQ(run({{"type", "beginMarkingCodeValidation"}}),
              R"({"code":32769,"message":"No data provided","status":"failed"})");
    EXPECT_EQ(run({{"type", "beginMarkingCodeValidation"}, {"params", nullptr}}),
              R"({"code":32769,"message":"No data provided","status":"failed"})");

    emu->clearLog();
    Json params = item();
    params["notSendToServer"] = 1; // only true or "true" count
    // The result is a bare object, not a list of one, and no 0xFF69 follows: the decision is left
    // to acceptMarkingCode or declineMarkingCode.
    EXPECT_EQ(run({{"type", "beginMarkingCodeValidation"}, {"params", params}}), kCheckedItem);
    EXPECT_EQ(markingCodes(), (std::vector<std::uint16_t>{0xFF61}));
}

TEST_F(JapiMarking, NotSendToServerSwitchesTheRegistersSettingOffForTheCheck)
{
    for (const Json flag : {Json(true), Json("true")}) {
        SCOPED_TRACE(flag.dump());
        start([](kktemu::State &s) { s.setNumber(kktemu::kServersTable, 1, 8, 60); });
        Json params = item();
        params["notSendToServer"] = flag;
        EXPECT_EQ(run({{"type", "beginMarkingCodeValidation"}, {"params", params}}), kCheckedItem);
        // The order matters: read the setting, write 0, check, write the old value back. Without
        // the first read there would be no value to restore.
        EXPECT_EQ(markingCodes(), (std::vector<std::uint16_t>{0x1F, 0x1E, 0xFF61, 0x1E}));
        const auto writes = all(0x1E);
        for (const auto &write : writes) {
            EXPECT_EQ(write.field("table"), "19");
            EXPECT_EQ(write.field("row"), "1");
            EXPECT_EQ(write.field("field"), "8");
        }
        EXPECT_EQ(writes.at(0).field("value"), "0");
        EXPECT_EQ(writes.at(1).field("value"), "60");
        EXPECT_EQ(emu->state().number(kktemu::kServersTable, 1, 8), 60u);
    }

    // A task that ends by an error still gives the setting back.
    start([](kktemu::State &s) { s.setNumber(kktemu::kServersTable, 1, 8, 45); });
    // The bad base64 is met after the setting was switched off, so the log shows both writes and
    // no check. Using 45 instead of 60 shows that the restored value is the one read, not a
    // constant.
    Json bad = item("Q*JD");
    bad["notSendToServer"] = true;
    EXPECT_EQ(run({{"type", "beginMarkingCodeValidation"}, {"params", bad}}), kSystemError);
    EXPECT_EQ(markingCodes(), (std::vector<std::uint16_t>{0x1F, 0x1E, 0x1E}));
    EXPECT_EQ(all(0x1E).back().field("value"), "45");
    EXPECT_EQ(emu->state().number(kktemu::kServersTable, 1, 8), 45u);
}

TEST_F(JapiMarking, AcceptAndDeclineTheCheckedCode)
{
    start();
    constexpr const char *kAccepted =
        R"({"itemInfoCheckResult":{"ecrStandAloneFlag":false,"imcCheckFlag":false,"imcCheckResult":false,)"
        R"("imcEstimatedStatusCorrect":false,"imcStatusInfo":false}})";
    // The password is taken as a number or as text. Both tasks give the same answer, so the
    // decisions recorded by the register are what tells accepting from declining.
    EXPECT_EQ(run({{"type", "acceptMarkingCode"}, {"password", 1}}), kAccepted);
    EXPECT_EQ(run({{"type", "declineMarkingCode"}, {"password", "1"}}), kAccepted);
    EXPECT_EQ(emu->state().marking.decisions, (std::vector<std::uint8_t>{1, 0}));

    for (const char *type : {"acceptMarkingCode", "declineMarkingCode"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(run({{"type", type}}), R"({"code":32769,"message":"no password found","status":"failed"})");
        EXPECT_EQ(run({{"type", type}, {"password", -3}}),
                  R"({"code":32769,"message":"no password found","status":"failed"})");
        // The register refuses with 0x7E, which the answer reports in decimal as 126. Declining
        // gives the same "accept" message.
        emu->script(0xFF69, {kktemu::Scripted::code(0x7E)});
        EXPECT_EQ(run({{"type", type}, {"password", 1}}),
                  R"({"code":126,"message":"Marking code accept is failed","status":"failed"})");
    }
    // Still the two decisions from the start of the test: neither the calls without a valid
    // password nor the refused commands added one.
    EXPECT_EQ(emu->state().marking.decisions.size(), 2u);
}

} // namespace
