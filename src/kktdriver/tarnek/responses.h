#pragma once

#include "tarnek/bytestream.h"
#include "tarnek/exceptions.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The register's answers: the echo of the command code, a result byte and,
// when the result is 0, the answer's fields. Every answer type reads its own
// fields with readFields() once BaseResponse::fillFields() has accepted the
// echo and the result; readAnswer() does both.
namespace tarnek {

// Dates and times as the register and its fiscal storage (FN) send them.
struct FsDate
{
    std::uint8_t year = 0, month = 0, day = 0;
};
struct FsDateTime
{
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
struct DeviceDate
{
    std::uint8_t day = 0, month = 0, year = 0;
};
struct DeviceTime
{
    std::uint8_t hour = 0, minute = 0, second = 0;
};

FsDate readFsDate(ByteStream &stream);
FsDateTime readFsDateTime(ByteStream &stream);
DeviceDate readDeviceDate(ByteStream &stream);
DeviceTime readDeviceTime(ByteStream &stream);

// Local time (mktime with the current daylight-saving rules).
std::time_t fsDateToTime(const FsDate &date);
std::time_t fsDateTimeToTime(const FsDateTime &dateTime);
// The date with the current local time of day.
std::time_t deviceDateToTime(const DeviceDate &date);
std::time_t deviceDateTimeToTime(const DeviceDate &date, const DeviceTime &time);
std::tm toUtcTm(std::time_t time);
std::string formatTime(const DeviceTime &time);
std::int64_t steadyNowNs();
std::int64_t elapsedNs(std::int64_t start);

struct BaseResponse
{
    virtual ~BaseResponse();
    // Reads the code echo and the result byte; true when the echo is
    // `expectedCode` and the result 0. A wrong echo gives result -11.
    static bool fillFields(std::uint16_t expectedCode, BaseResponse &answer, ByteStream &stream);
    void readFields(ByteStream &) {}

    std::int32_t result = kResultNoAnswer;
    std::uint16_t command = 0;
};

// Throws BadCommandResultException(result) unless the result is 0.
void checkResult(const BaseResponse &answer);

// fillFields, then the answer's own fields when it succeeded.
template<typename Answer, typename... Extra>
bool readAnswer(ByteStream &stream, std::uint16_t expectedCode, Answer &answer, const Extra &...extra)
{
    if (!BaseResponse::fillFields(expectedCode, answer, stream))
        return false;
    answer.readFields(stream, extra...);
    return true;
}

struct BaseOperatorNumberResponse : BaseResponse
{
    void readFields(ByteStream &stream);
    std::uint8_t operatorNumber = 0;
};

struct BaseOperatorDocumentNumberResponse : BaseOperatorNumberResponse
{
    void readFields(ByteStream &stream);
    std::uint16_t documentNumber = 0;
};

struct SubTotalCommandFields : BaseOperatorNumberResponse
{
    void readFields(ByteStream &stream);
    std::uint64_t subtotal = 0;
};

struct GetFsBufferDataCommandFields : BaseOperatorNumberResponse
{
    void readFields(ByteStream &stream);
    std::uint16_t dataSize = 0;
    std::uint8_t maxBlockSize = 0;
};

struct ReadShortIBMPrinterStatusCommandFields : BaseOperatorNumberResponse
{
    void readFields(ByteStream &stream);
    std::uint64_t status = 0;
    std::uint8_t extra = 0;
};

// Asks a copy of an answer to check its result first (checkResult).
struct CheckedCopy
{
};
inline constexpr CheckedCopy kCheckedCopy{};

struct ReadShortStatusCommandFields : BaseOperatorNumberResponse
{
    ReadShortStatusCommandFields() = default;
    ReadShortStatusCommandFields(const ReadShortStatusCommandFields &) = default;
    ReadShortStatusCommandFields &operator=(const ReadShortStatusCommandFields &) = default;
    // A copy that throws BadCommandResultException instead when the answer's
    // result is not 0.
    ReadShortStatusCommandFields(const ReadShortStatusCommandFields &other, CheckedCopy)
        : ReadShortStatusCommandFields((checkResult(other), other))
    {
    }
    void readFields(ByteStream &stream);
    std::uint16_t flags = 0;
    std::uint8_t mode = 0;
    std::uint8_t subMode = 0;
    std::uint16_t counter = 0;
    float batteryVoltage = 0;
    float powerSourceVoltage = 0;
    std::uint8_t resultCode1 = 0;
    std::uint8_t resultCode2 = 0;
    std::array<std::uint8_t, 3> reserved{};
    std::uint8_t lastByte = 0;
};

struct ReadLongStatusCommandFields : BaseOperatorNumberResponse
{
    void readFields(ByteStream &stream);
    std::string softVersion;
    std::uint16_t softBuild = 0;
    DeviceDate softDate;
    std::uint8_t logicalNumber = 0;
    std::uint16_t openDocumentNumber = 0;
    std::uint16_t flags = 0;
    std::uint8_t mode = 0;
    std::uint8_t subMode = 0;
    std::uint8_t portNumber = 0;
    std::string fmSoftVersion;
    std::uint16_t fmBuild = 0;
    DeviceDate fmSoftDate;
    DeviceDate date;
    DeviceTime time;
    std::uint8_t fmFlags = 0;
    std::uint64_t serialNumber = 0;
    std::uint16_t sessionNumber = 0;
    std::uint16_t freeRecords = 0;
    std::uint8_t registrationCount = 0;
    std::uint8_t freeRegistrations = 0;
    std::uint64_t inn = 0;
    std::uint8_t extra1 = 0;
    std::uint8_t extra2 = 0;
};

struct GetDeviceModelCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::uint8_t majorType = 0;
    std::uint8_t minorType = 0;
    std::uint8_t majorProtocolVersion = 0;
    std::uint8_t minorProtocolVersion = 0;
    std::uint8_t model = 0;
    std::uint8_t codePage = 0;
    std::string name;
};

struct GetDeviceModelWideCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::uint64_t flags = 0;
    std::uint8_t font1Width = 0;
    std::uint8_t font2Width = 0;
    std::uint8_t firstDrawLine = 0;
    std::uint8_t innDigitCount = 0;
    std::uint8_t rnmDigitCount = 0;
    std::uint8_t longRnmDigitCount = 0;
    std::uint8_t longSerialDigitCount = 0;
    std::uint32_t defaultTaxPassword = 0;
    std::uint32_t defaultAdminPassword = 0;
    std::uint8_t bluetoothTableNumber = 0;
    std::uint8_t taxFieldNumber = 0;
    std::uint16_t maxCmdLength = 0;
    std::uint8_t maxDrawLineWidth = 0;
    std::uint8_t maxDrawLineWidth512 = 0;
    std::uint16_t maxDrawLineCount512 = 0;
    std::uint8_t FsTableNmb = 0;
    std::uint8_t OfdTableNmb = 0;
    std::uint8_t embeddedTableNmb = 0;
    std::uint8_t FFDVersionTableNumber = 0;
    std::uint8_t FFDVersionFieldNumber = 0;
};

