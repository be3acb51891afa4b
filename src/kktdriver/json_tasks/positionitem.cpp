// The "position" item of an item list: one receipt line registered on the
// open receipt with its sums, tax, payment method and object, measurement
// unit and marking code, followed by the line's own requisites.

#include "json_tasks/japi.h"

#include "classic_interface/impl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace japi {

namespace {

template<std::size_t N>
int positionTableValue(const std::pair<const char *, int> (&table)[N], const std::string &name)
{
    for (const auto &[text, value] : table)
        if (name == text)
            return value;
    return -1;
}

constexpr std::pair<const char *, int> kPositionTaxTypes[] = {
    {"vat20", 1}, {"vat10", 2}, {"vat120", 3}, {"vat110", 4}, {"vat0", 5},
    {"none", 6},  {"vat5", 7},  {"vat7", 8},   {"vat105", 9}, {"vat107", 10},
};

constexpr std::pair<const char *, int> kPositionPaymentMethods[] = {
    {"fullPrepayment", 1}, {"prepayment", 2}, {"advance", 3},       {"fullPayment", 4},
    {"partialPayment", 5}, {"credit", 6},     {"creditPayment", 7},
};

constexpr std::pair<const char *, int> kPositionPaymentObjects[] = {
    {"commodity", 1},
    {"excise", 2},
    {"job", 3},
    {"service", 4},
    {"gamblingBet", 5},
    {"gamblingPrize", 6},
    {"lottery", 7},
    {"lotteryPrize", 8},
    {"intellectualActivity", 9},
    {"payment", 10},
    {"agentCommission", 11},
    {"pay", 12},
    {"another", 13},
    {"proprietaryLaw", 14},
    {"nonOperatingIncome", 15},
    {"otherContributions", 16},
    {"merchantTax", 17},
    {"touristTax", 18},
    {"deposit", 19},
    {"consumption", 20},
    {"soleProprietorCPIContributions", 21},
    {"cpiContributions", 22},
    {"soleProprietorCMIContributions", 23},
    {"cmiContributions", 24},
    {"csiContributions", 25},
    {"casinoPayment", 26},
    {"fundsIssuance", 27},
    {"exciseWithoutMarking", 30},
    {"exciseWithMarking", 31},
    {"commodityWithoutMarking", 32},
    {"commodityWithMarking", 33},
};

constexpr std::pair<const char *, int> kPositionProductCodes[] = {
    {"undefined", 1300}, {"ean8", 1301},    {"ean13", 1302},   {"itf14", 1303}, {"gs10", 1304}, {"gs1m", 1305},
    {"short", 1306},     {"furs", 1307},    {"egais20", 1308}, {"egais30", 1309}, {"f1", 1320}, {"f2", 1321},
    {"f3", 1322},        {"f4", 1323},      {"f5", 1324},      {"f6", 1325},
};

// Hundredths of an amount, halves away from zero. A value beyond what the
// register can take becomes the largest number, which the method refuses.
std::int64_t positionHundredths(double value)
{
    const double scaled = value * 100.0;
    if (!(scaled < 9.0e18))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::llround(scaled));
}

// The planned status of a marking code sent after registration: a name or
// the digits of its code.
int positionItemStatus(const std::string &text)
{
    const int named = itemStatusCode(text);
    if (named >= 0)
        return named;
    for (const char *digits : {"1", "2", "3", "4", "5", "6", "255"})
        if (text == digits)
            return std::stoi(text);
    return -1;
}

std::int32_t positionFails(const char *text)
{
    taskLogger()->error("{}", text);
    return static_cast<std::int32_t>(kMissingValue);
}

// FFD 1.2: the marked line's unit, fraction, status and quantity.
std::int32_t positionMarkingBefore(kkt_driver::classic_interface &ci, const Json &item)
{
    int unit = measureUnitCode(readString(item, "measurementUnit"));
    if (unit < 0)
        unit = measureUnitCode(readString(item, "imcParams.itemUnits"));
    if (unit >= 0)
        ci.Set_MeasureUnit(unit);

    const std::string fraction = readString(item, "imcParams.itemFractionalAmount");
    if (!fraction.empty()) {
        const auto pieces = fractionPieces(fraction);
        if (pieces.size() != 2)
            return positionFails("invalid fractional amount");
        ci.Set_Numerator(static_cast<std::uint64_t>(std::stoll(pieces[0], nullptr, 10)));
        ci.Set_Denominator(static_cast<std::uint64_t>(std::stoll(pieces[1], nullptr, 10)));
        ci.Set_DivisionalQuantity(true);
    } else {
        ci.Set_DivisionalQuantity(false);
    }

    const int status = itemStatusCode(readString(item, "imcParams.itemEstimatedStatus"));
    if (status >= 0)
        ci.Set_ItemStatus(status);
    const auto marked = static_cast<std::int32_t>(readInt(item, "imcParams.itemQuantity", -1));
    if (marked >= 0)
        ci.Set_Quantity(static_cast<double>(marked));
    ci.Set_MCOSUSign(readString(item, "industryInfo.industryAttribute") == "mode=horeca");
    return 0;
}

