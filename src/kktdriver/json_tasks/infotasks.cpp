// The device information and status tasks: what the register and its fiscal
// storage are and in which state, without printing or changing anything.

#include "json_tasks/japi.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace japi {

namespace {

Json noPasswordAnswer()
{
    return makeResult(kMissingValue, "no password found");
}

// "1.05" for 2, "1.2" for 4, nothing else.
const char *ffdVersionName(std::uint8_t value)
{
    if (value == 2)
        return "1.05";
    if (value == 4)
        return "1.2";
    return nullptr;
}

const char *fnLifeStateName(std::int32_t state)
{
    switch (state) {
    case 0: return "init";
    case 1: return "configured";
    case 3: return "fiscalMode";
    case 7: return "postFiscalMode";
    case 15: return "accessArchive";
    default: return "unknown";
    }
}

const char *ofdTicketErrorText(std::int64_t code)
{
    switch (code) {
    case 0: return "Нет ошибок";
    case 1: return "Неверный фискальный признак";
    case 2: return "Неверный формат квитанции";
    case 3: return "Неверный номер ФД";
    case 4: return "Неверный номер ФН";
    case 5: return "Неверный CRC";
    case 6: return "Неверное ИНН ОФД";
    default: return "Неизвестная ошибка";
    }
}

const char *fnExchangeErrorText(std::int64_t code)
{
    switch (code) {
    case 0: return "Нет ошибок";
    case 2: return "Другое состояние ФН";
    case 3: return "Отказ ФН";
    case 4: return "Отказ КС";
    case 32: return "Сообщение от Сервера ОФД не может быть принято";
    default: return "Неизвестная ошибка";
    }
}

// Names of the taxation types by bit of tag 1062 (empty for unused bits).
constexpr const char *kTaxationTypeNames[8] = {"osn", "usnIncome", "usnIncomeOutcome", "", "esn", "patent", "", ""};

// Usage flags by bit of tag 1290.
constexpr std::pair<const char *, int> kUsageFlagBits[] = {
    {"machineInstallation", 1}, {"bso", 2}, {"internet", 5}, {"excise", 6}, {"marking", 8},
    {"service", 9}, {"gambling", 10}, {"lottery", 11}, {"pawnShop", 12}, {"insurance", 13},
    {"vending", 14}, {"catering", 15}, {"wholesale", 16},
};

// The four warning flags of FNWarningFlags.
void putFnWarnings(Json &warnings, std::int32_t flags)
{
    warnings["needReplacement"] = (flags & 0x01) != 0;
    warnings["resourceExhausted"] = (flags & 0x02) != 0;
    warnings["memoryOverflow"] = (flags & 0x04) != 0;
    warnings["ofdTimeout"] = (flags & 0x08) != 0;
}

// A tag of the registration report `registration` into `block`.
bool registrationTag(kkt_driver::classic_interface &ci, std::int32_t registration, std::int32_t tag,
                     std::vector<std::uint8_t> &block)
{
    ci.Set_RegistrationNumber(registration);
    ci.Set_TagNumber(tag);
    if (ci.FNRequestRegistrationTLV() != 0)
        return false;
    block = ci.Get_TLVData();
    return true;
}

// A text tag (code page 866 or raw) under `key` when read and not empty.
void putRegistrationText(Json &object, const char *key, kkt_driver::classic_interface &ci, std::int32_t registration,
                         std::int32_t tag, bool cp866)
{
    std::vector<std::uint8_t> block;
    if (!registrationTag(ci, registration, tag, block))
        return;
    const std::string text = cp866 ? tlvString(block) : tlvRawString(block);
    if (!text.empty())
        object[key] = text;
}

// A one-byte flag tag under `key` when read; the flag through `value`.
bool putRegistrationFlag(Json &object, const char *key, kkt_driver::classic_interface &ci, std::int32_t registration,
                         std::int32_t tag, bool *value = nullptr)
{
    std::vector<std::uint8_t> block;
    bool flag = false;
    if (!registrationTag(ci, registration, tag, block) || !tlvBool(block, flag))
        return false;
    object[key] = flag;
    if (value)
        *value = flag;
    return true;
}

// The FFD version tag `tag` under `key` when read and 2 or 4.
bool readFfdVersionTag(Json &object, const char *key, kkt_driver::classic_interface &ci, std::int32_t registration,
                       std::int32_t tag)
{
    std::vector<std::uint8_t> block;
    if (!registrationTag(ci, registration, tag, block))
        return false;
    std::uint8_t value = 0;
    if (tlvByte(block, value)) {
        if (const char *name = ffdVersionName(value))
            object[key] = name;
    }
    return true;
}

} // namespace

