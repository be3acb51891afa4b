// The receipt toolkit: requisite records read from task keys, the writer that
// sends them to the register through the tag methods, the payment and tax
// sums, the name mappings of the receipt tasks and the table writers.

#include "json_tasks/japi.h"

#include "tarnek/codepages.h"
#include "tarnek/tlv.h"

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>

namespace japi {

namespace {

// Digits of a decimal integer at the start of `text` (blanks and a sign
// first); false when there are none or the number does not fit.
bool requisiteInteger(const std::string &text, std::int64_t &out)
{
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    out = value;
    return true;
}

bool requisiteNumber(const std::string &text, double &out)
{
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(start, &end);
    if (end == start || errno == ERANGE)
        return false;
    out = value;
    return true;
}

// One child per member of a phone list; a member that is not a text ends
// the task with the JSON type error.
void addRequisitePhones(std::vector<TagRecord> &children, const Json &task, const std::string &path,
                        std::int32_t tag)
{
    const Json list = jsonValue(task, path);
    if (!list.is_array())
        return;
    for (const auto &member : list)
        addChildTag(children, tag, member.get<std::string>());
}

void startRecord(TagRecord &record, std::int32_t tag)
{
    record.tag = tag;
    record.value.clear();
    record.children.clear();
}

void addRequisiteKeys(TagRecord &record, const Json &task, const std::string &prefix,
                      std::initializer_list<std::pair<const char *, std::int32_t>> keys)
{
    for (const auto &[key, tag] : keys)
        addChildTag(record.children, tag, readString(task, prefix + key));
}

bool presentObject(const Json &task, const char *key)
{
    return !jsonValue(task, key).is_null();
}

} // namespace

bool addChildTag(std::vector<TagRecord> &children, std::int32_t tag, const std::string &text)
{
    if (text.empty())
        return false;
    children.push_back(TagRecord{tag, text, {}});
    return true;
}

void readAgentInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1223);
    agentKinds(jsonValue(task, "agentInfo.agents"));
    addChildTag(record.children, 1044, readString(task, "agentInfo.payingAgent.operation"));
    addRequisitePhones(record.children, task, "agentInfo.payingAgent.phones", 1073);
    addRequisitePhones(record.children, task, "agentInfo.receivePaymentsOperator.phones", 1074);
    addRequisiteKeys(record, task, "agentInfo.moneyTransferOperator.",
                     {{"name", 1026}, {"address", 1005}, {"vatin", 1016}});
    addRequisitePhones(record.children, task, "agentInfo.moneyTransferOperator.phones", 1075);
}

void readSupplierInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1224);
    addRequisitePhones(record.children, task, "supplierInfo.phones", 1171);
    addChildTag(record.children, 1225, readString(task, "supplierInfo.name"));
}

void readClientInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1256);
    addRequisiteKeys(record, task, "clientInfo.",
                     {{"name", 1227},
                      {"vatin", 1228},
                      {"birthDate", 1243},
                      {"citizenship", 1244},
                      {"identityDocumentCode", 1245},
                      {"identityDocumentData", 1246},
                      {"address", 1254}});
}

void readIndustryInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1261);
    if (ffdVersion() <= 11 || !presentObject(task, "industryInfo"))
        return;
    addRequisiteKeys(record, task, "industryInfo.",
                     {{"fois", 1262}, {"date", 1263}, {"number", 1264}, {"industryAttribute", 1265}});
}

void readOperationInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1270);
    if (!presentObject(task, "operationInfo"))
        return;
    addRequisiteKeys(record, task, "operationInfo.", {{"id", 1271}, {"data", 1272}, {"dateTime", 1273}});
}

void readPaymentsAddInfo(const Json &task, TagRecord &record)
{
    startRecord(record, 1235);
    if (ffdVersion() <= 11 || !presentObject(task, "paymentsAddInfo"))
        return;
    addRequisiteKeys(record, task, "paymentsAddInfo.",
                     {{"sum", 1082},
                      {"paymentMethod", 1236},
                      {"electronicallyId", 1237},
                      {"electronicallyAddInfo", 1238}});
}

