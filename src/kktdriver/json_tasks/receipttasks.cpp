// The receipt tasks: sale, purchase and their returns ("sell" and its
// family) and the four correction receipts. Each reads the whole task
// before it sends anything, opens one receipt, sends its requisites,
// positions and sums and closes it. From the opening on, every failure
// cancels the receipt first, an exception too; no fiscal command is ever
// sent twice. A step whose answer was lost is settled from the register's
// state (settlement.cpp): a receipt still open is cancelled, a closing the
// register did is answered with its fiscal data. Once the receipt is closed
// the task answers its fiscal data, with "total" the sum the register
// closed it with. A receipt is closed only as it was built: before the
// payments the register's subtotal is compared with the lines sent, and an
// exchange that went out of step (an answer came for a command already
// answered, unlike the answer taken) cancels it; at the closing such an
// exchange is settled from the register as a lost answer is.

#include "json_tasks/japi.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>

namespace japi {

namespace {

// What "taxes" says of the 20 % and 22 % rates.
struct ReceiptTaxRates
{
    bool mixed = false;
    bool rate20 = false;
};

ReceiptTaxRates scanReceiptTaxRates(const Json &taxes)
{
    ReceiptTaxRates out;
    if (!taxes.is_array())
        return out;
    bool rate22 = false;
    for (const auto &element : taxes) {
        const std::string type = readString(element, "type");
        if (type == "vat20" || type == "vat120")
            out.rate20 = true;
        else if (type == "vat22" || type == "vat122")
            rate22 = true;
    }
    out.mixed = out.rate20 && rate22;
    return out;
}

// The requisites both receipt kinds send after the opening.
struct ReceiptTaskRequisites
{
    bool electronically = false;
    int taxation = -1;
    std::string paymentsPlace;
    std::string paymentsAddress;
    std::string machineNumber;
    std::string operatorName;
    std::string operatorVatin;
    TagRecord client;
    std::string companyEmail;
    TagRecord agent;
    TagRecord supplier;
    std::int64_t total = -100;
};

// Kopecks as rubles with two decimals ("28.25").
std::string moneyText(std::int64_t kopecks)
{
    const bool negative = kopecks < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(kopecks + 1)) + 1 : static_cast<std::uint64_t>(kopecks);
    const std::uint64_t cents = magnitude % 100;
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

constexpr std::int64_t kAmountMax = 0xFFFFFFFFFF; // the register's five-byte sums
constexpr std::int64_t kNoTotal = -100;            // "total" missing (-1 rubles)

bool amountInRange(std::int64_t kopecks)
{
    return kopecks >= 0 && kopecks <= kAmountMax;
}

// The checks of the sums and lines before anything is sent: a receipt of no
// lines, and sums the register cannot carry, are refused. The failed
// answer, or null.
Json checkReceiptTask(const Json &task, std::int64_t total)
{
    const Json items = jsonValue(task, "items");
    if (!items.is_array() || items.empty())
        return makeResult(kMissingValue, "no items found");
    if (total != kNoTotal && !amountInRange(total))
        return makeResult(kMissingValue, "total out of range");
    const Json payments = jsonValue(task, "payments");
    if (payments.is_array()) {
        for (const auto &payment : payments)
            if (isPaymentType(readString(payment, "type")) &&
                !amountInRange(rublesToKopecks(readDouble(payment, "sum", -1))))
                return makeResult(kMissingValue, "payment sum out of range");
    }
    const Json taxes = jsonValue(task, "taxes");
    if (taxes.is_array()) {
        for (const auto &tax : taxes)
            if (isTaxType(readString(tax, "type")) && !amountInRange(rublesToKopecks(readDouble(tax, "sum", -1))))
                return makeResult(kMissingValue, "tax sum out of range");
    }
    return nullptr;
}

void readReceiptTaskRequisites(const Json &task, ReceiptTaskRequisites &r)
{
    r.electronically = readBool(task, "electronically", false);
    r.taxation = taxationTypeCode(readString(task, "taxationType"));
    r.paymentsPlace = readString(task, "paymentsPlace");
    r.paymentsAddress = readString(task, "paymentsAddress");
    r.machineNumber = readString(task, "machineNumber");
    r.operatorName = readString(task, "operator.name");
    r.operatorVatin = readString(task, "operator.vatin");
    if (ffdVersion() >= 12) {
        readClientInfo(task, r.client);
    } else {
        // Read for their type errors; these versions do not send them.
        readString(task, "clientInfo.name");
        readString(task, "clientInfo.vatin");
    }
    r.companyEmail = readString(task, "companyInfo.email");
    readAgentInfo(task, r.agent);
    readSupplierInfo(task, r.supplier);
    r.total = rublesToKopecks(readDouble(task, "total", -1));
}

// One receipt on the register, from the opening to the answer.
class ReceiptRun
{
public:
    ReceiptRun(kkt_driver::classic_interface &ci, const Json &task)
        : m_ci(ci)
        , m_task(task)
    {
    }

