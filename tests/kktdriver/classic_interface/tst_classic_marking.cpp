// Marking codes against the register emulator: the fiscal storage's check
// with the item's quantity tags, the answer's server fields, acceptance, the
// binding of a code to an item, and the online check against an HTTPS
// responder that plays the marking system's hosts (test CA, 127.0.0.1).

#include "classictest.h"
#include "httpsresponder.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

namespace {

using classictest::Bytes;
using classictest::Connected;
using hostbytes::bytes;
using hostbytes::cat;
using kkttest::HttpsResponder;

// Follows a marking code through check (0xFF61), decision (0xFF69) and binding (0xFF67). The
// fixture adds two HTTPS responders to the emulated register: one names the host to use, the other
// answers the online check. FNCheckItemBarcode2 asks the register first and then, if CrptCheck is
// on, the online service. A parsed answer is kept in markingCodes, where FNSendItemBarcode looks
// it up before binding, until the receipt closes. Connecting builds a new emulator and interface,
// so properties must be set after it.
constexpr const char *kInfo = "/api/v4/true-api/cdn/info";
constexpr const char *kHealth = "/api/v4/true-api/cdn/health/check";
constexpr const char *kCheck = "/api/v4/true-api/codes/check";
// Goes out as the x-api-key header. Tests search the captured log for it and expect no match, so
// the text has to be one that nothing else would log.
constexpr const char *kToken = "crpt-token-5e0c1d-must-not-be-logged";
constexpr const char *kCode = "010460043993125621JgXJ5.T";
// Written to the register's table on connecting and expected back as fiscalDriveNumber in the
// online request.
constexpr const char *kFsSerial = "9999078900012345";

Bytes textBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// A codes-check answer about kCode with the given flags.
std::string checkAnswer(bool sold)
{
    // Doubled braces are fmt's escape for single ones. The remaining flags are fixed at values
    // that allow a sale, so "sold" alone decides between refusal and acceptance.
    return fmt::format(R"({{"code":0,"codes":[{{"cis":"{}","found":true,"utilised":true,"verified":true,)"
                       R"("sold":{},"isBlocked":false,"realizable":true,"groupIds":[1]}}]}})",
                       kCode, sold ? "true" : "false");
}

// connectForMarking may run several times in one test. A further call replaces the emulator and
// the interface, which drops the online settings too, while the two responders and their request
// counts live on for the whole test.
class ClassicMarking : public Connected
{
protected:
    // Connected, with the fiscal storage's serial in its table and the
    // marking code as BarCode, an item status the register takes.
    void connectForMarking(const std::function<void(kktemu::State &)> &prepare = {})
    {
        // The serial is written first, so a caller's prepare can still overwrite it.
        connect([&](kktemu::State &s) {
            s.setText(kktemu::kFsTable, 1, 4, kFsSerial);
            if (prepare)
                prepare(s);
        });
        // These belong to the interface object that connect has just created; set earlier they
        // would be lost with the old one.
        ci->Set_BarCode(kCode);
        ci->Set_ItemStatus(1);
    }

    // The online check switched on, against `list` naming `host`.
    void useMarkingSystem(const std::string &token = kToken)
    {
        // The second responder's address is known only at run time, so it is put into the first
        // one's reply here.
        list.setReply(kInfo, {200, fmt::format(R"({{"code":0,"hosts":[{{"host":"{}"}}]}})", host.uri())});
        host.setReply(kHealth, {200, R"({"code":0})"});
        // By default the code is reported as already sold; a test that wants it sellable replaces
        // this reply.
        host.setReply(kCheck, {200, checkAnswer(true)});
        impl().CrptCheck.set(true);
        impl().CrptToken.set(token);
        impl().CrptCdnListUrl.set(list.uri());
        // The responders' certificates come from the test CA, so the client has to be told to
        // trust it.
        impl().CrptExchangeCaCertPath.set(kkttest::testCertPath("ca.crt"));
    }

    // The fields of the last FF61 after its code: status, mode, the two
    // lengths, the code and the item's tags.
    Bytes checkPayload() { return payload(last(0xFF61)); }

