#include "tarnek/commands.h"

#include "tarnek/devicecontext.h"

#include <algorithm>
#include <utility>

namespace tarnek {

namespace {

constexpr std::size_t kPrintLineMin = 40;
constexpr std::size_t kPrintLineMax = 64;
// Data bytes of one version 1 frame.
constexpr std::size_t kVersion1FrameData = 254;
constexpr std::size_t kCheckTextMax = 64;
constexpr std::size_t kOperationTextMax = 128;
constexpr std::size_t kUploadMaxData = 64;
constexpr std::uint8_t kUploadBlockLimit = 128;
constexpr std::size_t kLengthByteLimit = 256;

} // namespace

BaseCommand::BaseCommand(std::uint16_t code)
    : code(code)
{
}

BaseCommand::~BaseCommand() = default;

bool BaseCommand::validate(const ProtocolInfo *) const
{
    return true;
}

ByteStream &BaseCommand::serialize(ByteStream &stream, const ProtocolInfo *) const
{
    if (code < 0x100)
        return stream.writeU8(static_cast<std::uint8_t>(code));
    stream.writeU8(static_cast<std::uint8_t>(code >> 8));
    return stream.writeU8(static_cast<std::uint8_t>(code));
}

PasswordCommand::PasswordCommand(std::uint16_t code, std::uint32_t password)
    : BaseCommand(code)
    , password(password)
{
}

ByteStream &PasswordCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    BaseCommand::serialize(stream, info);
    return stream.writeU32(password);
}

CashRegisterRequestCommand::CashRegisterRequestCommand(std::uint32_t password, std::uint16_t registerNumber)
    : PasswordCommand(0x1A, password)
    , registerNumber(registerNumber)
{
}

ByteStream &CashRegisterRequestCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    if (registerNumber < 0x100)
        return stream.writeU8(static_cast<std::uint8_t>(registerNumber));
    return stream.writeU16(registerNumber);
}

void CashRegisterRequestCommand::Fields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    value = stream.readNumber(6);
}

FindFiscalDocumentCommand::FindFiscalDocumentCommand(std::uint32_t password, std::uint32_t documentNumber)
    : PasswordCommand(0xFF0A, password)
    , documentNumber(documentNumber)
{
}

ByteStream &FindFiscalDocumentCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    return stream.writeU32(documentNumber);
}

void FindFiscalDocumentCommand::Fields::readFields(ByteStream &stream)
{
    documentType = stream.readU8();
    operatorAcknowledged = stream.readU8();
    dateTime = readFsDateTime(stream);
    documentNumber = stream.readU32();
    fiscalSign = stream.readU32();
    rest = stream.readRestBytes();
}

WriteTableCommand::WriteTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row,
                                     std::uint8_t field, std::string text, std::size_t fieldSize)
    : PasswordCommand(0x1E, password)
    , table(table)
    , row(row)
    , field(field)
    , isText(true)
    , text(std::move(text))
    , size(fieldSize)
{
}

WriteTableCommand::WriteTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row,
                                     std::uint8_t field, std::uint32_t number, std::size_t byteCount)
    : PasswordCommand(0x1E, password)
    , table(table)
    , row(row)
    , field(field)
    , isText(false)
    , number(number)
    , size(byteCount)
{
}

ByteStream &WriteTableCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    stream.writeU8(table).writeU16(row).writeU8(field);
    if (!isText)
        return stream.writeNumber(number, size);
    stream.setStringSize(size);
    return stream.writeString(text);
}

ReadTableCommand::ReadTableCommand(std::uint32_t password, std::uint8_t table, std::uint16_t row,
                                   std::uint8_t field, std::size_t size, bool isNumber)
    : PasswordCommand(0x1F, password)
    , table(table)
    , row(row)
    , field(field)
    , size(size)
    , isNumber(isNumber)
{
}

ByteStream &ReadTableCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    return stream.writeU8(table).writeU16(row).writeU8(field);
}

bool ReadTableCommand::readAnswer(ByteStream &stream, Fields &answer) const
{
    return tarnek::readAnswer(stream, code, answer, size, isNumber);
}

void ReadTableCommand::Fields::readFields(ByteStream &stream, std::size_t size, bool isNumber)
{
    if (isNumber) {
        number = stream.readNumber(size);
        return;
    }
    text.clear();
    while (text.size() < size && stream.remaining() > 0) {
        const std::uint8_t byte = stream.readU8();
        if (byte == 0)
            break;
        text.push_back(static_cast<char>(byte));
    }
}

ReadFontParametrsCommand::ReadFontParametrsCommand(std::uint32_t password, std::uint8_t font)
    : PasswordCommand(0x26, password)
    , font(font)
{
}

ByteStream &ReadFontParametrsCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(font);
}

