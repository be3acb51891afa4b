#include "emudevice.h"

#include <map>
#include <stdexcept>

namespace kktemu {

// Result codes of the register.
namespace rc {
constexpr std::uint8_t Ok = 0;
constexpr std::uint8_t FnState = 2;          // incorrect FN state
constexpr std::uint8_t NoData = 8;           // no requested data
constexpr std::uint8_t BadParameters = 51;   // wrong length or value
constexpr std::uint8_t NotSupported = 55;
constexpr std::uint8_t ShiftOpen = 60;
constexpr std::uint8_t ShiftClosed = 61;
constexpr std::uint8_t PaymentsShort = 69;
constexpr std::uint8_t NoCash = 70;
constexpr std::uint8_t ReceiptOverflow = 72;
constexpr std::uint8_t ReceiptOpen = 74;
constexpr std::uint8_t CashlessTooLarge = 77;
constexpr std::uint8_t Over24Hours = 78;
constexpr std::uint8_t WrongPassword = 79;
constexpr std::uint8_t ReceiptClosed = 85;
constexpr std::uint8_t WrongMode = 115;
} // namespace rc

namespace {

constexpr std::uint64_t kAmountMax = 0xFFFFFFFFFFULL; // 5 bytes; also "left to the register"

// Decoding context of one request: reads the fields in layout order, records
// them for the log and, at the end, checks the length and the password.
class Fields
{
public:
    Fields(const Bytes &request, std::size_t start, LogEntry &entry, bool passwordOk)
        : m_reader(request.data() + start, request.size() - start), m_entry(entry), m_passwordOk(passwordOk)
    {
    }

    std::uint64_t num(const char *name, int width)
    {
        const auto v = m_reader.le(width);
        if (!m_reader.failed())
            m_entry.fields.emplace_back(name, std::to_string(v));
        return v;
    }
    std::uint8_t u8(const char *name) { return static_cast<std::uint8_t>(num(name, 1)); }
    std::uint16_t u16(const char *name) { return static_cast<std::uint16_t>(num(name, 2)); }
    std::uint32_t u32(const char *name) { return static_cast<std::uint32_t>(num(name, 4)); }
    std::uint64_t amount(const char *name) { return num(name, 5); }
    std::uint64_t quantity(const char *name) { return num(name, 6); }

    Bytes bytes(const char *name, std::size_t n)
    {
        Bytes b = m_reader.take(n);
        if (!m_reader.failed())
            m_entry.fields.emplace_back(name, hex(b));
        return b;
    }
    Bytes rest(const char *name) { return bytes(name, m_reader.remaining()); }

    // Text field: logged as UTF-8 up to the first zero byte.
    Bytes text(const char *name, std::size_t n)
    {
        Bytes b = m_reader.take(n);
        if (!m_reader.failed()) {
            std::size_t len = 0;
            while (len < b.size() && b[len] != 0)
                ++len;
            m_entry.fields.emplace_back(name, fromCp1251(b.data(), len));
        }
        return b;
    }
    Bytes textRest(const char *name) { return text(name, m_reader.remaining()); }

    // A number that is a password: logged hidden, its bytes blanked in the log.
    std::uint64_t secret(const char *name, int width)
    {
        const std::size_t at = m_reader.position();
        const auto v = m_reader.le(width);
        if (!m_reader.failed()) {
            m_entry.fields.emplace_back(name, "(hidden)");
            m_secret = {at, static_cast<std::size_t>(width)};
        }
        return v;
    }
    // Offset (from the first field) and length of a secret, if any.
    std::pair<std::size_t, std::size_t> secretRange() const { return m_secret; }

    std::size_t remaining() const { return m_reader.remaining(); }