std::int64_t agentKinds(const Json &value)
{
    static const std::pair<const char *, std::int64_t> kinds[] = {
        {"bankPayingAgent", 1}, {"bankPayingSubagent", 2}, {"payingAgent", 4}, {"payingSubagent", 8},
        {"attorney", 16},       {"commissionAgent", 32},   {"another", 64}};
    if (!value.is_array())
        return -1;
    std::int64_t mask = 0;
    for (const auto &member : value) {
        bool known = false;
        if (member.is_string()) {
            for (const auto &[name, bit] : kinds) {
                if (member.get_ref<const std::string &>() == name) {
                    mask |= bit;
                    known = true;
                    break;
                }
            }
        }
        if (!known) {
            taskLogger()->error("invalid agent");
            return kMissingValue;
        }
    }
    return mask;
}

bool parseDateTimeFields(const std::string &text, bool dateOnly, std::int64_t &seconds)
{
    std::tm fields{};
    fields.tm_isdst = -1;
    const char *rest = ::strptime(text.c_str(), dateOnly ? "%Y.%m.%d" : "%Y.%m.%d %H:%M:%S", &fields);
    fields.tm_isdst = 0;
    const std::time_t value = ::timegm(&fields);
    seconds = value == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(value);
    return rest != nullptr;
}

std::int64_t parseDateTime(const std::string &text, bool dateOnly)
{
    std::int64_t seconds = -1;
    parseDateTimeFields(text, dateOnly, seconds);
    return seconds;
}

bool setTagValue(kkt_driver::classic_interface &ci, const TagKind &kind, const std::string &text)
{
    ci.Set_TagType(kind.kind);
    switch (kind.kind) {
    case 0:
    case 1:
    case 2:
    case 3: {
        std::int64_t value = 0;
        if (!requisiteInteger(text, value))
            return false;
        ci.Set_TagValueInt(static_cast<std::uint64_t>(value));
        return true;
    }
    case 5:
        ci.Set_TagValueLength(kind.length);
        [[fallthrough]];
    case 4: {
        double value = 0;
        if (!requisiteNumber(text, value))
            return false;
        ci.Set_TagValueFVLN(value);
        return true;
    }
    case 6: {
        std::int64_t seconds = -1;
        if (!parseDateTimeFields(text, false, seconds) || seconds < 0)
            return false;
        ci.Set_TagValueDateTime(seconds);
        return true;
    }
    case 7:
        ci.Set_TagValueStr(text);
        return true;
    case 9:
        ci.Set_TagValueBin(text);
        return true;
    default:
        return false;
    }
}

namespace {

// Sends the record to the receipt (FNSendTag / FNSendSTLVTag) or bound to the
// current operation (FNSendTagOperation / FNSendSTLVTagOperation); children
// of a structure always go with FNAddTag.
std::int32_t sendRequisiteRecord(kkt_driver::classic_interface &ci, const TagRecord &record, bool nested,
                                 bool operation)
{
    if (record.tag < 0 || record.tag > 0xFFFF)
        return -1;
    const int index = tagKindIndex(static_cast<std::uint16_t>(record.tag));
    if (index < 0)
        return -1;
    const TagKind &kind = tagKinds()[static_cast<std::size_t>(index)];
    try {
        ci.Set_TagNumber(record.tag);
        if (kind.kind == 8) {
            const std::int32_t parent = ci.Get_TagID();
            // The method leaves TagID at the structure it opened; a failure
            // leaves nothing open for the children.
            const std::int32_t begun = ci.FNBeginSTLVTag();
            if (begun != 0)
                return begun;
            for (const auto &child : record.children)
                sendRequisiteRecord(ci, child, true, operation);
            ci.Set_TagID(parent);
            taskLogger()->debug("Sending tag {}", record.tag);
            return operation ? ci.FNSendSTLVTagOperation() : ci.FNSendSTLVTag();
        }
        if (!setTagValue(ci, kind, record.value))
            return -1;
        taskLogger()->debug("Sending tag {}", record.tag);
        if (nested)
            return ci.FNAddTag();
        return operation ? ci.FNSendTagOperation() : ci.FNSendTag();
    } catch (...) {
        return -1;
    }
}

} // namespace

