#include "tarnek/responses.h"

#include "ng_tools/logging.h"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

namespace tarnek {

namespace {

// The text without trailing (and, when asked, leading) white space.
std::string trimmed(std::string text, bool front)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto last = text.find_last_not_of(blanks);
    if (last == std::string::npos)
        return {};
    text.erase(last + 1);
    if (front)
        text.erase(0, text.find_first_not_of(blanks));
    return text;
}

// Two bytes X and Y as the text "X.Y".
std::string readVersion(ByteStream &stream)
{
    std::string text(3, '.');
    text[0] = static_cast<char>(stream.readU8());
    text[2] = static_cast<char>(stream.readU8());
    return text;
}

std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

const ng_tools::Logger &fillFieldsLogger()
{
    static const ng_tools::Logger logger = [] {
        auto made = ng_tools::getLogger("tarnek::BaseResponse::fillFields");
        ng_tools::setParserLevel(made);
        return made;
    }();
    return logger;
}

} // namespace

FsDate readFsDate(ByteStream &stream)
{
    FsDate date;
    date.year = stream.readU8();
    date.month = stream.readU8();
    date.day = stream.readU8();
    return date;
}

FsDateTime readFsDateTime(ByteStream &stream)
{
    FsDateTime value;
    value.year = stream.readU8();
    value.month = stream.readU8();
    value.day = stream.readU8();
    value.hour = stream.readU8();
    value.minute = stream.readU8();
    return value;
}

DeviceDate readDeviceDate(ByteStream &stream)
{
    DeviceDate date;
    date.day = stream.readU8();
    date.month = stream.readU8();
    date.year = stream.readU8();
    return date;
}

DeviceTime readDeviceTime(ByteStream &stream)
{
    DeviceTime time;
    time.hour = stream.readU8();
    time.minute = stream.readU8();
    time.second = stream.readU8();
    return time;
}

std::time_t fsDateToTime(const FsDate &date)
{
    return localTime(2000 + date.year, date.month, date.day, 0, 0, 0);
}

std::time_t fsDateTimeToTime(const FsDateTime &v)
{
    return localTime(2000 + v.year, v.month, v.day, v.hour, v.minute, 0);
}

std::time_t deviceDateToTime(const DeviceDate &date)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return localTime(2000 + date.year, date.month, date.day, local.tm_hour, local.tm_min, local.tm_sec);
}

std::time_t deviceDateTimeToTime(const DeviceDate &date, const DeviceTime &time)
{
    return localTime(2000 + date.year, date.month, date.day, time.hour, time.minute, time.second);
}

std::tm toUtcTm(std::time_t time)
{
    std::tm tm{};
    gmtime_r(&time, &tm);
    return tm;
}

std::string formatTime(const DeviceTime &time)
{
    return fmt::format("{:02d}:{:02d}:{:02d}", time.hour, time.minute, time.second);
}

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t elapsedNs(std::int64_t start)
{
    return steadyNowNs() - start;
}

BaseResponse::~BaseResponse() = default;

bool BaseResponse::fillFields(std::uint16_t expectedCode, BaseResponse &answer, ByteStream &stream)
{
    std::uint16_t echoed = stream.readU8();
    bool matches = true;
    if (echoed == 0xFF) {
        echoed = static_cast<std::uint16_t>(0xFF00 | stream.readU8());
        matches = echoed == expectedCode;
    }
    answer.command = echoed;
    if (matches) {
        answer.result = stream.readResultByte();
        if (echoed == expectedCode)
            return answer.result == 0;
    }
    fillFieldsLogger()->error("expected command code {:02X}, got {:02X}", expectedCode, echoed);
    answer.result = kResultBadAnswer;
    return false;
}

void checkResult(const BaseResponse &answer)
{
    if (answer.result != 0)
        throw BadCommandResultException(answer.result);
}

void BaseOperatorNumberResponse::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
}

void BaseOperatorDocumentNumberResponse::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    documentNumber = stream.readU16();
}

void SubTotalCommandFields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    subtotal = stream.readNumber(5);
}

void GetFsBufferDataCommandFields::readFields(ByteStream &stream)
{
    dataSize = stream.readU16();
    maxBlockSize = stream.readU8();
}

void ReadShortIBMPrinterStatusCommandFields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    status = stream.readNumber(8);
    extra = stream.readU8();
}

void ReadShortStatusCommandFields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    flags = stream.readU16();
    mode = stream.readU8();
    subMode = stream.readU8();
    const std::uint8_t counterLow = stream.readU8();
    batteryVoltage = static_cast<float>(stream.readU8()) * 5.0f / 255.0f;
    powerSourceVoltage = static_cast<float>(stream.readU8()) * 24.0f / 216.0f;
    resultCode1 = stream.readU8();
    resultCode2 = stream.readU8();
    const std::uint8_t counterHigh = stream.readU8();
    counter = static_cast<std::uint16_t>(counterLow + 256 * counterHigh);
    stream.read(reserved.data(), reserved.size());
    if (stream.remaining() == 1)
        lastByte = stream.readU8();
}

