// Receipt positions registered through japi::printDocumentItems inside a
// receipt the test opens on the register emulator: sums, taxes, payment
// methods and objects, marking data by FFD version and the line's requisites.

#include "japitest.h"

#include "classic_interface/impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace japitest;
using hostbytes::bytes;

// The smallest item the tests start from; tea() copies it and overrides keys, so a change here
// reaches nearly every test below.
const Json kTea = Json::parse(R"({"type":"position","name":"Tea","price":19.99,"quantity":1,
    "paymentObject":"commodity"})");

// A marking code with its group separator, as the scanner gives it.
const std::string kMark = "0104601234567890215abcdefghijkl\x1d" "93ABCD";

// Reads the tag from the first two bytes, low byte first: AD 04 gives 0x04AD, which is 1197. A
// block too short to hold a tag gives -1, which no real tag can equal.
int tagOf(const Bytes &tlv)
{
    return tlv.size() < 2 ? -1 : tlv[0] | (tlv[1] << 8);
}

// Calls printDocumentItems directly, without the receipt task around it, so the fixture itself has
// to connect and open the receipt. Failures therefore show up as bare result codes or as
// exceptions, not as JSON answers.
class JapiPositions : public testing::Test
{
protected:
    void SetUp() override
    {
        // The FFD version is set through a free function and outlives the fixture, so it is put
        // back both here and in TearDown; one test below switches it to 11.
        japi::setFfdVersion(12);
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1));
        // The shift has to be open before OpenCheck, otherwise the register refuses the receipt.
        emu->update([](kktemu::State &s) { s.mode = kktemu::ModeShiftOpen; });
        ci = std::make_unique<kkt_driver::classic_interface>();
        ci->Set_ConnectionURI(uriOf(*emu));
        ASSERT_EQ(ci->Connect(), 0);
        ci->Set_CheckType(0);
        ASSERT_EQ(ci->OpenCheck(), 0) << ci->impl().ResultCodeDescription.get();
        // Drops the connection and opening commands, so the tests count just what the items cause.
        emu->clearLog();
    }
    // GoogleTest runs this even when SetUp stopped half way, hence the check of the pointer.
    void TearDown() override
    {
        if (ci)
            ci->Disconnect();
        japi::setFfdVersion(12);
    }

    // The items as a sale receipt's positions.
    std::int32_t print(const Json &items, bool validate = false)
    {
        // A single object is wrapped into a one-element list. Marking results are appended to the
        // shared member, so they add up over several calls within one test.
        return japi::printDocumentItems(*ci, items.is_array() ? items : Json::array({items}), false, 1, validate,
                                        results);
    }

    // update() replaces a key's value as a whole: passing imcParams sets the complete object and
    // merges nothing into an earlier one.
    static Json tea(const Json &extra)
    {
        Json item = kTea;
        item.update(extra);
        return item;
    }

    std::vector<LogEntry> sent(std::uint16_t code) const
    {
        std::vector<LogEntry> out;
        for (const auto &e : commandsOf(*emu))
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    // Returns a copy of the operations. Use an element within the same expression or copy it out;
    // a reference kept to lines().back() would dangle.
    std::vector<kktemu::Operation> lines() const { return emu->state().operations; }

    // Declared before the interface so that it is destroyed after it: members go in reverse order,
    // and the connection ends before its peer does.
    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<kkt_driver::classic_interface> ci;
    Json results = Json::array();
};