    // The failed answer of a step after the opening: the receipt is
    // cancelled, also when the step's answer was lost and the register
    // shows it still open; the outcome-unknown answer when the state could
    // not be read or the cancel not settled.
    Json cancelWith(std::int32_t result, const std::string &message)
    {
        if (const auto lost = settleLostAnswer(m_ci, result)) {
            if (!lost->state.read)
                return outcomeUnknownAnswer();
            if (!lost->state.receiptOpen())
                return makeResult(result, message);
        }
        if (cancelReceipt(m_ci).kind == CancelOutcome::Unknown)
            return outcomeUnknownAnswer();
        return makeResult(result, message);
    }

    void cancel() { m_ci.CancelCheck(); }

    // Null while the exchange kept in step; otherwise the receipt is
    // cancelled and the failed answer returned.
    Json inStep()
    {
        if (!exchangeOutOfStep(m_ci))
            return nullptr;
        taskLogger()->error("an answer came twice unlike itself during the receipt: its lines may have been "
                            "answered with other commands' answers, the receipt is cancelled");
        return cancelWith(kReceiptNotAsBuilt,
                          "the exchange with the register went out of step: the receipt is cancelled");
    }

    // The fiscal storage's last document before the receipt: a closing
    // whose answer is lost fiscalised it when the number moved past it.
    void setDocumentBefore(std::int64_t number) { m_documentBefore = number; }

    // Sends one text tag when the text is not empty; a failed answer, or
    // null.
    Json textTag(std::int32_t tag, const std::string &text, const std::string &message)
    {
        if (const std::int32_t result = sendTextTag(m_ci, tag, text); result != 0)
            return cancelWith(result, message);
        return nullptr;
    }

    Json record(const TagRecord &record, const char *message)
    {
        if (record.children.empty())
            return nullptr;
        if (const std::int32_t result = sendTag(m_ci, record, false); result != 0)
            return cancelWith(result, message);
        return nullptr;
    }

    // The children of a record, each a tag of its own, but those of
    // `skipped`.
    Json children(const TagRecord &record, std::initializer_list<std::int32_t> skipped, const char *message)
    {
        for (const auto &child : record.children) {
            if (std::find(skipped.begin(), skipped.end(), child.tag) != skipped.end())
                continue;
            if (const std::int32_t result = sendTag(m_ci, child, false); result != 0)
                return cancelWith(result, message);
        }
        return nullptr;
    }