void ReadFontParametrsCommand::Fields::readFields(ByteStream &stream)
{
    printWidth = stream.readU16();
    charWidth = stream.readU8();
    charHeight = stream.readU8();
    fontCount = stream.readU8();
}

FeedDocumentCommand::FeedDocumentCommand(std::uint32_t password, std::uint8_t flags, std::uint8_t lineCount)
    : PasswordCommand(0x29, password)
    , flags(flags)
    , lineCount(lineCount)
{
}

ByteStream &FeedDocumentCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(flags).writeU8(lineCount);
}

TableStructureCommand::TableStructureCommand(std::uint32_t password, std::uint8_t table)
    : PasswordCommand(0x2D, password)
    , table(table)
{
}

ByteStream &TableStructureCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(table);
}

void TableStructureCommand::Fields::readFields(ByteStream &stream)
{
    name = stream.readStringField(40);
    rowCount = stream.readU16();
    fieldCount = stream.readU8();
}

TableFieldStructureCommand::TableFieldStructureCommand(std::uint32_t password, std::uint8_t table,
                                                       std::uint8_t field)
    : PasswordCommand(0x2E, password)
    , table(table)
    , field(field)
{
}

ByteStream &TableFieldStructureCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(table).writeU8(field);
}

void TableFieldStructureCommand::Fields::readFields(ByteStream &stream)
{
    name = stream.readStringField(40);
    type = stream.readU8();
    size = stream.readU8();
    if (type != 1 && (size == 1 || size == 2 || size == 4)) {
        min = stream.readNumber(size);
        max = stream.readNumber(size);
    }
}

PrintBasicLineWithFontCommand::PrintBasicLineWithFontCommand(std::uint32_t password, std::uint8_t flags,
                                                             std::uint8_t font, std::string text)
    : PasswordCommand(0x2F, password)
    , flags(flags)
    , font(font)
    , text(std::move(text))
{
}

ByteStream &PrintBasicLineWithFontCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    const std::size_t start = stream.end();
    PasswordCommand::serialize(stream, info).writeU8(flags).writeU8(font);
    // A model with flag 23 takes a line as long as its command buffer. The
    // framing holds the device lock here, so the properties are only read
    // once loaded, never loaded. Version 1 carries one frame of at most 254
    // data bytes: the line ends there.
    std::size_t max = kPrintLineMax;
    if (info && info->device) {
        const auto &properties = info->device->cachedProperties();
        if ((properties.partsLoaded() & DeviceProperties::kModelParameters) && properties.flag23()) {
            const int space = info->device->freeCommandSpace(stream.end() - start);
            max = static_cast<std::size_t>(std::max(space, static_cast<int>(kPrintLineMin)));
            if (info->version == 0)
                max = std::min(max, kVersion1FrameData - (stream.end() - start));
        }
    }
    stream.setStringSize(kPrintLineMin, max);
    return stream.writeString(text);
}

PrintGraphics512Command::PrintGraphics512Command(std::uint32_t password, std::uint16_t firstLine,
                                                 std::uint16_t lastLine, std::uint8_t vertScale,
                                                 std::uint8_t horizScale, std::uint8_t flags)
    : PasswordCommand(0x4D, password)
    , firstLine(firstLine)
    , lastLine(lastLine)
    , vertScale(vertScale)
    , horizScale(horizScale)
    , flags(flags)
{
}

ByteStream &PrintGraphics512Command::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    return stream.writeU16(firstLine).writeU16(lastLine).writeU8(vertScale).writeU8(horizScale).writeU8(flags);
}

LoadGraphics512Command::LoadGraphics512Command(std::uint32_t password, std::uint8_t lineLength,
                                               std::uint16_t firstLine, std::uint16_t lineCount,
                                               std::uint8_t bufferType, std::vector<std::uint8_t> lineData)
    : PasswordCommand(0x4E, password)
    , lineLength(lineLength)
    , firstLine(firstLine)
    , lineCount(lineCount)
    , bufferType(bufferType)
    , lineData(std::move(lineData))
{
}

bool LoadGraphics512Command::validate(const ProtocolInfo *) const
{
    return lineData.size() == std::size_t(lineLength) * lineCount;
}

ByteStream &LoadGraphics512Command::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    stream.writeU8(lineLength).writeU16(firstLine).writeU16(lineCount).writeU8(bufferType);
    return stream.writeBytes(lineData);
}

SumCommand::SumCommand(std::uint16_t code, std::uint32_t password, std::uint64_t sum)
    : PasswordCommand(code, password)
    , sum(sum)
{
}

ByteStream &SumCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeAmount(sum);
}

ByteArgumentCommand::ByteArgumentCommand(std::uint16_t code, std::uint32_t password, std::uint8_t value)
    : PasswordCommand(code, password)
    , value(value)
{
}

ByteStream &ByteArgumentCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(value);
}