TEST_F(JapiPositions, PricesQuantitiesAndSums)
{
    // Prices whose product with 100 falls just under the whole number in binary: 1.15 * 100 is
    // 114.99999999999999, so cutting off instead of rounding would give 114.
    const std::pair<double, std::uint64_t> prices[] = {{19.99, 1999}, {1.15, 115}, {0.57, 57}, {0, 0}};
    for (const auto &[price, kopecks] : prices) {
        ASSERT_EQ(print(tea({{"price", price}})), 0) << price;
        EXPECT_EQ(lines().back().price, kopecks) << price;
    }
    EXPECT_EQ(sent(0xFF46).back().field("sum"), std::to_string(0xFFFFFFFFFFull)) << "no amount: not given";
    EXPECT_EQ(lines().back().paymentTypeSign, 1);
    EXPECT_EQ(lines().back().department, 1);

    // The quantity may come as text and is counted in millionths, 2.5 being 2500000. The given
    // amount goes as it is, 49.98 as 4998 kopecks.
    ASSERT_EQ(print(tea({{"quantity", "2.5"}, {"amount", 49.98}, {"department", 3}})), 0);
    EXPECT_EQ(lines().back().quantity, 2500000u);
    EXPECT_EQ(lines().back().sum, 4998u);
    EXPECT_EQ(lines().back().department, 3);

    emu->clearLog();
    // Each item breaks one key. Names of payment objects are case-sensitive, so "Commodity" is
    // refused where "commodity" passes.
    for (const Json &bad : {tea({{"price", -0.01}}), tea({{"quantity", -1}}), tea({{"price", "x"}}),
                            tea({{"paymentObject", "Commodity"}}), tea({{"name", ""}})}) {
        EXPECT_EQ(print(bad), 32769) << bad.dump();
    }
    // tea() can set keys but not remove them, so the missing quantity needs a copy and an erase.
    Json noQuantity = kTea;
    noQuantity.erase("quantity");
    EXPECT_EQ(print(noQuantity), 32769);
    // Holds for all the refused items at once, as the log was cleared before the first: they are
    // rejected before any command goes out.
    EXPECT_TRUE(commandsOf(*emu).empty());
}

TEST_F(JapiPositions, TaxesPaymentMethodsAndObjects)
{
    // A marked commodity without imcParams is accepted here; the object name alone selects sign
    // 33, as "advance" selects 3.
    ASSERT_EQ(print(tea({{"tax", {{"type", "vat20"}, {"sum", 3.33}}}, {"paymentMethod", "advance"},
                         {"paymentObject", "commodityWithMarking"}})),
              0);
    EXPECT_EQ(ci->impl().Tax1.get(), 1);
    EXPECT_EQ(ci->impl().TaxValue.get(), 333);
    EXPECT_TRUE(ci->impl().TaxValueEnabled.get());
    EXPECT_EQ(lines().back().taxValue, 333u);
    EXPECT_EQ(lines().back().paymentTypeSign, 3);
    EXPECT_EQ(lines().back().paymentItemSign, 33);

    // An unknown tax name keeps the previous rate; no sum is "not given".
    ASSERT_EQ(print(tea({{"tax", {{"type", "vat18"}}}})), 0);
    // The 1 was left by the vat20 position above on the same interface, so this check depends on
    // that call coming first.
    EXPECT_EQ(ci->impl().Tax1.get(), 1);
    EXPECT_FALSE(ci->impl().TaxValueEnabled.get());

    emu->clearLog();
    // The misspelt method sets the sign to -1 and the position fails. The text item behind it is
    // there to show that the rest of the list is not printed.
    EXPECT_NE(print(Json::array({tea({{"paymentMethod", "FullPayment"}}), Json{{"type", "text"}, {"text", "x"}}})),
              0);
    EXPECT_EQ(ci->impl().PaymentTypeSign.get(), -1);
    EXPECT_TRUE(sent(0xFF46).empty()) << "the register never sees the line";
    EXPECT_TRUE(sent(0x2F).empty()) << "the list ended";
}

TEST_F(JapiPositions, MarkedQuantityAndCodeWithFfd12)
{
    // itemQuantity 2 takes precedence over the position's own quantity 1.5, so the register gets
    // 2000000 millionths.
    const Json marked = tea({{"quantity", 1.5},
                             {"measurementUnit", "kilogram"},
                             {"imcParams", {{"imc", base64Of(kMark)}, {"imcModeProcessing", 0}, {"itemQuantity", 2}}}});
    ASSERT_EQ(print(marked), 0) << ci->impl().ResultCodeDescription.get();
    EXPECT_EQ(lines().back().quantity, 2000000u);
    EXPECT_EQ(ci->impl().MeasureUnit.get(), 11);
    const auto codes = codesOf(*emu);
    const auto operation = std::find(codes.begin(), codes.end(), 0xFF46);
    const auto binding = std::find(codes.begin(), codes.end(), 0xFF67);
    ASSERT_NE(operation, codes.end());
    ASSERT_NE(binding, codes.end());
    // The code is bound to the line registered last, so 0xFF67 has to follow 0xFF46.
    EXPECT_LT(operation, binding);
    EXPECT_EQ(emu->state().marking.assignedCodes.back(), bytesOf(kMark));
    EXPECT_TRUE(results.empty()) << "no validation asked";

    // A fraction that is not two pieces fails before the register sees the
    // line; a marking item without a code fails after it.
    emu->clearLog();
    EXPECT_EQ(print(tea({{"imcParams", {{"imc", base64Of(kMark)}, {"itemFractionalAmount", "1/2/3"}}}})), 32769);
    EXPECT_TRUE(sent(0xFF46).empty());
    EXPECT_EQ(print(tea({{"imcParams", {{"imcModeProcessing", 0}}}})), 32769);
    // The log still holds the refused fraction's commands too, so a count of 1 shows that this
    // line came from the second item alone.
    EXPECT_EQ(sent(0xFF46).size(), 1u);
    EXPECT_TRUE(sent(0xFF67).empty());
    EXPECT_EQ(print(tea({{"imcParams", {{"imc", base64Of(kMark)}}}})), 32769);
    // Undecodable base64 and non-numeric fraction parts leave printDocumentItems as exceptions; a
    // caller has to catch them, checking the result code is not enough.
    EXPECT_THROW(print(tea({{"imcParams", {{"imc", "@@@@"}, {"imcModeProcessing", 0}}}})), std::exception);
    EXPECT_THROW(print(tea({{"imcParams", {{"imc", base64Of(kMark)}, {"itemFractionalAmount", "1/x"}}}})),
                 std::exception);
}