std::int32_t positionSendCode(kkt_driver::classic_interface &ci, const std::string &code)
{
    ci.Set_BarCode(code);
    return ci.FNSendItemBarcode();
}

// FFD below 1.2: the unit as a requisite, then the marking or nomenclature
// code of the registered line.
std::int32_t positionMarkingAfterOld(kkt_driver::classic_interface &ci, const Json &item)
{
    if (const std::int32_t result = sendOperationTextTag(ci, 1197, readString(item, "measurementUnit")); result != 0)
        return result;
    if (!jsonValue(item, "markingCode").is_null()) {
        const std::string code = decodeBase64(readString(item, "markingCode.mark"));
        return code.empty() ? 0 : positionSendCode(ci, code);
    }
    const Json nomenclature = jsonValue(item, "nomenclatureCode");
    std::string code;
    if (nomenclature.is_string()) {
        code = decodeBase64(nomenclature.get<std::string>());
    } else if (nomenclature.is_object()) {
        const std::string gtin = readString(nomenclature, "gtin");
        const std::string serial = readString(nomenclature, "serial");
        code = gtin.empty() ? "21" + serial : "01" + gtin + "21" + serial;
    }
    return code.empty() ? 0 : positionSendCode(ci, code);
}

// FFD 1.2: the marking code of the registered line.
std::int32_t positionMarkingAfter(kkt_driver::classic_interface &ci, const Json &item)
{
    if (jsonValue(item, "imcParams").is_null())
        return 0;
    const std::string imc = readString(item, "imcParams.imc");
    if (imc.empty())
        return positionFails("imc is not defined");
    const std::string code = decodeBase64(imc);
    if (code.empty())
        return positionFails("unable to decode imc from base64");
    const auto mode = static_cast<std::int32_t>(readInt(item, "imcParams.imcModeProcessing", -1));
    if (mode < 0)
        return positionFails("imcModeProcessing is empty");
    const int status = positionItemStatus(readString(item, "imcParams.itemEstimatedStatus"));
    if (status >= 1)
        ci.Set_ItemStatus(status);
    ci.Set_CheckItemMode(mode);
    return positionSendCode(ci, code);
}

// A requisite group goes only when it has members.
std::int32_t positionSendGroup(kkt_driver::classic_interface &ci, const TagRecord &record)
{
    return record.children.empty() ? 0 : sendOperationTag(ci, record, false);
}

std::int32_t positionRequisites(kkt_driver::classic_interface &ci, const Json &item)
{
    TagRecord record;
    readAgentInfo(item, record);
    if (const std::int32_t result = positionSendGroup(ci, record); result != 0)
        return result;

    readSupplierInfo(item, record);
    if (!record.children.empty()) {
        if (const std::int32_t result = sendOperationTag(ci, record, false); result != 0)
            return result;
        if (const std::int32_t result = sendOperationTextTag(ci, 1226, readString(item, "supplierInfo.vatin"));
            result != 0)
            return result;
    }

    readIndustryInfo(item, record);
    if (const std::int32_t result = positionSendGroup(ci, record); result != 0)
        return result;

    const Json codes = jsonValue(item, "productCodes.codes");
    if (codes.is_object()) {
        TagRecord products{1163, {}, {}};
        for (const auto &[key, value] : codes.items()) {
            const int tag = positionTableValue(kPositionProductCodes, key);
            if (tag >= 0)
                addChildTag(products.children, tag, value.get<std::string>());
        }
        if (const std::int32_t result = positionSendGroup(ci, products); result != 0)
            return result;
    }

    const std::string attribute = readString(item, "additionalAttribute");
    if (!attribute.empty()) {
        if (!readBool(item, "additionalAttributePrint", true))
            ci.Set_UseReceiptRibbon(false);
        const std::int32_t result = sendOperationTextTag(ci, 1191, attribute);
        ci.Set_UseReceiptRibbon(true);
        if (result != 0)
            return result;
    }

    for (const auto &[key, tag] : {std::pair<const char *, std::int32_t>{"exciseSum", 1229},
                                   {"countryCode", 1230},
                                   {"customsDeclaration", 1231}}) {
        if (const std::int32_t result = sendOperationTextTag(ci, tag, readString(item, key)); result != 0)
            return result;
    }
    return 0;
}