    // The receipt-level requisites shared by both kinds, in their order.
    Json requisites(const ReceiptTaskRequisites &r)
    {
        const std::pair<std::int32_t, const std::string *> tags[] = {
            {1187, &r.paymentsPlace}, {1009, &r.paymentsAddress}, {1036, &r.machineNumber},
            {1021, &r.operatorName},  {1203, &r.operatorVatin},
        };
        for (const auto &[tag, text] : tags)
            if (Json failed = textTag(tag, *text, "failed to write tag " + std::to_string(tag)); !failed.is_null())
                return failed;
        if (Json failed = record(r.client, "failed to write clientInfo"); !failed.is_null())
            return failed;
        if (Json failed = textTag(1117, r.companyEmail, "failed to write tag 1117"); !failed.is_null())
            return failed;
        if (Json failed = children(r.agent, {1005, 1016, 1026, 1044}, "failed to write agentInfo"); !failed.is_null())
            return failed;
        return children(r.supplier, {1225}, "failed to write supplierInfo");
    }

    // A free list of document items ("preItems", "postItems") when the task
    // has one.
    Json itemList(const char *key, bool delayedPrint, const char *message)
    {
        const Json items = jsonValue(m_task, key);
        if (!items.is_array())
            return nullptr;
        if (const std::int32_t result = printItemList(m_ci, items, delayedPrint); result != 0)
            return cancelWith(result, message);
        return nullptr;
    }

    // The positions and the items between them, registered under the
    // calculation sign; marking checks go into `marks` when asked.
    Json positions(int calculationSign, bool validate, Json &marks)
    {
        registeredLines() = {};
        const Json items = jsonValue(m_task, "items");
        if (!items.is_array())
            return nullptr;
        if (const std::int32_t result = printDocumentItems(m_ci, items, false, calculationSign, validate, marks);
            result != 0)
            return cancelWith(result, "failed to print positions");
        return inStep();
    }

    // The subtotal, checked against the lines sent and the caller's total,
    // and the rounding towards that total: a subtotal above it by less than
    // a ruble is rounded down to it. The register rounds every line to the
    // kopeck, so both checks allow a kopeck per line: a caller that rounded
    // the receipt once may expect up to that much more than the register
    // counts. A receipt that would close with other content is cancelled.
    Json subtotal(std::int64_t total)
    {
        if (const std::int32_t result = m_ci.CheckSubTotal(); result != 0)
            return cancelWith(result, "CheckSubTotal is failed");
        if (Json failed = inStep(); !failed.is_null())
            return failed;
        // Both are within five bytes (or total is -100): no overflow.
        const std::int64_t subtotal = m_ci.Get_Summ1();
        const RegisteredLines lines = registeredLines();
        if (subtotal < lines.lowest - lines.count || subtotal > lines.highest + lines.count) {
            const std::string message = "the register's subtotal " + moneyText(subtotal) +
                                        " differs from the sum of the items sent " + moneyText(lines.lowest) +
                                        ": the receipt is cancelled";
            taskLogger()->error("{} ({} lines)", message, lines.count);
            return cancelWith(kReceiptNotAsBuilt, message);
        }
        if (total != kNoTotal && subtotal < total - lines.count) {
            const std::string message = "the register's subtotal " + moneyText(subtotal) + " is below the total " +
                                        moneyText(total) + ": the receipt is cancelled";
            taskLogger()->error("{}", message);
            return cancelWith(kReceiptNotAsBuilt, message);
        }
        const std::int64_t difference = subtotal - total;
        const std::int32_t rounding = difference >= 1 && difference <= 99 ? static_cast<std::int32_t>(difference) : 0;
        m_ci.Set_RoundingSumm(rounding);
        m_closedSum = subtotal - rounding;
        return nullptr;
    }

    void payments()
    {
        clearSums(m_ci);
        const Json payments = jsonValue(m_task, "payments");
        if (!payments.is_array())
            return;
        for (const auto &payment : payments) {
            const std::string type = readString(payment, "type");
            setPaymentSum(m_ci, type, rublesToKopecks(readDouble(payment, "sum", -1)));
        }
    }

    void taxes(int taxation)
    {
        const Json taxes = jsonValue(m_task, "taxes");
        if (taxes.is_array()) {
            for (const auto &tax : taxes) {
                const std::string type = readString(tax, "type");
                setTaxSum(m_ci, type, rublesToKopecks(readDouble(tax, "sum", -1)));
            }
        }
        if (taxation > 0)
            m_ci.Set_TaxType(taxation);
    }

