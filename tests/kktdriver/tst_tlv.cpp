// Tagged fiscal values: encoding, texts, the tag dictionary, printers and
// fill-ups.
#include "support/logcapture.h"
#include "tarnek/codepages.h"
#include "tarnek/exceptions.h"
#include "tarnek/messages.h"
#include "tarnek/tlv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

using namespace tarnek::tlv;

// Runs during static initialisation, before main starts a test, so the language and time zone are
// fixed whichever test is picked. The sign in a POSIX zone string is reversed: "MSK-3" means three
// hours ahead of UTC. The value itself serves only to get the lambda called.
const bool kPinned = [] {
    setenv("TARNEK_LANG", "en", 1);
    setenv("TZ", "MSK-3", 1);
    tzset();
    return true;
}();

TEST(Tlv, Encodings)
{
    struct Case
    {
        const char *name;
        Bytes actual;
        Bytes expected;
    };
    // Serialised values start with a four-byte header, tag then length, both low byte first: 1038
    // is 0x040E, hence 0E 04. A variable-length number drops its high zero bytes but keeps at
    // least one byte, so 0 has length 1 and 256 becomes 00 01. The decimal form puts the number of
    // decimals first: 06, then 1500000 = 0x16E360 as 60 E3 16.
    const Case cases[] = {
        {"vln 0", serialize(VlnTlv(1038, 0)), {0x0E, 0x04, 0x01, 0x00, 0x00}},
        {"vln 256", serialize(VlnTlv(1038, 256)), {0x0E, 0x04, 0x02, 0x00, 0x00, 0x01}},
        {"vln max", VlnTlv(1, ~0ull).value(), Bytes(8, 0xFF)},
        {"fvln", FvlnTLV(1023, 1500000, 6).value(), {0x06, 0x60, 0xE3, 0x16}},
        {"u8", serialize(UintTLV<std::uint8_t>(1054, 2)), {0x1E, 0x04, 0x01, 0x00, 0x02}},
        {"u16", UintTLV<std::uint16_t>(1213, 0x0102).value(), {0x02, 0x01}},
        {"u32", UintTLV<std::uint32_t>(1038, 7).value(), {7, 0, 0, 0}},
        {"time", UnixTimeTLV(1012, 0x01020304).value(), {4, 3, 2, 1}},
        {"little endian 0", toLittleEndian(5, 0), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    // One byte for the decimals and three for the number.
    EXPECT_EQ(FvlnTLV(1023, 1500000, 6).length(), 4);
    EXPECT_EQ(FvlnTLV(1023, 1500000, 6).toString(), "1.500000");
    // The fraction is padded with zeros on the left: 5 with three decimals is 0.005.
    EXPECT_EQ(FvlnTLV(1023, 5, 3).toString(), "0.005");
    // The expected text is UTC: 86400 + 3661 seconds is 01:01:01 on the second day, although the
    // process runs in a zone three hours ahead.
    EXPECT_EQ(UnixTimeTLV(1012, 86400 + 3661).toString(), "02.01.1970 01:01:01");
    EXPECT_EQ(ByteArrayTLV(1162, {0x01, 0xAB, 0xFF}).toString(), "01 AB FF");
    EXPECT_EQ(ByteArrayTLV(1162, {}).toString(), "");
}

TEST(Tlv, StructureOfChildren)
{
    Stlv structure(1059);
    EXPECT_EQ(structure.toString(), "");
    structure.add(std::make_unique<UintTLV<std::uint8_t>>(1054, 1));
    structure.add(std::make_unique<StringTLV>(1041, "9999078900001234"));
    // The length covers the children with their headers but not the structure's own header: 4 + 1
    // for the byte and 4 + 16 for the text, 25 in all, which is also the third byte compared
    // below.
    EXPECT_EQ(structure.length(), 5 + 20);
    const Bytes bytes = serialize(structure);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9), (Bytes{0x23, 0x04, 25, 0, 0x1E, 0x04, 1, 0, 1}));
    // Each child goes on a line of its own, indented by one space, and a known tag's printer is
    // applied: the byte 1 of tag 1054 shows as a word.
    EXPECT_EQ(structure.toString(), " Приход\n 9999078900001234");
}

