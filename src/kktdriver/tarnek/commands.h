#pragma once

#include "tarnek/bytestream.h"
#include "tarnek/responses.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The commands sent to the register. A command knows its one- or two-byte
// code, usually the password under which the register runs it, and its
// fields; it checks itself (validate) and writes its bytes (serialize). Texts
// are already in the register's code page; commands copy bytes, never
// convert. Each command names the type of its answer as `Answer`.
namespace tarnek {

class DeviceContext;

// The protocol's side of an exchange: the protocol version word (0 for
// version 1, 1 for version 2) and the register, once attached.
struct ProtocolInfo
{
    int version = 0;
    DeviceContext *device = nullptr;
};

class BaseCommand
{
public:
    using Answer = BaseResponse;
    explicit BaseCommand(std::uint16_t code);
    virtual bool validate(const ProtocolInfo *info) const;
    // The code: one byte below 100 hexadecimal, else high then low byte.
    virtual ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const;
    virtual ~BaseCommand();

    std::uint16_t code;
};

class PasswordCommand : public BaseCommand
{
public:
    PasswordCommand(std::uint16_t code, std::uint32_t password);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;

    std::uint32_t password;
};

template<std::uint16_t Code, typename AnswerType>
class TemplateBaseCommand : public BaseCommand
{
public:
    using Answer = AnswerType;
    static constexpr std::uint16_t kCode = Code;
    TemplateBaseCommand()
        : BaseCommand(Code)
    {
    }
};

template<std::uint16_t Code, typename AnswerType>
class TemplatePasswordCommand : public PasswordCommand
{
public:
    using Answer = AnswerType;
    static constexpr std::uint16_t kCode = Code;
    explicit TemplatePasswordCommand(std::uint32_t password)
        : PasswordCommand(Code, password)
    {
    }
};

// Commands that carry nothing beyond the code and the password.
using ReadShortStatusCommand = TemplatePasswordCommand<0x10, ReadShortStatusCommandFields>;
using ReadLongStatusCommand = TemplatePasswordCommand<0x11, ReadLongStatusCommandFields>;
using DailyReportCommand = TemplatePasswordCommand<0x40, BaseOperatorNumberResponse>;
using CloseSessionCommand = TemplatePasswordCommand<0x41, BaseOperatorNumberResponse>;
using CancelCheckCommand = TemplatePasswordCommand<0x88, BaseOperatorNumberResponse>;
using SubTotalCommand = TemplatePasswordCommand<0x89, SubTotalCommandFields>;
using ContinuePrintCommand = TemplatePasswordCommand<0xB0, BaseOperatorNumberResponse>;
using ReadShortIBMPrinterStatusCommand = TemplatePasswordCommand<0xD1, ReadShortIBMPrinterStatusCommandFields>;
using OpenSessionCommand = TemplatePasswordCommand<0xE0, BaseOperatorNumberResponse>;
using GetDeviceModelCommand = TemplateBaseCommand<0xFC, GetDeviceModelCommandFields>;
using GetFsStatusCommand = TemplatePasswordCommand<0xFF01, GetFsStatusCommandFields>;
using GetFsDurationCommand = TemplatePasswordCommand<0xFF03, GetFsDurationCommandFields>;
using GetFsVersionInfoCommand = TemplatePasswordCommand<0xFF04, GetFsVersionInfoCommandFields>;
using GetFsFiscalResultsCommand = TemplatePasswordCommand<0xFF09, FsFiscalResultsResponse>;
using GetFsBufferDataCommand = TemplatePasswordCommand<0xFF30, GetFsBufferDataCommandFields>;
using GetSessionParametrsCommand = TemplatePasswordCommand<0xFF40, GetSessionParametrsCommandFields>;
using BeginOpenSessionCommand = TemplatePasswordCommand<0xFF41, BaseResponse>;
using BeginCloseSessionCommand = TemplatePasswordCommand<0xFF42, BaseResponse>;
using FsTlvFromBufferCommand = TemplatePasswordCommand<0xFF64, BaseResponse>;

class CashRegisterRequestCommand : public PasswordCommand
{
public:
    struct Fields : BaseOperatorNumberResponse
    {
        void readFields(ByteStream &stream);
        std::uint64_t value = 0;
    };
    using Answer = Fields;
    CashRegisterRequestCommand(std::uint32_t password, std::uint16_t registerNumber);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint16_t registerNumber;
};

// The fiscal storage's document by its number (FF0A): its kind, whether the
// fiscal data operator acknowledged it, and the document's date and time,
// number and fiscal sign; `rest` holds what follows (by kind: a receipt's
// operation type and sum, a shift's number, ...).
class FindFiscalDocumentCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint8_t documentType = 0;
        std::uint8_t operatorAcknowledged = 0;
        FsDateTime dateTime;
        std::uint32_t documentNumber = 0;
        std::uint32_t fiscalSign = 0;
        std::vector<std::uint8_t> rest;
    };
    using Answer = Fields;
    FindFiscalDocumentCommand(std::uint32_t password, std::uint32_t documentNumber);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint32_t documentNumber;
};