Json getDeviceInfo(kkt_driver::classic_interface &ci, const Json &task)
{
    // The commands run with the interface's default password.
    if (readPassword(task) < 0)
        return noPasswordAnswer();
    readString(task, "authkey");
    Json info = Json::object();
    if (ci.GetDeviceMetrics() == 0) {
        info["model"] = ci.Get_UModel();
        info["modelName"] = ci.Get_UDescription();
        ci.Set_ModelParamNumber(76);
        if (ci.ReadModelParamValue() == 0)
            info["receiptLineLengthPix"] = static_cast<std::int64_t>(ci.Get_ModelParamValue()) * 8;
    }
    std::int32_t charWidth = 0;
    std::int32_t printWidth = 0;
    if (fontMetrics(7, charWidth, printWidth) && charWidth != 0)
        info["receiptLineLength"] = printWidth / charWidth;
    info["serial"] = readTableString(ci, 18, 1, 1, std::string());
    info["ffdVersion"] = "1.2";
    info["fnFfdVersion"] = "1.2";
    if (ci.GetECRStatus() == 0) {
        info["firmwareVersion"] = ci.Get_ECRSoftVersion();
        info["configurationVersion"] = ci.Get_ECRBuild();
    }
    Json answer = Json::object();
    answer["deviceInfo"] = std::move(info);
    return answer;
}

Json getDeviceStatus(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return noPasswordAnswer();
    readString(task, "authkey");
    ci.Set_Password(static_cast<std::uint32_t>(password));
    if (const std::int32_t result = ci.GetECRStatus(); result != 0)
        return makeResult(result, "GetECRStatus is failed");
    const std::int32_t mode = ci.Get_ECRMode();
    const std::int64_t time = ci.Get_Time();
    const bool cover = ci.Get_LidPositionSensor();
    const bool drawer = ci.Get_IsDrawerOpen();
    const bool fnWorks = ci.FNGetStatus() == 0;
    const std::int32_t session = ci.Get_FNSessionState();
    const std::int32_t advanced = ci.Get_ECRAdvancedMode();
    const std::int32_t life = ci.Get_FNLifeState();

    Json status = Json::object();
    status["coverOpened"] = cover;
    status["blocked"] = false;
    status["cashDrawerOpened"] = drawer;
    status["paperPresent"] = advanced == 0;
    status["fiscal"] = fnWorks && (life & 0x0F) == 3;
    status["fnPresent"] = fnWorks;
    status["shift"] = session != 1 ? "closed" : mode == 3 ? "expired" : "opened";
    status["currentDateTime"] = unixTimeToText(time);
    Json answer = Json::object();
    answer["deviceStatus"] = std::move(status);
    return answer;
}

Json getFnStatus(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return noPasswordAnswer();
    readString(task, "authkey");
    ci.Set_Password(static_cast<std::uint32_t>(password));
    if (const std::int32_t result = ci.FNGetCurrentSessionParams(); result != 0)
        return makeResult(result, "cant get current session params");
    if (const std::int32_t result = ci.FNGetStatus(); result != 0)
        return makeResult(result, "FNGetStatus is failed");
    Json fnStatus = Json::object();
    fnStatus["fiscalDocumentNumber"] = ci.Get_DocumentNumber();
    fnStatus["fiscalReceiptNumber"] = ci.Get_ReceiptNumber();
    Json warnings = Json::object();
    putFnWarnings(warnings, ci.Get_FNWarningFlags());
    Json answer = Json::object();
    answer["fnStatus"] = std::move(fnStatus);
    answer["warnings"] = std::move(warnings);
    return answer;
}

Json getFnInfo(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return noPasswordAnswer();
    ci.Set_Password(static_cast<std::uint32_t>(password));
    bool failed = false;
    std::int32_t registration = -1;
    Json answer = Json::object();
    Json warnings = Json::object();

    if (ci.FNGetExpirationTime() != 0) {
        failed = true;
    } else {
        registration = ci.Get_RegistrationNumber();
        answer["registrationsRemaining"] = ci.Get_FreeRegistration();
        answer["numberOfRegistrations"] = registration;
        answer["validityDate"] = unixTimeToText(static_cast<std::int32_t>(ci.Get_Date()));
    }

    if (ci.FNGetStatus() != 0) {
        failed = true;
    } else {
        answer["serial"] = ci.Get_SerialNumber();
        answer["livePhase"] = fnLifeStateName(ci.Get_FNLifeState());
        putFnWarnings(warnings, ci.Get_FNWarningFlags());
    }

    if (registration > 0) {
        if (!readFfdVersionTag(answer, "ffdVersion", ci, registration, 1189))
            failed = true;
        if (!readFfdVersionTag(answer, "fnFfdVersion", ci, registration, 1190))
            failed = true;
    }

    if (ci.FNGetVersion() != 0)
        failed = true;
    else
        answer["version"] = ci.Get_FNSoftVersion();

    if (ci.FNGetImplementation() != 0)
        failed = true;
    else
        answer["execution"] = ci.Get_FNImplementation();

    warnings["criticalError"] = failed;
    answer["warnings"] = std::move(warnings);
    return answer;
}