    // Separate responders let a test count list requests and code checks independently.
    HttpsResponder list;
    HttpsResponder host;
};

// Compares the complete request, so a wrong length, a missing tag or a changed tag order shows up.
TEST_F(ClassicMarking, TheItemsQuantityTagsGoWithTheCode)
{
    struct Case
    {
        const char *name;
        int unit;
        double quantity;
        bool fraction;
        Bytes tlv;
    };
    // 2108 is 3C 08, 1023 FF 03, 1291 0B 05, 1293 0D 05, 1294 0E 05.
    const Bytes fraction = bytes({0x0B, 0x05, 0x0A, 0x00, 0x0D, 0x05, 0x01, 0x00, 0x03, 0x0E, 0x05, 0x01, 0x00, 0x04});
    // Without a unit the quantity is not sent, even if it is 2.5; a fraction is sent either way.
    // The quantity travels in millionths: 2.5 becomes 2500000 and 0.0000005 is rounded up to 1.
    // With both a unit and a fraction the quantity is sent as one, whatever the property says,
    // here 7.
    const Case cases[] = {
        {"no unit, no fraction", 0, 2.5, false, {}},
        {"no unit, fraction", 0, 2.5, true, fraction},
        {"kilogram 2.5", 11, 2.5, false,
         bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x04, 0x00, 0x06, 0xA0, 0x25, 0x26})},
        {"half a millionth rounds up", 11, 0.0000005, false,
         bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x02, 0x00, 0x06, 0x01})},
        {"largest quantity", 11, 999999.999999, false,
         bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x06, 0x00, 0x06, 0xFF, 0x0F, 0xA5, 0xD4, 0xE8})},
        {"a fraction counts as one", 11, 7, true,
         cat(bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x04, 0x00, 0x06, 0x40, 0x42, 0x0F}), fraction)},
    };
    connectForMarking();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emu->clearLog();
        impl().MeasureUnit.set(c.unit);
        impl().Quantity.set(c.quantity);
        impl().DivisionalQuantity.set(c.fraction);
        // Set in the rounds without a fraction too, which shows that DivisionalQuantity alone
        // decides whether they are sent.
        impl().Numerator.set(3);
        impl().Denominator.set(4);
        ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
        // Four bytes precede the code: status, mode, code length and tag length. With the
        // 25-character kCode and no tags they are 1, 0, 25, 0.
        const Bytes expected =
            cat(cat(bytes({1, 0, static_cast<int>(std::string(kCode).size()), static_cast<int>(c.tlv.size())}),
                    textBytes(kCode)),
                c.tlv);
        EXPECT_EQ(checkPayload(), expected);
    }
}

