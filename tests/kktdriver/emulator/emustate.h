#pragma once

// What the emulated register knows: its modes, the open receipt, its money
// registers, settings tables, fiscal storage, model description and the data
// the host loaded into it. Tests read and change it through
// `Emulator::state()` and `Emulator::update()`.

#include "emuwire.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kktemu {

// Register modes (low four bits of the mode byte) and the receipt kinds of
// the high four bits.
enum Mode : std::uint8_t {
    ModeShiftOpen = 2,        // shift open, within 24 hours
    ModeShiftOver24h = 3,     // shift open, 24 hours passed
    ModeShiftClosed = 4,
    ModeReceipt = 8,          // 8 sale, 24 buy, 40 sale return, 56 buy return
};

// Receipt types of the open-receipt command (8D) and the mode byte.
enum ReceiptType : std::uint8_t { Sale = 0, Buy = 1, SaleReturn = 2, BuyReturn = 3 };

struct TableField
{
    std::string name;          // UTF-8
    bool text = false;         // false: number
    std::uint8_t size = 1;     // bytes
    std::uint64_t min = 0;
    std::uint64_t max = 0;
};

struct Table
{
    std::string name;          // UTF-8
    std::uint16_t rows = 1;
    std::vector<TableField> fields;                      // field n is fields[n-1]
    std::map<std::pair<std::uint16_t, std::uint8_t>, Bytes> values; // (row, field): raw field bytes
};

struct Operation
{
    std::uint8_t type = 1;            // 1 sale, 2 sale return, 3 buy, 4 buy return
    std::uint64_t quantity = 0;       // millionths
    std::uint64_t price = 0;          // kopecks
    std::uint64_t sum = 0;            // kopecks, the register's own when none was given
    std::uint64_t taxValue = 0;
    std::uint8_t tax = 0;
    std::uint8_t department = 0;
    std::uint8_t paymentTypeSign = 0;
    std::uint8_t paymentItemSign = 0;
    Bytes text;                       // Windows-1251
    std::vector<Bytes> tlv;           // FF4D data bound to the operation
};

struct ClosedReceipt
{
    std::uint8_t type = Sale;
    bool correction = false;
    std::vector<Operation> operations;
    std::array<std::uint64_t, 16> payments{};
    std::uint64_t total = 0;
    std::uint64_t change = 0;
    std::uint32_t documentNumber = 0;
    std::uint32_t fiscalSign = 0;
    std::array<std::uint8_t, 5> dateTime{}; // yy, mm, dd, hh, mi: the fiscal storage's clock at closing
    std::vector<Bytes> tlv;
};

struct PrintedItem
{
    std::uint16_t code = 0;           // command that printed it
    std::uint8_t flags = 0;
    std::uint8_t font = 0;
    Bytes data;                       // text (Windows-1251) or other content
};

struct FontMetrics
{
    std::uint16_t printWidth = 0;
    std::uint8_t charWidth = 0;
    std::uint8_t charHeight = 0;
};

// The F7 (model parameters) answer.
struct ModelParameters
{
    std::uint64_t flags = 0;
    std::uint8_t font1Width = 0, font2Width = 0, firstDrawLine = 0, innDigitCount = 0, rnmDigitCount = 0,
                 longRnmDigitCount = 0, longSerialDigitCount = 0;
    std::uint32_t defaultTaxPassword = 0, defaultAdminPassword = 0;
    std::uint8_t bluetoothTableNumber = 0, taxFieldNumber = 0;
    std::uint16_t maxCmdLength = 0;
    std::uint8_t maxDrawLineWidth = 0, maxDrawLineWidth512 = 0;
    std::uint16_t maxDrawLineCount512 = 0;
    // Optional tail: FsTableNmb, OfdTableNmb, embeddedTableNmb,
    // FFDVersionTableNumber, FFDVersionFieldNumber; the first `tailBytes`
    // of them are sent.
    std::array<std::uint8_t, 5> tail{};
    int tailBytes = 5;
};

// The FC (device type) answer.
struct DeviceType
{
    std::uint8_t majorType = 0, minorType = 0, majorProtocolVersion = 0, minorProtocolVersion = 0, model = 0,
                 codePage = 0;
    Bytes name; // Windows-1251
};