std::int32_t sendTag(kkt_driver::classic_interface &ci, const TagRecord &record, bool nested)
{
    return sendRequisiteRecord(ci, record, nested, false);
}

namespace {

// The dictionary's type of a text tag.
constexpr std::uint16_t kRequisiteTextTagType = 8;

} // namespace

std::int32_t sendTextTag(kkt_driver::classic_interface &ci, std::int32_t tag, const std::string &text)
{
    if (text.empty())
        return 0;
    // A text tag's length is its characters (one byte each in the fiscal
    // storage); the length of a number, a date or a padded tag is not.
    std::size_t limit = 0;
    try {
        const auto &info = tarnek::tlv::getTagInfo(static_cast<std::uint16_t>(tag));
        if (info.type == kRequisiteTextTagType && !info.fillup)
            limit = info.maxLength;
    } catch (...) {
    }
    return sendTag(ci, TagRecord{tag, fieldText(text, limit, "tag " + std::to_string(tag)), {}}, false);
}

std::vector<std::string> &shortenedFields()
{
    // Tasks run one at a time (the task lock), each on its caller's thread.
    thread_local std::vector<std::string> fields;
    return fields;
}

std::string fieldText(const std::string &text, std::size_t limit, const std::string &field)
{
    std::string cleaned = tarnek::cleanText(text);
    if (limit == 0)
        return cleaned;
    bool shortened = false;
    std::string fitted = tarnek::leadingCharacters(cleaned, limit, &shortened);
    if (shortened) {
        taskLogger()->warn("{} shortened to {} characters", field, limit);
        auto &fields = shortenedFields();
        if (std::find(fields.begin(), fields.end(), field) == fields.end())
            fields.push_back(field);
    }
    return fitted;
}

std::int32_t sendOperationTag(kkt_driver::classic_interface &ci, const TagRecord &record, bool nested)
{
    return sendRequisiteRecord(ci, record, nested, true);
}

std::int32_t sendOperationTextTag(kkt_driver::classic_interface &ci, std::int32_t tag, const std::string &text)
{
    if (text.empty())
        return 0;
    return sendOperationTag(ci, TagRecord{tag, text, {}}, false);
}

void clearSums(kkt_driver::classic_interface &ci)
{
    using Setter = void (kkt_driver::classic_interface::*)(std::int64_t);
    static const Setter setters[] = {
        &kkt_driver::classic_interface::Set_Summ1,      &kkt_driver::classic_interface::Set_Summ2,
        &kkt_driver::classic_interface::Set_Summ3,      &kkt_driver::classic_interface::Set_Summ4,
        &kkt_driver::classic_interface::Set_Summ5,      &kkt_driver::classic_interface::Set_Summ6,
        &kkt_driver::classic_interface::Set_Summ7,      &kkt_driver::classic_interface::Set_Summ8,
        &kkt_driver::classic_interface::Set_Summ9,      &kkt_driver::classic_interface::Set_Summ10,
        &kkt_driver::classic_interface::Set_Summ11,     &kkt_driver::classic_interface::Set_Summ12,
        &kkt_driver::classic_interface::Set_Summ13,     &kkt_driver::classic_interface::Set_Summ14,
        &kkt_driver::classic_interface::Set_Summ15,     &kkt_driver::classic_interface::Set_Summ16,
        &kkt_driver::classic_interface::Set_Summ17,     &kkt_driver::classic_interface::Set_Summ18,
        &kkt_driver::classic_interface::Set_Summ20,     &kkt_driver::classic_interface::Set_TaxValue,
        &kkt_driver::classic_interface::Set_TaxValue1,  &kkt_driver::classic_interface::Set_TaxValue2,
        &kkt_driver::classic_interface::Set_TaxValue3,  &kkt_driver::classic_interface::Set_TaxValue4,
        &kkt_driver::classic_interface::Set_TaxValue5,  &kkt_driver::classic_interface::Set_TaxValue6,
        &kkt_driver::classic_interface::Set_TaxValue7,  &kkt_driver::classic_interface::Set_TaxValue8,
        &kkt_driver::classic_interface::Set_TaxValue9,  &kkt_driver::classic_interface::Set_TaxValue10};
    for (const Setter setter : setters)
        (ci.*setter)(0);
}