    // 0 when the request had exactly its layout and a good password; else
    // the register's refusal: 51 for a wrong length, 79 for a wrong password.
    std::uint8_t done() const
    {
        if (m_reader.failed() || m_reader.remaining() != 0)
            return rc::BadParameters;
        if (!m_passwordOk)
            return rc::WrongPassword;
        return rc::Ok;
    }

private:
    Reader m_reader;
    LogEntry &m_entry;
    bool m_passwordOk;
    std::pair<std::size_t, std::size_t> m_secret{0, 0};
};

struct Ctx
{
    State &s;
    Fields &f;
    Writer &out;     // answer fields after the result byte
    int protocol;
    bool &plainRequested;
};

// What a command needs of the register's mode.
enum class Need { ShiftClosed, ShiftOpen, Receipt, NoReceipt };

std::uint8_t modeRule(const State &s, Need need)
{
    const std::uint8_t low = s.mode & 0x0F;
    const bool known = low == ModeShiftOpen || low == ModeShiftOver24h || low == ModeShiftClosed || s.receiptOpen();
    // A mode the register does not enter by itself (blocked, waiting for a
    // date, dumping data, ...) refuses every mode-bound command.
    if (!known)
        return rc::WrongMode;
    switch (need) {
    case Need::ShiftClosed:
        if (s.receiptOpen())
            return rc::ReceiptOpen;    // the receipt must be closed first
        if (s.shiftOpen())
            return rc::ShiftOpen;      // only a closed shift can be opened
        return rc::Ok;
    case Need::ShiftOpen:
        if (s.receiptOpen())
            return rc::ReceiptOpen;
        if (!s.shiftOpen())
            return rc::ShiftClosed;    // needs an open shift
        return rc::Ok;
    case Need::Receipt:
        if (s.receiptOpen())
            return rc::Ok;
        if (!s.shiftOpen())
            return rc::ShiftClosed;
        return rc::ReceiptClosed;      // an open shift without a receipt
    case Need::NoReceipt:
        return s.receiptOpen() ? rc::ReceiptOpen : rc::Ok;
    }
    return rc::Ok;
}

// Fiscal sign of a document: a fixed mix of the seed and the number, so a
// test can predict it and two documents differ.
std::uint32_t fiscalSign(std::uint32_t seed, std::uint32_t document)
{
    std::uint64_t x = (static_cast<std::uint64_t>(seed) << 32) ^ (document * 0x9E3779B97F4A7C15ULL);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    return static_cast<std::uint32_t>(x);
}

// The receipt block of the money registers: offset i of an operation kind is
// i*4 + kind (kind: the receipt type); the shift block is 121 + offset.
constexpr int kShiftBlock = 121;
constexpr int kCashInRegister = 241;
constexpr int kCashInDayRegister = 242;
constexpr int kCashOutDayRegister = 243;
constexpr int kCashAtClosing = 120;

#define DONE_OR_RETURN(ctx)                        \
    do {                                           \
        if (const auto r_ = (ctx).f.done())        \
            return r_;                             \
    } while (0)

#define NEED(ctx, need)                                      \
    do {                                                     \
        if (const auto r_ = modeRule((ctx).s, (need)))       \
            return r_;                                       \
    } while (0)

std::uint8_t opAnswer(Ctx &c)
{
    c.out.u8(c.s.operatorNumber);
    return rc::Ok;
}

// --- status and identification ---------------------------------------------

std::uint8_t shortStatus(Ctx &c)
{
    DONE_OR_RETURN(c);
    const auto counter = static_cast<std::uint16_t>(c.s.operations.size());
    c.out.u8(c.s.operatorNumber).u16(c.s.flags).u8(c.s.mode).u8(c.s.subMode).u8(counter & 0xFF);
    c.out.u8(c.s.batteryByte).u8(c.s.powerByte).u8(c.s.resultCode1).u8(c.s.resultCode2).u8(counter >> 8);
    for (auto b : c.s.shortStatusExtra)
        c.out.u8(b);
    if (c.s.shortStatusTail)
        c.out.u8(c.s.shortStatusTailByte);
    return rc::Ok;
}

std::uint8_t longStatus(Ctx &c)
{
    DONE_OR_RETURN(c);
    const Identity &id = c.s.identity;
    c.out.u8(c.s.operatorNumber).u8(id.softVersion[0]).u8(id.softVersion[1]).u16(id.softBuild);
    for (auto b : id.softDate)
        c.out.u8(b);
    c.out.u8(id.logicalNumber).u16(c.s.documentNumber & 0xFFFF).u16(c.s.flags).u8(c.s.mode).u8(c.s.subMode);
    c.out.u8(id.portNumber).u8(id.fmSoftVersion[0]).u8(id.fmSoftVersion[1]).u16(id.fmBuild);
    for (auto b : id.fmSoftDate)
        c.out.u8(b);
    for (auto b : id.date)
        c.out.u8(b);
    for (auto b : id.time)
        c.out.u8(b);
    c.out.u8(id.fmFlags).u32(id.serialNumber & 0xFFFFFFFFu).u16(c.s.sessionNumber).u16(id.freeRecords);
    c.out.u8(id.registrationCount).u8(id.freeRegistrations);
    for (auto b : id.inn)
        c.out.u8(b);
    // Optional tail: two single bytes, then the high 16 bits of the serial number.
    Writer tail;
    tail.u8(id.tailSingles[0]).u8(id.tailSingles[1]).u16((id.serialNumber >> 32) & 0xFFFF);
    for (int i = 0; i < id.longStatusTailBytes && i < 4; ++i)
        c.out.u8(tail.bytes[i]);
    return rc::Ok;
}

std::uint8_t deviceModelWide(Ctx &c)
{
    const auto type = c.f.u8("type");
    DONE_OR_RETURN(c);
    if (type != 1)
        return rc::BadParameters; // only the request type 1 is known
    const ModelParameters &m = c.s.model;
    c.out.le(m.flags, 8).u8(m.font1Width).u8(m.font2Width).u8(m.firstDrawLine).u8(m.innDigitCount);
    c.out.u8(m.rnmDigitCount).u8(m.longRnmDigitCount).u8(m.longSerialDigitCount);
    c.out.u32(m.defaultTaxPassword).u32(m.defaultAdminPassword).u8(m.bluetoothTableNumber).u8(m.taxFieldNumber);
    c.out.u16(m.maxCmdLength).u8(m.maxDrawLineWidth).u8(m.maxDrawLineWidth512).u16(m.maxDrawLineCount512);
    for (int i = 0; i < m.tailBytes && i < 5; ++i)
        c.out.u8(m.tail[i]);
    return rc::Ok;
}

std::uint8_t deviceType(Ctx &c)
{
    DONE_OR_RETURN(c);
    const DeviceType &d = c.s.deviceType;
    c.out.u8(d.majorType).u8(d.minorType).u8(d.majorProtocolVersion).u8(d.minorProtocolVersion).u8(d.model);
    c.out.u8(d.codePage).raw(d.name);
    return rc::Ok;
}

std::uint8_t fontParameters(Ctx &c)
{
    const auto font = c.f.u8("font");
    DONE_OR_RETURN(c);
    if (font == 0 || font > c.s.fonts.size())
        return rc::BadParameters;
    const FontMetrics &m = c.s.fonts[font - 1];
    c.out.u16(m.printWidth).u8(m.charWidth).u8(m.charHeight).u8(static_cast<std::uint8_t>(c.s.fonts.size()));
    return rc::Ok;
}

std::uint8_t errorDescription(Ctx &c)
{
    // Without an argument the register describes its last error.
    std::uint8_t code = c.s.lastError;
    if (c.f.remaining() > 0)
        code = c.f.u8("error");
    DONE_OR_RETURN(c);
    const auto it = c.s.errorTexts.find(code);
    c.out.raw(it != c.s.errorTexts.end() ? it->second : cp1251("Описание недоступно"));
    return rc::Ok;
}

std::uint8_t cashRegister(Ctx &c)
{
    // One byte for registers below 256, two bytes otherwise; this register
    // has 256.
    const unsigned number = c.f.remaining() == 2 ? c.f.u16("register") : c.f.u8("register");
    DONE_OR_RETURN(c);
    if (number > 255)
        return rc::BadParameters;
    c.out.u8(c.s.operatorNumber).le(c.s.cashRegisters[number], 6);
    return rc::Ok;
}

std::uint8_t printerStatus(Ctx &c)
{
    DONE_OR_RETURN(c);
    c.out.u8(c.s.operatorNumber);
    for (auto b : c.s.printerStatus)
        c.out.u8(b);
    c.out.u8(c.s.printerFlags);
    return rc::Ok;
}

// --- shifts, receipts, cash --------------------------------------------------

std::uint8_t openSession(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::ShiftClosed);
    ++c.s.sessionNumber;
    c.s.receiptNumber = 0;
    ++c.s.documentNumber;      // the shift-opening report is a fiscal document
    c.s.documentTlv.clear();   // data sent for that document goes with it
    c.s.shiftOpening = false;
    c.s.mode = ModeShiftOpen;
    return opAnswer(c);
}

std::uint8_t beginOpenSession(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::ShiftClosed);
    c.s.shiftOpening = true;
    return rc::Ok;
}

