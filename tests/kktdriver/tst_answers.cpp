// Reading the register's answers: code echo, result byte, the answer types'
// fields, driver exceptions and the register's dates.
#include "support/bytes.h"
#include "support/logcapture.h"
#include "tarnek/commands.h"
#include "tarnek/messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace tarnek;
using kkttest::Bytes;
using kkttest::concat;

// English texts and Moscow time (no daylight saving) for every test here.
const bool kPinned = [] {
    // Runs during static initialisation, before the tests start, and overrides a value already set
    // in the environment.
    setenv("TARNEK_LANG", "en", 1);
    // POSIX counts the offset westwards, so "MSK-3" is three hours ahead of UTC.
    setenv("TZ", "MSK-3", 1);
    tzset();
    return true;
}();

ByteStream streamOf(const Bytes &bytes)
{
    return ByteStream::fromBytes(bytes);
}

template<typename Answer>
Answer readOk(std::uint16_t code, const Bytes &bytes)
{
    auto stream = streamOf(bytes);
    Answer answer;
    // A failed EXPECT does not stop the test, so the answer is returned even when reading failed.
    EXPECT_TRUE(readAnswer(stream, code, answer));
    return answer;
}

// Builds a fixed-width field: shorter text is filled up with zero bytes, longer text is cut.
Bytes textField(std::string_view text, std::size_t size)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize(size, 0);
    return bytes;
}

TEST(Answers, CodeEchoAndResult)
{
    kkttest::LogCapture log;
    struct Case
    {
        std::uint16_t expected;
        Bytes bytes;
        bool ok;
        int result;
        std::uint16_t command;
        std::size_t position; // after fillFields
    };
    // Codes starting with 0xFF take two bytes, the others one, so a good answer ends at position 3
    // or 2. On a mismatch the result is -11 and `command` holds the code that came. Position 2
    // then lies before the result byte for FF 02, but after it for 12 00. The 05 in the first row
    // stays unread, because fillFields stops ahead of the fields.
    const Case cases[] = {
        {0x10, {0x10, 0x00, 0x05}, true, 0, 0x10, 2},
        {0x11, {0x12, 0x00}, false, -11, 0x12, 2},
        {0xFF01, {0xFF, 0x02, 0x00}, false, -11, 0xFF02, 2},
        {0xFF01, {0xFF, 0x01, 0x00}, true, 0, 0xFF01, 3},
        {0x50, {0x50, 0x03}, false, 3, 0x50, 2},
    };
    for (const auto &c : cases) {
        auto stream = streamOf(c.bytes);
        BaseOperatorNumberResponse answer;
        // The initial -1 keeps an answer that was never read from looking like success, which is
        // 0.
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(BaseResponse::fillFields(c.expected, answer, stream), c.ok) << c.expected;
        EXPECT_EQ(answer.result, c.result) << c.expected;
        EXPECT_EQ(answer.command, c.command) << c.expected;
        EXPECT_EQ(stream.position(), c.position) << c.expected;
    }
    EXPECT_TRUE(log.contains("expected command code FF01, got FF02"));
    EXPECT_TRUE(log.contains("expected command code 11, got 12"));
}

TEST(Answers, FieldsOnlyOnSuccessAndCheckResult)
{
    auto ok = readOk<BaseOperatorNumberResponse>(0x10, {0x10, 0x00, 0x05});
    EXPECT_EQ(ok.operatorNumber, 5);
    EXPECT_NO_THROW(checkResult(ok));

    // Result 3 is followed by bytes that would read as operator 7 and document 1; both fields must
    // stay 0, which shows that they were not read.
    auto stream = streamOf({0x50, 0x03, 0x07, 0x01, 0x00});
    BaseOperatorDocumentNumberResponse failed;
    EXPECT_FALSE(readAnswer(stream, 0x50, failed));
    EXPECT_EQ(failed.operatorNumber, 0);
    EXPECT_EQ(failed.documentNumber, 0);
    try {
        checkResult(failed);
        FAIL() << "no exception";
    } catch (const BadCommandResultException &error) {
        EXPECT_EQ(error.code(), 3);
        EXPECT_STREQ(error.what(), errorDescription(3, currentLanguage()));
    }
}