namespace {

using SumSetter = void (kkt_driver::classic_interface::*)(std::int64_t);

SumSetter paymentSetter(const std::string &type)
{
    using C = kkt_driver::classic_interface;
    static const std::pair<const char *, SumSetter> payments[] = {
        {"0", &C::Set_Summ1},      {"cash", &C::Set_Summ1},   {"1", &C::Set_Summ2},
        {"electronically", &C::Set_Summ2}, {"2", &C::Set_Summ14}, {"prepaid", &C::Set_Summ14},
        {"3", &C::Set_Summ15},     {"credit", &C::Set_Summ15}, {"4", &C::Set_Summ16},
        {"other", &C::Set_Summ16}, {"5", &C::Set_Summ3},      {"6", &C::Set_Summ4},
        {"7", &C::Set_Summ5},      {"8", &C::Set_Summ6},      {"9", &C::Set_Summ7}};
    for (const auto &[name, setter] : payments)
        if (type == name)
            return setter;
    return nullptr;
}

SumSetter taxSetter(const std::string &type)
{
    using C = kkt_driver::classic_interface;
    static const std::pair<const char *, SumSetter> taxes[] = {
        {"vat20", &C::Set_TaxValue1},   {"vat22", &C::Set_TaxValue1},  {"vat10", &C::Set_TaxValue2},
        {"vat120", &C::Set_TaxValue3},  {"vat122", &C::Set_TaxValue3}, {"vat110", &C::Set_TaxValue4},
        {"vat0", &C::Set_TaxValue5},    {"none", &C::Set_TaxValue6},   {"vat5", &C::Set_TaxValue7},
        {"vat7", &C::Set_TaxValue8},    {"vat105", &C::Set_TaxValue9}, {"vat107", &C::Set_TaxValue10}};
    for (const auto &[name, setter] : taxes)
        if (type == name)
            return setter;
    return nullptr;
}

} // namespace

bool isPaymentType(const std::string &type)
{
    return paymentSetter(type) != nullptr;
}

bool isTaxType(const std::string &type)
{
    return taxSetter(type) != nullptr;
}

bool setPaymentSum(kkt_driver::classic_interface &ci, const std::string &type, std::int64_t sum)
{
    const SumSetter setter = paymentSetter(type);
    if (!setter)
        return false;
    (ci.*setter)(sum);
    return true;
}

bool setTaxSum(kkt_driver::classic_interface &ci, const std::string &type, std::int64_t sum)
{
    const SumSetter setter = taxSetter(type);
    if (!setter)
        return false;
    (ci.*setter)(sum);
    return true;
}

namespace {

int mappedName(const std::string &text, std::initializer_list<std::pair<const char *, int>> names)
{
    for (const auto &[name, value] : names)
        if (text == name)
            return value;
    return -1;
}

} // namespace

int receiptCheckType(const std::string &type)
{
    return mappedName(type, {{"sell", 0}, {"buy", 1}, {"sellReturn", 2}, {"buyReturn", 3}});
}

int receiptCalculationSign(const std::string &type)
{
    return mappedName(type, {{"sell", 1}, {"buy", 3}, {"sellReturn", 2}, {"buyReturn", 4}});
}

int correctionCheckType(const std::string &type)
{
    return mappedName(type, {{"sellCorrection", 0},
                             {"buyCorrection", 1},
                             {"sellReturnCorrection", 2},
                             {"buyReturnCorrection", 3}});
}

int correctionCalculationSign(const std::string &type)
{
    return mappedName(type, {{"sellCorrection", 1},
                             {"buyCorrection", 3},
                             {"sellReturnCorrection", 2},
                             {"buyReturnCorrection", 4}});
}

int correctionTypeCode(const std::string &type)
{
    return mappedName(type, {{"self", 0}, {"instruction", 1}});
}

int taxationTypeCode(const std::string &type)
{
    return mappedName(type, {{"osn", 1}, {"usnIncome", 2}, {"usnIncomeOutcome", 4}, {"esn", 16}, {"patent", 32}});
}

} // namespace japi