TEST(Tlv, OverlongValueIsRefused)
{
    // The length field has two bytes, so 65535 is the largest length it can carry and this text is
    // one byte over.
    const StringTLV text(1000, std::string(65536, 'a'));
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and the braced list could not be deduced.
    for (auto bad : {+[](const StringTLV &t) { (void)t.length(); }, +[](const StringTLV &t) { serialize(t); }}) {
        try {
            bad(text);
            FAIL() << "no exception";
        } catch (const tarnek::OutOfRangeException &error) {
            EXPECT_EQ(error.code(), -9);
        }
    }
    // The limit itself still passes.
    EXPECT_EQ(StringTLV(1000, std::string(65535, 'a')).length(), 65535);
    Stlv big(1059);
    // A child's header counts towards its parent: 65532 + 4 = 65536, so the structure is too long
    // although the child alone is not.
    big.add(std::make_unique<ByteArrayTLV>(1162, Bytes(65532)));
    EXPECT_THROW(big.length(), tarnek::OutOfRangeException);
}

TEST(Tlv, Printers)
{
    struct Case
    {
        std::unique_ptr<AbstractTLV> value;
        const char *expected;
    };
    // Bit values are read from the lowest bit up. For 1062, 3 lists both names, while for 1055, 6
    // has two bits set and yields only the lower one's name. For 1205, 5 has bits 0 and 2 set and
    // prints their positions counted from one, "1,3". A six-byte 1077 prints its last four bytes
    // as a big-endian unsigned number, 0xFF000001 = 4278190081; another length falls back to hex.
    Case cases[] = {
        {std::make_unique<UintTLV<std::uint8_t>>(1054, 2), "Возврат прихозда"},
        {std::make_unique<UintTLV<std::uint8_t>>(1054, 9), "Неизв. тип"},
        {std::make_unique<UintTLV<std::uint8_t>>(1062, 3), "ОСН,УСН доход"},
        {std::make_unique<UintTLV<std::uint8_t>>(1062, 0), ""},
        {std::make_unique<UintTLV<std::uint8_t>>(1055, 6), "УСН доход"},
        {std::make_unique<UintTLV<std::uint8_t>>(1055, 0x40), ""},
        {std::make_unique<UintTLV<std::uint32_t>>(1205, 5), "1,3"},
        {std::make_unique<UintTLV<std::uint32_t>>(1205, 0), "0"},
        {std::make_unique<UintTLV<std::uint32_t>>(1205, 0x40), ""},
        {std::make_unique<ByteArrayTLV>(1077, Bytes{0, 0, 0, 0, 0, 0x2A}), "42"},
        {std::make_unique<ByteArrayTLV>(1077, Bytes{0, 0, 0xFF, 0, 0, 1}), "4278190081"},
        {std::make_unique<ByteArrayTLV>(1077, Bytes{0x2A}), "2A"},
        {std::make_unique<UintTLV<std::uint8_t>>(1209, 4), "1.2"},
        {std::make_unique<UintTLV<std::uint8_t>>(1189, 7), "7"},
        {std::make_unique<VlnTlv>(1020, 12345), "123.45"},
        {std::make_unique<VlnTlv>(1020, 5), "0.05"},
        {std::make_unique<StringTLV>(1008, "a@b"), "ЭЛ. АДР. ПОКУПАТЕЛЯ: a@b"},
        {std::make_unique<StringTLV>(1008, "+79990000000"), "ТЕЛ. ПОКУПАТЕЛЯ: +79990000000"},
        {std::make_unique<UintTLV<std::uint32_t>>(1038, 17), "17"},
        {std::make_unique<StringTLV>(1048, tarnek::utf8ToCp866("Привет")), "Привет"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value->toPrintable(), c.expected) << c.value->tag;
    EXPECT_EQ(tarnek::formatConfigMessage(14, 1, std::uint64_t(123), std::uint64_t(45)), "123,45");
}

TEST(Tlv, MissingTag)
{
    kkttest::LogCapture log;
    try {
        // Printing needs the dictionary record, so an unknown tag throws here, whereas building a
        // text value below only logs and goes on.
        VlnTlv(9999, 1).toPrintable();
        FAIL() << "no exception";
    } catch (const tarnek::LogicException &error) {
        EXPECT_EQ(error.code(), 11);
        EXPECT_STREQ(error.what(), "Unknown tag 9999");
    }
    const auto made = StringTLV::make_taginfo_tlv(9999, "Чек");
    // The bytes are CP866, one per letter, even without a dictionary record.
    EXPECT_EQ(made->bytes, "\x97\xA5\xAA");
    EXPECT_TRUE(log.contains("tag 9999 not found in taginfo"));
}

TEST(Tlv, FillUps)
{
    kkttest::LogCapture log;
    // Short values are padded with spaces on the right, here to 12. A value that is already too
    // long is logged and kept whole, not cut, as the 13 digits below show.
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1018, "7701")->bytes, "7701        ");
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1018, "7701234567890")->bytes, "7701234567890");
    EXPECT_TRUE(log.contains("INN length can't be >12"));
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1036, "A1")->bytes, "A1" + std::string(18, ' '));
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1230, "7")->bytes, "7  ");
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1244, "643")->bytes, "643");
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1244, "6431")->bytes, "6431");
    EXPECT_TRUE(log.contains("Country code length can't be >3"));
    // A text longer than its tag holds is cut to the tag's length.
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1048, std::string(300, 'x'))->bytes.size(), 256u);
}