struct GetFsStatusCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::uint8_t lifeState = 0;
    std::uint8_t currentDocument = 0;
    std::uint8_t documentData = 0;
    std::uint8_t sessionState = 0;
    std::uint8_t warningFlags = 0;
    FsDateTime dateTime;
    std::string fsNumber;
    std::uint32_t documentNumber = 0;
};

struct GetFsDurationCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    FsDate expiryDate;
    std::uint8_t freeRegistrations = 0;
    std::uint8_t registrationCount = 0;
};

struct GetFsVersionInfoCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::string version;
    std::uint8_t softType = 0;
};

struct GetSessionParametrsCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::uint8_t sessionState = 0;
    std::uint16_t sessionNumber = 0;
    std::uint16_t receiptNumber = 0;
};

struct FsFiscalResultsResponse : BaseResponse
{
    void readFields(ByteStream &stream);
    bool longForm = false;
    FsDateTime dateTime;
    std::string inn;
    std::string registrationNumber;
    std::uint8_t taxType = 0;
    std::uint8_t workMode = 0;
    std::uint8_t reasonCode = 0;
    std::uint8_t workModeEx = 0;
    std::string ofdInn;
    std::uint32_t reasonCodeEx = 0;
    std::uint32_t documentNumber = 0;
    std::uint32_t fiscalSign = 0;
};

struct FsDocTLVReadCommandFields : BaseResponse
{
    void readFields(ByteStream &stream);
    std::vector<std::uint8_t> data;
};

// The marking server's verdict that ends the marking answers.
struct MarkingTail
{
    std::uint8_t count = 0;
    std::uint8_t serverErrorCode = 0;
    std::uint8_t serverCheckingStatus = 0;
    std::vector<std::uint8_t> tlvData;
};
// Reads what follows the count byte `tail.count`.
void readMarkingTail(ByteStream &stream, MarkingTail &tail);

} // namespace tarnek