std::uint8_t beginCloseSession(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::ShiftOpen);
    c.s.shiftClosing = true;
    return rc::Ok;
}

std::uint8_t reportWithoutCleaning(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::NoReceipt); // an X report can be printed in any shift state, not inside a receipt
    c.s.printed.push_back(PrintedItem{0x40, 0, 0, {}});
    return opAnswer(c);
}

std::uint8_t reportWithCleaning(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::ShiftOpen);
    ++c.s.documentNumber;      // the shift-closing report is a fiscal document
    c.s.documentTlv.clear();
    for (int i = kShiftBlock; i < kShiftBlock + 120; ++i)
        c.s.cashRegisters[i] = 0;
    c.s.cashRegisters[kCashInDayRegister] = 0;
    c.s.cashRegisters[kCashOutDayRegister] = 0;
    c.s.shiftClosing = false;
    c.s.mode = ModeShiftClosed;
    c.s.printed.push_back(PrintedItem{0x41, 0, 0, {}});
    return opAnswer(c);
}

std::uint8_t openCheck(Ctx &c)
{
    const auto typeByte = c.f.u8("type");
    DONE_OR_RETURN(c);
    // Bit 7 opens a correction receipt of the type in the low bits.
    const bool correction = (typeByte & 0x80) != 0;
    const std::uint8_t type = typeByte & 0x7F;
    if (type > BuyReturn)
        return rc::BadParameters;
    NEED(c, Need::ShiftOpen);
    if ((c.s.mode & 0x0F) == ModeShiftOver24h)
        return rc::Over24Hours; // no receipt after 24 hours: the shift must be closed
    for (int i = 0; i < 120; ++i)
        c.s.cashRegisters[i] = 0;
    c.s.operations.clear();
    c.s.correction = correction;
    c.s.mode = static_cast<std::uint8_t>(ModeReceipt | (type << 4));
    return opAnswer(c);
}

std::uint8_t operateV2(Ctx &c)
{
    Operation op;
    op.type = c.f.u8("type");
    op.quantity = c.f.quantity("quantity");
    op.price = c.f.amount("price");
    const auto sum = c.f.amount("sum");
    op.taxValue = c.f.amount("taxValue");
    op.tax = c.f.u8("tax");
    op.department = c.f.u8("department");
    op.paymentTypeSign = c.f.u8("paymentTypeSign");
    op.paymentItemSign = c.f.u8("paymentItemSign");
    if (c.f.remaining() > 128)
        return rc::BadParameters; // the text holds at most 128 bytes
    op.text = c.f.textRest("text");
    DONE_OR_RETURN(c);
    // Operation types 1 sale, 2 sale return, 3 buy, 4 buy return; a
    // quantity of 0 and departments above 16 are refused.
    if (op.type < 1 || op.type > 4 || op.quantity == 0 || op.department > 16)
        return rc::BadParameters;
    NEED(c, Need::Receipt);
    if (sum == kAmountMax) {
        // No sum given: the register's own, quantity × price rounded to the kopeck.
        const unsigned __int128 product = static_cast<unsigned __int128>(op.quantity) * op.price;
        const unsigned __int128 own = (product + 500000) / 1000000;
        if (own > kAmountMax)
            return rc::ReceiptOverflow;
        op.sum = static_cast<std::uint64_t>(own);
    } else {
        op.sum = sum;
    }
    if (c.s.subtotal() + op.sum > kAmountMax)
        return rc::ReceiptOverflow;
    const int department = op.department == 0 ? 1 : op.department; // 0 counts in department 1
    c.s.cashRegisters[(department - 1) * 4 + c.s.receiptType()] += op.sum;
    c.s.operations.push_back(std::move(op));
    return rc::Ok;
}

std::uint8_t subTotal(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::Receipt);
    c.out.u8(c.s.operatorNumber).le(c.s.subtotal(), 5);
    return rc::Ok;
}

std::uint8_t cancelCheck(Ctx &c)
{
    DONE_OR_RETURN(c);
    NEED(c, Need::Receipt);
    c.s.operations.clear();
    c.s.mode = ModeShiftOpen;
    return opAnswer(c);
}

