// The marking-code tasks: the register's check of one or more marking codes,
// optionally framed by switching off the register's own server exchange,
// and the decision to keep or drop the checked code.

#include "json_tasks/japi.h"

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace japi {

namespace {

// Matched by exact, case-sensitive name. The codes here and in the unit table run from 0 to 255,
// so -1 stays free to mean "no such name".
constexpr std::pair<const char *, int> kMarkingItemStatuses[] = {
    {"itemPieceSold", 1},   {"itemDryForSale", 2}, {"itemPieceReturn", 3},      {"itemDryReturn", 4},
    {"itemPieceForSale", 5}, {"itemDrySold", 6},    {"itemStatusUnchanged", 255},
};

constexpr std::pair<const char *, int> kMarkingMeasureUnits[] = {
    {"piece", 0},         {"gram", 10},         {"kilogram", 11},         {"ton", 12},
    {"centimeter", 20},   {"decimeter", 21},    {"meter", 22},            {"squareCentimeter", 30},
    {"squareDecimeter", 31}, {"squareMeter", 32}, {"milliliter", 40},     {"liter", 41},
    {"cubicMeter", 42},   {"kilowattHour", 50}, {"gkal", 51},             {"day", 70},
    {"hour", 71},         {"minute", 72},       {"second", 73},           {"kilobyte", 80},
    {"megabyte", 81},     {"gigabyte", 82},     {"terabyte", 83},         {"otherUnits", 255},
};

// Register table 19, row 1, field 8: the register's own exchange of marking
// codes with the server, off while a check must not reach it.
constexpr int kMarkingServerTable = 19;
constexpr int kMarkingServerRow = 1;
constexpr int kMarkingServerField = 8;

// Linear search over a table whose length is deduced from the array, so a new row needs no count
// updated elsewhere. An empty or unlisted name falls through to -1, and checkMarkingCode then
// leaves the matching property unset.
template<std::size_t N>
int markingTableValue(const std::pair<const char *, int> (&table)[N], const std::string &name)
{
    for (const auto &[text, value] : table)
        if (name == text)
            return value;
    return -1;
}

// The doubled braces matter: {{"code", code}} builds the object {"code": code}, while a single
// pair would build the array ["code", code].
Json markingDriverError(std::int64_t code)
{
    return Json{{"driverError", {{"code", code}}}};
}

// For an item that is refused before the register is asked: the text goes only to the log, and the
// caller sees just the code 32769 in "driverError".
Json markingItemError(const char *text)
{
    taskLogger()->error("{}", text);
    return markingDriverError(kMissingValue);
}

const char *markingErrorReason(int error)
{
    switch (error) {
    case 0: return "checked";
    case 1: return "typeIncorrect";
    case 2: return "noKeys";
    case 3: return "noGS1";
    default: return "other";
    }
}

// Null for a type without a name. The caller must test for it, and then leaves "imcType" out of
// the answer.
const char *markingCodeType(int type)
{
    switch (type) {
    case 0: return "imcUnrecognized";
    case 1: return "imcShort";
    case 2: return "imcFmVerifyCode88";
    case 3: return "imcVerifyCode44";
    case 4: return "imcFmVerifyCode44";
    case 5: return "imcVerifyCode4";
    default: return nullptr;
    }
}

// The five flags of the marking server's verdict; a register that gave no
// verdict (-1) has verified nothing.
Json markingServerFlags(int status)
{
    // The sign is tested first because -1 has every bit set and would otherwise turn all five
    // flags on. A status of 5 (binary 00101) gives true for imcCheckFlag and imcStatusInfo and
    // false for the other three.
    const auto bit = [status](int n) { return status >= 0 && ((status >> n) & 1) != 0; };
    return Json{{"imcCheckFlag", bit(0)},
                          {"imcCheckResult", bit(1)},
                          {"imcStatusInfo", bit(2)},
                          {"imcEstimatedStatusCorrect", bit(3)},
                          {"ecrStandAloneFlag", bit(4)}};
}

} // namespace

int measureUnitCode(const std::string &name)
{
    return markingTableValue(kMarkingMeasureUnits, name);
}

int itemStatusCode(const std::string &name)
{
    return markingTableValue(kMarkingItemStatuses, name);
}

// An empty text gives no pieces, "1/2" gives "1" and "2", and "1//2" gives three with an empty one
// in the middle.
std::vector<std::string> fractionPieces(const std::string &text)
{
    std::vector<std::string> pieces;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, '/'))
        pieces.push_back(piece);
    return pieces;
}