class WriteTableCommand : public PasswordCommand
{
public:
    using Answer = BaseResponse;
    // Text form: the text cut or zero-padded to exactly `fieldSize` bytes.
    WriteTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row, std::uint8_t field,
                      std::string text, std::size_t fieldSize);
    // Number form: the low `byteCount` bytes (zero bytes past the fourth).
    WriteTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row, std::uint8_t field,
                      std::uint32_t number, std::size_t byteCount);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t table;
    std::uint16_t row;
    std::uint8_t field;
    bool isText;
    std::string text;
    std::uint32_t number = 0;
    std::size_t size;
};

class ReadTableCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        // A number of `size` bytes, or a text of at most `size` bytes up to
        // a zero byte (in the register's code page).
        void readFields(ByteStream &stream, std::size_t size, bool isNumber);
        std::uint64_t number = 0;
        std::string text;
    };
    using Answer = Fields;
    ReadTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row, std::uint8_t field,
                     std::size_t size, bool isNumber);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    bool readAnswer(ByteStream &stream, Fields &answer) const;
    std::uint8_t table;
    std::uint16_t row;
    std::uint8_t field;
    std::size_t size;
    bool isNumber;
};

class ReadFontParametrsCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint16_t printWidth = 0;
        std::uint8_t charWidth = 0;
        std::uint8_t charHeight = 0;
        std::uint8_t fontCount = 0;
    };
    using Answer = Fields;
    ReadFontParametrsCommand(std::uint32_t password, std::uint8_t font);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t font;
};

class FeedDocumentCommand : public PasswordCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    FeedDocumentCommand(std::uint32_t password, std::uint8_t flags, std::uint8_t lineCount);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t flags;
    std::uint8_t lineCount;
};

class TableStructureCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::string name;
        std::uint16_t rowCount = 0;
        std::uint8_t fieldCount = 0;
    };
    using Answer = Fields;
    TableStructureCommand(std::uint32_t password, std::uint8_t table);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t table;
};

class TableFieldStructureCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::string name;
        std::uint8_t type = 0; // 0 number, 1 text
        std::uint8_t size = 0;
        std::uint64_t min = 0;
        std::uint64_t max = 0;
    };
    using Answer = Fields;
    TableFieldStructureCommand(std::uint32_t password, std::uint8_t table, std::uint8_t field);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t table;
    std::uint8_t field;
};

class PrintBasicLineWithFontCommand : public PasswordCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    PrintBasicLineWithFontCommand(std::uint32_t password, std::uint8_t flags, std::uint8_t font, std::string text);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t flags;
    std::uint8_t font;
    std::string text;
};

class PrintGraphics512Command : public PasswordCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    PrintGraphics512Command(std::uint32_t password, std::uint16_t firstLine, std::uint16_t lastLine,
                            std::uint8_t vertScale, std::uint8_t horizScale, std::uint8_t flags);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint16_t firstLine, lastLine;
    std::uint8_t vertScale, horizScale, flags;
};

class LoadGraphics512Command : public PasswordCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    LoadGraphics512Command(std::uint32_t password, std::uint8_t lineLength, std::uint16_t firstLine,
                           std::uint16_t lineCount, std::uint8_t bufferType, std::vector<std::uint8_t> lineData);
    // The data holds exactly line length × line count bytes.
    bool validate(const ProtocolInfo *info) const override;
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t lineLength;
    std::uint16_t firstLine, lineCount;
    std::uint8_t bufferType;
    std::vector<std::uint8_t> lineData;
};

// 50 and 51: a sum of money (5 bytes) after the password.
class SumCommand : public PasswordCommand
{
public:
    using Answer = BaseOperatorDocumentNumberResponse;
    SumCommand(std::uint16_t code, std::uint32_t password, std::uint64_t sum);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint64_t sum;
};