TEST(Answers, ShortDataAndTextPastTheEnd)
{
    // After operator 7 a single byte is left, too few for the document number.
    auto shortStream = streamOf({0x50, 0x00, 0x07, 0x01});
    BaseOperatorDocumentNumberResponse answer;
    try {
        readAnswer(shortStream, 0x50, answer);
        FAIL() << "no exception";
    } catch (const OutOfRangeException &error) {
        EXPECT_EQ(error.code(), -9);
        EXPECT_STREQ(error.what(), "ByteStream logical data size < buffer for output");
    }

    // The text field is given 10 bytes, fewer than this answer type reads for it.
    auto textStream = streamOf(concat({{0xFF, 0x04, 0x00}, textField("1.0", 10)}));
    GetFsVersionInfoCommandFields version;
    try {
        readAnswer(textStream, 0xFF04, version);
        // Caught first to tell it apart from other exceptions: a number cut short gives -9, a text
        // running past the end gives -11.
        FAIL() << "no exception";
    } catch (const OutOfRangeException &) {
        FAIL() << "a text past the end is a position error";
    } catch (const Exception &error) {
        EXPECT_EQ(error.code(), -11);
        EXPECT_STREQ(error.what(), "ByteStream data position > command end position");
    }
    // The text stays empty although "1.0" had arrived.
    EXPECT_TRUE(version.version.empty());
}

TEST(Answers, TextFieldEndsAtZeroAndAdvancesWhole)
{
    auto stream = streamOf(concat({textField("1234", 16), {0x2A}}));
    // The size set here decides how far readString moves: "1234" ends at the first zero, yet all
    // 16 bytes are consumed and 0x2A comes next.
    stream.setStringSize(16);
    std::string text;
    stream.readString(text);
    EXPECT_EQ(text, "1234");
    EXPECT_EQ(stream.position(), 16u);
    EXPECT_EQ(stream.readU8(), 0x2A);
}

TEST(Answers, FiscalResultsShortAndLongForm)
{
    const Bytes head = {0xFF, 0x09, 0x00, 24, 1, 31, 12, 30};
    // One blank on either side of ten digits fills the 12 bytes; both blanks must be trimmed.
    const Bytes inn = textField(" 7701234567 ", 12);
    const Bytes rnm = textField("0000000001012345    ", 20);
    // Numbers come low byte first: 9 0 0 0 is document 9, and 04 03 02 01 is the sign 0x01020304.
    const Bytes tail = {9, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};

    const auto shortForm = readOk<FsFiscalResultsResponse>(
        0xFF09, concat({head, inn, rnm, {1, 2, 3}, tail}));
    EXPECT_FALSE(shortForm.longForm);
    EXPECT_EQ(shortForm.inn, "7701234567");
    EXPECT_EQ(shortForm.registrationNumber, "0000000001012345");
    EXPECT_EQ(shortForm.taxType, 1);
    EXPECT_EQ(shortForm.workMode, 2);
    EXPECT_EQ(shortForm.reasonCode, 3);
    EXPECT_EQ(shortForm.documentNumber, 9u);
    EXPECT_EQ(shortForm.fiscalSign, 0x01020304u);
    // The date and time carry no seconds, so the result falls on a whole minute.
    EXPECT_EQ(fsDateTimeToTime(shortForm.dateTime) % 60, 0);

    // The long form has 16 more bytes ahead of the tail: a 12-byte text and a four-byte reason
    // code. The byte that was reasonCode in the short form is now workModeEx, and reasonCode stays
    // 0.
    const auto longForm = readOk<FsFiscalResultsResponse>(
        0xFF09, concat({head, inn, rnm, {1, 2, 0x21}, textField("7704211201", 12), {5, 0, 0, 0}, tail}));
    EXPECT_TRUE(longForm.longForm);
    EXPECT_EQ(longForm.workModeEx, 0x21);
    EXPECT_EQ(longForm.ofdInn, "7704211201");
    EXPECT_EQ(longForm.reasonCodeEx, 5u);
    EXPECT_EQ(longForm.reasonCode, 0);
    EXPECT_EQ(longForm.fiscalSign, 0x01020304u);
}

