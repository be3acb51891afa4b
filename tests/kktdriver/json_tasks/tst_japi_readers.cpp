// Readers of task keys and TLV blocks, and the converters of device data.
#include "json_tasks/japi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

using japi::Json;

// Sets the time zone of the whole process while it lives. The destructor sets UTC and does not
// restore an earlier value, so code running after it sees UTC.
struct LocalZone
{
    explicit LocalZone(const char *zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~LocalZone()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// Empty path segments are skipped, which makes "a..b" and "a.b." equal to "a.b". A missing key, or
// a step into a number or an array, gives null and does not throw.
TEST(JapiReaders, KeyPaths)
{
    const Json task = Json::parse(R"({"a":{"b":5},"x":1})");
    EXPECT_EQ(japi::jsonValue(task, "a.b"), Json(5));
    EXPECT_EQ(japi::jsonValue(task, "a..b"), Json(5));
    EXPECT_EQ(japi::jsonValue(task, "a.b."), Json(5));
    EXPECT_TRUE(japi::jsonValue(task, "a.c").is_null());
    EXPECT_TRUE(japi::jsonValue(task, "x.b").is_null());
    EXPECT_TRUE(japi::jsonValue(task, "a.b.c").is_null());
    EXPECT_TRUE(japi::jsonValue(Json::array({1}), "a").is_null());
}

TEST(JapiReaders, ValuesAsText)
{
    // Fractional numbers get six decimals, so 1.0 turns into "1.000000" and not "1". The value of
    // u is the largest unsigned 64-bit number, which a signed conversion would spoil.
    const Json task = Json::parse(R"({"f":1.0,"n":-3,"b":false,"h":2.5,"u":18446744073709551615,"s":"x"})");
    EXPECT_EQ(japi::readString(task, "f"), "1.000000");
    EXPECT_EQ(japi::readString(task, "h"), "2.500000");
    EXPECT_EQ(japi::readString(task, "n"), "-3");
    EXPECT_EQ(japi::readString(task, "b"), "false");
    EXPECT_EQ(japi::readString(task, "u"), "18446744073709551615");
    EXPECT_EQ(japi::readString(task, "s"), "x");
    EXPECT_EQ(japi::readString(task, "missing"), "");
    // Caught by hand because both the error id and its text are checked; FAIL covers the case
    // where nothing is thrown.
    try {
        japi::readString(Json::parse(R"({"o":{}})"), "o");
        FAIL() << "an object is no text";
    } catch (const Json::type_error &error) {
        EXPECT_EQ(error.id, 302);
        EXPECT_NE(std::string(error.what()).find("type must be string, but is object"), std::string::npos);
    }
}

// Text is read up to the first character that is no digit, after leading blanks: " 7x" is 7 and
// "12abc" is 12. Fractions are cut, 7.9 to 7. Booleans, text without digits, numbers too large for
// 64 bits and missing keys give the default, while arrays throw.
TEST(JapiReaders, Integers)
{
    const Json task = Json::parse(
        R"({"n":7,"s":"7"," ":" 7x","f":7.9,"t":true,"abc":"abc","e":"","p":"12abc","big":"99999999999999999999","neg":"-5"})");
    struct Case
    {
        const char *key;
        std::int64_t expected;
    };
    const Case cases[] = {{"n", 7},     {"s", 7},  {" ", 7},      {"f", 7},    {"t", -1},      {"abc", -1},
                          {"e", -1},    {"p", 12}, {"big", -1},   {"neg", -5}, {"missing", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(japi::readInt(task, c.key, -1), c.expected) << c.key;
    EXPECT_THROW(japi::readInt(Json::parse(R"({"a":[1]})"), "a", 0), Json::type_error);
    EXPECT_EQ(japi::readPassword(Json::parse(R"({"password":"30"})")), 30);
    // A missing password reads as -1, the value the receipt tasks treat as no password.
    EXPECT_EQ(japi::readPassword(Json::object()), -1);
}

TEST(JapiReaders, DoublesAndFlags)
{
    const Json task = Json::parse(R"({"d":"2.5e1","x":"abc","o":1e-400,"one":1,"yes":"yes","t":true,"ts":"true","obj":{}})");
    EXPECT_DOUBLE_EQ(japi::readDouble(task, "d", 0), 25.0);
    EXPECT_DOUBLE_EQ(japi::readDouble(task, "x", 1.5), 1.5);
    // A number beyond the range of double falls back to the default instead of becoming infinity.
    EXPECT_DOUBLE_EQ(japi::readDouble(Json::parse(R"({"v":"1e999"})"), "v", 3), 3);
    // The defaults for one, yes, t and ts are the opposite of the expected result, so falling back
    // to them would fail. The number 1 and the text "yes" are false; an object or a missing key
    // yields the default.
    EXPECT_FALSE(japi::readBool(task, "one", true));
    EXPECT_FALSE(japi::readBool(task, "yes", true));
    EXPECT_TRUE(japi::readBool(task, "t", false));
    EXPECT_TRUE(japi::readBool(task, "ts", false));
    EXPECT_TRUE(japi::readBool(task, "obj", true));
    EXPECT_FALSE(japi::readBool(task, "missing", false));
}

TEST(JapiReaders, TlvBlocks)
{
    using Bytes = std::vector<std::uint8_t>;
    // A block is a two-byte tag, a two-byte length and the value, low bytes first: 10 04 is tag
    // 1040 and 06 00 is six bytes. Each Cyrillic letter takes two bytes in UTF-8, hence size 12.
    const Bytes greeting = {0x10, 0x04, 6, 0, 0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2};
    EXPECT_EQ(japi::tlvString(greeting), "Привет");
    EXPECT_EQ(japi::tlvString(greeting).size(), 12u);
    EXPECT_EQ(japi::tlvRawString(greeting), std::string("\x8F\xE0\xA8\xA2\xA5\xE2"));
    // Zero bytes inside the value are dropped, and bytes after the declared length are ignored,
    // like the FF on the next line.
    EXPECT_EQ(japi::tlvString({0, 0, 3, 0, 'a', 0, 'b'}), "ab");
    EXPECT_EQ(japi::tlvString({0, 0, 2, 0, 0xFC, 0xB5, 0xFF}), "№┡");

    const Bytes empty = {0x10, 0x04, 0, 0};
    // Starting values that differ from zero show that a failed read leaves its output untouched.
    std::uint8_t byte = 9;
    bool flag = true;
    std::uint32_t word = 9;
    EXPECT_EQ(japi::tlvRawString(empty), "");
    EXPECT_FALSE(japi::tlvByte(empty, byte));
    EXPECT_FALSE(japi::tlvBool(empty, flag));
    EXPECT_FALSE(japi::tlvUint32(empty, word));
    EXPECT_EQ(byte, 9);
    // Declares ten bytes but carries six: the value is treated as empty, not cut short.
    const Bytes overlong = {0, 0, 10, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(japi::tlvRawString(overlong), "");

    ASSERT_TRUE(japi::tlvByte({0, 0, 1, 0, 0x11, 0xEE}, byte));
    EXPECT_EQ(byte, 0x11);
    ASSERT_TRUE(japi::tlvBool({0, 0, 1, 0, 2}, flag));
    EXPECT_TRUE(flag);
    // One-byte values need a length of exactly 1; a longer one is refused.
    EXPECT_FALSE(japi::tlvByte({0, 0, 2, 0, 1, 2}, byte));
    // The set top bit checks that the bytes are joined without sign extension.
    ASSERT_TRUE(japi::tlvUint32({0, 0, 4, 0, 0x0A, 0x81, 0, 0x80}, word));
    EXPECT_EQ(word, 0x8000810Au);
}

TEST(JapiReaders, Cp866Table)
{
    struct Case
    {
        // Unsigned, because values from 0x80 up would not fit a signed char in the braces below.
        unsigned char byte;
        const char *text;
    };
    const Case cases[] = {{0x41, "A"},  {0x80, "А"},  {0xAF, "п"},  {0xE0, "р"},  {0xF1, "ё"},  {0xB5, "┡"},
                          {0xBA, "┺"},  {0xBD, "┻"},  {0xBC, "┘"},  {0xC4, "─"},  {0xFC, "№"},  {0xFF, "\u00A0"}};
    for (const auto &c : cases)
        EXPECT_EQ(japi::cp866Text(std::string(1, static_cast<char>(c.byte))), c.text) << int(c.byte);
    EXPECT_EQ(japi::cp866Text(std::string("\0", 1)), "");
}

TEST(JapiReaders, UnixTimes)
{
    {
        LocalZone utc("UTC");
        EXPECT_EQ(japi::unixTimeToText(0), "1970-01-01T00:00:00Z");
        // Month, day, hour and the rest are single digits in part, which shows the padding to two
        // places.
        EXPECT_EQ(japi::unixTimeToText(1709647629), "2024-03-05T14:07:09Z");
        // No local time for it: the empty text.
        EXPECT_EQ(japi::unixTimeToText(std::numeric_limits<std::int64_t>::max()), "");
    }
    // In this notation the sign is reversed: "MSK-3" lies three hours east of UTC, so second 0
    // reads 03:00.
    LocalZone moscow("MSK-3");
    EXPECT_EQ(japi::unixTimeToText(0), "1970-01-01T03:00:00Z");
}

TEST(JapiReaders, TagKinds)
{
    ASSERT_EQ(japi::tagKinds().size(), 212u);
    EXPECT_EQ(japi::tagKindIndex(1001), 0);
    EXPECT_EQ(japi::tagKindIndex(2116), 211);
    // 1003 lies between the first and last tag but has no row, so the lookup has to match exactly
    // and not return a neighbour.
    EXPECT_EQ(japi::tagKindIndex(1003), -1);
    EXPECT_EQ(japi::tagKindIndex(0), -1);
    EXPECT_EQ(japi::tagKindIndex(65535), -1);
    const auto &rows = japi::tagKinds();
    // For tags known to be in the table: an index of -1 would be cast to a huge subscript.
    const auto row = [&](std::uint16_t tag) { return rows[static_cast<std::size_t>(japi::tagKindIndex(tag))]; };
    EXPECT_EQ(row(1290).kind, 5);
    EXPECT_EQ(row(1290).length, 4);
    EXPECT_EQ(row(2106).length, 1);
    EXPECT_EQ(row(1213).kind, 1);
    EXPECT_EQ(row(1283).kind, 9);
    EXPECT_EQ(row(1048).kind, 7);
    EXPECT_EQ(row(1163).kind, 8);
    // Strictly ascending, so a duplicate tag fails as well as a misplaced one.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].tag, rows[i].tag);
}

} // namespace