// Firmware and identity parts of the long status (11).
struct Identity
{
    std::array<std::uint8_t, 2> softVersion{};
    std::uint16_t softBuild = 0;
    std::array<std::uint8_t, 3> softDate{}; // day, month, year
    std::uint8_t logicalNumber = 0;
    std::uint8_t portNumber = 0;
    std::array<std::uint8_t, 2> fmSoftVersion{};
    std::uint16_t fmBuild = 0;
    std::array<std::uint8_t, 3> fmSoftDate{};
    std::array<std::uint8_t, 3> date{};     // day, month, year
    std::array<std::uint8_t, 3> time{};     // hour, minute, second
    std::uint8_t fmFlags = 0;
    std::uint64_t serialNumber = 0;          // 48 bits; the high 16 only in the tail
    std::uint16_t freeRecords = 0;
    std::uint8_t registrationCount = 0, freeRegistrations = 0;
    std::array<std::uint8_t, 6> inn{};
    int longStatusTailBytes = 0;             // 0 to 4 bytes of the long status tail
    std::array<std::uint8_t, 2> tailSingles{};
};

// Fiscal storage (FN) answers.
struct FiscalStorage
{
    std::uint8_t lifeState = 3;
    std::uint8_t warningFlags = 0;
    std::array<std::uint8_t, 5> dateTime{}; // yy, mm, dd, hh, mi
    Bytes number;                            // 16 bytes, Windows-1251
    std::array<std::uint8_t, 3> expiryDate{}; // yy, mm, dd
    std::uint8_t freeRegistrations = 0, registrationCount = 0;
    Bytes version;                           // 16 bytes
    std::uint8_t softType = 0;
    Bytes implementation;                    // FF74 text
    // Fiscalisation results (FF09).
    bool fiscalResultsLong = false;
    std::array<std::uint8_t, 5> fiscalDateTime{};
    Bytes inn;                               // 12
    Bytes registrationNumber;                // 20
    std::uint8_t taxType = 0, workMode = 0, reasonCode = 0, workModeEx = 0;
    Bytes ofdInn;                            // 12
    std::uint32_t reasonCodeEx = 0;
    std::uint32_t fiscalDocumentNumber = 0, fiscalFiscalSign = 0;
    std::map<std::pair<std::uint8_t, std::uint16_t>, Bytes> registrationTags; // (registration, tag)
    // Exchange buffer with the fiscal data operator.
    Bytes outgoing;                          // message waiting for the operator (FF30/FF31)
    std::uint8_t outgoingBlockSize = 0;      // largest block handed out at once
    std::uint8_t incomingBlockSize = 0;      // largest block taken at once (FF32)
    std::optional<std::uint16_t> incomingSize; // declared by FF32
    Bytes incoming;                          // written by FF33
    std::vector<Bytes> operatorAnswers;      // complete answers written into the FN
};

// Marking-code answers (FF61, FF67, FF69) and what was sent.
struct Marking
{
    std::uint8_t localResult = 0, localError = 0, markingType = 0;
    Bytes checkTail;                         // count byte and what follows it (FF61)
    std::uint16_t assignType = 0;
    std::uint8_t assignTypeEx = 0;
    Bytes assignExtended;                    // 4 extended bytes and tail, sent when the request asked (FF67)
    std::uint8_t acceptAnswer = 0;           // FF69
    std::vector<Bytes> checkedCodes;         // FF61 codes, in order
    std::vector<Bytes> assignedCodes;        // FF67 codes
    std::vector<std::uint8_t> decisions;     // FF69 decisions
};

struct State
{
    // Mode byte and submode (short and long status).
    std::uint8_t mode = ModeShiftClosed;
    std::uint8_t subMode = 0;
    std::uint16_t flags = 0;                 // register flags
    std::uint8_t batteryByte = 0, powerByte = 0, resultCode1 = 0, resultCode2 = 0;
    std::array<std::uint8_t, 3> shortStatusExtra{};
    bool shortStatusTail = false;            // send the optional last byte of the short status
    std::uint8_t shortStatusTailByte = 0;