GetErrorDescriptionCommand::GetErrorDescriptionCommand(std::uint8_t errorCode)
    : BaseCommand(0x6B)
    , errorCode(errorCode)
{
}

ByteStream &GetErrorDescriptionCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return BaseCommand::serialize(stream, info).writeU8(errorCode);
}

void GetErrorDescriptionCommand::Fields::readFields(ByteStream &stream)
{
    description = stream.readRestString();
}

PrintBarcodeCommand::PrintBarcodeCommand(std::uint32_t password, std::uint64_t barcode)
    : PasswordCommand(0xC2, password)
    , barcode(barcode)
{
}

ByteStream &PrintBarcodeCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeAmount(barcode);
}

UploadDataCommand::UploadDataCommand(std::uint32_t password, std::uint8_t dataType, std::uint8_t block,
                                     std::vector<std::uint8_t> data)
    : TemplatePasswordCommand(password)
    , dataType(dataType)
    , block(block)
    , data(std::move(data))
{
}

bool UploadDataCommand::validate(const ProtocolInfo *) const
{
    return data.size() <= kUploadMaxData && block < kUploadBlockLimit;
}

ByteStream &UploadDataCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info).writeU8(dataType).writeU8(block);
    return stream.writeBytes(data);
}

Print2DBarcodeCommand::Print2DBarcodeCommand(std::uint32_t password, std::uint8_t barcodeType, bool delayedPrint,
                                             std::uint16_t dataLength, std::uint8_t startBlock,
                                             std::array<std::uint8_t, 5> parameters, std::uint8_t alignment)
    : PasswordCommand(0xDE, password)
    , barcodeType(barcodeType)
    , delayedPrint(delayedPrint)
    , dataLength(dataLength)
    , startBlock(startBlock)
    , parameters(parameters)
    , alignment(alignment)
{
}

ByteStream &Print2DBarcodeCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    stream.writeU8(static_cast<std::uint8_t>(barcodeType + (delayedPrint ? 0x40 : 0)));
    stream.writeU16(dataLength).writeU8(startBlock);
    for (const auto parameter : parameters)
        stream.writeU8(parameter);
    return stream.writeU8(alignment);
}

void Print2DBarcodeCommand::Fields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
    if (stream.remaining() == 0)
        return;
    extended = true;
    stream.read(values.data(), values.size());
    value1 = stream.readU16();
    value2 = stream.readU16();
}

GetDeviceModelWideCommand::GetDeviceModelWideCommand(std::uint8_t requestType)
    : requestType(requestType)
{
}

ByteStream &GetDeviceModelWideCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return BaseCommand::serialize(stream, info).writeU8(requestType);
}

PlainTransferModeOnCommand::PlainTransferModeOnCommand()
    : BaseCommand(0xFE)
{
}

ByteStream &PlainTransferModeOnCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return BaseCommand::serialize(stream, info).writeU8(0x05).writeU32(0);
}

BaseFsWriteTlvCommand::BaseFsWriteTlvCommand(std::uint16_t code, std::uint32_t password,
                                             std::vector<std::uint8_t> tlv)
    : PasswordCommand(code, password)
    , tlv(std::move(tlv))
{
}

ByteStream &BaseFsWriteTlvCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeBytes(tlv);
}

FsGetRegTagCommand::FsGetRegTagCommand(std::uint32_t password, std::uint8_t registration, std::uint16_t tag)
    : PasswordCommand(0xFF0E, password)
    , registration(registration)
    , tag(tag)
{
}

ByteStream &FsGetRegTagCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU8(registration).writeU16(tag);
}

GetFsBufferBlockCommand::GetFsBufferBlockCommand(std::uint32_t password, std::uint16_t offset,
                                                 std::uint8_t blockSize)
    : PasswordCommand(0xFF31, password)
    , offset(offset)
    , blockSize(blockSize)
{
}

ByteStream &GetFsBufferBlockCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU16(offset).writeU8(blockSize);
}

bool GetFsBufferBlockCommand::readAnswer(ByteStream &stream, Fields &answer) const
{
    return tarnek::readAnswer(stream, code, answer, std::size_t(blockSize));
}

void GetFsBufferBlockCommand::Fields::readFields(ByteStream &stream, std::size_t blockSize)
{
    data.assign(blockSize, 0);
    stream.read(data.data(), blockSize);
}

StartWriteFsDataCommand::StartWriteFsDataCommand(std::uint32_t password, std::uint16_t totalSize)
    : PasswordCommand(0xFF32, password)
    , totalSize(totalSize)
{
}

ByteStream &StartWriteFsDataCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    return PasswordCommand::serialize(stream, info).writeU16(totalSize);
}

void StartWriteFsDataCommand::Fields::readFields(ByteStream &stream)
{
    maxBlockSize = stream.readU8();
}

