// The receipt toolkit on a classic interface connected to the register
// emulator: the tag writer, the requisite readers, the sums, the name
// mappings and the receipt settings writers.

#include "japitest.h"

#include "classic_interface/impl.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace japitest;
using hostbytes::bytes;

// Checks the receipt helpers against a live emulated register, judging them by their return codes,
// by the fields they leave in the driver and by the commands that reach the emulator. Each test
// gets a fresh emulator and a driver connected to it over protocol V1. The tag tests compare the
// payload of command 0xFF0C byte for byte, while the mapping tests need no traffic. The command
// log grows through a test, so a test clears it before counting a new step's commands.
class JapiRequisites : public testing::Test
{
protected:
    void SetUp() override
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(kktemu::Protocol::V1));
        ci = std::make_unique<kkt_driver::classic_interface>();
        ci->Set_ConnectionURI(uriOf(*emu));
        ASSERT_EQ(ci->Connect(), 0);
        // Connecting may send commands of its own; dropping them lets a test expect an empty log.
        emu->clearLog();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed early, so the driver may not exist yet.
        if (ci)
            ci->Disconnect();
        // The version is set without naming an interface, so it outlives the fixture; Readers
        // leaves it at 12, which later tests in this process would inherit.
        japi::setFfdVersion(0);
    }

    // Returns copies in log order, so back() is the latest command with that code since the last
    // clearLog().
    std::vector<LogEntry> sent(std::uint16_t code) const
    {
        std::vector<LogEntry> out;
        for (const auto &e : commandsOf(*emu))
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    // Declared before the driver and so destroyed after it: the driver never outlives the register
    // it is connected to.
    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<kkt_driver::classic_interface> ci;
};

TEST_F(JapiRequisites, TextTagsByKind)
{
    EXPECT_EQ(japi::sendTextTag(*ci, 1011, ""), 0);
    EXPECT_TRUE(commandsOf(*emu).empty());
    EXPECT_EQ(ci->impl().TagNumber.get(), 0) << "an empty text writes nothing";

    EXPECT_EQ(japi::sendTextTag(*ci, 1011, "3"), 0);
    EXPECT_EQ(ci->impl().TagType.get(), 0);
    ASSERT_EQ(sent(0xFF0C).size(), 1u);
    EXPECT_EQ(payloadOf(sent(0xFF0C).back()), tlvBlock(1011, bytes({3})));

    // The tag is refused before the driver's fields are touched, so TagNumber still holds 1011
    // from the send above.
    EXPECT_EQ(japi::sendTextTag(*ci, 9999, "1"), -1);
    EXPECT_EQ(ci->impl().TagNumber.get(), 1011) << "an unknown tag is not written";

    emu->clearLog();
    EXPECT_EQ(japi::sendTextTag(*ci, 1173, "x"), -1);
    EXPECT_TRUE(sent(0xFF0C).empty());
    // A leading blank is accepted: " 1" goes out as the byte 1, where "x" sent nothing.
    EXPECT_EQ(japi::sendTextTag(*ci, 1173, " 1"), 0);
    ASSERT_EQ(sent(0xFF0C).size(), 1u);
    EXPECT_EQ(payloadOf(sent(0xFF0C).back()), tlvBlock(1173, bytes({1})));
}

TEST_F(JapiRequisites, DatesAreUtcWhateverTheZone)
{
    ::setenv("TZ", "Asia/Vladivostok", 1);
    ::tzset();
    // Vladivostok is ten hours ahead of UTC, so reading the text as local time would give
    // 1710424800 instead of 1710460800. The zone is put back to UTC before any check can end the
    // test.
    const std::int32_t result = japi::sendTextTag(*ci, 1178, "2024.03.15 00:00:00");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ci->impl().TagValueDateTime.get(), 1710460800);
    ASSERT_EQ(sent(0xFF0C).size(), 1u);

    emu->clearLog();
    EXPECT_EQ(japi::sendTextTag(*ci, 1178, "15.03.2024"), -1) << "a date in another form is not sent";
    EXPECT_TRUE(sent(0xFF0C).empty());
    EXPECT_EQ(japi::parseDateTime("2024.03.15", true), 1710460800);
}

