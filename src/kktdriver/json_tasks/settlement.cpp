// Lost answers and receipts left open. Every fiscal task decides here what
// a failed step means: when the step's command went out and no usable answer
// came, the register may have run it, so nothing else is sent before its
// state is read (mode, last fiscal document); the task then answers what the
// register did. A receipt found open is cancelled: nothing in it is fiscal
// yet.

#include "json_tasks/japi.h"

#include "classic_interface/impl.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace japi {

namespace {

tarnek::PrinterProtocol *protocolOf(kkt_driver::classic_interface &ci)
{
    auto &device = ci.impl().device;
    if (!device)
        return nullptr;
    const auto &native = device->nativePrinter();
    return native ? native->protocol() : nullptr;
}

bool linkUp(kkt_driver::classic_interface &ci)
{
    auto *protocol = protocolOf(ci);
    if (!protocol)
        return false;
    protocol->updateConnected();
    return protocol->isConnected();
}

bool reconnect(kkt_driver::classic_interface &ci)
{
    taskLogger()->warn("the link to the register is down: connecting again to read its state");
    return ci.impl().device->nativePrinter()->connect().result == 0;
}

bool readBoth(kkt_driver::classic_interface &ci)
{
    return ci.GetECRStatus() == 0 && ci.FNGetStatus() == 0;
}

constexpr std::int32_t kReceiptMode = 8;
constexpr std::int32_t kSlipDocumentMode = 13;

} // namespace

Json outcomeUnknownAnswer()
{
    Json answer = makeResult(-1, kOutcomeUnknownMessage);
    answer["warnings"] = Json{{"outcomeUnknown", true}};
    return answer;
}

bool RegisterState::receiptOpen() const
{
    return mode == kReceiptMode;
}

bool RegisterState::shiftOpen() const
{
    return mode == 2 || mode == 3;
}