// A row spoils one property of an otherwise valid request. The call must end with -8, name the
// property in the log and leave the register untouched.
TEST_F(ClassicMarking, PropertiesTheCommandCannotCarryAreRefusedBeforeAnythingIsSent)
{
    struct Case
    {
        const char *name;
        std::function<void(kkt_driver::classic_interface::Impl &)> change;
        const char *property;
    };
    // The values sit next to the limits: a million is just above the largest quantity,
    // 999999.999999, and the units -1 and 256 lie on either side of one byte. Status 255 is valid
    // while 254 is not.
    const Case cases[] = {
        {"quantity of a million", [](auto &i) { i.MeasureUnit.set(11); i.Quantity.set(1000000); }, "Quantity"},
        {"negative quantity", [](auto &i) { i.MeasureUnit.set(11); i.Quantity.set(-0.5); }, "Quantity"},
        {"unit 256", [](auto &i) { i.MeasureUnit.set(256); }, "MeasureUnit"},
        {"unit -1", [](auto &i) { i.MeasureUnit.set(-1); }, "MeasureUnit"},
        {"status 0", [](auto &i) { i.ItemStatus.set(0); }, "ItemStatus"},
        {"status 5", [](auto &i) { i.ItemStatus.set(5); }, "ItemStatus"},
        {"status 254", [](auto &i) { i.ItemStatus.set(254); }, "ItemStatus"},
        {"mode 1", [](auto &i) { i.CheckItemMode.set(1); }, "CheckItemMode"},
        {"code of 256 bytes", [](auto &i) { i.BarCode.set(std::string(256, 'A')); }, "BarCode"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh connection per row, so that the previous row's bad value cannot cause the
        // refusal.
        connectForMarking();
        kkttest::LogCapture capture;
        c.change(impl());
        EXPECT_EQ(ci->FNCheckItemBarcode2(), -8);
        // connect clears the command log at its end, so an empty list means that nothing was sent
        // since.
        EXPECT_TRUE(commands().empty());
        EXPECT_TRUE(capture.contains(c.property)) << capture.dump();
    }

    // The edges that pass (a code of 255 bytes needs the longer frames of
    // protocol 2).
    connect({}, kktemu::Protocol::V2);
    // This connection was made without connectForMarking, so status and code have to be set here.
    impl().ItemStatus.set(255);
    impl().BarCode.set(std::string(255, 'A'));
    EXPECT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(emu->state().marking.checkedCodes.back(), Bytes(255, 'A'));
    EXPECT_EQ(payload(last(0xFF61)).at(0), 255);
}

// A server field missing from the answer must read -1, because 0 is a genuine value: in the row
// "error and status" the error is 0, in "no server fields" it is -1.
TEST_F(ClassicMarking, TheFiscalStoragesAnswerFillsTheCheckResults)
{
    struct Case
    {
        const char *name;
        Bytes tail;
        int serverError;
        int serverStatus;
        Bytes tlv;
    };
    const Case cases[] = {
        {"no server fields", bytes({0x00}), -1, -1, {}},
        {"an error only", bytes({0x01, 0x11}), 0x11, -1, {}},
        {"an error that hides the status", bytes({0x02, 0x11}), 0x11, -1, {}},
        {"error and status", bytes({0x02, 0x00, 0x0F}), 0, 0x0F, {}},
        {"error 0x20 keeps its status but no data", bytes({0x03, 0x20, 0x05, 0xAA, 0xBB}), 0x20, 5, {}},
        {"the server's data", bytes({0x03, 0x00, 0x07, 0xAA, 0xBB}), 0, 7, bytes({0xAA, 0xBB})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connectForMarking([&](kktemu::State &s) {
            // Three different numbers, so that results stored in the wrong property would be
            // noticed.
            s.marking.localResult = 2;
            s.marking.localError = 3;
            s.marking.markingType = 5;
            s.marking.checkTail = c.tail;
        });
        // Gives the item tags of its own. TLVData must end up with the server's data or empty, so
        // tags left over from the request would fail the last check.
        impl().MeasureUnit.set(11);
        impl().Quantity.set(1);
        ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
        EXPECT_EQ(ci->Get_CheckItemLocalResult(), 2);
        EXPECT_EQ(ci->Get_CheckItemLocalError(), 3);
        EXPECT_EQ(ci->Get_MarkingType2(), 5);
        EXPECT_EQ(impl().KMServerErrorCode.get(), c.serverError);
        EXPECT_EQ(ci->Get_KMServerCheckingStatus(), c.serverStatus);
        EXPECT_EQ(ci->Get_TLVData(), c.tlv) << "the item's tags never stay in TLVData";
    }
}

// A success replaces TLVData with the server's data; after a refusal the tags built for the
// request remain there.
TEST_F(ClassicMarking, ARefusedCheckKeepsTheItemTagsAndReportsTheRegistersCode)
{
    connectForMarking();
    // A value that must not turn up: the results of a refused check are not to be taken over.
    emu->update([](kktemu::State &s) { s.marking.localResult = 9; });
    impl().MeasureUnit.set(11);
    impl().Quantity.set(1);
    // Set after connectForMarking, which has filled in a usable code; the empty one provokes the
    // refusal.
    impl().BarCode.set("");
    EXPECT_EQ(ci->FNCheckItemBarcode2(), 51);
    EXPECT_EQ(ci->Get_TLVData(),
              bytes({0x3C, 0x08, 0x01, 0x00, 0x0B, 0xFF, 0x03, 0x04, 0x00, 0x06, 0x40, 0x42, 0x0F}));
    EXPECT_NE(ci->Get_CheckItemLocalResult(), 9);
}

// The two accept methods differ in spelling but send the same decision, 1; declining sends 0.
TEST_F(ClassicMarking, AcceptanceAndDeclineSendTheirDecision)
{
    connectForMarking();
    kkttest::LogCapture capture;
    EXPECT_EQ(ci->FNAcceptMakringCode(), 0);
    EXPECT_EQ(ci->FNAcceptMarkingCode(), 0);
    EXPECT_EQ(ci->FNDeclineMarkingCode(), 0);
    EXPECT_EQ(emu->state().marking.decisions, (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(payload(all(0xFF69).at(0)), bytes({0x01}));
    // Entry and exit line of each call, under the name it was called by.
    EXPECT_EQ(capture.count("FNAcceptMakringCode()"), 2u) << capture.dump();
    EXPECT_TRUE(capture.contains("FNAcceptMakringCode() ok")) << capture.dump();
    // The search text is also contained in the exit line, so one call gives two matches.
    EXPECT_EQ(capture.count("FNAcceptMarkingCode()"), 2u) << capture.dump();

    // An error code from the register has to reach the caller unchanged.
    emu->script(0xFF69, {kktemu::Scripted::code(0x7E)});
    EXPECT_EQ(ci->FNDeclineMarkingCode(), 0x7E);
}

// Binds the same code twice, first without and then with MCOSUSign. That property lengthens the
// request by four bytes and makes the call read server fields from the answer.
TEST_F(ClassicMarking, SendingACodeBindsItToTheItem)
{
    connectForMarking([](kktemu::State &s) {
        s.marking.assignType = 0x5246;
        s.marking.assignTypeEx = 7;
        s.marking.assignExtended = {0x00, 0x00, 0x00, 0x03, 0x00, 0x0F, 0xCC};
    });
    // Marker values: the first binding must leave them alone, the second must overwrite them.
    impl().KMServerErrorCode.set(42);
    impl().KMServerCheckingStatus.set(42);
    ASSERT_EQ(ci->FNSendItemBarcode(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(payload(last(0xFF67)), cat(bytes({static_cast<int>(std::string(kCode).size())}), textBytes(kCode)));
    EXPECT_EQ(impl().MarkingType.get(), 0x5246) << "most significant byte first";
    EXPECT_EQ(impl().MarkingTypeEx.get(), 7);
    EXPECT_EQ(impl().KMServerErrorCode.get(), 42) << "no server information was asked for";
    EXPECT_EQ(impl().KMServerCheckingStatus.get(), 42);

    impl().MCOSUSign.set(true);
    ASSERT_EQ(ci->FNSendItemBarcode(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(payload(last(0xFF67)),
              cat(cat(bytes({static_cast<int>(std::string(kCode).size())}), textBytes(kCode)),
                  bytes({0xFF, 0, 0, 0})));
    // These three results come from assignExtended: error 0, status 0x0F, and the final 0xCC as
    // data.
    EXPECT_EQ(impl().KMServerErrorCode.get(), 0);
    EXPECT_EQ(impl().KMServerCheckingStatus.get(), 0x0F);
    EXPECT_EQ(ci->Get_TLVData(), bytes({0xCC}));

    // A code longer than its length byte is refused, never cut.
    emu->clearLog();
    impl().BarCode.set(std::string(256, 'B'));
    // Here the refusal is 51, while FNCheckItemBarcode2 refuses a code of the same length with -8.
    EXPECT_EQ(ci->FNSendItemBarcode(), 51);
    EXPECT_TRUE(all(0xFF67).empty());
}

// Takes one code through its whole cycle: reported as sold and refused, released when the receipt
// closes, then checked again with a better answer and bound.
TEST_F(ClassicMarking, TheOnlineAnswerDecidesWhetherACodeMayBeSold)
{
    // Started before the first connection, so the token search at the end covers everything logged
    // in the test.
    kkttest::LogCapture capture;
    connectForMarking([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
    useMarkingSystem();
    ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();

    ASSERT_EQ(host.requests(kCheck), 1);
    const auto request = host.received().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.at("x-api-key"), kToken);
    // Compared as text, so key order and the absence of spaces matter. The serial shows that the
    // value was read from the register's table.
    const std::string body = fmt::format(R"({{"codes":["{}"],"fiscalDriveNumber":"{}"}})", kCode, kFsSerial);
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(impl().InputStrJson.get(), body);
    EXPECT_EQ(impl().OutputStrJson.get(), checkAnswer(true));
    EXPECT_EQ(impl().markingCodes.count(kCode), 1u);
    EXPECT_EQ(ci->Get_KMServerCheckingStatus(), 0x0F) << "the register's answer is written first";

    // Sold already: reason 3.
    emu->clearLog();
    EXPECT_EQ(ci->FNSendItemBarcode(), -103);
    // rfind with position 0 tests for the prefix without searching the rest of the text.
    EXPECT_EQ(impl().ResultCodeDescription.get().rfind("BarCode item can't be sold: ", 0), 0u)
        << impl().ResultCodeDescription.get();
    EXPECT_NE(impl().ResultCodeDescription.get().find("выведен из оборота"), std::string::npos);
    // The refusal comes from the stored answer; the register never sees the binding.
    EXPECT_TRUE(all(0xFF67).empty());

    // The answer lives until the receipt closes.
    impl().CheckType.set(0);
    ASSERT_EQ(ci->OpenCheck(), 0) << impl().ResultCodeDescription.get();
    impl().CheckType.set(1);
    impl().Quantity.set(1);
    impl().Price.set(10000);
    impl().Tax1.set(1);
    impl().Department.set(1);
    impl().StringForPrinting.set("Вода");
    ASSERT_EQ(ci->FNOperation(), 0) << impl().ResultCodeDescription.get();
    // Covers the receipt total exactly: quantity 1 at a price of 10000.
    impl().Summ1.set(10000);
    ASSERT_EQ(ci->FNCloseCheckEx(), 0) << impl().ResultCodeDescription.get();
    EXPECT_TRUE(impl().markingCodes.empty());
    impl().BarCode.set(kCode);
    // The code refused above now passes, because no stored answer is left to forbid it.
    EXPECT_EQ(ci->FNSendItemBarcode(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(all(0xFF67).size(), 1u);

    // A newer answer replaces the old one.
    host.setReply(kCheck, {200, checkAnswer(false)});
    ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(ci->FNSendItemBarcode(), 0) << impl().ResultCodeDescription.get();
    // The log was last cleared before the refused attempt, so this counts both successful
    // bindings.
    EXPECT_EQ(all(0xFF67).size(), 2u);

    EXPECT_EQ(capture.count(kToken), 0u) << capture.dump();
}

// A failing server gives -16, a missing setting -8. In either case the register's own check has
// already run and its results stay readable, but nothing is stored for the binding.
TEST_F(ClassicMarking, FailuresOfTheOnlineCheck)
{
    struct Case
    {
        const char *name;
        // Runs after useMarkingSystem and overrides one of its settings. impl() is evaluated
        // inside the call, so it reaches the interface built in that round.
        std::function<void()> change;
        int code;
        const char *description;
        int posts;
    };
    const Case cases[] = {
        {"HTTP 500", [this] { host.setReply(kCheck, {500, "{}"}); }, -16,
         "bad http status: exptected 200, got 500.", 1},
        {"no server", [this] { impl().CrptCdnListUrl.set("https://127.0.0.1:1"); }, -16, nullptr, 0},
        {"no token", [this] { impl().CrptToken.set(""); }, -8, nullptr, 0},
        {"no list address", [this] { impl().CrptCdnListUrl.set(""); }, -8, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kkttest::LogCapture capture;
        connectForMarking();
        useMarkingSystem();
        c.change();
        // The responder counts over the whole test, so the posts of one round are measured as a
        // difference.
        const int postsBefore = host.requests(kCheck);
        EXPECT_EQ(ci->FNCheckItemBarcode2(), c.code);
        // A null description means that the text is not checked for this row.
        if (c.description)
            EXPECT_EQ(impl().ResultCodeDescription.get(), c.description);
        EXPECT_EQ(host.requests(kCheck) - postsBefore, c.posts);
        EXPECT_EQ(all(0xFF61).size(), 1u) << "the register was asked first";
        EXPECT_EQ(ci->Get_KMServerCheckingStatus(), 0x0F) << "its answer stays written";
        EXPECT_TRUE(impl().markingCodes.empty());
        EXPECT_EQ(capture.count(kToken), 0u) << capture.dump();
        host.setReply(kCheck, {200, checkAnswer(true)});
    }
}

// An unreadable reply does not fail the check: the call returns 0, keeps the raw text in
// OutputStrJson, logs a warning and stores nothing.
TEST_F(ClassicMarking, AnAnswerThatIsNoJsonOnlyWarns)
{
    kkttest::LogCapture capture;
    connectForMarking();
    useMarkingSystem();
    host.setReply(kCheck, {200, "this is not json"});
    EXPECT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(impl().OutputStrJson.get(), "this is not json");
    const auto warning = capture.find("invalid json returned by CRPT: ");
    ASSERT_TRUE(warning) << capture.dump();
    EXPECT_EQ(warning->level, spdlog::level::warn);
    EXPECT_TRUE(impl().markingCodes.empty());

    // A code never checked online goes out without a test.
    EXPECT_EQ(ci->FNSendItemBarcode(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(all(0xFF67).size(), 1u);
}

// The first online check creates a context that keeps the token and the host list. A changed token
// is therefore ignored until the next Connect.
TEST_F(ClassicMarking, TheNextConnectionMakesANewExchangeContext)
{
    kkttest::LogCapture capture;
    connectForMarking();
    useMarkingSystem();
    ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    // The new token begins with the old one, so the log search at the end finds either.
    impl().CrptToken.set(std::string(kToken) + "-second");
    ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(host.received().back().headers.at("x-api-key"), kToken) << "the context is kept";
    EXPECT_EQ(list.requests(kInfo), 1);

    // Reconnects the same object; connectForMarking would build a new one and say nothing about
    // the old context.
    ASSERT_EQ(ci->Connect(), 0) << impl().ResultCodeDescription.get();
    ASSERT_EQ(ci->FNCheckItemBarcode2(), 0) << impl().ResultCodeDescription.get();
    EXPECT_EQ(host.received().back().headers.at("x-api-key"), std::string(kToken) + "-second");
    EXPECT_EQ(list.requests(kInfo), 2);
    EXPECT_EQ(capture.count(kToken), 0u) << capture.dump();
}

// The register may have carried out a command whose answer was cut off, so repeating it could do
// the work twice. The call must end with -1 and leave the matter to the caller.
TEST_F(ClassicMarking, ABindingOrDecisionWhoseAnswerIsLostIsNeverSentAgain)
{
    const std::pair<std::uint16_t, std::int32_t (kkt_driver::classic_interface::*)()> cases[] = {
        {0xFF67, &kkt_driver::classic_interface::FNSendItemBarcode},
        {0xFF69, &kkt_driver::classic_interface::FNAcceptMarkingCode},
    };
    for (const auto &[code, method] : cases) {
        SCOPED_TRACE(code);
        connectForMarking();
        // Limited to the command under test, so that no other exchange uses up the fault.
        emu->setFaultFor(code, kktemu::Fault::CloseMidAnswer, 1);
        EXPECT_EQ(((*ci).*method)(), -1);
        // Gives a repeated command time to arrive before the count is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(emu->commandCount(code), 1u);
        // Adding both lists lets one check serve both rows: a binding fills the first, a decision
        // the second. The emulator is new in each round, so nothing carries over.
        EXPECT_EQ(emu->state().marking.assignedCodes.size() + emu->state().marking.decisions.size(), 1u)
            << "the register did the work once";
    }
}

} // namespace