TEST_F(JapiRequisites, StructureWithAFailingChildIsStillSent)
{
    // Child 1271 fails on "x" and is left out; the parent still reports 0 and its block holds 1272
    // alone.
    const japi::TagRecord record{1270, "", {{1271, "x", {}}, {1272, "data", {}}}};
    EXPECT_EQ(japi::sendTag(*ci, record, false), 0);
    ASSERT_EQ(sent(0xFF0C).size(), 1u);
    EXPECT_EQ(payloadOf(sent(0xFF0C).back()), tlvBlock(1270, tlvBlock(1272, bytesOf("data"))));
}

TEST_F(JapiRequisites, AgentKinds)
{
    EXPECT_EQ(japi::agentKinds(Json::parse(R"(["attorney","another"])")), 80);
    // One bad entry, a number or a name in the wrong case, fails the whole list; the valid
    // "attorney" is not returned by itself.
    EXPECT_EQ(japi::agentKinds(Json::parse(R"(["attorney",5])")), 32769);
    EXPECT_EQ(japi::agentKinds(Json::parse(R"(["attorney","Another"])")), 32769);
    EXPECT_EQ(japi::agentKinds(Json::array()), 0);
    // A bare string is refused even when it is a known name, unlike an empty array, which gives 0.
    EXPECT_EQ(japi::agentKinds(Json("attorney")), -1);
}

TEST_F(JapiRequisites, Readers)
{
    // Starts with stale contents to show that a reader replaces the tag, value and children
    // instead of adding to them.
    japi::TagRecord record{1, "left", {{2, "old", {}}}};
    japi::readAgentInfo(Json::parse(R"({"agentInfo":{"agents":["attorney",5],"payingAgent":{"operation":"op",
        "phones":["+7001",""]},"moneyTransferOperator":{"name":"N","vatin":"7700","phones":["+7002"]}}})"),
                        record);
    EXPECT_EQ(record.tag, 1223);
    EXPECT_TRUE(record.value.empty());
    // One operation and one phone from payingAgent, then name, vatin and phone from the operator;
    // the empty phone adds no child.
    ASSERT_EQ(record.children.size(), 5u);
    const std::vector<std::int32_t> tags = {1044, 1073, 1026, 1016, 1075};
    for (std::size_t i = 0; i < tags.size(); ++i)
        EXPECT_EQ(record.children[i].tag, tags[i]) << i;

    EXPECT_THROW(japi::readSupplierInfo(Json::parse(R"({"supplierInfo":{"phones":["+7",1]}})"), record),
                 Json::type_error);
    // Phones given as a plain string are skipped without an error, leaving only the name, whereas
    // a non-string inside the array throws.
    japi::readSupplierInfo(Json::parse(R"({"supplierInfo":{"phones":"+7","name":"S"}})"), record);
    ASSERT_EQ(record.children.size(), 1u);
    EXPECT_EQ(record.children[0].tag, 1225);

    const Json task = Json::parse(R"({"industryInfo":{"fois":"030","number":"1"},"operationInfo":{"id":5},
        "paymentsAddInfo":{"sum":1.5}})");
    // At version 11 the industry and payments readers yield no children, but operationInfo is
    // still read, its numeric id turned into the text "5".
    japi::setFfdVersion(11);
    japi::readIndustryInfo(task, record);
    EXPECT_EQ(record.tag, 1261);
    EXPECT_TRUE(record.children.empty());
    japi::readPaymentsAddInfo(task, record);
    EXPECT_TRUE(record.children.empty());
    japi::readOperationInfo(task, record);
    ASSERT_EQ(record.children.size(), 1u);
    EXPECT_EQ(record.children[0].value, "5");

    japi::setFfdVersion(12);
    japi::readIndustryInfo(task, record);
    ASSERT_EQ(record.children.size(), 2u);
    EXPECT_EQ(record.children[1].tag, 1264);
    japi::readPaymentsAddInfo(task, record);
    ASSERT_EQ(record.children.size(), 1u);
    // The sum 1.5 is sent as the single byte 1, nested in the 1235 block.
    EXPECT_EQ(japi::sendTag(*ci, record, false), 0);
    EXPECT_EQ(payloadOf(sent(0xFF0C).back()), tlvBlock(1235, tlvBlock(1082, bytes({1}))));
}