std::optional<std::uint16_t> lostCommand(kkt_driver::classic_interface &ci)
{
    try {
        auto *protocol = protocolOf(ci);
        return protocol ? protocol->unknownOutcome() : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::int32_t readLastDocument(kkt_driver::classic_interface &ci, std::int64_t &number)
{
    try {
        const auto answer = ci.impl().device->nativePrinter()->getFsStatus();
        if (answer.result == 0)
            number = answer.documentNumber;
        return answer.result;
    } catch (const tarnek::Exception &error) {
        return error.code();
    } catch (...) {
        return -8;
    }
}

RegisterState readRegisterState(kkt_driver::classic_interface &ci)
{
    RegisterState state;
    auto *protocol = protocolOf(ci);
    if (!protocol)
        return state;
    // A line that is out for a while (a cable pulled, the register's power
    // cut, an adapter plugged again, an answer held back) is read again,
    // once per link time-out, until the settle time is over: what the
    // register did is known as soon as it answers.
    const std::int64_t settleMs = protocol->settleTimeout();
    const std::int64_t spacingMs = std::max<std::int64_t>(protocol->timeout(), 100);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (int attempt = 1;; ++attempt) {
        const std::int64_t attemptStart = elapsedMs();
        bool read = false;
        if (!linkUp(ci)) {
            read = reconnect(ci) && readBoth(ci);
        } else {
            // A link that broke during the reads is connected once more.
            read = readBoth(ci) || (!linkUp(ci) && reconnect(ci) && readBoth(ci));
        }
        if (read) {
            if (attempt > 1)
                taskLogger()->warn("the register's state was read after {} ms ({} attempts)", elapsedMs(), attempt);
            break;
        }
        const std::int64_t next = attemptStart + spacingMs;
        if (elapsedMs() >= settleMs || next >= settleMs) {
            taskLogger()->error("the register's state could not be read within {} ms ({} attempts)", elapsedMs(),
                                attempt);
            return state;
        }
        taskLogger()->warn("the register's state could not be read: reading it again ({} of {} ms waited)",
                           elapsedMs(), settleMs);
        if (const std::int64_t pause = next - elapsedMs(); pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    state.read = true;
    state.mode = ci.Get_ECRMode();
    state.lastDocument = static_cast<std::uint32_t>(ci.Get_DocumentNumber());
    return state;
}

bool exchangeOutOfStep(kkt_driver::classic_interface &ci)
{
    auto *protocol = protocolOf(ci);
    return protocol && protocol->takeOutOfStep();
}

std::optional<Settlement> settleLostAnswer(kkt_driver::classic_interface &ci, std::int32_t result)
{
    if (result == 0)
        return std::nullopt;
    const auto code = lostCommand(ci);
    if (!code)
        return std::nullopt;
    taskLogger()->warn("the answer of command {:X} was lost: reading the register's state before anything else",
                       *code);
    Settlement settlement;
    settlement.command = *code;
    settlement.state = readRegisterState(ci);
    // A late answer that came during the reads tells what the register did
    // with the lost command.
    if (auto *protocol = protocolOf(ci)) {
        if (auto late = protocol->takeLateAnswer()) {
            const std::size_t codeLength = *code > 0xFF ? 2 : 1;
            const bool same = late->size() > codeLength &&
                              (codeLength == 1 ? (*late)[0] == *code
                                               : (*late)[0] == (*code >> 8) && (*late)[1] == (*code & 0xFF));
            if (same) {
                settlement.lateResult = (*late)[codeLength];
                settlement.lateAnswer.assign(late->begin() + static_cast<std::ptrdiff_t>(codeLength) + 1, late->end());
            }
        }
    }
    if (!settlement.state.read)
        taskLogger()->error("the register's state could not be read after command {:X}: its outcome is unknown",
                            *code);
    return settlement;
}

std::optional<FiscalDocument> readFiscalDocument(kkt_driver::classic_interface &ci, std::uint32_t number)
{
    try {
        const auto answer = ci.impl().device->nativePrinter()->findFiscalDocument(number);
        if (answer.result != 0 || answer.documentNumber != number) {
            taskLogger()->error("fiscal document {} could not be read from the fiscal storage ({})", number,
                                answer.result);
            return std::nullopt;
        }
        return FiscalDocument{answer.documentNumber, answer.fiscalSign, tarnek::fsDateTimeToTime(answer.dateTime)};
    } catch (const std::exception &error) {
        taskLogger()->error("fiscal document {} could not be read from the fiscal storage: {}", number, error.what());
        return std::nullopt;
    }
}

bool waitForPrinted(kkt_driver::classic_interface &ci)
{
    ci.Set_WaitForPrintingDelay(100);
    // A register that stops answering (the link died after its command)
    // ends the wait within the link's own time-out.
    auto &timeout = ci.impl().ConnectionTimeout;
    const std::int32_t saved = timeout.get();
    if (auto *protocol = protocolOf(ci); protocol && protocol->timeout() < saved)
        timeout.set(static_cast<std::int32_t>(protocol->timeout()));
    const bool printed = ci.WaitForPrinting() == 0;
    timeout.set(saved);
    return printed;
}

CancelOutcome cancelReceipt(kkt_driver::classic_interface &ci)
{
    const std::int32_t result = ci.CancelCheck();
    if (result == 0)
        return {CancelOutcome::Cancelled, 0};
    const auto settled = settleLostAnswer(ci, result);
    if (!settled)
        return {CancelOutcome::Refused, result};
    if (settled->state.read && !settled->state.receiptOpen())
        return {CancelOutcome::Cancelled, 0};
    return {CancelOutcome::Unknown, result};
}

Json cancelReceiptLeftOpen(kkt_driver::classic_interface &ci, Json &warnings)
{
    if (ci.Get_ECRMode() != kReceiptMode)
        return nullptr;
    taskLogger()->warn("a receipt was left open on the register: it is cancelled before the task");
    const CancelOutcome outcome = cancelReceipt(ci);
    if (outcome.kind == CancelOutcome::Unknown)
        return outcomeUnknownAnswer();
    if (outcome.kind == CancelOutcome::Refused)
        return makeResult(outcome.result, "cant cancel the receipt left open");
    addWarning(warnings, "openReceiptCancelled");
    return nullptr;
}

std::int32_t readDocumentOpen(kkt_driver::classic_interface &ci, bool &open)
{
    open = false;
    if (const std::int32_t result = ci.GetECRStatus(); result != 0)
        return result;
    const std::int32_t mode = ci.Get_ECRMode();
    open = mode == kReceiptMode || mode == kSlipDocumentMode;
    if (!open && ci.FNGetStatus() == 0)
        open = ci.impl().FNCurrentDocument.get() != 0;
    return 0;
}

const char *documentOpenMessage(int language)
{
    return language == 1 ? "на ККТ открыт чек" : "a receipt is open on the register";
}

void addWarning(Json &warnings, const char *key)
{
    if (!warnings.is_object())
        warnings = Json::object();
    warnings[key] = true;
}

void mergeWarnings(Json &answer, const Json &warnings)
{
    if (!warnings.is_object() || warnings.empty() || !answer.is_object())
        return;
    for (const auto &[key, value] : warnings.items())
        answer["warnings"][key] = value;
}

} // namespace japi