TEST_F(JapiPositions, ValidationChecksTheCodeBeforeTheLine)
{
    // With validation on, the order is check (0xFF61), accept (0xFF69), then the line (0xFF46).
    const Json item = tea({{"imcParams",
                            {{"imc", base64Of(kMark)}, {"imcModeProcessing", 0}, {"itemEstimatedStatus", "itemPieceSold"}}}});
    ASSERT_EQ(print(item, true), 0) << ci->impl().ResultCodeDescription.get();
    const auto codes = codesOf(*emu);
    const auto check = std::find(codes.begin(), codes.end(), 0xFF61);
    const auto accept = std::find(codes.begin(), codes.end(), 0xFF69);
    const auto operation = std::find(codes.begin(), codes.end(), 0xFF46);
    ASSERT_NE(check, codes.end());
    ASSERT_NE(accept, codes.end());
    ASSERT_NE(operation, codes.end());
    EXPECT_LT(check, accept);
    EXPECT_LT(accept, operation);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["driverError"]["code"], 0);
    EXPECT_EQ(ci->impl().ItemStatus.get(), 1);

    // A check that fails is reported and the line is still registered.
    emu->clearLog();
    // The interface keeps ItemStatus between calls. Without this reset the 1 from the first item
    // would stand in for the status erased below.
    ci->impl().ItemStatus.set(0);
    Json unchecked = item;
    unchecked["imcParams"].erase("itemEstimatedStatus");
    ASSERT_EQ(print(unchecked, true), 0) << ci->impl().ResultCodeDescription.get();
    // results was not emptied after the first print, so the failed check is entry 1.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1]["driverError"]["code"], -8);
    EXPECT_EQ(sent(0xFF46).size(), 1u);
}

TEST_F(JapiPositions, MarkingAndNomenclatureCodesWithFfd11)
{
    japi::setFfdVersion(11);
    // The code is built from its parts as "01" + gtin + "21" + serial; a missing gtin drops its
    // prefix as well, leaving "21abc".
    ASSERT_EQ(print(tea({{"nomenclatureCode", {{"gtin", "04601234567890"}, {"serial", "abc"}}}})), 0);
    EXPECT_EQ(emu->state().marking.assignedCodes.back(), bytesOf("010460123456789021abc"));
    ASSERT_EQ(print(tea({{"nomenclatureCode", {{"serial", "abc"}}}})), 0);
    EXPECT_EQ(emu->state().marking.assignedCodes.back(), bytesOf("21abc"));
    // When both keys are given, markingCode wins over nomenclatureCode.
    ASSERT_EQ(print(tea({{"markingCode", {{"mark", base64Of("MARK")}}}, {"nomenclatureCode", base64Of("NOM")}})), 0);
    EXPECT_EQ(emu->state().marking.assignedCodes.back(), bytesOf("MARK"));
    ASSERT_EQ(print(tea({{"nomenclatureCode", base64Of("NOM")}})), 0);
    EXPECT_EQ(emu->state().marking.assignedCodes.back(), bytesOf("NOM"));
    // Four prints, four codes: each line was bound to exactly one.
    EXPECT_EQ(emu->state().marking.assignedCodes.size(), 4u);

    // The unit goes as a requisite of the line; marking parameters are not
    // looked at before FFD 1.2.
    emu->clearLog();
    ASSERT_EQ(print(tea({{"measurementUnit", "kg"}, {"imcParams", {{"imc", base64Of(kMark)}, {"itemQuantity", 5}}}})),
              0);
    // itemQuantity 5 has no effect under this version; the position's own quantity of 1 stands.
    EXPECT_EQ(lines().back().quantity, 1000000u);
    EXPECT_TRUE(sent(0xFF67).empty());
    ASSERT_EQ(lines().back().tlv.size(), 1u);
    EXPECT_EQ(tagOf(lines().back().tlv[0]), 1197);
}