    // The closing. A lost answer is settled: a receipt still open is
    // cancelled and the failure answered; a fiscal document made since the
    // opening is this receipt, answered as closed.
    // An exchange out of step at the closing is settled as a lost answer:
    // the closing's own answer cannot be told from another's.
    Json close()
    {
        if (Json failed = inStep(); !failed.is_null())
            return failed;
        std::int32_t result = m_ci.FNCloseCheckEx();
        std::optional<Settlement> lost;
        std::string message = "FNCloseCheckEx is failed";
        if (exchangeOutOfStep(m_ci)) {
            taskLogger()->error("the exchange went out of step at the closing: the register's state tells what it "
                                "did");
            if (result == 0)
                result = static_cast<std::int32_t>(kReceiptNotAsBuilt);
            message = "the exchange with the register went out of step at the closing";
            lost = settleLostAnswer(m_ci, result);
            if (!lost) {
                lost.emplace();
                lost->command = 0xFF45;
                lost->state = readRegisterState(m_ci);
            }
        } else {
            if (result == 0)
                return nullptr;
            lost = settleLostAnswer(m_ci, result);
        }
        if (!lost)
            return cancelWith(result, message);
        if (!lost->state.read)
            return outcomeUnknownAnswer();
        if (lost->state.receiptOpen())
            return cancelWith(result, message);
        if (m_documentBefore >= 0 && lost->state.lastDocument > m_documentBefore) {
            taskLogger()->warn("the closing's answer was lost, but the register made fiscal document {}: the "
                               "receipt is closed",
                               lost->state.lastDocument);
            m_answerLost = true;
            // The late answer carries the change, document number and sign.
            const auto &late = lost->lateAnswer;
            if (lost->lateResult == 0 && late.size() >= 13) {
                const auto word = [&](std::size_t at) {
                    return static_cast<std::uint32_t>(late[at] | (late[at + 1] << 8) | (late[at + 2] << 16) |
                                                      (static_cast<std::uint32_t>(late[at + 3]) << 24));
                };
                if (word(5) == static_cast<std::uint32_t>(lost->state.lastDocument))
                    m_lateSign = std::to_string(word(9));
            }
            // Otherwise the document itself is read back from the fiscal
            // storage: its sign, date and time, as its closing would have
            // answered them.
            if (!m_lateSign) {
                if (const auto document =
                        readFiscalDocument(m_ci, static_cast<std::uint32_t>(lost->state.lastDocument))) {
                    m_lateSign = std::to_string(document->sign);
                    m_documentTime = document->time;
                }
            }
            return nullptr;
        }
        return makeResult(result, message);
    }

