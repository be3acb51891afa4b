#pragma once

// The JSON task layer: one task text in, one answer text out. The dispatcher
// (kkt_driver::entry) runs each task on a classic interface of its own,
// connected with the stored URI around the handler; the handlers read the
// task with the readers below and answer either their own data object or the
// standard answer object {"code","message","status"}.

#include "classic_interface/classic_interface.h"
#include "ng_tools/logging.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kkt_driver {

// Any thread may call these. Tasks run one at a time: a task waits for the
// one running on another thread to end (the stored URI, FFD version, font
// metrics and the register link are the library's).

// Runs one task; never throws.
std::string entry(const std::string &task);
// Runs the zero-terminated task and keeps its answer as the calling thread's
// pending answer (replacing one that thread never collected); returns the
// answer's size plus one.
std::int32_t request(const char *task);
// Copies the calling thread's pending answer with its zero byte into
// `buffer` and empties it: exactly the size that thread's last request
// returned, never more. False, buffer untouched, when that thread has none
// (the answer of a request made on another thread is that thread's).
bool response(char *buffer);

} // namespace kkt_driver

namespace japi {

using Json = nlohmann::json;

// Codes of the task layer itself.
inline constexpr std::int64_t kUnknownCommand = 80;
inline constexpr std::int64_t kMissingValue = 32769;
inline constexpr std::int64_t kNoDeviceFound = 32770;
inline constexpr std::int64_t kUnableConnect = 32771;
inline constexpr std::int64_t kInvalidBarcodeType = 32773;
inline constexpr std::int64_t kSystemError = 32775;
// A receipt cancelled because the register would not have closed it as it
// was built: its subtotal differs from the lines sent, or the exchange went
// out of step.
inline constexpr std::int64_t kReceiptNotAsBuilt = 32776;
// The register's own code for a command it refuses while a receipt is open;
// "nonFiscal" answers it too when it finds a document open.
inline constexpr std::int32_t kReceiptOpen = 74;

// ---- answers and library-wide state

// The task layer's logger, "json_tarnek".
const ng_tools::Logger &taskLogger();

// {"code","message","status"} ("completed" for 0, else "failed"); logs
// "Response: {}" with it at error level.
Json makeResult(std::int64_t code, const std::string &message);
// The answer text: compact, keys in ascending order, UTF-8 unescaped; throws
// on a string that is not valid UTF-8.
std::string serialize(const Json &answer);
// The task text for the log, with the values of "password", "authkey" and
// "token" replaced by "***" (also in a text that is no JSON).
std::string maskTaskText(const std::string &text);

std::string storedConnectionUri();
void setStoredConnectionUri(const std::string &uri);
std::int32_t ffdVersion();
void setFfdVersion(std::int32_t version);

// Measures fonts 1 to 9 into the font metrics table (a font the register
// does not answer keeps its row); returns the last GetFontMetrics result.
std::int32_t loadFontMetrics(kkt_driver::classic_interface &ci);
// The first row whose font number is `font`; false when there is none.
bool fontMetrics(std::int32_t font, std::int32_t &charWidth, std::int32_t &printWidth);

// ---- request readers (key paths "a.b")

Json jsonValue(const Json &task, const std::string &path);
std::string readString(const Json &task, const std::string &path);
std::int64_t readInt(const Json &task, const std::string &path, std::int64_t fallback);
double readDouble(const Json &task, const std::string &path, double fallback);
bool readBool(const Json &task, const std::string &path, bool fallback);
// "password" with default -1; negative means none was given.
std::int64_t readPassword(const Json &task);

// ---- device table readers

std::int32_t readTableInt(kkt_driver::classic_interface &ci, int table, int row, int field, std::int64_t &out);
std::string readTableString(kkt_driver::classic_interface &ci, int table, int row, int field,
                            const std::string &fallback);

// ---- device table writers

// Writes `value` into the field (as a number field takes it: the low 32 bits,
// unsigned); the result of WriteTable.
std::int32_t writeTableInt(kkt_driver::classic_interface &ci, int table, int row, int field, std::int64_t value);
// Table 17, row 1, field 36 = 1; the result of WriteTable.
std::int32_t enableExternalOutput(kkt_driver::classic_interface &ci);
// Table 17, row 1, field 7 = 1 for an electronic receipt, else 0, unless the
// field holds 2 (then nothing is written and the result is 0); a failed
// read gives its result.
std::int32_t applyElectronicFlag(kkt_driver::classic_interface &ci, bool electronic);

// ---- fiscal requisites

struct TagKind;

// One requisite: a tag with its value as text, or a structure (STLV) with
// its child requisites in order.
struct TagRecord
{
    std::int32_t tag = 0;
    std::string value;
    std::vector<TagRecord> children;
};

// Appends {tag, text} when the text is not empty; true when it did.
bool addChildTag(std::vector<TagRecord> &children, std::int32_t tag, const std::string &text);
// Readers of the well-known requisite keys of a task: the record gets its
// tag and the children the task gives (none when the condition fails). A
// phone member that is not a text, or an object where text is read, throws
// the JSON type error.
void readAgentInfo(const Json &task, TagRecord &record);       // 1223 from "agentInfo"
void readSupplierInfo(const Json &task, TagRecord &record);    // 1224 from "supplierInfo"
void readClientInfo(const Json &task, TagRecord &record);      // 1256 from "clientInfo"
void readIndustryInfo(const Json &task, TagRecord &record);    // 1261, FFD above 11
void readOperationInfo(const Json &task, TagRecord &record);   // 1270
void readPaymentsAddInfo(const Json &task, TagRecord &record); // 1235, FFD above 11
// The agent kind bit mask of an array of names; -1 for no array, 32769
// (logging "invalid agent") at the first member that names no kind.
std::int64_t agentKinds(const Json &value);
// Seconds since 1970 UTC of "%Y.%m.%d" (dateOnly) or "%Y.%m.%d %H:%M:%S";
// fields not read stay zero; -1 when the instant cannot be represented.
std::int64_t parseDateTime(const std::string &text, bool dateOnly);
// The same, telling whether the whole pattern was read.
bool parseDateTimeFields(const std::string &text, bool dateOnly, std::int64_t &seconds);
// Sets TagType and the value property of a tag of `kind` from the text;
// false (nothing sent) when the text does not convert.
bool setTagValue(kkt_driver::classic_interface &ci, const TagKind &kind, const std::string &text);
// Sends the record (FNSendTag / FNSendSTLVTag, or FNAddTag when nested into
// the structure being built): the last method's result, -1 when the record
// could not be prepared.
std::int32_t sendTag(kkt_driver::classic_interface &ci, const TagRecord &record, bool nested);
// 0 without sending for an empty text, else sendTag of {tag, fieldText of
// the text within the tag's length}.
std::int32_t sendTextTag(kkt_driver::classic_interface &ci, std::int32_t tag, const std::string &text);
// Text from the task for a register field of `limit` characters: control
// bytes as spaces, cut to the limit. A cut field is named (`field`) in the
// answer's warnings: "textShortened" lists them.
std::string fieldText(const std::string &text, std::size_t limit, const std::string &field);
// The fields shortened by the running task; the dispatcher empties it
// before each task and puts it into the answer after it.
std::vector<std::string> &shortenedFields();
// The same bound to the current operation (the last registered receipt
// line): FNSendTagOperation / FNSendSTLVTagOperation, FNAddTag when nested.
std::int32_t sendOperationTag(kkt_driver::classic_interface &ci, const TagRecord &record, bool nested);
std::int32_t sendOperationTextTag(kkt_driver::classic_interface &ci, std::int32_t tag, const std::string &text);

// ---- sums and names of the receipt tasks

// Zero into Summ1..Summ18, Summ20, TaxValue and TaxValue1..TaxValue10.
void clearSums(kkt_driver::classic_interface &ci);
// Writes the sum into the property of the payment type / tax rate named
// exactly; false (nothing written) for another name.
bool setPaymentSum(kkt_driver::classic_interface &ci, const std::string &type, std::int64_t sum);
bool setTaxSum(kkt_driver::classic_interface &ci, const std::string &type, std::int64_t sum);
// Whether the name is one of those payment types / tax rates.
bool isPaymentType(const std::string &type);
bool isTaxType(const std::string &type);
// The check type / calculation sign / correction type / taxation bit of a
// name; -1 for another name.
int receiptCheckType(const std::string &type);
int receiptCalculationSign(const std::string &type);
int correctionCheckType(const std::string &type);
int correctionCalculationSign(const std::string &type);
int correctionTypeCode(const std::string &type);
int taxationTypeCode(const std::string &type);
// Rubles to kopecks: to the nearest kopeck, halves away from zero (19.99
// gives 1999); a value beyond a 64-bit count gives the nearest end of it
// (which the register's amount check refuses), not a number gives -100, as
// a missing sum does.
std::int64_t rublesToKopecks(double rubles);

// ---- TLV blocks: tag (2 bytes), length (2 bytes), value

std::string tlvRawString(const std::vector<std::uint8_t> &block);
std::string tlvString(const std::vector<std::uint8_t> &block);
bool tlvBool(const std::vector<std::uint8_t> &block, bool &out);
bool tlvByte(const std::vector<std::uint8_t> &block, std::uint8_t &out);
bool tlvUint32(const std::vector<std::uint8_t> &block, std::uint32_t &out);

// ---- converters

// Code page 866 bytes to UTF-8 (NUL bytes dropped).
std::string cp866Text(const std::string &bytes);
// Local time as "%Y-%m-%dT%H:%M:%SZ"; the empty text when the instant has
// no local time.
std::string unixTimeToText(std::int64_t seconds);

struct TagKind
{
    std::uint16_t tag;
    std::int32_t kind;
    std::int32_t length;
};
// The fiscal tags with their kinds, ascending by tag.
const std::vector<TagKind> &tagKinds();
// The row of `tag` in tagKinds(), or -1.
int tagKindIndex(std::uint16_t tag);

// ---- lost answers and receipts left open (settlement.cpp)
//
// A fiscal task whose step failed asks settleLostAnswer whether the step's
// command went out unanswered; if so, the register's state has been read
// before anything else was sent, and the task answers what the register did:
// success with its fiscal data and "warnings" {"answerLost": true} when it
// did it, the step's failure when it did not, and outcomeUnknownAnswer()
// only when the state could not be read.
//
// The warnings of a successful fiscal answer that tell how it was settled:
//   "answerLost": true    the command's own answer never came; the register's
//                         state showed it done (a receipt closed, a shift
//                         opened or closed, the cash moved).
//   "signUnknown": true   with "answerLost" on a receipt: the closed
//                         document could not be read back from the fiscal
//                         storage, so "fiscalDocumentSign" is missing (the
//                         number is there). Without it the sign, date and
//                         time are the document's own, read back by number.
//   "readFailed": true    on a shift or receipt: the register confirmed the
//                         command, but a read after it failed, so the data
//                         it would have given is missing ("shiftNumber",
//                         the document's number and time of a shift, ...).
//                         A cash answer says the same by leaving out
//                         "counters".
//   "notPrinted": true    printing did not end (or could not be watched).

inline constexpr const char *kOutcomeUnknownMessage =
    "outcome unknown: the register did not answer and its state could not be read; read the register's state "
    "before repeating";

// {"code":-1,"message":kOutcomeUnknownMessage,"status":"failed",
//  "warnings":{"outcomeUnknown":true}}
Json outcomeUnknownAnswer();

struct RegisterState
{
    bool read = false;             // the mode and the last document were both read
    std::int32_t mode = -1;        // ECRMode: the low four bits of the mode byte
    std::int64_t lastDocument = -1; // the fiscal storage's last document number
    bool receiptOpen() const;
    bool shiftOpen() const;
};

// The command whose frame went out without a usable answer, while no later
// command was answered; nothing when every outcome is known.
std::optional<std::uint16_t> lostCommand(kkt_driver::classic_interface &ci);
// The fiscal storage's last document number, read without touching the
// classic properties; the read's result.
std::int32_t readLastDocument(kkt_driver::classic_interface &ci, std::int64_t &number);
// GetECRStatus and FNGetStatus, connecting once more when the link is down;
// a register that does not answer is read again once per link time-out until
// the link's settle time (the URI's settle_timeout) is over.
RegisterState readRegisterState(kkt_driver::classic_interface &ci);
// Whether the link saw an answer for a command that had been answered
// already, unlike the answer taken then, since the last call (taken once):
// answers taken lately may have been other commands'.
bool exchangeOutOfStep(kkt_driver::classic_interface &ci);

struct Settlement
{
    std::uint16_t command = 0;
    RegisterState state;
    // The lost command's own answer when it came late (during the reads):
    // its result and the data after the result.
    std::optional<std::uint8_t> lateResult;
    std::vector<std::uint8_t> lateAnswer;
};
// Nothing when `result` is 0 or the register answered the failing step;
// otherwise the register's state read back (state.read false when it could
// not be read).
std::optional<Settlement> settleLostAnswer(kkt_driver::classic_interface &ci, std::int32_t result);

// A document of the fiscal storage read back by its number (FF0A).
struct FiscalDocument
{
    std::uint32_t number = 0;
    std::uint32_t sign = 0;
    std::int64_t time = 0; // local time, seconds
};
// Nothing when the register does not give that document.
std::optional<FiscalDocument> readFiscalDocument(kkt_driver::classic_interface &ci, std::uint32_t number);

// WaitForPrinting polling every 100 ms; a register that stops answering
// ends it within the link's time-out. True when printing ended.
bool waitForPrinted(kkt_driver::classic_interface &ci);

struct CancelOutcome
{
    enum Kind { Cancelled, Refused, Unknown } kind;
    std::int32_t result;
};
// CancelCheck; a lost answer is settled from the register's mode.
CancelOutcome cancelReceipt(kkt_driver::classic_interface &ci);
// A receipt found open when a task starts (the mode read at connection) is
// cancelled and reported in `warnings` ("openReceiptCancelled"); the failed
// answer when it could not be, else null.
Json cancelReceiptLeftOpen(kkt_driver::classic_interface &ci, Json &warnings);
void addWarning(Json &warnings, const char *key);
// Whether a receipt or another document is open on the register, read from
// it now: its mode (a document, a fiscal slip document) and the fiscal
// storage's current document (one the storage has begun; a storage that
// does not answer leaves the mode to decide). 0 with `open` set, or the
// result of the failed mode read.
std::int32_t readDocumentOpen(kkt_driver::classic_interface &ci, bool &open);
// The reason a print task gives for printing nothing while a document is
// open: "a receipt is open on the register", in Russian for language 1.
const char *documentOpenMessage(int language);
// Adds the members of `warnings` to the answer's "warnings".
void mergeWarnings(Json &answer, const Json &warnings);

// ---- handlers

using Handler = Json (*)(kkt_driver::classic_interface &, const Json &);

Json configure(kkt_driver::classic_interface &ci, const Json &task);
Json continuePrint(kkt_driver::classic_interface &ci, const Json &task);
Json getFnStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getDeviceStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getDeviceInfo(kkt_driver::classic_interface &ci, const Json &task);
Json ofdExchangeStatus(kkt_driver::classic_interface &ci, const Json &task);
Json getRegistrationInfo(kkt_driver::classic_interface &ci, const Json &task);
Json getFnInfo(kkt_driver::classic_interface &ci, const Json &task);
Json validateMarks(kkt_driver::classic_interface &ci, const Json &task);
Json beginMarkingCodeValidation(kkt_driver::classic_interface &ci, const Json &task);
Json acceptMarkingCode(kkt_driver::classic_interface &ci, const Json &task);
Json declineMarkingCode(kkt_driver::classic_interface &ci, const Json &task);
Json nonFiscal(kkt_driver::classic_interface &ci, const Json &task);
Json loadImage(kkt_driver::classic_interface &ci, const Json &task);
// Receipts: "sell", "buy", "sellReturn", "buyReturn" and the four
// corrections. A receipt that fails once opened is cancelled on the register
// (also when an exception ends the task); once it is closed the task answers
// its fiscal data, whatever the reads after closing give.
Json sell(kkt_driver::classic_interface &ci, const Json &task);
Json sellCorrection(kkt_driver::classic_interface &ci, const Json &task);
// Shifts, the X report and cash movements.
Json openShift(kkt_driver::classic_interface &ci, const Json &task);
Json closeShift(kkt_driver::classic_interface &ci, const Json &task);
Json reportX(kkt_driver::classic_interface &ci, const Json &task);
Json cashIn(kkt_driver::classic_interface &ci, const Json &task);
Json cashOut(kkt_driver::classic_interface &ci, const Json &task);

// ---- document items

// Prints an item list ("text", "barcode", "pictureFromMemory", "pixels",
// "userAttribute", "additionalAttribute", "position"; other types are
// skipped) in order with DelayedPrint = delayedPrint. 0 when every item
// printed, else the first failing item's result, after which nothing more is
// printed (32769 for a list that is no array or an item without "type").
// Positions register under `checkType`; with `validateMarks` a position's
// marking item is checked first and its check result appended to
// `validationResults`. Throws (ending the task) where the readers do.
std::int32_t printDocumentItems(kkt_driver::classic_interface &ci, Json items, bool delayedPrint,
                                std::int32_t checkType, bool validateMarks, Json &validationResults);
// The list without receipt semantics: check type 0, no validation.
std::int32_t printItemList(kkt_driver::classic_interface &ci, Json items, bool delayedPrint);
// One "position" item: registers the receipt line (FNOperation) and sends
// its marking code and requisites; 0 or the first failing result.
std::int32_t printPositionItem(kkt_driver::classic_interface &ci, const Json &item, std::int32_t checkType,
                               bool validateMarks, Json &validationResults);

// What the lines a receipt registered come to, as they were sent: each
// line's sum ("amount"), or its price times its quantity rounded to the
// kopeck as the register computes it (a fractional marked line: either
// way of counting it). Kept per thread; the receipt tasks empty it before
// their positions and compare it with the register's subtotal.
struct RegisteredLines
{
    std::int64_t lowest = 0;  // kopecks
    std::int64_t highest = 0; // kopecks
    std::int64_t count = 0;
};
RegisteredLines &registeredLines();

// The characters of UTF-8 text: bytes that can start a character.
std::size_t utf8Length(const std::string &text);
// The next line of at most `width` characters from byte `position` on
// (advanced past it), broken at the last space run when `words`; the empty
// text at the end. A byte that cannot start a character counts as one.
std::string nextTextLine(const std::string &text, std::size_t &position, std::size_t width, bool words);
// The line centred or right-aligned (cut when longer) to the characters per
// line of a measured font; unchanged for "left", other texts and fonts
// without metrics.
std::string alignTextLine(const std::string &line, std::int32_t font, const std::string &alignment);

// ---- pictures in the 512-dot graphics memory

// Loads the base64 pixel array (one byte per dot, rows of `width` bytes)
// into memory lines base+1, base+2, ... (rows past line 600 dropped);
// `rows` gets the rows loaded. The first failing LoadGraphics512 result,
// else 0. Throws on a character outside the base64 alphabet.
std::int32_t loadPicture(kkt_driver::classic_interface &ci, std::int64_t base, const std::string &pixelsText,
                         std::int64_t width, std::int64_t &rows);
// Loads the picture from memory line 1 and prints it with PrintGraphics512.
std::int32_t printPicture(kkt_driver::classic_interface &ci, const std::string &pixelsText, std::int64_t width);

// ---- marking codes

// Base64 ("=" counts as zero bits wherever it stands; one byte less for each
// "=" at the end). Throws on a character outside the alphabet and on a text
// one character longer than whole groups of four.
std::string decodeBase64(const std::string &text);
// The measurement unit and planned item status codes by their task names;
// -1 for a name that is not in the table.
int measureUnitCode(const std::string &name);
int itemStatusCode(const std::string &name);
// The "/"-separated pieces of a fractional amount as a line reader gives
// them ("1/2/" gives two pieces).
std::vector<std::string> fractionPieces(const std::string &text);
// Checks one marking item ("imc", "imcModeProcessing", ...) on the
// register, accepting the code after the check when `accept`: the check
// result {"driverError":{"code"},"offlineValidation","onlineValidation"}.
// Throws (ending the task) on bad base64, a fraction piece that is no number
// and an object or array where text is read.
Json checkMarkingCode(const Json &item, kkt_driver::classic_interface &ci, bool accept);

} // namespace japi