WriteFsDataCommand::WriteFsDataCommand(std::uint32_t password, std::uint16_t offset, std::uint8_t blockSize,
                                       std::vector<std::uint8_t> block)
    : PasswordCommand(0xFF33, password)
    , offset(offset)
    , blockSize(blockSize)
    , block(std::move(block))
{
}

bool WriteFsDataCommand::validate(const ProtocolInfo *) const
{
    return block.size() == blockSize;
}

ByteStream &WriteFsDataCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info).writeU16(offset).writeU8(blockSize);
    return stream.writeBytes(block);
}

CloseFsCheckExCommand::CloseFsCheckExCommand(std::uint32_t password)
    : PasswordCommand(0xFF45, password)
{
}

ByteStream &CloseFsCheckExCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info);
    for (const auto sum : sums)
        stream.writeAmount(sum);
    stream.writeU8(rounding);
    for (std::size_t i = 0; i < 6; ++i)
        stream.writeAmount(taxValues[i]);
    stream.writeU8(taxType);
    stream.setStringSize(0, kCheckTextMax);
    stream.writeString(text);
    if (extended) {
        for (std::size_t i = 6; i < taxValues.size(); ++i)
            stream.writeAmount(taxValues[i]);
    }
    return stream;
}

void CloseFsCheckExCommand::Fields::readFields(ByteStream &stream)
{
    change = stream.readNumber(5);
    documentNumber = stream.readU32();
    fiscalSign = stream.readU32();
}

OperateV2Command::OperateV2Command(std::uint32_t password)
    : PasswordCommand(0xFF46, password)
{
}

ByteStream &OperateV2Command::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info).writeU8(checkType);
    stream.writeQuantity(quantity).writeAmount(price).writeAmount(sum).writeAmount(taxValue);
    stream.writeU8(tax).writeU8(department).writeU8(paymentTypeSign).writeU8(paymentItemSign);
    stream.setStringSize(0, kOperationTextMax);
    return stream.writeString(text);
}

CheckMarkingItemCommand::CheckMarkingItemCommand(std::uint32_t password, std::uint8_t itemStatus,
                                                 std::uint8_t checkMode, std::vector<std::uint8_t> markingCode,
                                                 std::vector<std::uint8_t> additionalData)
    : PasswordCommand(0xFF61, password)
    , itemStatus(itemStatus)
    , checkMode(checkMode)
    , markingCode(std::move(markingCode))
    , additionalData(std::move(additionalData))
{
}

bool CheckMarkingItemCommand::validate(const ProtocolInfo *) const
{
    return markingCode.size() < kLengthByteLimit && additionalData.size() < kLengthByteLimit;
}

ByteStream &CheckMarkingItemCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info).writeU8(itemStatus).writeU8(checkMode);
    stream.writeU8(static_cast<std::uint8_t>(markingCode.size()));
    stream.writeU8(static_cast<std::uint8_t>(additionalData.size()));
    return stream.writeBytes(markingCode).writeBytes(additionalData);
}

void CheckMarkingItemCommand::FFD_1_2_Answer::readFields(ByteStream &stream)
{
    localResult = stream.readU8();
    localError = stream.readU8();
    markingType = stream.readU8();
    tail.count = stream.readU8();
    readMarkingTail(stream, tail);
}

AssignMarkCommand::AssignMarkCommand(std::uint32_t password, std::string markingCode, std::uint8_t flag)
    : PasswordCommand(0xFF67, password)
    , markingCode(std::move(markingCode))
    , flag(flag)
{
}

bool AssignMarkCommand::validate(const ProtocolInfo *) const
{
    return markingCode.size() < kLengthByteLimit;
}

ByteStream &AssignMarkCommand::serialize(ByteStream &stream, const ProtocolInfo *info) const
{
    PasswordCommand::serialize(stream, info).writeU8(static_cast<std::uint8_t>(markingCode.size()));
    stream.setStringSize(markingCode.size());
    stream.writeString(markingCode);
    if (flag != 0)
        stream.writeU32(0xFF);
    return stream;
}

void AssignMarkCommand::Fields::readFields(ByteStream &stream)
{
    const std::uint8_t high = stream.readU8();
    markingType = static_cast<std::uint16_t>(high << 8 | stream.readU8());
    markingTypeEx = stream.readU8();
    if (stream.remaining() < 4)
        return;
    extended = true;
    stream.read(extendedBytes.data(), extendedBytes.size());
    tail.count = stream.readU8();
    readMarkingTail(stream, tail);
}

void AcceptOrDeclineMarkingCodeCommand::Fields::readFields(ByteStream &stream)
{
    operatorNumber = stream.readU8();
}

void FSImplementationCommand::Fields::readFields(ByteStream &stream)
{
    text = stream.readRestString();
}

} // namespace tarnek