std::string decodeBase64(const std::string &text)
{
    using namespace boost::archive::iterators;
    using Decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
    // One character more than whole groups cannot make a byte.
    if (text.size() % 4 == 1)
        throw std::invalid_argument("invalid base64 length");
    // Four characters of 6 bits become three bytes, with each "=" read as zero bits. "TQ=="
    // therefore decodes to "M" followed by two zero bytes, which the trimming below removes.
    std::string bytes(Decoder(text.begin()), Decoder(text.end()));
    const auto padding = static_cast<std::size_t>(
        std::find_if(text.rbegin(), text.rend(), [](char c) { return c != '='; }) - text.rbegin());
    // The minimum keeps the subtraction from wrapping below zero: "====" decodes to three bytes
    // but counts four "=", and ends up empty.
    bytes.resize(bytes.size() - std::min(padding, bytes.size()));
    return bytes;
}

// Loads the item into the properties of `ci`, runs the check, then builds the answer from the
// properties read afterwards. Missing or malformed members return an error result before any check
// command is sent, though properties set up to that point stay set.
Json checkMarkingCode(const Json &item, kkt_driver::classic_interface &ci, bool accept)
{
    const std::string imc = readString(item, "imc");
    if (imc.empty())
        return markingItemError("imc is not defined");
    const std::string code = decodeBase64(imc);
    if (code.empty())
        return markingItemError("unable to decode imc from base64");
    ci.Set_BarCode(code);

    const auto mode = static_cast<std::int32_t>(readInt(item, "imcModeProcessing", -1));
    // The fallback of -1 makes a missing mode and a negative one the same error; 0 is accepted as
    // a mode.
    if (mode < 0)
        return markingItemError("imcModeProcessing is empty");
    ci.Set_CheckItemMode(mode);

    const std::string fraction = readString(item, "itemFractionalAmount");
    if (!fraction.empty()) {
        const auto pieces = fractionPieces(fraction);
        if (pieces.size() != 2)
            return markingItemError("invalid fractional amount");
        // "1/2" gives numerator 1 and denominator 2. std::stoll throws on a piece that does not
        // start with a number, such as the empty first piece of "/2", and on one beyond 64 bits.
        ci.Set_Numerator(static_cast<std::uint64_t>(std::stoll(pieces[0])));
        ci.Set_Denominator(static_cast<std::uint64_t>(std::stoll(pieces[1])));
        ci.Set_DivisionalQuantity(true);
    } else {
        // Cleared explicitly because validateMarks passes one `ci` through all its items, and a
        // true left by a fractional item would carry over to a whole one.
        ci.Set_DivisionalQuantity(false);
    }

    const int status = itemStatusCode(readString(item, "itemEstimatedStatus"));
    if (status >= 0)
        ci.Set_ItemStatus(status);
    // A quantity of 0 is passed on; only a missing or negative one leaves the property untouched.
    const auto quantity = static_cast<std::int32_t>(readInt(item, "itemQuantity", -1));
    if (quantity >= 0)
        ci.Set_Quantity(static_cast<double>(quantity));
    const int unit = measureUnitCode(readString(item, "itemUnits"));
    if (unit >= 0)
        ci.Set_MeasureUnit(unit);

    // A refused check answers "driverError" alone, without the two validation members.
    if (const std::int32_t result = ci.FNCheckItemBarcode2(); result != 0)
        return markingDriverError(result);
    if (accept) {
        if (const std::int32_t result = ci.FNAcceptMakringCode(); result != 0)
            return markingDriverError(result);
    }

    const int localResult = ci.Get_CheckItemLocalResult();
    // A local result of 1 means checked and passed, 2 checked but not passed; with other values
    // both flags are false.
    Json offline{{"fmCheck", localResult == 1 || localResult == 2},
                           {"fmCheckResult", localResult == 1},
                           {"fmCheckErrorReason", markingErrorReason(ci.Get_CheckItemLocalError())}};
    Json online = Json::object();
    if (const char *type = markingCodeType(ci.Get_MarkingType2()))
        online["imcType"] = type;
    online["itemInfoCheckResult"] = markingServerFlags(ci.Get_KMServerCheckingStatus());
    Json result = markingDriverError(0);
    result["offlineValidation"] = std::move(offline);
    result["onlineValidation"] = std::move(online);
    return result;
}

