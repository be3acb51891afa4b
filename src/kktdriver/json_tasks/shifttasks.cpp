// Shifts, the X report and cash movements: "openShift", "closeShift",
// "reportX", "cashIn" and "cashOut". A receipt left open on the register is
// cancelled first. A shift or cash command whose answer was lost is never
// sent again: the register's state (the mode, or the drawer total) says
// whether it ran, and the task answers that (settlement.cpp); once the cash
// has moved, the task answers success whatever the drawer read that follows
// gives.

#include "json_tasks/japi.h"

#include <optional>

namespace japi {

namespace {

constexpr std::int32_t kShiftCashTotalRegister = 241;
constexpr std::int64_t kCashSumMax = 0xFFFFFFFFFF; // five bytes

// The requisites that go with opening and closing a shift.
struct ShiftTaskRequisites
{
    std::string operatorName;
    std::string operatorVatin;
    std::string attributeName;
    std::string attributeValue;
    std::string address;
    std::string paymentAddress;
};

// Throws on an "aditionalAttribute.value" that is no base64 (the task then
// ends as a system error before anything was sent).
ShiftTaskRequisites readShiftTaskRequisites(const Json &task)
{
    ShiftTaskRequisites r;
    r.operatorName = readString(task, "operator.name");
    r.operatorVatin = readString(task, "operator.vatin");
    r.attributeName = readString(task, "aditionalAttribute.name");
    r.attributeValue = readString(task, "aditionalAttribute.value");
    if (!r.attributeValue.empty()) {
        std::string bytes = decodeBase64(r.attributeValue);
        if (!bytes.empty())
            r.attributeValue = std::move(bytes);
    }
    r.address = readString(task, "address");
    r.paymentAddress = readString(task, "paymentAddress");
    return r;
}

// The failed answer of a step: the outcome-unknown answer instead when the
// step's answer was lost and the register's state could not be read.
Json shiftStepFailed(kkt_driver::classic_interface &ci, std::int32_t result, const std::string &message)
{
    if (const auto lost = settleLostAnswer(ci, result); lost && !lost->state.read)
        return outcomeUnknownAnswer();
    return makeResult(result, message);
}

// Sends the shift requisites in their order; the failed answer, or null.
Json sendShiftTaskRequisites(kkt_driver::classic_interface &ci, const ShiftTaskRequisites &r)
{
    const std::pair<std::int32_t, const std::string *> tags[] = {
        {1021, &r.operatorName}, {1203, &r.operatorVatin}, {1276, &r.attributeName},
        {1277, &r.attributeValue}, {1009, &r.address},     {1187, &r.paymentAddress},
    };
    for (const auto &[tag, text] : tags) {
        if (const std::int32_t result = sendTextTag(ci, tag, *text); result != 0)
            return shiftStepFailed(ci, result, "failed to write tag " + std::to_string(tag));
    }
    return nullptr;
}

// Prints the task's item list under `key` when it has one; its result, 0
// without a list.
std::int32_t printShiftTaskItems(kkt_driver::classic_interface &ci, const Json &task, const char *key,
                                 bool delayedPrint)
{
    const Json items = jsonValue(task, key);
    return items.is_array() ? printItemList(ci, items, delayedPrint) : 0;
}

bool shiftTaskPrinted(kkt_driver::classic_interface &ci)
{
    return waitForPrinted(ci);
}

Json shiftTaskNotPrinted()
{
    return Json{{"notPrinted", true}};
}

// The shift command (`run`) whose answer may be lost: 0 when the register
// did it (`answerLost` set when that was read from its mode), else the
// failed answer.
template<class Run>
Json runShiftCommand(kkt_driver::classic_interface &ci, Run run, bool openedWhenDone, const char *message,
                     bool &answerLost)
{
    const std::int32_t result = run();
    if (result == 0)
        return nullptr;
    const auto lost = settleLostAnswer(ci, result);
    if (!lost)
        return makeResult(result, message);
    if (!lost->state.read)
        return outcomeUnknownAnswer();
    if (lost->state.shiftOpen() != openedWhenDone)
        return makeResult(result, message);
    taskLogger()->warn("the shift command's answer was lost, but the register shows it done");
    answerLost = true;
    return nullptr;
}

// The fiscal storage's last document after a shift method: its number and
// time replace what the properties held. False when the read failed: the
// properties then hold an older document's.
bool readShiftTaskDocument(kkt_driver::classic_interface &ci)
{
    if (const std::int32_t result = ci.FNGetStatus(); result != 0) {
        taskLogger()->warn("FNGetStatus after the shift failed ({}): the document number and time are left out",
                           result);
        return false;
    }
    return true;
}

// What the shift tasks gather before their shift command.
struct ShiftTaskStart
{
    ShiftTaskRequisites requisites;
    bool electronically = false;
    std::string fnNumber;
    std::string fnsUrl;
    Json warnings = Json::object();
};

// The steps shared by the shift tasks up to the shift command: the
// password, the requisites, the register's serial number, the tax service's
// address and the output settings. A failed answer, or null to go on.
Json startShiftTask(kkt_driver::classic_interface &ci, const Json &task, ShiftTaskStart &start)
{
    const std::int64_t password = readPassword(task);
    readString(task, "authkey");
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    start.requisites = readShiftTaskRequisites(task);
    ci.Set_Password(static_cast<std::uint32_t>(password));
    start.electronically = readString(task, "electronically") == "true";
    start.fnNumber = ci.Get_SerialNumber();
    if (Json failed = cancelReceiptLeftOpen(ci, start.warnings); !failed.is_null())
        return failed;
    start.fnsUrl = readTableString(ci, 18, 1, 13, "");
    if (const std::int32_t result = enableExternalOutput(ci); result != 0)
        return makeResult(result, "cant enable external output");
    if (const std::int32_t result = applyElectronicFlag(ci, start.electronically); result != 0)
        return makeResult(result, "cant enable external output");
    return nullptr;
}

// The shift's document; its number and time only when the fiscal storage
// was read after the shift command (`read`).
void addShiftTaskDocument(Json &params, kkt_driver::classic_interface &ci, const ShiftTaskStart &start, bool read)
{
    if (read)
        params["fiscalDocumentNumber"] = static_cast<std::uint32_t>(ci.Get_DocumentNumber());
    params["fiscalDocumentSign"] = ci.Get_FiscalSignAsString();
    if (read)
        params["fiscalDocumentDateTime"] = unixTimeToText(ci.Get_Date());
    params["fnNumber"] = start.fnNumber;
}

// "cashIn" and "cashOut".
Json shiftTaskMoveCash(kkt_driver::classic_interface &ci, const Json &task, bool in)
{
    const char *failure = in ? "CashIncome failed" : "CashOutcome failed";
    const std::int64_t password = readPassword(task);
    readString(task, "authkey");
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    const double rubles = readDouble(task, "cashSum", -1);
    if (!(rubles >= 0))
        return makeResult(kMissingValue, "no cashSum found");
    const std::int64_t sum = rublesToKopecks(rubles);
    if (sum > kCashSumMax)
        return makeResult(kMissingValue, "cashSum out of range");
    const bool electronically = readBool(task, "electronically", false);
    ci.Set_Password(static_cast<std::uint32_t>(password));
    Json warnings = Json::object();
    if (Json failed = cancelReceiptLeftOpen(ci, warnings); !failed.is_null())
        return failed;
    if (const std::int32_t result = applyElectronicFlag(ci, electronically); result != 0)
        return makeResult(result, "cant set receipt mode");

    // The lists print before the cash moves; they cannot stop it.
    printShiftTaskItems(ci, task, "preItems", false);
    printShiftTaskItems(ci, task, "postItems", true);
    // The drawer before the movement: a movement whose answer is lost is
    // told by the drawer after it.
    ci.Set_RegisterNumber(kShiftCashTotalRegister);
    const std::optional<std::int64_t> drawerBefore =
        ci.GetCashReg() == 0 ? std::optional<std::int64_t>(ci.Get_ContentsOfCashRegister()) : std::nullopt;
    ci.Set_Summ1(sum);
    bool answerLost = false;
    if (const std::int32_t result = in ? ci.CashIncome() : ci.CashOutcome(); result != 0) {
        const auto lost = settleLostAnswer(ci, result);
        if (!lost)
            return makeResult(result, failure);
        if (!lost->state.read || !drawerBefore)
            return outcomeUnknownAnswer();
        ci.Set_RegisterNumber(kShiftCashTotalRegister);
        if (ci.GetCashReg() != 0)
            return outcomeUnknownAnswer();
        const std::int64_t drawerAfter = ci.Get_ContentsOfCashRegister();
        if (drawerAfter == *drawerBefore)
            return makeResult(result, failure);
        if (drawerAfter != (in ? *drawerBefore + sum : *drawerBefore - sum))
            return outcomeUnknownAnswer();
        taskLogger()->warn("{}: the answer was lost, but the drawer shows the cash moved", in ? "cashIn" : "cashOut");
        answerLost = true;
    }

    Json answer = Json::object();
    if (!shiftTaskPrinted(ci))
        answer["warnings"] = shiftTaskNotPrinted();
    if (answerLost)
        addWarning(answer["warnings"], "answerLost");
    mergeWarnings(answer, warnings);
    // The cash has moved: a failing drawer read only leaves the counters out,
    // so that nobody is invited to move it again.
    ci.Set_RegisterNumber(kShiftCashTotalRegister);
    if (const std::int32_t result = ci.GetCashReg(); result != 0) {
        taskLogger()->error("{}: the cash moved, but the drawer total could not be read ({})",
                            in ? "cashIn" : "cashOut", result);
        return answer;
    }
    answer["counters"] = Json{{"cashSum", static_cast<double>(ci.Get_ContentsOfCashRegister()) / 100.0}};
    return answer;
}

} // namespace

Json openShift(kkt_driver::classic_interface &ci, const Json &task)
{
    ShiftTaskStart start;
    if (Json failed = startShiftTask(ci, task, start); !failed.is_null())
        return failed;

    // Both lists print before the shift is opened, the later one delayed.
    if (const std::int32_t result = printShiftTaskItems(ci, task, "preItems", false); result != 0)
        return makeResult(result, "failed to print pre items");
    if (const std::int32_t result = printShiftTaskItems(ci, task, "postItems", true); result != 0)
        return makeResult(result, "failed to print post items");
    if (const std::int32_t result = ci.FNBeginOpenSession(); result != 0)
        return shiftStepFailed(ci, result, "cant begin opening session");
    if (Json failed = sendShiftTaskRequisites(ci, start.requisites); !failed.is_null())
        return failed;
    bool answerLost = false;
    if (Json failed = runShiftCommand(
            ci, [&] { return ci.FNOpenSession(); }, true, "failed to open session", answerLost);
        !failed.is_null())
        return failed;

    Json answer = Json::object();
    if (!shiftTaskPrinted(ci) || start.electronically)
        answer["warnings"] = shiftTaskNotPrinted();
    if (answerLost)
        addWarning(answer["warnings"], "answerLost");
    mergeWarnings(answer, start.warnings);
    const bool documentRead = readShiftTaskDocument(ci);
    if (!documentRead)
        addWarning(answer["warnings"], "readFailed");
    Json params = Json::object();
    addShiftTaskDocument(params, ci, start, documentRead);
    ci.FNGetFiscalizationResult();
    params["registrationNumber"] = ci.Get_KKTRegistrationNumber();
    params["fnsUrl"] = start.fnsUrl;
    // The shift is open: a failing read only leaves its number out.
    if (const std::int32_t result = ci.FNGetCurrentSessionParams(); result != 0) {
        taskLogger()->error("the shift is open, but its number could not be read ({})", result);
        addWarning(answer["warnings"], "readFailed");
    } else {
        params["shiftNumber"] = ci.Get_SessionNumber();
    }
    answer["fiscalParams"] = std::move(params);
    return answer;
}

Json closeShift(kkt_driver::classic_interface &ci, const Json &task)
{
    ShiftTaskStart start;
    if (Json failed = startShiftTask(ci, task, start); !failed.is_null())
        return failed;

    // A list that does not print does not keep the shift open.
    printShiftTaskItems(ci, task, "preItems", false);
    if (const std::int32_t result = ci.FNGetCurrentSessionParams(); result != 0)
        return makeResult(result, "cant get current session params");
    const std::int32_t shiftNumber = ci.Get_SessionNumber();
    const std::int32_t receiptsCount = ci.Get_ReceiptNumber();
    if (const std::int32_t result = ci.FNBeginCloseSession(); result != 0)
        return shiftStepFailed(ci, result, "cant begin closing session");
    if (Json failed = sendShiftTaskRequisites(ci, start.requisites); !failed.is_null())
        return failed;
    bool answerLost = false;
    if (Json failed = runShiftCommand(
            ci, [&] { return ci.FNCloseSession(); }, false, "failed to close session", answerLost);
        !failed.is_null())
        return failed;

    Json answer = Json::object();
    if (!shiftTaskPrinted(ci) || start.electronically)
        answer["warnings"] = shiftTaskNotPrinted();
    if (answerLost)
        addWarning(answer["warnings"], "answerLost");
    mergeWarnings(answer, start.warnings);
    const bool documentRead = readShiftTaskDocument(ci);
    if (!documentRead)
        addWarning(answer["warnings"], "readFailed");
    Json params = Json::object();
    addShiftTaskDocument(params, ci, start, documentRead);
    params["registrationNumber"] = readTableString(ci, 18, 1, 3, "");
    params["fnsUrl"] = start.fnsUrl;
    params["shiftNumber"] = shiftNumber;
    params["receiptsCount"] = receiptsCount;
    answer["fiscalParams"] = std::move(params);
    return answer;
}

Json reportX(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    readString(task, "authkey");
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    readString(task, "operator.name");
    readString(task, "operator.vatin");
    ci.Set_Password(static_cast<std::uint32_t>(password));
    Json warnings = Json::object();
    if (Json failed = cancelReceiptLeftOpen(ci, warnings); !failed.is_null())
        return failed;
    printShiftTaskItems(ci, task, "preItems", false);
    if (const std::int32_t result = ci.PrintReportWithoutCleaning(); result != 0)
        return makeResult(result, "failed to print PrintReportWithoutCleaning");
    printShiftTaskItems(ci, task, "postItems", true);
    if (!shiftTaskPrinted(ci))
        warnings["notPrinted"] = true;
    if (warnings.empty())
        return nullptr;
    return Json{{"warnings", warnings}};
}

Json cashIn(kkt_driver::classic_interface &ci, const Json &task)
{
    return shiftTaskMoveCash(ci, task, true);
}

Json cashOut(kkt_driver::classic_interface &ci, const Json &task)
{
    return shiftTaskMoveCash(ci, task, false);
}

} // namespace japi