class CashInCommand : public SumCommand
{
public:
    CashInCommand(std::uint32_t password, std::uint64_t sum)
        : SumCommand(0x50, password, sum)
    {
    }
};

class CashOutCommand : public SumCommand
{
public:
    CashOutCommand(std::uint32_t password, std::uint64_t sum)
        : SumCommand(0x51, password, sum)
    {
    }
};

// Commands with one byte after the password.
class ByteArgumentCommand : public PasswordCommand
{
public:
    ByteArgumentCommand(std::uint16_t code, std::uint32_t password, std::uint8_t value);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t value;
};

class FinishDocumentCommand : public ByteArgumentCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    FinishDocumentCommand(std::uint32_t password, std::uint8_t mode)
        : ByteArgumentCommand(0x53, password, mode)
    {
    }
};

class OpenCheckCommand : public ByteArgumentCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    OpenCheckCommand(std::uint32_t password, std::uint8_t checkType)
        : ByteArgumentCommand(0x8D, password, checkType)
    {
    }
};

class GetErrorDescriptionCommand : public BaseCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::string description;
    };
    using Answer = Fields;
    explicit GetErrorDescriptionCommand(std::uint8_t errorCode);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t errorCode;
};

using GetErrorDescriptionPlainCommand = TemplateBaseCommand<0x6B, GetErrorDescriptionCommand::Fields>;

class PrintBarcodeCommand : public PasswordCommand
{
public:
    using Answer = BaseOperatorNumberResponse;
    PrintBarcodeCommand(std::uint32_t password, std::uint64_t barcode);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint64_t barcode;
};

class UploadDataCommand : public TemplatePasswordCommand<0xDD, BaseOperatorNumberResponse>
{
public:
    UploadDataCommand(std::uint32_t password, std::uint8_t dataType, std::uint8_t block,
                      std::vector<std::uint8_t> data);
    // At most 64 data bytes, block 0 to 127.
    bool validate(const ProtocolInfo *info) const override;
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t dataType;
    std::uint8_t block;
    std::vector<std::uint8_t> data;
};

class Print2DBarcodeCommand : public PasswordCommand
{
public:
    struct Fields : BaseOperatorNumberResponse
    {
        void readFields(ByteStream &stream);
        bool extended = false;
        std::array<std::uint8_t, 5> values{};
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
    };
    using Answer = Fields;
    Print2DBarcodeCommand(std::uint32_t password, std::uint8_t barcodeType, bool delayedPrint,
                          std::uint16_t dataLength, std::uint8_t startBlock,
                          std::array<std::uint8_t, 5> parameters, std::uint8_t alignment);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t barcodeType;
    bool delayedPrint;
    std::uint16_t dataLength;
    std::uint8_t startBlock;
    std::array<std::uint8_t, 5> parameters;
    std::uint8_t alignment;
};

class GetDeviceModelWideCommand : public TemplateBaseCommand<0xF7, GetDeviceModelWideCommandFields>
{
public:
    explicit GetDeviceModelWideCommand(std::uint8_t requestType = 1);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t requestType;
};

class PlainTransferModeOnCommand : public BaseCommand
{
public:
    using Answer = BaseResponse;
    PlainTransferModeOnCommand();
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
};

class BaseFsWriteTlvCommand : public PasswordCommand
{
public:
    using Answer = BaseResponse;
    BaseFsWriteTlvCommand(std::uint16_t code, std::uint32_t password, std::vector<std::uint8_t> tlv);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::vector<std::uint8_t> tlv;
};

class FsDocTLVWriteCommand : public BaseFsWriteTlvCommand
{
public:
    FsDocTLVWriteCommand(std::uint32_t password, std::vector<std::uint8_t> tlv)
        : BaseFsWriteTlvCommand(0xFF0C, password, std::move(tlv))
    {
    }
};

class FsOperationTLVWriteCommand : public BaseFsWriteTlvCommand
{
public:
    FsOperationTLVWriteCommand(std::uint32_t password, std::vector<std::uint8_t> tlv)
        : BaseFsWriteTlvCommand(0xFF4D, password, std::move(tlv))
    {
    }
};

class FsGetRegTagCommand : public PasswordCommand
{
public:
    using Answer = FsDocTLVReadCommandFields;
    FsGetRegTagCommand(std::uint32_t password, std::uint8_t registration, std::uint16_t tag);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t registration;
    std::uint16_t tag;
};

class GetFsBufferBlockCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream, std::size_t blockSize);
        std::vector<std::uint8_t> data;
    };
    using Answer = Fields;
    GetFsBufferBlockCommand(std::uint32_t password, std::uint16_t offset, std::uint8_t blockSize);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    bool readAnswer(ByteStream &stream, Fields &answer) const;
    std::uint16_t offset;
    std::uint8_t blockSize;
};

class StartWriteFsDataCommand : public PasswordCommand
{
public:
    struct Fields : BaseOperatorNumberResponse
    {
        void readFields(ByteStream &stream);
        std::uint8_t maxBlockSize = 0;
    };
    using Answer = Fields;
    StartWriteFsDataCommand(std::uint32_t password, std::uint16_t totalSize);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint16_t totalSize;
};

class WriteFsDataCommand : public PasswordCommand
{
public:
    using Answer = BaseResponse;
    WriteFsDataCommand(std::uint32_t password, std::uint16_t offset, std::uint8_t blockSize,
                       std::vector<std::uint8_t> block);
    // The block holds exactly `blockSize` bytes.
    bool validate(const ProtocolInfo *info) const override;
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint16_t offset;
    std::uint8_t blockSize;
    std::vector<std::uint8_t> block;
};

class CloseFsCheckExCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint64_t change = 0;
        std::uint32_t documentNumber = 0;
        std::uint32_t fiscalSign = 0;
    };
    using Answer = Fields;
    explicit CloseFsCheckExCommand(std::uint32_t password);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::array<std::uint64_t, 16> sums{};
    std::uint8_t rounding = 0;
    std::array<std::uint64_t, 10> taxValues{}; // the last four only with `extended`
    std::uint8_t taxType = 0;
    std::string text;
    bool extended = false;
};

class OperateV2Command : public PasswordCommand
{
public:
    using Answer = BaseResponse;
    explicit OperateV2Command(std::uint32_t password);
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t checkType = 0;
    std::uint64_t quantity = 0; // × 1 000 000
    std::uint64_t price = 0;
    std::uint64_t sum = 0;
    std::uint64_t taxValue = 0;
    std::uint8_t tax = 0;
    std::uint8_t department = 0;
    std::uint8_t paymentTypeSign = 0;
    std::uint8_t paymentItemSign = 0;
    std::string text;
};

class CheckMarkingItemCommand : public PasswordCommand
{
public:
    struct FFD_1_2_Answer : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint8_t localResult = 0;
        std::uint8_t localError = 0;
        std::uint8_t markingType = 0;
        MarkingTail tail;
    };
    using Answer = FFD_1_2_Answer;
    CheckMarkingItemCommand(std::uint32_t password, std::uint8_t itemStatus, std::uint8_t checkMode,
                            std::vector<std::uint8_t> markingCode, std::vector<std::uint8_t> additionalData);
    // Both lengths fit their length byte.
    bool validate(const ProtocolInfo *info) const override;
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::uint8_t itemStatus;
    std::uint8_t checkMode;
    std::vector<std::uint8_t> markingCode;
    std::vector<std::uint8_t> additionalData;
};

class AssignMarkCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint16_t markingType = 0;
        std::uint8_t markingTypeEx = 0;
        bool extended = false;
        std::array<std::uint8_t, 3> extendedBytes{};
        MarkingTail tail;
    };
    using Answer = Fields;
    AssignMarkCommand(std::uint32_t password, std::string markingCode, std::uint8_t flag);
    // The marking code fits its length byte.
    bool validate(const ProtocolInfo *info) const override;
    ByteStream &serialize(ByteStream &stream, const ProtocolInfo *info) const override;
    std::string markingCode;
    std::uint8_t flag;
};

class AcceptOrDeclineMarkingCodeCommand : public ByteArgumentCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::uint8_t operatorNumber = 0;
    };
    using Answer = Fields;
    AcceptOrDeclineMarkingCodeCommand(std::uint32_t password, bool accept)
        : ByteArgumentCommand(0xFF69, password, accept ? 1 : 0)
    {
    }
};

class FSImplementationCommand : public PasswordCommand
{
public:
    struct Fields : BaseResponse
    {
        void readFields(ByteStream &stream);
        std::string text;
    };
    using Answer = Fields;
    explicit FSImplementationCommand(std::uint32_t password)
        : PasswordCommand(0xFF74, password)
    {
    }
};

} // namespace tarnek