    // Operator of the last accepted password command.
    std::uint8_t operatorNumber = 0;

    // Shift and documents.
    bool shiftOpening = false;               // FF41 done, E0 not yet
    bool shiftClosing = false;               // FF42 done, 41 not yet
    std::uint16_t sessionNumber = 0;         // last opened shift
    std::uint16_t receiptNumber = 0;         // receipts closed in the current shift
    std::uint32_t documentNumber = 0;        // last fiscal document
    std::uint32_t fiscalSignSeed = 0;
    std::vector<Bytes> documentTlv;          // FF0C data for the next fiscal document

    // Open receipt.
    bool correction = false;                 // opened as a correction receipt
    std::vector<Operation> operations;
    std::vector<ClosedReceipt> closedReceipts;

    // Money registers 0..255.
    std::array<std::uint64_t, 256> cashRegisters{};

    // Settings tables by number.
    std::map<std::uint8_t, Table> tables;

    ModelParameters model;
    DeviceType deviceType;
    Identity identity;
    std::vector<FontMetrics> fonts;
    FiscalStorage fn;
    Marking marking;

    // Error texts of the description command (6B), Windows-1251, and the
    // result of the last command that was run.
    std::map<std::uint8_t, Bytes> errorTexts;
    std::uint8_t lastError = 0;

    // Host uploads (DD): by data type, the blocks by number.
    std::map<std::uint8_t, std::map<std::uint8_t, Bytes>> uploads;
    // Graphics memory (4E): line number -> bytes.
    std::map<std::uint16_t, Bytes> graphicsLines;
    // What was printed, in order (2F, 29, C2, 4D, DE, 53).
    std::vector<PrintedItem> printed;
    // Printer status (D1): 8 status bytes and the flag byte (bit 0 clear: still printing).
    std::array<std::uint8_t, 8> printerStatus{};
    std::uint8_t printerFlags = 0;
    bool barcodeAnswerTail = false;          // DE answers with its optional tail
    std::array<std::uint8_t, 5> barcodeTailBytes{};
    std::array<std::uint16_t, 2> barcodeTailWords{};

    // The password table (table 2, field 1) and its rows.
    std::optional<std::uint8_t> operatorFor(std::uint32_t password) const;

    // Table access with field checks; throw std::out_of_range for a cell that
    // does not exist.
    const TableField &field(std::uint8_t table, std::uint8_t field) const;
    Bytes cell(std::uint8_t table, std::uint16_t row, std::uint8_t field) const;
    std::string text(std::uint8_t table, std::uint16_t row, std::uint8_t field) const; // UTF-8
    std::uint64_t number(std::uint8_t table, std::uint16_t row, std::uint8_t field) const;
    void setText(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::string_view utf8);
    void setNumber(std::uint8_t table, std::uint16_t row, std::uint8_t field, std::uint64_t value);

    bool shiftOpen() const { return (mode & 0x0F) == ModeShiftOpen || (mode & 0x0F) == ModeShiftOver24h; }
    bool receiptOpen() const { return (mode & 0x0F) == ModeReceipt && (mode >> 4) <= BuyReturn; }
    std::uint8_t receiptType() const { return static_cast<std::uint8_t>(mode >> 4); }
    std::uint64_t subtotal() const;
};

// Table numbers of the emulator's defaults.
constexpr std::uint8_t kPasswordTable = 2;
constexpr std::uint8_t kPaymentTable = 5;
constexpr std::uint8_t kTaxTable = 6;
constexpr std::uint8_t kNetworkTable = 16;
constexpr std::uint8_t kReceiptSettingsTable = 17;
constexpr std::uint8_t kRegistrationTable = 18;
constexpr std::uint8_t kServersTable = 19;
constexpr std::uint8_t kOfdExchangeTable = 20;
constexpr std::uint8_t kFsTable = 26;
constexpr std::uint8_t kOfdTable = 27;
constexpr std::uint8_t kEmbeddedTable = 28;

// The state of a fresh register: shift closed, the passwords from the
// project's factory-password settings in rows 1 (operator) and 30 (system
// administrator) of table 2. The model description differs on purpose from
// the driver's built-in values.
State defaultState();

} // namespace kktemu
