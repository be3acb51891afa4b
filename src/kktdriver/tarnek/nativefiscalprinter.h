/*
 * Gives callers one typed method per register command over a single owned protocol link that
 * threads can share. A call goes through run, which puts the password in force ahead of the
 * arguments, or through runPlain for a command that carries none, and both hold the lock until the
 * answer is built. ScopedPassword keeps a lock of the same kind across several calls; the mutex is
 * recursive, so the calls inside it lock again without blocking. A command that gets no usable
 * answer normally comes back with a non-zero result, so look at the result before the other
 * fields.
 */
#pragma once

#include "tarnek/commands.h"
#include "tarnek/protocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The register as a list of commands: one method per command, each taking
// the device lock, building its command with the password in force, running
// it once through the protocol and returning its typed answer. Texts arrive
// in UTF-8 and go to the register in Windows-1251 (a text that does not
// convert goes empty).
namespace tarnek {

class NativeFiscalPrinter
{
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    // Takes the protocol over: the caller's pointer is empty afterwards, and the link is reached
    // through protocol() from then on.
    NativeFiscalPrinter(std::unique_ptr<PrinterProtocol> protocol, bool connectNow);
    // Version 1 over "serial://COM1?timeout=30000&baudrate=115200", not connected.
    NativeFiscalPrinter();
    ~NativeFiscalPrinter();
    // The protocol has a single owner, so it cannot be copied. Deleting the copies also removes
    // the implicit moves, so the printer a ScopedPassword refers to cannot be moved away under it.
    NativeFiscalPrinter(const NativeFiscalPrinter &) = delete;
    NativeFiscalPrinter &operator=(const NativeFiscalPrinter &) = delete;

    // Keep the returned lock in a named variable to make several commands one unit. A discarded
    // temporary would release it at the end of the statement.
    Lock lock();
    std::uint32_t password();
    // Counts for commands built after this call, since run reads the password when it builds one.
    // Setting it and sending a command are two steps, and another thread may set its own in
    // between; ScopedPassword joins them under one lock.
    void setPassword(std::uint32_t value);
    // The pointer stays owned by this object: do not delete it or keep it longer than the printer.
    PrinterProtocol *protocol() const { return m_protocol.get(); }
    // Result 0 when connected afterwards, -1 for every failure (never an
    // exception); command FFFF.
    BaseResponse connect();
    void disconnect();

    // Status and identification.
    ReadShortStatusCommandFields readShortStatus();
    ReadShortIBMPrinterStatusCommandFields readShortIBMPrinterStatus();
    ReadLongStatusCommandFields readLongStatus();
    GetDeviceModelCommandFields getDeviceModel();
    GetDeviceModelWideCommandFields getDeviceModelWide();
    ReadFontParametrsCommand::Fields readFontParametrs(std::uint8_t font);
    GetErrorDescriptionCommand::Fields getErrorDescription();
    GetErrorDescriptionCommand::Fields getErrorDescription(std::uint8_t code);
    CashRegisterRequestCommand::Fields cashRegisterRequest(std::uint8_t registerNumber);

    // Receipts, cash and shifts.
    BaseOperatorNumberResponse openCheck(std::uint8_t checkType);
    // The four 64-bit values stand side by side, as do the four single-byte ones after them, so
    // swapped arguments still compile: keep to this order.
    BaseResponse operateV2(std::uint8_t operationType, std::uint64_t quantity, std::uint64_t price, std::uint64_t sum,
                           std::uint64_t taxValue, std::uint8_t tax, std::uint8_t department,
                           std::uint8_t paymentTypeSign, std::uint8_t paymentItemSign, const std::string &text);
    SubTotalCommandFields subTotal();
    // `taxValues` 6 values, plus 4 more when `extended`.
    CloseFsCheckExCommand::Fields closeFsCheckEx(const std::array<std::uint64_t, 16> &sums, std::uint8_t rounding,
                                                 const std::array<std::uint64_t, 10> &taxValues, std::uint8_t taxSystem,
                                                 const std::string &text, bool extended);
    BaseOperatorNumberResponse cancelCheck();
    BaseOperatorDocumentNumberResponse cashIn(std::uint64_t sum);
    BaseOperatorDocumentNumberResponse cashOut(std::uint64_t sum);
    BaseOperatorNumberResponse finishDocument(std::uint8_t parameter);
    BaseOperatorNumberResponse openSession();
    BaseOperatorNumberResponse printReportWithoutCleaning();
    BaseOperatorNumberResponse printReportWithCleaning();
    BaseResponse fsBeginOpenSession();
    BaseResponse fsBeginCloseSession();
    GetSessionParametrsCommandFields getSessionParametrs();