    // The closed receipt's answer. The reads after closing cannot undo it:
    // a failing session read only leaves its two numbers out ("readFailed").
    // After a lost closing ("answerLost"), the document number is the fiscal
    // storage's (read while settling); the sign, date and time are the
    // document's as its late answer or the fiscal storage gave them, and
    // "signUnknown" says when neither could.
    Json answer(const std::string &fnNumber)
    {
        Json answer = Json::object();
        if (!waitForPrinted(m_ci))
            answer["warnings"] = Json{{"notPrinted", true}};
        if (Json failed = settleOutOfStepAfterClosing(); !failed.is_null())
            return failed;
        if (m_answerLost)
            answer["warnings"]["answerLost"] = true;
        if (m_answerLost && !m_lateSign)
            answer["warnings"]["signUnknown"] = true;
        Json params = Json::object();
        params["fiscalDocumentNumber"] = m_ci.Get_DocumentNumber();
        if (!m_answerLost)
            params["fiscalDocumentSign"] = m_ci.Get_FiscalSignAsString();
        else if (m_lateSign)
            params["fiscalDocumentSign"] = *m_lateSign;
        params["fiscalDocumentDateTime"] = unixTimeToText(m_documentTime ? *m_documentTime : m_ci.Get_Date());
        params["fnNumber"] = fnNumber;
        m_ci.FNGetFiscalizationResult();
        params["registrationNumber"] = readTableString(m_ci, 18, 1, 3, "");
        params["total"] = static_cast<double>(m_closedSum) / 100.0;
        params["fnsUrl"] = readTableString(m_ci, 18, 1, 13, "");
        if (const std::int32_t result = m_ci.FNGetCurrentSessionParams(); result != 0) {
            taskLogger()->error("the receipt is closed, but its shift data could not be read ({}): "
                                "fiscalReceiptNumber and shiftNumber are left out",
                                result);
            answer["warnings"]["readFailed"] = true;
        } else {
            params["fiscalReceiptNumber"] = m_ci.Get_ReceiptNumber();
            params["shiftNumber"] = m_ci.Get_SessionNumber();
        }
        answer["fiscalParams"] = std::move(params);
        return answer;
    }

private:
    // An exchange that went out of step after the closing was answered: the
    // closing's answer may have been another's, so what the register did is
    // read as for a lost answer. Null when the receipt is closed (its
    // document then read back by number).
    Json settleOutOfStepAfterClosing()
    {
        // A closing already settled from the register was read after it.
        if (!exchangeOutOfStep(m_ci) || m_answerLost)
            return nullptr;
        taskLogger()->error("the exchange went out of step after the closing: the register's state tells what it "
                            "did");
        const RegisterState state = readRegisterState(m_ci);
        if (!state.read)
            return outcomeUnknownAnswer();
        const std::string message = "the exchange with the register went out of step at the closing";
        if (state.receiptOpen())
            return cancelWith(kReceiptNotAsBuilt, message);
        if (m_documentBefore < 0 || state.lastDocument <= m_documentBefore)
            return makeResult(kReceiptNotAsBuilt, message);
        m_answerLost = true;
        m_lateSign.reset();
        m_documentTime.reset();
        if (const auto document = readFiscalDocument(m_ci, static_cast<std::uint32_t>(state.lastDocument))) {
            m_lateSign = std::to_string(document->sign);
            m_documentTime = document->time;
        }
        return nullptr;
    }