TEST(Answers, DeviceModelWideOptionalBytes)
{
    // The part that is always sent. Among its values 1E 00 00 00 is 30, and 00 01 is 256, low byte
    // first.
    const Bytes fixed = concat({{0xF7, 0x00}, Bytes(8, 0), {1, 2, 3, 4, 5, 6, 7}, {0x1E, 0, 0, 0},
                                {0x1F, 0, 0, 0}, {8, 9}, {0x00, 0x01}, {10, 11}, {12, 0}});
    // Two of the optional bytes follow. They are filled in order, and the fields beyond the end of
    // the data keep 0 without an error.
    const auto two = readOk<GetDeviceModelWideCommandFields>(0xF7, concat({fixed, {14, 15}}));
    EXPECT_EQ(two.maxCmdLength, 256);
    EXPECT_EQ(two.defaultTaxPassword, 30u);
    EXPECT_EQ(two.FsTableNmb, 14);
    EXPECT_EQ(two.OfdTableNmb, 15);
    EXPECT_EQ(two.embeddedTableNmb, 0);
    EXPECT_EQ(two.FFDVersionTableNumber, 0);
    EXPECT_EQ(two.FFDVersionFieldNumber, 0);
    const auto none = readOk<GetDeviceModelWideCommandFields>(0xF7, fixed);
    EXPECT_EQ(none.FsTableNmb, 0);
}

TEST(Answers, ShortStatusVoltagesAndCounter)
{
    // The counter's bytes lie apart: the low one, 0x10, stands before the voltages and the high
    // one, 0x01, after them, giving 0x0110. Raw 255 is expected as 5.0 and raw 216 as 24.0.
    const auto status = readOk<ReadShortStatusCommandFields>(
        0x10, {0x10, 0x00, 7, 0x34, 0x12, 2, 1, 0x10, 255, 216, 4, 5, 0x01, 0, 0, 0, 0x99});
    EXPECT_EQ(status.operatorNumber, 7);
    EXPECT_EQ(status.flags, 0x1234);
    EXPECT_EQ(status.counter, 0x0110);
    EXPECT_FLOAT_EQ(status.batteryVoltage, 5.0f);
    EXPECT_FLOAT_EQ(status.powerSourceVoltage, 24.0f);
    EXPECT_EQ(status.lastByte, 0x99);
}

TEST(Answers, LongStatusTailExtendsTheSerialNumber)
{
    // '3' and '1' become "3.1", and 10 27 is build 0x2710, which is 10000.
    const Bytes body = {0x11, 0x00, 1, '3', '1', 0x10, 0x27, 1, 2, 24, 1, 4, 0, 0, 0, 2, 1, 3, '1', '0', 0, 0,
                        1, 2, 24, 31, 12, 24, 23, 59, 58, 0, 0x04, 0x03, 0x02, 0x01, 5, 0, 6, 0, 7, 8,
                        1, 2, 3, 4, 5, 6};
    const auto plain = readOk<ReadLongStatusCommandFields>(0x11, body);
    EXPECT_EQ(plain.softVersion, "3.1");
    EXPECT_EQ(plain.softBuild, 10000);
    EXPECT_EQ(plain.serialNumber, 0x01020304u);
    EXPECT_EQ(formatTime(plain.time), "23:59:58");
    // After the bytes 9 and 10, 34 12 forms 0x1234, which goes above the lower 32 bits of the
    // serial number. The surplus byte 0xEE must not cause a failure.
    const auto extended = readOk<ReadLongStatusCommandFields>(0x11, concat({body, {9, 10, 0x34, 0x12, 0xEE}}));
    EXPECT_EQ(extended.extra1, 9);
    EXPECT_EQ(extended.extra2, 10);
    EXPECT_EQ(extended.serialNumber, 0x123401020304u);
}