std::uint8_t closeCheck(Ctx &c)
{
    std::array<std::uint64_t, 16> payments{};
    for (int i = 0; i < 16; ++i)
        payments[i] = c.f.amount(("sum" + std::to_string(i + 1)).c_str());
    c.f.u8("rounding");
    for (int i = 0; i < 6; ++i)
        c.f.amount(("taxValue" + std::to_string(i + 1)).c_str());
    c.f.u8("taxSystem");
    // The text is 0 to 64 bytes and unpadded, so the four extra tax values
    // can only be told apart by length: more than 64 bytes after the tax
    // system means text and the 20-byte extension.
    const std::size_t tail = c.f.remaining();
    const bool extension = tail > 64;
    if (extension && tail - 20 > 64)
        return rc::BadParameters;
    if (extension) {
        c.f.text("text", tail - 20);
        for (int i = 6; i < 10; ++i)
            c.f.amount(("taxValue" + std::to_string(i + 1)).c_str());
    } else {
        c.f.textRest("text");
    }
    DONE_OR_RETURN(c);
    NEED(c, Need::Receipt);

    unsigned __int128 total = 0;
    for (auto p : payments)
        total += p;
    const std::uint64_t subtotal = c.s.subtotal();
    if (total < subtotal)
        return rc::PaymentsShort;                    // payments must cover the receipt
    const unsigned __int128 cashless = total - payments[0];
    if (cashless > subtotal)
        return rc::CashlessTooLarge;                 // change comes only from cash
    const std::uint64_t change = static_cast<std::uint64_t>(total - subtotal);
    const std::uint64_t cashKept = payments[0] - change;
    const std::uint8_t kind = c.s.receiptType();
    const bool cashComesIn = kind == Sale || kind == BuyReturn;
    if (!cashComesIn && c.s.cashRegisters[kCashInRegister] < cashKept)
        return rc::NoCash;                           // cannot pay out more than the drawer holds

    auto &reg = c.s.cashRegisters;
    reg[72 + kind] += cashKept;                      // cash payments of the receipt
    for (int t = 2; t <= 4; ++t)
        reg[76 + (t - 2) * 4 + kind] += payments[t - 1]; // payment types 2 to 4
    for (int i = 0; i < 120; ++i)
        reg[kShiftBlock + i] += reg[i];
    reg[kCashInRegister] = cashComesIn ? reg[kCashInRegister] + cashKept : reg[kCashInRegister] - cashKept;
    reg[kCashAtClosing] = reg[kCashInRegister];

    ClosedReceipt receipt;
    receipt.type = kind;
    receipt.correction = c.s.correction;
    receipt.operations = std::move(c.s.operations);
    receipt.payments = payments;
    receipt.total = subtotal;
    receipt.change = change;
    receipt.documentNumber = ++c.s.documentNumber;
    receipt.fiscalSign = fiscalSign(c.s.fiscalSignSeed, receipt.documentNumber);
    receipt.dateTime = c.s.fn.dateTime;
    receipt.tlv = std::move(c.s.documentTlv);
    c.s.documentTlv.clear();
    c.s.operations.clear();
    ++c.s.receiptNumber;
    c.s.mode = ModeShiftOpen;
    c.out.le(change, 5).u32(receipt.documentNumber).u32(receipt.fiscalSign);
    c.s.closedReceipts.push_back(std::move(receipt));
    return rc::Ok;
}

std::uint8_t cashMove(Ctx &c, bool in)
{
    const auto sum = c.f.amount("sum");
    DONE_OR_RETURN(c);
    NEED(c, Need::ShiftOpen);
    auto &reg = c.s.cashRegisters;
    if (!in && reg[kCashInRegister] < sum)
        return rc::NoCash; // cannot take out more than the drawer holds
    reg[kCashInRegister] = in ? reg[kCashInRegister] + sum : reg[kCashInRegister] - sum;
    reg[in ? kCashInDayRegister : kCashOutDayRegister] += sum;
    ++c.s.documentNumber;
    c.out.u8(c.s.operatorNumber).u16(c.s.documentNumber & 0xFFFF);
    return rc::Ok;
}

std::uint8_t cashIn(Ctx &c) { return cashMove(c, true); }
std::uint8_t cashOut(Ctx &c) { return cashMove(c, false); }

// --- printing -----------------------------------------------------------------

std::uint8_t printLine(Ctx &c)
{
    const auto flags = c.f.u8("flags");
    const auto font = c.f.u8("font");
    // 40 bytes at least (padded by the host), at most what a command can carry.
    const std::size_t maxText = std::max<std::size_t>(64, std::max<std::size_t>(254, c.s.model.maxCmdLength) - 7);
    const std::size_t n = c.f.remaining();
    const Bytes text = c.f.textRest("text");
    DONE_OR_RETURN(c);
    if (n < 40 || n > maxText || font == 0 || font > c.s.fonts.size())
        return rc::BadParameters;
    c.s.printed.push_back(PrintedItem{0x2F, flags, font, text});
    return opAnswer(c);
}

std::uint8_t feed(Ctx &c)
{
    const auto flags = c.f.u8("flags");
    const auto lines = c.f.u8("lines");
    DONE_OR_RETURN(c);
    c.s.printed.push_back(PrintedItem{0x29, flags, 0, Bytes{lines}});
    return opAnswer(c);
}

std::uint8_t finishDocument(Ctx &c)
{
    const auto mode = c.f.u8("mode");
    DONE_OR_RETURN(c);
    c.s.printed.push_back(PrintedItem{0x53, mode, 0, {}});
    return opAnswer(c);
}

std::uint8_t continuePrint(Ctx &c)
{
    DONE_OR_RETURN(c);
    if (c.s.subMode == 3)
        c.s.subMode = 0; // paper was put back: printing goes on
    return opAnswer(c);
}

std::uint8_t printBarcode(Ctx &c)
{
    const auto number = c.f.amount("number");
    DONE_OR_RETURN(c);
    Writer w;
    w.le(number, 5);
    c.s.printed.push_back(PrintedItem{0xC2, 0, 0, w.bytes});
    return opAnswer(c);
}

std::uint8_t loadGraphics(Ctx &c)
{
    const auto lineLength = c.f.u8("lineLength");
    const auto first = c.f.u16("firstLine");
    const auto count = c.f.u16("lineCount");
    const auto buffer = c.f.u8("bufferType");
    const Bytes data = c.f.rest("data");
    DONE_OR_RETURN(c);
    // Lines must fit the graphics memory and the data must hold them all
    // (bytes beyond lineLength × lineCount are ignored).
    if (buffer > 1 || lineLength == 0 || lineLength > c.s.model.maxDrawLineWidth512 || count == 0 ||
        first + count > c.s.model.maxDrawLineCount512 || data.size() < std::size_t(lineLength) * count)
        return rc::BadParameters;
    for (std::uint16_t i = 0; i < count; ++i)
        c.s.graphicsLines[static_cast<std::uint16_t>(first + i)] =
            Bytes(data.begin() + i * lineLength, data.begin() + (i + 1) * lineLength);
    return opAnswer(c);
}

std::uint8_t printGraphics(Ctx &c)
{
    const auto first = c.f.u16("firstLine");
    const auto last = c.f.u16("lastLine");
    const auto vs = c.f.u8("vertScale");
    const auto hs = c.f.u8("horizScale");
    const auto flags = c.f.u8("flags");
    DONE_OR_RETURN(c);
    if (first > last || last >= c.s.model.maxDrawLineCount512)
        return rc::BadParameters;
    Writer w;
    w.u16(first).u16(last).u8(vs).u8(hs);
    c.s.printed.push_back(PrintedItem{0x4D, flags, 0, w.bytes});
    return opAnswer(c);
}