    kkt_driver::classic_interface &m_ci;
    const Json &m_task;
    std::int64_t m_documentBefore = -1;
    std::int64_t m_closedSum = 0;
    bool m_answerLost = false;
    std::optional<std::string> m_lateSign;
    std::optional<std::int64_t> m_documentTime;
};

// The steps of both receipt kinds before the opening: a receipt left open
// is cancelled and the fiscal storage's last document read. The failed
// answer, or null.
Json startReceipt(kkt_driver::classic_interface &ci, ReceiptRun &run, Json &warnings)
{
    if (Json failed = cancelReceiptLeftOpen(ci, warnings); !failed.is_null())
        return failed;
    // What the link saw before this receipt is no concern of it.
    exchangeOutOfStep(ci);
    std::int64_t lastDocument = -1;
    if (const std::int32_t result = readLastDocument(ci, lastDocument); result != 0)
        return makeResult(result, "cant read the fiscal storage state");
    run.setDocumentBefore(lastDocument);
    return nullptr;
}

// Opens the receipt with `open`. A receipt found open by the opening itself
// is cancelled and the opening tried once more; an opening whose answer was
// lost is settled (a receipt it opened is cancelled). The failed answer, or
// null.
template<class Open>
Json openReceipt(kkt_driver::classic_interface &ci, Open open, const char *message, Json &warnings)
{
    std::int32_t result = open();
    if (result == kReceiptOpen) {
        const CancelOutcome cancelled = cancelReceipt(ci);
        if (cancelled.kind == CancelOutcome::Unknown)
            return outcomeUnknownAnswer();
        if (cancelled.kind == CancelOutcome::Cancelled)
            addWarning(warnings, "openReceiptCancelled");
        result = open();
    }
    if (result == 0)
        return nullptr;
    if (const auto lost = settleLostAnswer(ci, result)) {
        if (!lost->state.read)
            return outcomeUnknownAnswer();
        if (lost->state.receiptOpen() && cancelReceipt(ci).kind == CancelOutcome::Unknown)
            return outcomeUnknownAnswer();
    }
    return makeResult(result, message);
}

// The requisites only a sale, purchase or return receipt has.
struct ReceiptSaleExtras
{
    TagRecord operation;
    TagRecord industry;
    TagRecord paymentsAddInfo;
    std::string timeZone;
};

} // namespace

std::int64_t rublesToKopecks(double rubles)
{
    if (std::isnan(rubles))
        return -100;
    const double kopecks = std::round(rubles * 100.0);
    if (!(kopecks < 9.0e18))
        return std::numeric_limits<std::int64_t>::max();
    if (!(kopecks > -9.0e18))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(kopecks);
}

Json sell(kkt_driver::classic_interface &ci, const Json &task)
{
    const Json taxes = jsonValue(task, "taxes");
    const ReceiptTaxRates rates = scanReceiptTaxRates(taxes);
    if (rates.mixed)
        return makeResult(kMissingValue, "NDS should be either 20 or 22");
    const std::int64_t password = readPassword(task);
    readString(task, "authkey");
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    const int checkType = receiptCheckType(readString(task, "type"));
    const int calculationSign = receiptCalculationSign(readString(task, "type"));
    if (checkType < 0 || calculationSign < 0)
        return makeResult(kMissingValue, "invalid or missing type");

    ReceiptTaskRequisites requisites;
    readReceiptTaskRequisites(task, requisites);
    ReceiptSaleExtras extras;
    readOperationInfo(task, extras.operation);
    readIndustryInfo(task, extras.industry);
    readPaymentsAddInfo(task, extras.paymentsAddInfo);
    const bool validateMarkingCodes = readBool(task, "validateMarkingCodes", false);
    extras.timeZone = readString(task, "timeZone");
    if (Json refused = checkReceiptTask(task, requisites.total); !refused.is_null())
        return refused;

    ci.Set_Password(static_cast<std::uint32_t>(password));
    const std::string fnNumber = ci.Get_SerialNumber();
    ReceiptRun run(ci, task);
    Json warnings = Json::object();
    if (Json failed = startReceipt(ci, run, warnings); !failed.is_null())
        return failed;
    if (const std::int32_t result = enableExternalOutput(ci); result != 0)
        return makeResult(result, "cant enable external output");
    if (const std::int32_t result = applyElectronicFlag(ci, requisites.electronically); result != 0)
        return makeResult(result, "cant enable external output");
    ci.Set_CheckType(checkType);
    if (Json failed = openReceipt(
            ci, [&] { return rates.rate20 ? ci.OpenCheck() : ci.OpenCheckNDS20(); }, "OpenCheck is failed", warnings);
        !failed.is_null())
        return failed;

    Json validateMarks = Json::array();
    try {
        if (Json failed = run.itemList("preItems", false, "failed to print preItems"); !failed.is_null())
            return failed;
        if (Json failed = run.requisites(requisites); !failed.is_null())
            return failed;
        if (Json failed = run.record(extras.operation, "failed to write operationInfo"); !failed.is_null())
            return failed;
        if (Json failed = run.record(extras.industry, "failed to write industryInfo"); !failed.is_null())
            return failed;
        if (Json failed = run.positions(calculationSign, validateMarkingCodes, validateMarks); !failed.is_null())
            return failed;
        if (Json failed = run.subtotal(requisites.total); !failed.is_null())
            return failed;
        run.payments();
        if (Json failed = run.record(extras.paymentsAddInfo, "failed to write paymentsAddInfo"); !failed.is_null())
            return failed;
        run.taxes(requisites.taxation);
        if (Json failed = run.textTag(1011, extras.timeZone, "tag write is failed 1011"); !failed.is_null())
            return failed;
        if (Json failed = run.itemList("postItems", true, "failed print postItems"); !failed.is_null())
            return failed;
        if (Json failed = run.close(); !failed.is_null())
            return failed;
    } catch (...) {
        run.cancel();
        throw;
    }
    Json answer = run.answer(fnNumber);
    if (validateMarkingCodes)
        answer["validateMarks"] = std::move(validateMarks);
    mergeWarnings(answer, warnings);
    return answer;
}

Json sellCorrection(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    readString(task, "authkey");
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    const ReceiptTaxRates rates = scanReceiptTaxRates(jsonValue(task, "taxes"));
    if (rates.mixed)
        return makeResult(kMissingValue, "NDS should be either 20 or 22");
    const std::string type = readString(task, "type");
    const int checkType = correctionCheckType(type);
    const int calculationSign = correctionCalculationSign(type);
    if (checkType < 0 || calculationSign < 0)
        return makeResult(kMissingValue, "invalid or missing type");

    const int correctionType = correctionTypeCode(readString(task, "correctionType"));
    const std::string baseDate = readString(task, "correctionBaseDate");
    const std::string baseNumber = readString(task, "correctionBaseNumber");
    ReceiptTaskRequisites requisites;
    readReceiptTaskRequisites(task, requisites);
    // A date the tag cannot carry is refused before a receipt is opened.
    const std::string baseDateTime = baseDate.empty() ? std::string() : baseDate + " 00:00:00";
    if (std::int64_t seconds = -1;
        !baseDateTime.empty() && (!parseDateTimeFields(baseDateTime, false, seconds) || seconds < 0))
        return makeResult(kMissingValue, "failed to write tag 1178");
    if (Json refused = checkReceiptTask(task, requisites.total); !refused.is_null())
        return refused;

    ci.Set_Password(static_cast<std::uint32_t>(password));
    const std::string fnNumber = ci.Get_SerialNumber();
    ReceiptRun run(ci, task);
    Json warnings = Json::object();
    if (Json failed = startReceipt(ci, run, warnings); !failed.is_null())
        return failed;
    if (const std::int32_t result = enableExternalOutput(ci); result != 0)
        return makeResult(result, "cant enable external output");
    if (const std::int32_t result = applyElectronicFlag(ci, requisites.electronically); result != 0)
        return makeResult(result, "cant enable external output");
    ci.Set_CheckType(checkType);
    if (Json failed = openReceipt(
            ci, [&] { return rates.rate20 ? ci.FNOpenCheckCorrection() : ci.FNOpenCheckCorrectionNDS20(); },
            "failed to begin correction receipt", warnings);
        !failed.is_null())
        return failed;

    try {
        if (Json failed = run.itemList("preItems", false, "failed to print preItems"); !failed.is_null())
            return failed;
        if (correctionType == 0 || correctionType == 1) {
            if (Json failed = run.textTag(1173, std::to_string(correctionType), "failed to write tag 1173");
                !failed.is_null())
                return failed;
        }
        if (Json failed = run.textTag(1179, baseNumber, "failed to write tag 1179"); !failed.is_null())
            return failed;
        if (Json failed = run.textTag(1178, baseDateTime, "failed to write tag 1178"); !failed.is_null())
            return failed;
        if (Json failed = run.requisites(requisites); !failed.is_null())
            return failed;
        // Corrections check no marking codes.
        Json scratch = Json::array();
        if (Json failed = run.positions(calculationSign, false, scratch); !failed.is_null())
            return failed;
        if (Json failed = run.subtotal(requisites.total); !failed.is_null())
            return failed;
        run.payments();
        run.taxes(requisites.taxation);
        if (Json failed = run.itemList("postItems", true, "failed to print postItems"); !failed.is_null())
            return failed;
        if (Json failed = run.close(); !failed.is_null())
            return failed;
    } catch (...) {
        run.cancel();
        throw;
    }
    Json answer = run.answer(fnNumber);
    mergeWarnings(answer, warnings);
    return answer;
}

} // namespace japi