TEST(Tlv, TextTagsAreCleanedAndFitted)
{
    kkttest::LogCapture log;
    std::string cashier;
    for (int i = 0; i < 300; ++i)
        cashier += "Ж";
    // The limit counts characters after conversion: each letter takes two bytes in UTF-8 but one
    // in CP866, so 64 whole letters remain and none is split.
    const auto shortened = StringTLV::make_taginfo_tlv(1021, cashier);
    EXPECT_EQ(shortened->bytes, std::string(64, '\x86'));
    EXPECT_TRUE(log.contains("tag 1021 shortened from 300 to 64 characters"));
    // Control bytes as spaces, what the code page lacks as one "?" each.
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1030, std::string("a\x00" "b\x17" "c\nd", 7))->bytes, "a b c d");
    // Each character becomes a single "?" whether it takes two, three or four bytes in UTF-8.
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1021, "Crème ā 中 ş 🍕 ok")->toString(), "Cr?me ? ? ? ? ok");
    // Quotes, angle brackets and ampersands belong to the code page and come back unchanged;
    // nothing is escaped at this stage.
    EXPECT_EQ(StringTLV::make_taginfo_tlv(1030, "X'/><DO CHECK='CANCEL'/> \"&<>")->toString(),
              "X'/><DO CHECK='CANCEL'/> \"&<>");
}

TEST(TagDictionary, CountsAndRecords)
{
    const auto &dictionary = tagDictionary();
    // An assertion that stops the test, because the lines below index into the dictionary.
    ASSERT_EQ(dictionary.size(), 235u);
    std::map<int, int> byType;
    int flagA = 0, money = 0;
    for (const auto &info : dictionary) {
        ++byType[info.type];
        flagA += info.flagA;
        // The second flag and the money printer go together in both directions: a record has one
        // exactly when it has the other.
        if (info.print == printMoney) {
            ++money;
            EXPECT_TRUE(info.flagB) << info.tag;
        } else {
            EXPECT_FALSE(info.flagB) << info.tag;
        }
    }
    // Comparing whole maps also catches a type that is not listed here. The counts add up to the
    // 235 records, so a new tag changes both.
    const std::map<int, int> expected = {{tlvString, 80}, {tlvByte, 41},   {tlvVln, 40},      {tlvStlv, 38},
                                         {tlvUint32, 16}, {tlvByteArray, 8}, {tlvUnixTime, 5}, {tlvBitMask, 5},
                                         {tlvUint16, 1},  {tlvFvln, 1}};
    EXPECT_EQ(byType, expected);
    EXPECT_EQ(flagA, 24);
    EXPECT_EQ(money, 36);
    EXPECT_EQ(dictionary.front().tag, 1);
    // Position and tag number differ, so records must be looked up by tag, not by index.
    EXPECT_EQ(dictionary[10].tag, 7);
    EXPECT_EQ(dictionary.back().tag, 2115);
    // Texts are compared byte for byte, the trailing tab of the short name included; short and
    // long names are stored separately and may differ.
    EXPECT_STREQ(getTagInfo(1280).shortName, "дополнительный реквизит ОТР\t");
    EXPECT_STREQ(getTagInfo(1280).longName, "дополнительный реквизит ОТР");
    EXPECT_STREQ(getTagInfo(1022).shortName, "КОД ОТВЕРА ОФД");
    EXPECT_STREQ(getTagInfo(1022).longName, "код ответа ОФД");
    EXPECT_STREQ(getTagInfo(1038).longName, "НОМЕР СМЕНЫ");
    EXPECT_EQ(getTagInfo(1230).fillup, fillupCountryCodeto3);
    EXPECT_EQ(getTagInfo(1244).fillup, fillupINNto3);
    EXPECT_EQ(getTagInfo(1213).type, tlvUint16);
    EXPECT_EQ(getTagInfo(1059).maxLength, 1024);
}

} // namespace