std::uint8_t uploadData(Ctx &c)
{
    const auto type = c.f.u8("dataType");
    const auto block = c.f.u8("block");
    if (c.f.remaining() > 64)
        return rc::BadParameters; // at most 64 bytes per block
    const Bytes data = c.f.rest("data");
    DONE_OR_RETURN(c);
    if (block >= 128)
        return rc::BadParameters;
    if (block == 0)
        c.s.uploads[type].clear(); // block 0 starts a new upload of that type
    c.s.uploads[type][block] = data;
    return opAnswer(c);
}

// The blocks of an upload from `start` on, while they follow each other.
Bytes uploaded(const State &s, std::uint8_t type, std::uint8_t start)
{
    Bytes out;
    const auto it = s.uploads.find(type);
    if (it == s.uploads.end())
        return out;
    for (unsigned b = start; b < 128; ++b) {
        const auto block = it->second.find(static_cast<std::uint8_t>(b));
        if (block == it->second.end())
            break;
        out.insert(out.end(), block->second.begin(), block->second.end());
    }
    return out;
}

std::uint8_t print2DBarcode(Ctx &c)
{
    const auto type = c.f.u8("type");
    const auto length = c.f.u16("length");
    const auto start = c.f.u8("startBlock");
    for (const char *p : {"p1", "p2", "p3", "p4", "p5"})
        c.f.u8(p);
    c.f.u8("alignment");
    DONE_OR_RETURN(c);
    // The barcode data comes from the upload of data type 0. The start block
    // counts from 1: block 1 is the upload's block 0.
    if (start == 0)
        return rc::BadParameters;
    Bytes data = uploaded(c.s, 0, static_cast<std::uint8_t>(start - 1));
    if (length == 0 || length > data.size())
        return rc::BadParameters;
    data.resize(length);
    c.s.printed.push_back(PrintedItem{0xDE, type, 0, data});
    c.out.u8(c.s.operatorNumber);
    if (c.s.barcodeAnswerTail) {
        for (auto b : c.s.barcodeTailBytes)
            c.out.u8(b);
        c.out.u16(c.s.barcodeTailWords[0]).u16(c.s.barcodeTailWords[1]);
    }
    return rc::Ok;
}

// --- tables -------------------------------------------------------------------

std::uint8_t readTable(Ctx &c)
{
    const auto table = c.f.u8("table");
    const auto row = c.f.u16("row");
    const auto field = c.f.u8("field");
    DONE_OR_RETURN(c);
    try {
        c.out.raw(c.s.cell(table, row, field));
    } catch (const std::out_of_range &) {
        return rc::BadParameters; // no such table, row or field
    }
    return rc::Ok;
}

std::uint8_t writeTable(Ctx &c)
{
    const auto table = c.f.u8("table");
    const auto row = c.f.u16("row");
    const auto field = c.f.u8("field");
    const TableField *info = nullptr;
    try {
        info = &c.s.field(table, field);
        (void)c.s.cell(table, row, field);
    } catch (const std::out_of_range &) {
        c.f.rest("value");
        const auto refused = c.f.done(); // a wrong password still answers 79
        return refused ? refused : rc::BadParameters;
    }
    // The value is exactly the field's size: text zero-padded, numbers in
    // that many bytes.
    const Bytes value = info->text ? c.f.text("value", info->size) : Bytes{};
    // The passwords of table 2 never reach the log.
    const bool secret = table == kPasswordTable && field == 1;
    std::uint64_t number = info->text ? 0 : secret ? c.f.secret("value", info->size) : c.f.num("value", info->size);
    DONE_OR_RETURN(c);
    if (info->text) {
        c.s.tables[table].values[{row, field}] = value;
    } else {
        if (number < info->min || number > info->max)
            return rc::BadParameters;
        Writer w;
        w.le(number, info->size);
        c.s.tables[table].values[{row, field}] = w.bytes;
    }
    return rc::Ok;
}

std::uint8_t tableStructure(Ctx &c)
{
    const auto table = c.f.u8("table");
    DONE_OR_RETURN(c);
    const auto it = c.s.tables.find(table);
    if (it == c.s.tables.end())
        return rc::BadParameters;
    c.out.text(cp1251(it->second.name), 40).u16(it->second.rows).u8(static_cast<std::uint8_t>(it->second.fields.size()));
    return rc::Ok;
}

std::uint8_t fieldStructure(Ctx &c)
{
    const auto table = c.f.u8("table");
    const auto field = c.f.u8("field");
    DONE_OR_RETURN(c);
    const TableField *info = nullptr;
    try {
        info = &c.s.field(table, field);
    } catch (const std::out_of_range &) {
        return rc::BadParameters;
    }
    c.out.text(cp1251(info->name), 40).u8(info->text ? 1 : 0).u8(info->size);
    // Limits go with number fields of 1, 2 or 4 bytes only.
    if (!info->text && (info->size == 1 || info->size == 2 || info->size == 4))
        c.out.le(info->min, info->size).le(info->max, info->size);
    return rc::Ok;
}

// --- fiscal storage -------------------------------------------------------------

std::uint8_t fsStatus(Ctx &c)
{
    DONE_OR_RETURN(c);
    const FiscalStorage &fn = c.s.fn;
    // Current document: 04 while a receipt is open, else none; document
    // data present when the receipt holds operations.
    const std::uint8_t current = c.s.receiptOpen() ? 0x04 : 0x00;
    const std::uint8_t data = c.s.operations.empty() ? 0 : 1;
    c.out.u8(fn.lifeState).u8(current).u8(data).u8(c.s.shiftOpen() || c.s.receiptOpen() ? 1 : 0).u8(fn.warningFlags);
    for (auto b : fn.dateTime)
        c.out.u8(b);
    c.out.text(fn.number, 16).u32(c.s.documentNumber);
    return rc::Ok;
}