TEST(Answers, TableReadsAsTheCommandAsked)
{
    // The answer does not say whether it holds a number or a text, so the command object that
    // asked must read it; its last two arguments are the size and the number flag.
    ReadTableCommand number(30, 1, 1, 1, 4, true);
    auto stream = streamOf({0x1F, 0x00, 0x78, 0x56, 0x34, 0x12});
    ReadTableCommand::Fields answer;
    ASSERT_TRUE(number.readAnswer(stream, answer));
    EXPECT_EQ(answer.number, 0x12345678u);

    // A 10-byte number exceeds 64 bits: the first eight bytes make the value, and 9 and 10 have no
    // part in it.
    ReadTableCommand wide(30, 1, 1, 1, 10, true);
    auto wideStream = streamOf({0x1F, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ReadTableCommand::Fields wideAnswer;
    ASSERT_TRUE(wide.readAnswer(wideStream, wideAnswer));
    EXPECT_EQ(wideAnswer.number, 0x0807060504030201u);

    // Text ends at the zero, so 'C' is dropped; getting four bytes where eight were asked for is
    // accepted.
    ReadTableCommand text(30, 1, 1, 1, 8, false);
    auto textStream = streamOf({0x1F, 0x00, 'A', 'B', 0, 'C'});
    ReadTableCommand::Fields textAnswer;
    ASSERT_TRUE(text.readAnswer(textStream, textAnswer));
    EXPECT_EQ(textAnswer.text, "AB");
}

TEST(Answers, MarkingTails)
{
    // The bytes after the checking status, 09 04, become tlvData.
    const auto checked = readOk<CheckMarkingItemCommand::FFD_1_2_Answer>(
        0xFF61, {0xFF, 0x61, 0x00, 1, 0, 2, 3, 0x00, 0x01, 0x09, 0x04});
    EXPECT_EQ(checked.tail.count, 3);
    EXPECT_EQ(checked.tail.serverCheckingStatus, 1);
    EXPECT_EQ(checked.tail.tlvData, (Bytes{0x09, 0x04}));

    // With the error code 0x20 present, the final 0xAA must not appear in tlvData.
    const auto refused = readOk<AssignMarkCommand::Fields>(
        0xFF67, {0xFF, 0x67, 0x00, 0x00, 0x05, 1, 0, 0, 0, 3, 0x20, 4, 0xAA});
    EXPECT_EQ(refused.markingType, 5);
    EXPECT_TRUE(refused.extended);
    EXPECT_EQ(refused.tail.serverErrorCode, 0x20);
    EXPECT_EQ(refused.tail.serverCheckingStatus, 4);
    EXPECT_TRUE(refused.tail.tlvData.empty());

    // The answer ends before the longer tail; this is valid and leaves `extended` false.
    const auto plain = readOk<AssignMarkCommand::Fields>(0xFF67, {0xFF, 0x67, 0x00, 0x00, 0x05, 1});
    EXPECT_FALSE(plain.extended);
}

TEST(Answers, FsStatusTrimsTheNumber)
{
    // The 16-byte field holds eight digits, two blanks and zeros: the text ends at the first zero,
    // then the blanks are trimmed.
    const auto status = readOk<GetFsStatusCommandFields>(
        0xFF01, concat({{0xFF, 0x01, 0x00, 3, 0, 0, 1, 0, 24, 1, 31, 12, 30}, textField("99990789  ", 16),
                        {0x10, 0, 0, 0}}));
    EXPECT_EQ(status.fsNumber, "99990789");
    EXPECT_EQ(status.documentNumber, 16u);
}

TEST(Dates, LocalTimes)
{
    std::tm expected{};
    expected.tm_year = 124;
    expected.tm_mon = 0;
    expected.tm_mday = 31;
    // Lets mktime work out daylight saving from the zone; tm_year 124 above is 2024.
    expected.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&expected);
    EXPECT_EQ(fsDateToTime({24, 1, 31}), midnight);
    const std::tm utc = toUtcTm(midnight);
    EXPECT_EQ(utc.tm_hour, 21); // Moscow midnight
    EXPECT_EQ(utc.tm_mday, 30);
    EXPECT_EQ(fsDateTimeToTime({24, 1, 31, 10, 5}), midnight + 10 * 3600 + 5 * 60);
    // Device dates run day, month, year, unlike the year, month, day order used above. 1:02:03 is
    // 3600 + 120 + 3 = 3723 seconds.
    EXPECT_EQ(deviceDateTimeToTime({31, 1, 24}, {1, 2, 3}), midnight + 3723);
    // No time of day is given, so the result is only checked to fall within that day.
    const std::time_t withNow = deviceDateToTime({31, 1, 24});
    EXPECT_GE(withNow, midnight);
    EXPECT_LT(withNow, midnight + 24 * 3600);
    EXPECT_EQ(formatTime({7, 5, 9}), "07:05:09");
    const auto start = steadyNowNs();
    EXPECT_GE(elapsedNs(start), 0);
}

} // namespace