// Price times quantity (in millionths), rounded to the kopeck.
std::int64_t lineSum(std::int64_t price, std::uint64_t millionths)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(millionths) * static_cast<std::uint64_t>(price);
    const unsigned __int128 sum = (product + 500000) / 1000000;
    return sum > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(sum);
}

// Adds the line FNOperation just registered to registeredLines().
void countRegisteredLine(kkt_driver::classic_interface &ci)
{
    auto &impl = ci.impl();
    auto &lines = registeredLines();
    std::int64_t low = 0;
    std::int64_t high = 0;
    const std::int64_t price = std::max<std::int64_t>(impl.Price.get(), 0);
    if (impl.Summ1Enabled.get()) {
        low = high = impl.Summ1.get();
    } else if (impl.DivisionalQuantity.get()) {
        // The line goes as one piece; the register may count its fraction.
        low = high = lineSum(price, 1000000);
        const std::int64_t numerator = impl.Numerator.get();
        const std::int64_t denominator = impl.Denominator.get();
        if (numerator > 0 && denominator > 0) {
            const std::int64_t part =
                lineSum(price, static_cast<std::uint64_t>(std::llround(1000000.0 * static_cast<double>(numerator) /
                                                                       static_cast<double>(denominator))));
            low = std::min(low, part);
            high = std::max(high, part);
        }
    } else {
        low = high = lineSum(price, static_cast<std::uint64_t>(std::llround(impl.Quantity.get() * 1000000.0)));
    }
    lines.lowest += low;
    lines.highest += high;
    lines.count += 1;
}

} // namespace

RegisteredLines &registeredLines()
{
    thread_local RegisteredLines lines;
    return lines;
}

std::int32_t printPositionItem(kkt_driver::classic_interface &ci, const Json &item, std::int32_t checkType,
                               bool validateMarks, Json &validationResults)
{
    ci.Set_CheckType(checkType);

    const Json marking = jsonValue(item, "imcParams");
    if (validateMarks && !marking.is_null())
        validationResults.push_back(checkMarkingCode(marking, ci, true));

    const double quantity = readDouble(item, "quantity", -1);
    if (quantity < 0)
        return positionFails("Invalid or undefined quantity");
    ci.Set_Quantity(quantity);

    const double price = readDouble(item, "price", -1);
    if (price < 0)
        return positionFails("Invalid or undefined price");
    ci.Set_Price(positionHundredths(price));

    const double amount = readDouble(item, "amount", -1);
    ci.Set_Summ1Enabled(amount >= 0);
    if (amount >= 0)
        ci.Set_Summ1(positionHundredths(amount));

    const double taxSum = readDouble(item, "tax.sum", -1);
    ci.Set_TaxValueEnabled(taxSum >= 0);
    if (taxSum >= 0)
        ci.Set_TaxValue(positionHundredths(taxSum));

    if (const int tax = positionTableValue(kPositionTaxTypes, readString(item, "tax.type")); tax >= 0)
        ci.Set_Tax1(tax);
    ci.Set_Department(static_cast<std::int32_t>(readInt(item, "department", 1)));

    std::string method = readString(item, "paymentMethod");
    if (method.empty())
        method = "fullPrepayment";
    ci.Set_PaymentTypeSign(positionTableValue(kPositionPaymentMethods, method));

    const int object = positionTableValue(kPositionPaymentObjects, readString(item, "paymentObject"));
    if (object < 0)
        return positionFails("payment object is not defined for position");
    ci.Set_PaymentItemSign(object);

    const std::string name = readString(item, "name");
    if (name.empty())
        return positionFails("name is not defined for position");
    // The fiscal storage holds 128 characters of a name (tag 1030).
    ci.Set_StringForPrinting(fieldText(name, 128, "tag 1030"));

    const bool ffd12 = ffdVersion() >= 12;
    if (ffd12) {
        if (const std::int32_t result = positionMarkingBefore(ci, item); result != 0)
            return result;
    }

    // A line whose answer was lost is not registered again: -1 ends the list.
    if (const std::int32_t result = ci.FNOperation(); result != 0)
        return result;
    countRegisteredLine(ci);

    const std::int32_t marked = ffd12 ? positionMarkingAfter(ci, item) : positionMarkingAfterOld(ci, item);
    if (marked != 0)
        return marked;
    return positionRequisites(ci, item);
}

} // namespace japi