Json validateMarks(kkt_driver::classic_interface &ci, const Json &task)
{
    Json answer = Json::array();
    const Json params = jsonValue(task, "params");
    if (!params.is_array())
        return answer;
    // An item that fails with a result still gets its entry, and the loop goes on, so answers keep
    // the order of the items. An exception ends the whole task instead. Each code is accepted
    // before the next item overwrites the properties.
    for (const auto &item : params)
        answer.push_back(checkMarkingCode(item, ci, true));
    return answer;
}

Json beginMarkingCodeValidation(kkt_driver::classic_interface &ci, const Json &task)
{
    const Json params = jsonValue(task, "params");
    if (params.is_null())
        return makeResult(kMissingValue, "No data provided");
    // The check runs without accepting, which leaves the decision to a later acceptMarkingCode or
    // declineMarkingCode task.
    if (!readBool(params, "notSendToServer", false))
        return checkMarkingCode(params, ci, false);

    // The register's own server exchange is off for the check and gets its
    // setting back afterwards, also when the check ends by an error.
    std::int64_t saved = 0;
    const bool read = readTableInt(ci, kMarkingServerTable, kMarkingServerRow, kMarkingServerField, saved) == 0;
    writeTableInt(ci, kMarkingServerTable, kMarkingServerRow, kMarkingServerField, 0);
    // Writes back only a value that was really read; after a failed read `saved` does not hold the
    // register's setting.
    const auto restore = [&] {
        if (read)
            writeTableInt(ci, kMarkingServerTable, kMarkingServerRow, kMarkingServerField, saved);
    };
    Json result;
    // checkMarkingCode can throw, for instance on bad base64 or a fraction that is no number. The
    // setting is restored first, then the same exception continues to the caller.
    try {
        result = checkMarkingCode(params, ci, false);
    } catch (...) {
        restore();
        throw;
    }
    // The check's outcome is already copied into `result`, so this table write cannot disturb it.
    restore();
    return result;
}

namespace {

// Shared by both decision tasks. The task supplies only the password and does not name a code, so
// the decision concerns the one the register already holds from an earlier check.
Json markingDecision(kkt_driver::classic_interface &ci, const Json &task, bool accept)
{
    const std::int64_t password = readPassword(task);
    // readPassword gives a negative number when none was given; testing it before the cast keeps
    // -1 from becoming 4294967295.
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    ci.Set_Password(static_cast<std::uint32_t>(password));
    const std::int32_t result = accept ? ci.FNAcceptMarkingCode() : ci.FNDeclineMarkingCode();
    if (result != 0)
        return makeResult(result, "Marking code accept is failed");
    return Json{{"itemInfoCheckResult", markingServerFlags(-1)}};
}

} // namespace

Json acceptMarkingCode(kkt_driver::classic_interface &ci, const Json &task)
{
    return markingDecision(ci, task, true);
}

Json declineMarkingCode(kkt_driver::classic_interface &ci, const Json &task)
{
    return markingDecision(ci, task, false);
}

} // namespace japi