std::uint8_t fsDuration(Ctx &c)
{
    DONE_OR_RETURN(c);
    for (auto b : c.s.fn.expiryDate)
        c.out.u8(b);
    c.out.u8(c.s.fn.freeRegistrations).u8(c.s.fn.registrationCount);
    return rc::Ok;
}

std::uint8_t fsVersion(Ctx &c)
{
    DONE_OR_RETURN(c);
    c.out.text(c.s.fn.version, 16).u8(c.s.fn.softType);
    return rc::Ok;
}

std::uint8_t fsFiscalResults(Ctx &c)
{
    DONE_OR_RETURN(c);
    const FiscalStorage &fn = c.s.fn;
    for (auto b : fn.fiscalDateTime)
        c.out.u8(b);
    c.out.text(fn.inn, 12).text(fn.registrationNumber, 20).u8(fn.taxType).u8(fn.workMode);
    if (fn.fiscalResultsLong)
        c.out.u8(fn.workModeEx).text(fn.ofdInn, 12).u32(fn.reasonCodeEx);
    else
        c.out.u8(fn.reasonCode);
    c.out.u32(fn.fiscalDocumentNumber).u32(fn.fiscalFiscalSign);
    return rc::Ok;
}

std::uint8_t fsImplementation(Ctx &c)
{
    DONE_OR_RETURN(c);
    c.out.raw(c.s.fn.implementation);
    return rc::Ok;
}

// A closed receipt by its document number: kind (3 receipt, 31 correction),
// whether the operator acknowledged it (never, here), date and time, number,
// fiscal sign, then the operation type (1 sale, 2 sale return, 3 buy, 4 buy
// return) and the total.
std::uint8_t findDocument(Ctx &c)
{
    const auto number = c.f.u32("number");
    DONE_OR_RETURN(c);
    for (const auto &receipt : c.s.closedReceipts) {
        if (receipt.documentNumber != number)
            continue;
        static constexpr std::uint8_t kOperation[] = {1, 3, 2, 4}; // by receipt type
        c.out.u8(receipt.correction ? 31 : 3).u8(0);
        for (auto b : receipt.dateTime)
            c.out.u8(b);
        c.out.u32(receipt.documentNumber).u32(receipt.fiscalSign).u8(kOperation[receipt.type & 3]).le(receipt.total, 5);
        return rc::Ok;
    }
    return rc::NoData;
}

std::uint8_t sessionParameters(Ctx &c)
{
    DONE_OR_RETURN(c);
    c.out.u8(c.s.shiftOpen() || c.s.receiptOpen() ? 1 : 0).u16(c.s.sessionNumber).u16(c.s.receiptNumber);
    return rc::Ok;
}

std::uint8_t registrationTag(Ctx &c)
{
    const auto registration = c.f.u8("registration");
    const auto tag = c.f.u16("tag");
    DONE_OR_RETURN(c);
    const auto it = c.s.fn.registrationTags.find({registration, tag});
    if (it == c.s.fn.registrationTags.end())
        return rc::NoData;
    c.out.raw(it->second);
    return rc::Ok;
}

// TLV data: tag (2 bytes), length (2 bytes), value, repeated to the end.
bool wellFormedTlv(const Bytes &b)
{
    std::size_t pos = 0;
    while (pos < b.size()) {
        if (b.size() - pos < 4)
            return false;
        const std::size_t len = b[pos + 2] | (b[pos + 3] << 8);
        pos += 4;
        if (b.size() - pos < len)
            return false;
        pos += len;
    }
    return !b.empty();
}

std::uint8_t docTlv(Ctx &c)
{
    const Bytes tlv = c.f.rest("tlv");
    DONE_OR_RETURN(c);
    if (!wellFormedTlv(tlv))
        return rc::BadParameters;
    c.s.documentTlv.push_back(tlv); // goes with the next fiscal document
    return rc::Ok;
}

std::uint8_t operationTlv(Ctx &c)
{
    const Bytes tlv = c.f.rest("tlv");
    DONE_OR_RETURN(c);
    if (!wellFormedTlv(tlv))
        return rc::BadParameters;
    NEED(c, Need::Receipt);
    if (c.s.operations.empty())
        return rc::BadParameters; // bound to the last operation, so one must exist
    c.s.operations.back().tlv.push_back(tlv);
    return rc::Ok;
}

std::uint8_t writeUploadedTlv(Ctx &c)
{
    DONE_OR_RETURN(c);
    // TLV data uploaded with data type 1, blocks from 0 on.
    const Bytes tlv = uploaded(c.s, 1, 0);
    if (!wellFormedTlv(tlv))
        return rc::BadParameters;
    c.s.documentTlv.push_back(tlv);
    c.s.uploads.erase(1);
    return rc::Ok;
}

std::uint8_t bufferData(Ctx &c)
{
    DONE_OR_RETURN(c);
    c.out.u16(c.s.fn.outgoing.size()).u8(c.s.fn.outgoingBlockSize);
    return rc::Ok;
}

std::uint8_t bufferBlock(Ctx &c)
{
    const auto offset = c.f.u16("offset");
    const auto size = c.f.u8("size");
    DONE_OR_RETURN(c);
    const Bytes &msg = c.s.fn.outgoing;
    if (size == 0 || size > c.s.fn.outgoingBlockSize || std::size_t(offset) + size > msg.size())
        return rc::BadParameters;
    c.out.raw(Bytes(msg.begin() + offset, msg.begin() + offset + size));
    return rc::Ok;
}

std::uint8_t startWrite(Ctx &c)
{
    const auto total = c.f.u16("size");
    DONE_OR_RETURN(c);
    if (total == 0)
        return rc::BadParameters;
    c.s.fn.incomingSize = total;
    c.s.fn.incoming.clear();
    c.out.u8(c.s.fn.incomingBlockSize);
    return rc::Ok;
}