    // Printing.
    BaseOperatorNumberResponse printStringWithFont(std::uint8_t flags, std::uint8_t font, const std::string &text);
    // `text` already in Windows-1251.
    BaseOperatorNumberResponse printBasicLineWithFont(std::uint8_t flags, std::uint8_t font, const std::string &text);
    BaseOperatorNumberResponse feedDocument(std::uint8_t flags, std::uint8_t lineCount);
    BaseOperatorNumberResponse continuePrint();
    BaseOperatorNumberResponse printBarcode(std::uint64_t number);
    BaseOperatorNumberResponse loadGraphics512(std::uint8_t lineLength, std::uint16_t firstLine,
                                               std::uint16_t lineCount, std::uint8_t bufferType,
                                               const std::vector<std::uint8_t> &lineData);
    BaseOperatorNumberResponse printGraphics512(std::uint16_t firstLine, std::uint16_t lastLine,
                                                std::uint8_t vertScale, std::uint8_t horizScale, std::uint8_t flags);
    BaseOperatorNumberResponse uploadData(std::uint8_t dataType, std::uint8_t blockNumber,
                                          const std::vector<std::uint8_t> &data);
    Print2DBarcodeCommand::Fields print2DBarcode(std::uint8_t type, std::uint16_t length, std::uint8_t startBlock,
                                                 std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                                                 std::uint8_t p5, std::uint8_t option);

    // Fiscal storage and marking.
    GetFsStatusCommandFields getFsStatus();
    GetFsDurationCommandFields getFsDuration();
    GetFsVersionInfoCommandFields getFsVersionInfo();
    FsFiscalResultsResponse fsFiscalResults();
    FindFiscalDocumentCommand::Fields findFiscalDocument(std::uint32_t documentNumber);
    FSImplementationCommand::Fields fsImplementation();
    FsDocTLVReadCommandFields fsGetRegTag(std::uint8_t registrationNumber, std::uint16_t tag);
    BaseResponse fsDocTlvWrite(const std::vector<std::uint8_t> &tlv);
    BaseResponse fsOperationTlvWrite(const std::vector<std::uint8_t> &tlv);
    BaseResponse fsWriteUploadedTlv();
    CheckMarkingItemCommand::FFD_1_2_Answer checkMarkingItem(std::uint8_t itemStatus, std::uint8_t itemMode,
                                                             const std::vector<std::uint8_t> &markingCode,
                                                             const std::vector<std::uint8_t> &additionalData);
    AcceptOrDeclineMarkingCodeCommand::Fields acceptOrDeclineMarkingCode(std::uint8_t decision);
    AssignMarkCommand::Fields assignMark(const std::string &markingCode, std::uint8_t flag);

    // The fiscal data operator's exchange buffer.
    GetFsBufferDataCommandFields getFsBufferData();
    GetFsBufferBlockCommand::Fields getFsBufferBlock(std::uint16_t offset, std::uint8_t blockSize);
    StartWriteFsDataCommand::Fields startWriteFsData(std::uint16_t totalSize);
    // The block size has 8 bits, so one call carries at most 255 bytes: 600 bytes need at least
    // three calls, for example 255, 255 and 90 bytes at offsets 0, 255 and 510.
    BaseResponse writeFsData(std::uint16_t offset, std::uint8_t blockSize, const std::vector<std::uint8_t> &block);

    // Register tables.
    ReadTableCommand::Fields readTable(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::size_t size,
                                       bool isNumber);
    BaseResponse writeTable(std::uint8_t table, std::uint16_t row, std::uint8_t field, const std::string &text,
                            std::size_t fieldSize);
    BaseResponse writeTable(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::uint32_t number,
                            std::size_t byteCount);
    TableStructureCommand::Fields tableStructure(std::uint8_t table);
    TableFieldStructureCommand::Fields tableFieldStructure(std::uint8_t table, std::uint8_t field);

private:
    // A password command built under the lock with the password in force.
    template<class Command, class... Args>
    typename Command::Answer run(Args &&...args)
    {
        // Must come before the command is built: the password is copied into the command on the
        // next line, and without the lock another thread could change it between the two steps.
        const Lock held = lock();
        const Command command(m_password, std::forward<Args>(args)...);
        // Sent once, with no repeat here. After a lost answer the register may still have run the
        // command, so a caller consults the protocol's unknownOutcome before sending it again.
        return m_protocol->execute(command);
    }
    // A command without password.
    template<class Command, class... Args>
    typename Command::Answer runPlain(Args &&...args)
    {
        // No password is read here, but the lock still keeps this command from slipping into a
        // sequence that another thread runs under a ScopedPassword.
        const Lock held = lock();
        const Command command(std::forward<Args>(args)...);
        return m_protocol->execute(command);
    }

    std::unique_ptr<PrinterProtocol> m_protocol;
    // Read by run under the lock, so a change has to be made under it too.
    std::uint32_t m_password;
};

// Runs a sequence of commands under another password while keeping every
// other thread's commands out; the previous password comes back at the end.
class ScopedPassword
{
public:
    ScopedPassword(NativeFiscalPrinter &printer, std::uint32_t password);
    // The destructor body runs before the members are destroyed, so m_lock is still held while the
    // old password is put back.
    ~ScopedPassword();
    ScopedPassword(const ScopedPassword &) = delete;
    ScopedPassword &operator=(const ScopedPassword &) = delete;

private:
    // Only a reference: the printer must outlive the scope.
    NativeFiscalPrinter &m_printer;
    // Declared ahead of m_previous because members are initialised in this order: the lock can be
    // taken before the old password is read.
    NativeFiscalPrinter::Lock m_lock;
    // Nested scopes must end in reverse order. With 5 in force, an outer scope setting 6 saves 5
    // and an inner one setting 7 saves 6; unwinding gives 6, then 5.
    std::uint32_t m_previous;
};

} // namespace tarnek