TEST_F(JapiRequisites, SumsAndNames)
{
    // A marker value: the refused "Cash" must leave it in place, as names are case-sensitive.
    ci->Set_Summ1(7);
    EXPECT_FALSE(japi::setPaymentSum(*ci, "Cash", 150));
    EXPECT_EQ(ci->impl().Summ1.get(), 7);
    EXPECT_TRUE(japi::setPaymentSum(*ci, "cash", 150));
    EXPECT_EQ(ci->impl().Summ1.get(), 150);
    // A numeric key is not the field's own number: "9" lands in Summ7.
    EXPECT_TRUE(japi::setPaymentSum(*ci, "9", 5));
    EXPECT_EQ(ci->impl().Summ7.get(), 5);
    EXPECT_TRUE(japi::setTaxSum(*ci, "vat22", 10));
    // Both rates share TaxValue1 and the later call overwrites, so the result is 20, not 30.
    EXPECT_TRUE(japi::setTaxSum(*ci, "vat20", 20));
    EXPECT_EQ(ci->impl().TaxValue1.get(), 20);
    EXPECT_FALSE(japi::setTaxSum(*ci, "vat18", 1));
    japi::clearSums(*ci);
    EXPECT_EQ(ci->impl().Summ1.get(), 0);
    EXPECT_EQ(ci->impl().TaxValue1.get(), 0);

    EXPECT_EQ(japi::receiptCheckType("sellReturn"), 2);
    EXPECT_EQ(japi::receiptCalculationSign("buy"), 3);
    // Correction names belong to the correction mapping; the receipt one answers -1.
    EXPECT_EQ(japi::receiptCheckType("sellCorrection"), -1);
    EXPECT_EQ(japi::correctionCalculationSign("buyReturnCorrection"), 4);
    EXPECT_EQ(japi::correctionTypeCode("instruction"), 1);
    EXPECT_EQ(japi::taxationTypeCode("patent"), 32);
    EXPECT_EQ(japi::taxationTypeCode("Osn"), -1);
}

TEST_F(JapiRequisites, ReceiptSettingsWriters)
{
    // Reads the first byte of a row 1 field from a fresh state; -1 marks a missing or empty value,
    // keeping it distinct from a stored 0.
    const auto field = [&](std::uint8_t number) {
        const auto s = emu->state();
        const auto &values = s.tables.at(kktemu::kReceiptSettingsTable).values;
        const auto it = values.find({1, number});
        return it == values.end() || it->second.empty() ? -1 : int(it->second[0]);
    };
    // With 2 already stored, neither flag value causes a table write (0x1E), yet both calls
    // succeed.
    emu->update([](kktemu::State &s) { s.setNumber(kktemu::kReceiptSettingsTable, 1, 7, 2); });
    EXPECT_EQ(japi::applyElectronicFlag(*ci, true), 0);
    EXPECT_EQ(japi::applyElectronicFlag(*ci, false), 0);
    EXPECT_TRUE(sent(0x1E).empty());
    EXPECT_EQ(field(7), 2);

    // From 0 the same call does write, giving 1.
    emu->update([](kktemu::State &s) { s.setNumber(kktemu::kReceiptSettingsTable, 1, 7, 0); });
    EXPECT_EQ(japi::applyElectronicFlag(*ci, true), 0);
    EXPECT_EQ(field(7), 1);
    EXPECT_EQ(japi::enableExternalOutput(*ci), 0);
    EXPECT_EQ(field(36), 1);
}

} // namespace
