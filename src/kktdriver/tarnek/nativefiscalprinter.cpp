#include "tarnek/nativefiscalprinter.h"

#include "tarnek/codepages.h"
#include "tarnek/factorypasswords.h"
#include "tarnek/protocolv1.h"

namespace tarnek {

namespace {

// Text from data (an item name, a printed line) in Windows-1251: its
// control bytes as spaces, what the code page lacks as "?".
std::string deviceText(const std::string &text)
{
    return toDeviceText(cleanText(text), 0);
}

} // namespace

NativeFiscalPrinter::NativeFiscalPrinter(std::unique_ptr<PrinterProtocol> protocol, bool connectNow)
    : m_protocol(std::move(protocol))
    , m_password(factoryPasswords().sysAdminPassword)
{
    if (connectNow)
        connect();
}

NativeFiscalPrinter::NativeFiscalPrinter()
    : NativeFiscalPrinter(
          std::make_unique<ProtocolV1>(ng_tools::IoLayer::createFromURI("serial://COM1?timeout=30000&baudrate=115200")),
          false)
{
}

NativeFiscalPrinter::~NativeFiscalPrinter()
{
    try {
        m_protocol->disconnect();
    } catch (...) {
    }
}

NativeFiscalPrinter::Lock NativeFiscalPrinter::lock()
{
    return Lock(m_protocol->mutex());
}

std::uint32_t NativeFiscalPrinter::password()
{
    const Lock held = lock();
    return m_password;
}

void NativeFiscalPrinter::setPassword(std::uint32_t value)
{
    const Lock held = lock();
    m_password = value;
}

BaseResponse NativeFiscalPrinter::connect()
{
    BaseResponse answer;
    answer.command = 0xFFFF;
    bool connected = false;
    try {
        connected = m_protocol->connect();
    } catch (const std::exception &error) {
        m_protocol->logger()->error("connect() failed: {}", error.what());
    } catch (...) {
        m_protocol->logger()->error("connect() failed: {}", "unknown error");
    }
    answer.result = connected ? 0 : kResultNoAnswer;
    return answer;
}

void NativeFiscalPrinter::disconnect()
{
    m_protocol->disconnect();
}

// ---- Status and identification

ReadShortStatusCommandFields NativeFiscalPrinter::readShortStatus()
{
    return run<ReadShortStatusCommand>();
}

ReadShortIBMPrinterStatusCommandFields NativeFiscalPrinter::readShortIBMPrinterStatus()
{
    return run<ReadShortIBMPrinterStatusCommand>();
}

ReadLongStatusCommandFields NativeFiscalPrinter::readLongStatus()
{
    return run<ReadLongStatusCommand>();
}

GetDeviceModelCommandFields NativeFiscalPrinter::getDeviceModel()
{
    return runPlain<GetDeviceModelCommand>();
}

GetDeviceModelWideCommandFields NativeFiscalPrinter::getDeviceModelWide()
{
    return runPlain<GetDeviceModelWideCommand>(std::uint8_t{1});
}

ReadFontParametrsCommand::Fields NativeFiscalPrinter::readFontParametrs(std::uint8_t font)
{
    return run<ReadFontParametrsCommand>(font);
}

GetErrorDescriptionCommand::Fields NativeFiscalPrinter::getErrorDescription()
{
    return runPlain<GetErrorDescriptionPlainCommand>();
}

GetErrorDescriptionCommand::Fields NativeFiscalPrinter::getErrorDescription(std::uint8_t code)
{
    return runPlain<GetErrorDescriptionCommand>(code);
}

CashRegisterRequestCommand::Fields NativeFiscalPrinter::cashRegisterRequest(std::uint8_t registerNumber)
{
    return run<CashRegisterRequestCommand>(std::uint16_t{registerNumber});
}

// ---- Receipts, cash and shifts

BaseOperatorNumberResponse NativeFiscalPrinter::openCheck(std::uint8_t checkType)
{
    return run<OpenCheckCommand>(checkType);
}

BaseResponse NativeFiscalPrinter::operateV2(std::uint8_t operationType, std::uint64_t quantity, std::uint64_t price,
                                            std::uint64_t sum, std::uint64_t taxValue, std::uint8_t tax,
                                            std::uint8_t department, std::uint8_t paymentTypeSign,
                                            std::uint8_t paymentItemSign, const std::string &text)
{
    const Lock held = lock();
    OperateV2Command command(m_password);
    command.text = deviceText(text);
    command.checkType = operationType;
    command.quantity = quantity;
    command.price = price;
    command.sum = sum;
    command.taxValue = taxValue;
    command.tax = tax;
    command.department = department;
    command.paymentTypeSign = paymentTypeSign;
    command.paymentItemSign = paymentItemSign;
    return m_protocol->execute(command);
}

SubTotalCommandFields NativeFiscalPrinter::subTotal()
{
    return run<SubTotalCommand>();
}

CloseFsCheckExCommand::Fields NativeFiscalPrinter::closeFsCheckEx(const std::array<std::uint64_t, 16> &sums,
                                                                  std::uint8_t rounding,
                                                                  const std::array<std::uint64_t, 10> &taxValues,
                                                                  std::uint8_t taxSystem, const std::string &text,
                                                                  bool extended)
{
    const Lock held = lock();
    CloseFsCheckExCommand command(m_password);
    command.text = deviceText(text);
    command.sums = sums;
    command.rounding = rounding;
    command.taxValues = taxValues;
    command.taxType = taxSystem;
    command.extended = extended;
    return m_protocol->execute(command);
}

BaseOperatorNumberResponse NativeFiscalPrinter::cancelCheck()
{
    return run<CancelCheckCommand>();
}

BaseOperatorDocumentNumberResponse NativeFiscalPrinter::cashIn(std::uint64_t sum)
{
    return run<CashInCommand>(sum);
}

BaseOperatorDocumentNumberResponse NativeFiscalPrinter::cashOut(std::uint64_t sum)
{
    return run<CashOutCommand>(sum);
}

BaseOperatorNumberResponse NativeFiscalPrinter::finishDocument(std::uint8_t parameter)
{
    return run<FinishDocumentCommand>(parameter);
}

BaseOperatorNumberResponse NativeFiscalPrinter::openSession()
{
    return run<OpenSessionCommand>();
}

BaseOperatorNumberResponse NativeFiscalPrinter::printReportWithoutCleaning()
{
    return run<DailyReportCommand>();
}

BaseOperatorNumberResponse NativeFiscalPrinter::printReportWithCleaning()
{
    return run<CloseSessionCommand>();
}

BaseResponse NativeFiscalPrinter::fsBeginOpenSession()
{
    return run<BeginOpenSessionCommand>();
}

BaseResponse NativeFiscalPrinter::fsBeginCloseSession()
{
    return run<BeginCloseSessionCommand>();
}

GetSessionParametrsCommandFields NativeFiscalPrinter::getSessionParametrs()
{
    return run<GetSessionParametrsCommand>();
}

// ---- Printing

BaseOperatorNumberResponse NativeFiscalPrinter::printStringWithFont(std::uint8_t flags, std::uint8_t font,
                                                                    const std::string &text)
{
    const Lock held = lock();
    const std::string converted = deviceText(text);
    const PrintBasicLineWithFontCommand command(m_password, flags, font, converted);
    return m_protocol->execute(command);
}

BaseOperatorNumberResponse NativeFiscalPrinter::printBasicLineWithFont(std::uint8_t flags, std::uint8_t font,
                                                                       const std::string &text)
{
    return run<PrintBasicLineWithFontCommand>(flags, font, text);
}

BaseOperatorNumberResponse NativeFiscalPrinter::feedDocument(std::uint8_t flags, std::uint8_t lineCount)
{
    return run<FeedDocumentCommand>(flags, lineCount);
}

BaseOperatorNumberResponse NativeFiscalPrinter::continuePrint()
{
    return run<ContinuePrintCommand>();
}

BaseOperatorNumberResponse NativeFiscalPrinter::printBarcode(std::uint64_t number)
{
    return run<PrintBarcodeCommand>(number);
}

BaseOperatorNumberResponse NativeFiscalPrinter::loadGraphics512(std::uint8_t lineLength, std::uint16_t firstLine,
                                                                std::uint16_t lineCount, std::uint8_t bufferType,
                                                                const std::vector<std::uint8_t> &lineData)
{
    return run<LoadGraphics512Command>(lineLength, firstLine, lineCount, bufferType, lineData);
}

BaseOperatorNumberResponse NativeFiscalPrinter::printGraphics512(std::uint16_t firstLine, std::uint16_t lastLine,
                                                                 std::uint8_t vertScale, std::uint8_t horizScale,
                                                                 std::uint8_t flags)
{
    return run<PrintGraphics512Command>(firstLine, lastLine, vertScale, horizScale, flags);
}

BaseOperatorNumberResponse NativeFiscalPrinter::uploadData(std::uint8_t dataType, std::uint8_t blockNumber,
                                                           const std::vector<std::uint8_t> &data)
{
    return run<UploadDataCommand>(dataType, blockNumber, data);
}

Print2DBarcodeCommand::Fields NativeFiscalPrinter::print2DBarcode(std::uint8_t type, std::uint16_t length,
                                                                  std::uint8_t startBlock, std::uint8_t p1,
                                                                  std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                                                                  std::uint8_t p5, std::uint8_t option)
{
    return run<Print2DBarcodeCommand>(type, false, length, startBlock, std::array<std::uint8_t, 5>{p1, p2, p3, p4, p5},
                                      option);
}

// ---- Fiscal storage and marking

GetFsStatusCommandFields NativeFiscalPrinter::getFsStatus()
{
    return run<GetFsStatusCommand>();
}

GetFsDurationCommandFields NativeFiscalPrinter::getFsDuration()
{
    return run<GetFsDurationCommand>();
}

GetFsVersionInfoCommandFields NativeFiscalPrinter::getFsVersionInfo()
{
    return run<GetFsVersionInfoCommand>();
}

FsFiscalResultsResponse NativeFiscalPrinter::fsFiscalResults()
{
    return run<GetFsFiscalResultsCommand>();
}

FindFiscalDocumentCommand::Fields NativeFiscalPrinter::findFiscalDocument(std::uint32_t documentNumber)
{
    return run<FindFiscalDocumentCommand>(documentNumber);
}

FSImplementationCommand::Fields NativeFiscalPrinter::fsImplementation()
{
    return run<FSImplementationCommand>();
}

FsDocTLVReadCommandFields NativeFiscalPrinter::fsGetRegTag(std::uint8_t registrationNumber, std::uint16_t tag)
{
    return run<FsGetRegTagCommand>(registrationNumber, tag);
}

BaseResponse NativeFiscalPrinter::fsDocTlvWrite(const std::vector<std::uint8_t> &tlv)
{
    return run<FsDocTLVWriteCommand>(tlv);
}

BaseResponse NativeFiscalPrinter::fsOperationTlvWrite(const std::vector<std::uint8_t> &tlv)
{
    return run<FsOperationTLVWriteCommand>(tlv);
}

BaseResponse NativeFiscalPrinter::fsWriteUploadedTlv()
{
    return run<FsTlvFromBufferCommand>();
}

CheckMarkingItemCommand::FFD_1_2_Answer NativeFiscalPrinter::checkMarkingItem(
    std::uint8_t itemStatus, std::uint8_t itemMode, const std::vector<std::uint8_t> &markingCode,
    const std::vector<std::uint8_t> &additionalData)
{
    return run<CheckMarkingItemCommand>(itemStatus, itemMode, markingCode, additionalData);
}

AcceptOrDeclineMarkingCodeCommand::Fields NativeFiscalPrinter::acceptOrDeclineMarkingCode(std::uint8_t decision)
{
    return run<AcceptOrDeclineMarkingCodeCommand>(decision == 1);
}

AssignMarkCommand::Fields NativeFiscalPrinter::assignMark(const std::string &markingCode, std::uint8_t flag)
{
    const Lock held = lock();
    // A marking code keeps its group separators.
    const std::string converted = toDeviceText(markingCode, 0);
    const AssignMarkCommand command(m_password, converted, flag);
    return m_protocol->execute(command);
}

// ---- The fiscal data operator's exchange buffer

GetFsBufferDataCommandFields NativeFiscalPrinter::getFsBufferData()
{
    return run<GetFsBufferDataCommand>();
}

GetFsBufferBlockCommand::Fields NativeFiscalPrinter::getFsBufferBlock(std::uint16_t offset, std::uint8_t blockSize)
{
    return run<GetFsBufferBlockCommand>(offset, blockSize);
}

StartWriteFsDataCommand::Fields NativeFiscalPrinter::startWriteFsData(std::uint16_t totalSize)
{
    return run<StartWriteFsDataCommand>(totalSize);
}

BaseResponse NativeFiscalPrinter::writeFsData(std::uint16_t offset, std::uint8_t blockSize,
                                              const std::vector<std::uint8_t> &block)
{
    return run<WriteFsDataCommand>(offset, blockSize, block);
}

// ---- Register tables

ReadTableCommand::Fields NativeFiscalPrinter::readTable(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                                        std::size_t size, bool isNumber)
{
    return run<ReadTableCommand>(table, row, field, size, isNumber);
}

BaseResponse NativeFiscalPrinter::writeTable(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                             const std::string &text, std::size_t fieldSize)
{
    return run<WriteTableCommand>(table, row, field, text, fieldSize);
}

BaseResponse NativeFiscalPrinter::writeTable(std::uint8_t table, std::uint16_t row, std::uint8_t field,
                                             std::uint32_t number, std::size_t byteCount)
{
    return run<WriteTableCommand>(table, row, field, number, byteCount);
}

TableStructureCommand::Fields NativeFiscalPrinter::tableStructure(std::uint8_t table)
{
    return run<TableStructureCommand>(table);
}

TableFieldStructureCommand::Fields NativeFiscalPrinter::tableFieldStructure(std::uint8_t table, std::uint8_t field)
{
    return run<TableFieldStructureCommand>(table, field);
}

// ---- ScopedPassword

ScopedPassword::ScopedPassword(NativeFiscalPrinter &printer, std::uint32_t password)
    : m_printer(printer)
    , m_lock(printer.lock())
    , m_previous(printer.password())
{
    printer.setPassword(password);
}

ScopedPassword::~ScopedPassword()
{
    m_printer.setPassword(m_previous);
}

} // namespace tarnek