Json getRegistrationInfo(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return noPasswordAnswer();
    ci.Set_Password(static_cast<std::uint32_t>(password));
    std::string defaultTaxationType;
    std::int32_t registration = -1;
    Json answer = Json::object();

    if (ci.FNGetExpirationTime() == 0) {
        registration = ci.Get_RegistrationNumber();
        Json organization = Json::object();
        putRegistrationText(organization, "name", ci, registration, 1048, true);
        putRegistrationText(organization, "vatin", ci, registration, 1018, false);
        putRegistrationText(organization, "email", ci, registration, 1117, false);
        putRegistrationText(organization, "paymentsAddress", ci, registration, 1009, true);
        organization["agents"] = Json::array();
        Json taxationTypes = Json::array();
        std::vector<std::uint8_t> block;
        std::uint8_t bits = 0;
        if (registrationTag(ci, registration, 1062, block) && tlvByte(block, bits)) {
            for (int bit = 0; bit < 8; ++bit)
                if ((bits >> bit) & 1)
                    taxationTypes.push_back(kTaxationTypeNames[bit]);
        }
        if (!taxationTypes.empty())
            defaultTaxationType = taxationTypes.front().get<std::string>();
        organization["taxationTypes"] = std::move(taxationTypes);
        answer["organization"] = std::move(organization);
    }

    Json device = nullptr;
    if (registration >= 0) {
        device = Json::object();
        putRegistrationFlag(device, "offlineMode", ci, registration, 1002);
        putRegistrationFlag(device, "encryption", ci, registration, 1056);
        bool autoMode = false;
        putRegistrationFlag(device, "autoMode", ci, registration, 1001, &autoMode);
        std::vector<std::uint8_t> block;
        std::uint32_t usage = 0;
        if (registrationTag(ci, registration, 1290, block) && tlvUint32(block, usage)) {
            for (const auto &[key, bit] : kUsageFlagBits)
                device[key] = ((usage >> bit) & 1u) != 0;
        }
        device["defaultTaxationType"] = defaultTaxationType;
        putRegistrationText(device, "paymentsPlace", ci, registration, 1187, true);
        putRegistrationText(device, "fnsUrl", ci, registration, 1060, true);
        readFfdVersionTag(device, "ffdVersion", ci, registration, 1209);
        const std::string channel = readTableString(ci, 20, 1, 8, std::string());
        if (const auto space = channel.rfind(' '); space != std::string::npos)
            device["ofdChannel"] = channel.substr(space + 1);
        putRegistrationText(device, "registrationNumber", ci, registration, 1037, false);
        std::string machineNumber;
        if (autoMode && registrationTag(ci, registration, 1036, block))
            machineNumber = tlvRawString(block);
        device["machineNumber"] = machineNumber;
    }
    taskLogger()->debug("step-3");
    answer["device"] = std::move(device);

    Json ofd = Json::object();
    if (registration >= 0) {
        putRegistrationText(ofd, "name", ci, registration, 1046, true);
        putRegistrationText(ofd, "vatin", ci, registration, 1017, true);
    }
    taskLogger()->debug("step-4");
    ofd["host"] = readTableString(ci, 19, 1, 1, std::string());
    std::int64_t port = 0;
    if (readTableInt(ci, 19, 1, 2, port) == 0)
        ofd["port"] = port;
    std::string dns;
    bool dnsRead = true;
    for (int field = 15; field <= 18 && dnsRead; ++field) {
        std::int64_t part = 0;
        dnsRead = readTableInt(ci, 16, 1, field, part) == 0;
        if (dnsRead)
            dns += (field == 15 ? "" : ".") + std::to_string(part);
    }
    if (dnsRead)
        ofd["dns"] = dns;
    answer["ofd"] = std::move(ofd);

    Json ism = Json::object();
    ism["host"] = readTableString(ci, 19, 1, 5, std::string());
    std::int64_t ismPort = 0;
    if (readTableInt(ci, 19, 1, 6, ismPort) == 0)
        ism["port"] = ismPort;
    taskLogger()->debug("we are here");
    answer["ism"] = std::move(ism);
    return answer;
}

Json ofdExchangeStatus(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return noPasswordAnswer();
    readString(task, "authkey");
    ci.Set_Password(static_cast<std::uint32_t>(password));

    Json status = Json::object();
    std::int64_t value = 0;
    if (readTableInt(ci, 20, 1, 3, value) == 0)
        status["notSentCount"] = value;
    if (readTableInt(ci, 20, 1, 4, value) == 0)
        status["notSentFirstDocNumber"] = value;
    status["notSentFirstDocDateTime"] = readTableString(ci, 20, 1, 5, std::string());

    Json errors = Json::object();
    errors["network"] = Json{{"code", 0}, {"description", "description"}};
    if (readTableInt(ci, 20, 1, 7, value) == 0)
        errors["ofd"] = Json{{"code", value}, {"description", ofdTicketErrorText(value)}};
    if (readTableInt(ci, 20, 1, 6, value) == 0)
        errors["fn"] = Json{{"code", value}, {"description", fnExchangeErrorText(value)}};

    Json logs = Json::array();
    for (int field = 8; field <= 17; ++field) {
        std::string text = readTableString(ci, 20, 1, field, std::string());
        if (!text.empty())
            logs.push_back(std::move(text));
    }
    Json answer = Json::object();
    answer["status"] = std::move(status);
    answer["errors"] = std::move(errors);
    answer["logs"] = std::move(logs);
    return answer;
}

} // namespace japi