void ReadLongStatusCommandFields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    softVersion = readVersion(stream);
    softBuild = stream.readU16();
    softDate = readDeviceDate(stream);
    logicalNumber = stream.readU8();
    openDocumentNumber = stream.readU16();
    flags = stream.readU16();
    mode = stream.readU8();
    subMode = stream.readU8();
    portNumber = stream.readU8();
    fmSoftVersion = readVersion(stream);
    fmBuild = stream.readU16();
    fmSoftDate = readDeviceDate(stream);
    date = readDeviceDate(stream);
    time = readDeviceTime(stream);
    fmFlags = stream.readU8();
    serialNumber = stream.readU32();
    sessionNumber = stream.readU16();
    freeRecords = stream.readU16();
    registrationCount = stream.readU8();
    freeRegistrations = stream.readU8();
    inn = stream.readNumber(6);
    const std::size_t rest = stream.remaining();
    if (rest >= 1)
        extra1 = stream.readU8();
    if (rest >= 2)
        extra2 = stream.readU8();
    if (rest >= 4)
        serialNumber |= std::uint64_t(stream.readU16()) << 32;
}

void GetDeviceModelCommandFields::readFields(ByteStream &stream)
{
    majorType = stream.readU8();
    minorType = stream.readU8();
    majorProtocolVersion = stream.readU8();
    minorProtocolVersion = stream.readU8();
    model = stream.readU8();
    codePage = stream.readU8();
    name = stream.readRestString();
}

void GetDeviceModelWideCommandFields::readFields(ByteStream &stream)
{
    flags = stream.readNumber(8);
    font1Width = stream.readU8();
    font2Width = stream.readU8();
    firstDrawLine = stream.readU8();
    innDigitCount = stream.readU8();
    rnmDigitCount = stream.readU8();
    longRnmDigitCount = stream.readU8();
    longSerialDigitCount = stream.readU8();
    defaultTaxPassword = stream.readU32();
    defaultAdminPassword = stream.readU32();
    bluetoothTableNumber = stream.readU8();
    taxFieldNumber = stream.readU8();
    maxCmdLength = stream.readU16();
    maxDrawLineWidth = stream.readU8();
    maxDrawLineWidth512 = stream.readU8();
    maxDrawLineCount512 = stream.readU16();
    for (auto *optional : {&FsTableNmb, &OfdTableNmb, &embeddedTableNmb, &FFDVersionTableNumber,
                           &FFDVersionFieldNumber}) {
        if (stream.remaining() == 0)
            break;
        *optional = stream.readU8();
    }
}

void GetFsStatusCommandFields::readFields(ByteStream &stream)
{
    lifeState = stream.readU8();
    currentDocument = stream.readU8();
    documentData = stream.readU8();
    sessionState = stream.readU8();
    warningFlags = stream.readU8();
    dateTime = readFsDateTime(stream);
    fsNumber = trimmed(stream.readStringField(16), false);
    documentNumber = stream.readU32();
}

void GetFsDurationCommandFields::readFields(ByteStream &stream)
{
    expiryDate = readFsDate(stream);
    freeRegistrations = stream.readU8();
    registrationCount = stream.readU8();
}

void GetFsVersionInfoCommandFields::readFields(ByteStream &stream)
{
    version = stream.readStringField(16);
    softType = stream.readU8();
}

void GetSessionParametrsCommandFields::readFields(ByteStream &stream)
{
    sessionState = stream.readU8();
    sessionNumber = stream.readU16();
    receiptNumber = stream.readU16();
}

void FsFiscalResultsResponse::readFields(ByteStream &stream)
{
    longForm = stream.remaining() > 48;
    dateTime = readFsDateTime(stream);
    inn = trimmed(stream.readStringField(12), true);
    registrationNumber = trimmed(stream.readStringField(20), true);
    taxType = stream.readU8();
    workMode = stream.readU8();
    if (longForm) {
        workModeEx = stream.readU8();
        ofdInn = trimmed(stream.readStringField(12), true);
        reasonCodeEx = stream.readU32();
    } else {
        reasonCode = stream.readU8();
    }
    documentNumber = stream.readU32();
    fiscalSign = stream.readU32();
}

void FsDocTLVReadCommandFields::readFields(ByteStream &stream)
{
    data = stream.readRestBytes();
}

void readMarkingTail(ByteStream &stream, MarkingTail &tail)
{
    if (tail.count < 1)
        return;
    tail.serverErrorCode = stream.readU8();
    if (tail.count >= 2 && (tail.serverErrorCode == 0 || tail.serverErrorCode == 0x20))
        tail.serverCheckingStatus = stream.readU8();
    if (tail.count >= 3 && tail.serverErrorCode == 0)
        tail.tlvData = stream.readRestBytes();
}

} // namespace tarnek