std::uint8_t writeBlock(Ctx &c)
{
    const auto offset = c.f.u16("offset");
    const auto size = c.f.u8("size");
    const Bytes block = c.f.bytes("block", size);
    DONE_OR_RETURN(c);
    FiscalStorage &fn = c.s.fn;
    if (!fn.incomingSize)
        return rc::FnState; // no write was started
    // Blocks come in order, each within the announced sizes.
    if (size == 0 || size > fn.incomingBlockSize || offset != fn.incoming.size() ||
        std::size_t(offset) + size > *fn.incomingSize)
        return rc::BadParameters;
    fn.incoming.insert(fn.incoming.end(), block.begin(), block.end());
    if (fn.incoming.size() == *fn.incomingSize) {
        // A complete answer of the operator acknowledges the waiting message.
        fn.operatorAnswers.push_back(fn.incoming);
        fn.incoming.clear();
        fn.incomingSize.reset();
        fn.outgoing.clear();
    }
    return rc::Ok;
}

// --- marking ---------------------------------------------------------------------

std::uint8_t checkMarking(Ctx &c)
{
    c.f.u8("itemStatus");
    c.f.u8("itemMode");
    const auto codeLength = c.f.u8("codeLength");
    const auto extraLength = c.f.u8("extraLength");
    const Bytes code = c.f.bytes("code", codeLength);
    c.f.bytes("extra", extraLength);
    DONE_OR_RETURN(c);
    if (code.empty())
        return rc::BadParameters;
    c.s.marking.checkedCodes.push_back(code);
    c.out.u8(c.s.marking.localResult).u8(c.s.marking.localError).u8(c.s.marking.markingType).raw(c.s.marking.checkTail);
    return rc::Ok;
}

std::uint8_t assignMark(Ctx &c)
{
    const auto length = c.f.u8("codeLength");
    const Bytes code = c.f.text("code", length);
    // Optional: FF 00 00 00 asks for the extended answer.
    bool extended = false;
    if (c.f.remaining() == 4)
        extended = c.f.u32("extended") == 0xFF;
    DONE_OR_RETURN(c);
    if (code.empty())
        return rc::BadParameters;
    c.s.marking.assignedCodes.push_back(code);
    // The marking type is read most significant byte first.
    c.out.u8(c.s.marking.assignType >> 8).u8(c.s.marking.assignType & 0xFF).u8(c.s.marking.assignTypeEx);
    if (extended)
        c.out.raw(c.s.marking.assignExtended);
    return rc::Ok;
}

std::uint8_t acceptOrDecline(Ctx &c)
{
    const auto decision = c.f.u8("decision");
    DONE_OR_RETURN(c);
    if (decision > 1)
        return rc::BadParameters;
    c.s.marking.decisions.push_back(decision);
    c.out.u8(c.s.marking.acceptAnswer);
    return rc::Ok;
}

// --- service ---------------------------------------------------------------------

std::uint8_t serviceCommand(Ctx &c)
{
    const auto sub = c.f.u8("subcommand");
    const auto arg = c.f.u32("argument");
    DONE_OR_RETURN(c);
    if (sub != 0x05 || arg != 0)
        return rc::NotSupported; // only the switch to plain transfer is known
    // Plain transfer exists in the first protocol only.
    if (c.protocol == 1)
        c.plainRequested = true;
    return rc::Ok;
}

struct Command
{
    bool password;
    std::uint8_t (*run)(Ctx &);
};

const std::map<std::uint16_t, Command> &commands()
{
    static const std::map<std::uint16_t, Command> table = {
        {0x10, {true, shortStatus}},
        {0x11, {true, longStatus}},
        {0x1A, {true, cashRegister}},
        {0x1E, {true, writeTable}},
        {0x1F, {true, readTable}},
        {0x26, {true, fontParameters}},
        {0x29, {true, feed}},
        {0x2D, {true, tableStructure}},
        {0x2E, {true, fieldStructure}},
        {0x2F, {true, printLine}},
        {0x40, {true, reportWithoutCleaning}},
        {0x41, {true, reportWithCleaning}},
        {0x4D, {true, printGraphics}},
        {0x4E, {true, loadGraphics}},
        {0x50, {true, cashIn}},
        {0x51, {true, cashOut}},
        {0x53, {true, finishDocument}},
        {0x6B, {false, errorDescription}},
        {0x88, {true, cancelCheck}},
        {0x89, {true, subTotal}},
        {0x8D, {true, openCheck}},
        {0xB0, {true, continuePrint}},
        {0xC2, {true, printBarcode}},
        {0xD1, {true, printerStatus}},
        {0xDD, {true, uploadData}},
        {0xDE, {true, print2DBarcode}},
        {0xE0, {true, openSession}},
        {0xF7, {false, deviceModelWide}},
        {0xFC, {false, deviceType}},
        {0xFE, {false, serviceCommand}},
        {0xFF01, {true, fsStatus}},
        {0xFF03, {true, fsDuration}},
        {0xFF04, {true, fsVersion}},
        {0xFF09, {true, fsFiscalResults}},
        {0xFF0A, {true, findDocument}},
        {0xFF0C, {true, docTlv}},
        {0xFF0E, {true, registrationTag}},
        {0xFF30, {true, bufferData}},
        {0xFF31, {true, bufferBlock}},
        {0xFF32, {true, startWrite}},
        {0xFF33, {true, writeBlock}},
        {0xFF40, {true, sessionParameters}},
        {0xFF41, {true, beginOpenSession}},
        {0xFF42, {true, beginCloseSession}},
        {0xFF45, {true, closeCheck}},
        {0xFF46, {true, operateV2}},
        {0xFF4D, {true, operationTlv}},
        {0xFF61, {true, checkMarking}},
        {0xFF64, {true, writeUploadedTlv}},
        {0xFF67, {true, assignMark}},
        {0xFF69, {true, acceptOrDecline}},
        {0xFF74, {true, fsImplementation}},
    };
    return table;
}

void echo(Writer &w, std::uint16_t code)
{
    if (code > 0xFF)
        w.u8(code >> 8);
    w.u8(code & 0xFF);
}

} // namespace

std::string LogEntry::field(const std::string &name) const
{
    for (const auto &[n, v] : fields)
        if (n == name)
            return v;
    return {};
}