TEST_F(JapiPositions, RequisitesOfTheLine)
{
    // The requisites go out in a fixed order, supplier first, whatever the order of the keys in
    // the task. The unknown product code is skipped, leaving one entry in group 1163.
    ASSERT_EQ(print(tea({{"productCodes", {{"codes", {{"ean13", "4601234567890"}, {"unknown", "x"}}}}},
                         {"supplierInfo", {{"name", "S"}, {"vatin", "7700000000"}}},
                         {"exciseSum", "1.50"},
                         {"countryCode", "643"}})),
              0);
    const auto tlv = lines().back().tlv;
    ASSERT_EQ(tlv.size(), 5u);
    EXPECT_EQ(tlv[0], tlvBlock(1224, tlvBlock(1225, bytesOf("S"))));
    EXPECT_EQ(tlv[1], tlvBlock(1226, bytesOf("7700000000  "))) << "a taxpayer number is blank-padded";
    EXPECT_EQ(tlv[2], tlvBlock(1163, tlvBlock(1302, bytesOf("4601234567890"))));
    EXPECT_EQ(tagOf(tlv[3]), 1229);
    EXPECT_EQ(tlv[4], tlvBlock(1230, bytesOf("643")));

    // A supplier without a name sends neither group nor number.
    ASSERT_EQ(print(tea({{"supplierInfo", {{"vatin", "7700000000"}}}})), 0);
    EXPECT_TRUE(lines().back().tlv.empty());

    // Product codes and phones have to be JSON strings. A number is not converted but throws,
    // unlike the keys read through readString.
    EXPECT_THROW(print(tea({{"productCodes", {{"codes", {{"ean13", 4601234567890}}}}}})), Json::type_error);
    EXPECT_THROW(print(tea({{"agentInfo", {{"payingAgent", {{"phones", {1}}}}}}})), Json::type_error);
}

TEST_F(JapiPositions, AnUnprintedAttributeStillGoesAndTheRibbonComesBack)
{
    ASSERT_EQ(print(Json::array({tea({{"additionalAttribute", "note"}, {"additionalAttributePrint", false}}),
                                 Json{{"type", "text"}, {"text", "next"}}})),
              0);
    EXPECT_EQ(lines().back().tlv, std::vector<Bytes>{tlvBlock(1191, bytesOf("note"))});
    EXPECT_TRUE(ci->impl().UseReceiptRibbon.get());
    ASSERT_EQ(sent(0x2F).size(), 1u);
    // Bit 0x02 in the flags of the following text line shows that the ribbon is on again for the
    // register, not just in the property.
    EXPECT_EQ(std::stoi(sent(0x2F)[0].field("flags")) & 0x02, 0x02);
}

// Registering a line twice would charge it twice, so a lost answer has to end the list with -1
// instead of a retry. The loop loses the answer to the line first, then the answer to the code
// binding.
TEST_F(JapiPositions, ALineWhoseAnswerIsLostIsNeverSentAgain)
{
    const Json marked = tea({{"imcParams", {{"imc", base64Of(kMark)}, {"imcModeProcessing", 0}}}});
    const Json next = tea({{"name", "Next"}});
    for (const std::uint16_t code : {std::uint16_t(0xFF46), std::uint16_t(0xFF67)}) {
        SCOPED_TRACE(code);
        // The counts below start from zero in each round because of this; the receipt itself stays
        // open with the lines of the previous round.
        emu->clearLog();
        emu->setFaultFor(code, kktemu::Fault::CloseMidAnswer, 1);
        EXPECT_EQ(print(Json::array({marked, next})), -1);
        // Leaves time for a late repeat to arrive before the commands are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(emu->commandCount(code), 1u);
        EXPECT_EQ(emu->commandCount(0xFF46), 1u) << "the next line is not registered";
        // The fault closed the connection, so the next round needs a new one.
        ASSERT_EQ(ci->Connect(), 0);
    }
}

} // namespace