const char *kindName(LogEntry::Kind kind)
{
    switch (kind) {
    case LogEntry::Kind::Command: return "command";
    case LogEntry::Kind::Enq: return "ENQ";
    case LogEntry::Kind::HostAck: return "host ACK";
    case LogEntry::Kind::HostNak: return "host NAK";
    case LogEntry::Kind::Nak: return "NAK";
    case LogEntry::Kind::Sync: return "sync";
    case LogEntry::Kind::Repeat: return "repeat";
    case LogEntry::Kind::BadFrame: return "bad frame";
    case LogEntry::Kind::FrameTimeout: return "frame time-out";
    case LogEntry::Kind::Noise: return "noise";
    case LogEntry::Kind::Connected: return "connected";
    case LogEntry::Kind::HangUp: return "hang-up";
    case LogEntry::Kind::Fault: return "fault";
    }
    return "?";
}

Device::Device() : m_state(defaultState()) {}

Bytes Device::execute(const Bytes &request, int protocol, bool &plainRequested)
{
    plainRequested = false;
    std::unique_lock lock(m_mutex);
    LogEntry entry;
    entry.kind = LogEntry::Kind::Command;

    // The code: one byte, or FF and a second byte.
    std::size_t pos = 1;
    std::uint16_t code = request.empty() ? 0 : request[0];
    if (code == 0xFF) {
        if (request.size() < 2) {
            // FF alone names no command: answered as the unknown one-byte code FF.
            entry.code = 0xFF;
            entry.bytes = request;
            entry.result = rc::NotSupported;
            m_log.push_back(entry);
            m_logChanged.notify_all();
            return Bytes{0xFF, rc::NotSupported};
        }
        code = static_cast<std::uint16_t>(0xFF00 | request[1]);
        pos = 2;
    }
    entry.code = code;

    const auto cmd = commands().find(code);
    bool passwordOk = true;
    std::size_t fieldsStart = pos;
    if (cmd != commands().end() && cmd->second.password) {
        if (request.size() >= pos + 4) {
            const std::uint32_t password = request[pos] | (request[pos + 1] << 8) | (request[pos + 2] << 16) |
                                           (static_cast<std::uint32_t>(request[pos + 3]) << 24);
            const auto op = m_state.operatorFor(password);
            passwordOk = op.has_value();
            entry.password = !op ? PasswordUse::Wrong : *op == 30 ? PasswordUse::SysAdmin : PasswordUse::Operator;
            if (op)
                m_state.operatorNumber = *op; // the operator follows the password used
            fieldsStart = pos + 4;
        } else {
            fieldsStart = request.size(); // too short even for the password: refused as a wrong length
            passwordOk = true;
        }
    }
    entry.bytes.assign(request.begin(), request.begin() + pos);
    entry.bytes.insert(entry.bytes.end(), request.begin() + std::min(fieldsStart, request.size()), request.end());

    Writer answer;
    echo(answer, code);
    std::uint8_t result = rc::Ok;
    Writer fields;

    // Decode first (for the log) even when a script answers.
    const bool shortForPassword = cmd != commands().end() && cmd->second.password && request.size() < pos + 4;
    auto scripts = m_scripts.find(code);
    std::optional<Scripted> scripted;
    if (scripts != m_scripts.end() && !scripts->second.empty()) {
        scripted = scripts->second.front();
        scripts->second.pop_front();
    }

    if (scripted && scripted->raw) {
        entry.scripted = true;
        entry.result = scripted->bytes.size() > pos ? scripted->bytes[pos] : -1;
        m_log.push_back(std::move(entry));
        m_logChanged.notify_all();
        return scripted->bytes;
    }
    if (scripted && scripted->result != 0) {
        entry.scripted = true;
        result = scripted->result;
        // Decode the fields for the log on a copy of the state; nothing changes.
        if (cmd != commands().end() && !shortForPassword) {
            State copy = m_state;
            Fields f(request, fieldsStart, entry, true);
            Writer ignored;
            bool plain = false;
            Ctx ctx{copy, f, ignored, protocol, plain};
            cmd->second.run(ctx);
            const auto [secretAt, secretLength] = f.secretRange();
            for (std::size_t i = 0; i < secretLength; ++i)
                entry.bytes[pos + secretAt + i] = 0;
        }
    } else if (cmd == commands().end()) {
        result = rc::NotSupported;
    } else if (shortForPassword) {
        result = rc::BadParameters;
    } else {
        // Commands run on a copy that replaces the state only on success, so
        // a refused command changes nothing.
        State work = m_state;
        Fields f(request, fieldsStart, entry, passwordOk);
        bool plain = false;
        Ctx ctx{work, f, fields, protocol, plain};
        result = cmd->second.run(ctx);
        const auto [secretAt, secretLength] = f.secretRange();
        for (std::size_t i = 0; i < secretLength; ++i)
            entry.bytes[pos + secretAt + i] = 0;
        if (result == rc::Ok) {
            // The first protocol carries at most 254 bytes: an answer that
            // cannot be framed is refused as a request asking too much.
            if (protocol == 1 && answer.bytes.size() + 1 + fields.bytes.size() > 254) {
                result = rc::BadParameters;
            } else {
                m_state = std::move(work);
                plainRequested = plain;
            }
        }
    }
    if (code != 0x6B && result != rc::Ok)
        m_state.lastError = result;
    answer.u8(result);
    if (result == rc::Ok)
        answer.raw(fields.bytes);
    entry.result = result;
    m_log.push_back(std::move(entry));
    m_logChanged.notify_all();
    return answer.bytes;
}

void Device::log(LogEntry entry)
{
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(entry));
    m_logChanged.notify_all();
}

std::vector<LogEntry> Device::logEntries() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void Device::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

bool Device::waitForLog(const std::function<bool(const std::vector<LogEntry> &)> &pred,
                        std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_logChanged.wait_for(lock, timeout, [&] { return pred(m_log); });
}

State Device::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Device::update(const std::function<void(State &)> &change)
{
    std::lock_guard lock(m_mutex);
    change(m_state);
}

void Device::script(std::uint16_t code, std::vector<Scripted> answers)
{
    std::lock_guard lock(m_mutex);
    auto &queue = m_scripts[code];
    for (auto &a : answers)
        queue.push_back(std::move(a));
}

} // namespace kktemu
