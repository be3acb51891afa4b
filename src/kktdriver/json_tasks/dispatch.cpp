// The exports, the dispatcher and the tasks without a handler group of their
// own: "configure", "continuePrint" and "test".

#include "json_tasks/japi.h"

#include "classic_interface/impl.h"
#include "ng_tools/logging.h"
#include "tarnek/factorypasswords.h"

#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace japi {

namespace {

// Library-wide state, read and written by tasks only, which run one at a
// time (taskMutex).
struct FontMetricsRow
{
    std::int32_t font = 0;
    std::int32_t printWidth = 0;
    std::int32_t charWidth = 0;
    std::int32_t charHeight = 0;
};

// The answer request left for response: each calling thread has its own,
// so that two threads never collect each other's answer.
std::string &pendingAnswer()
{
    thread_local std::string text;
    return text;
}

// Held by every task from its parsing to its answer: the stored URI, FFD
// version and font metrics are the library's, and one register link serves
// one task at a time.
std::mutex &taskMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &connectionUriStore()
{
    static std::string uri;
    return uri;
}

// Whether a configure has succeeded in this library's life.
bool &connectionUriConfirmed()
{
    static bool confirmed = false;
    return confirmed;
}

std::int32_t &ffdVersionStore()
{
    static std::int32_t version = 12;
    return version;
}

std::array<FontMetricsRow, 9> &fontMetricsTable()
{
    static std::array<FontMetricsRow, 9> rows{};
    return rows;
}

// ---- masking of the logged task and answer texts

bool isSecretTaskKey(std::string_view literal)
{
    const Json key = Json::parse(literal, nullptr, false);
    if (!key.is_string())
        return false;
    std::string name = key.get<std::string>();
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "password" || name == "authkey" || name == "token";
}

// The index after the string literal that starts at `begin` (a quote).
std::size_t maskStringLiteralEnd(const std::string &text, std::size_t begin)
{
    std::size_t i = begin + 1;
    while (i < text.size()) {
        if (text[i] == '\\')
            i += 2;
        else if (text[i] == '"')
            return i + 1;
        else
            ++i;
    }
    return text.size();
}

std::size_t maskSkipBlanks(const std::string &text, std::size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i;
}

// The index after the value that starts at `begin`: a string, a bracketed
// value (nested brackets and strings inside), or a bare word.
std::size_t maskValueEnd(const std::string &text, std::size_t begin)
{
    if (begin >= text.size())
        return begin;
    if (text[begin] == '"')
        return maskStringLiteralEnd(text, begin);
    if (text[begin] == '[' || text[begin] == '{') {
        int depth = 0;
        std::size_t i = begin;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = maskStringLiteralEnd(text, i);
                continue;
            }
            if (c == '[' || c == '{')
                ++depth;
            else if (c == ']' || c == '}') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return text.size();
    }
    std::size_t i = begin;
    while (i < text.size() && std::strchr(",}] \t\r\n", text[i]) == nullptr)
        ++i;
    return i;
}

struct TaskRow
{
    const char *type;
    Handler handler;
};

Json testTask(kkt_driver::classic_interface &, const Json &)
{
    return Json::object();
}

// Tried in this order, byte for byte.
const TaskRow kTaskRows[] = {
    {"openShift", openShift},
    {"closeShift", closeShift},
    {"sell", sell},
    {"buy", sell},
    {"sellReturn", sell},
    {"buyReturn", sell},
    {"sellCorrection", sellCorrection},
    {"buyCorrection", sellCorrection},
    {"sellReturnCorrection", sellCorrection},
    {"buyReturnCorrection", sellCorrection},
    {"cashIn", cashIn},
    {"cashOut", cashOut},
    {"configure", configure},
    {"continuePrint", continuePrint},
    {"getFnStatus", getFnStatus},
    {"getDeviceStatus", getDeviceStatus},
    {"getDeviceInfo", getDeviceInfo},
    {"ofdExchangeStatus", ofdExchangeStatus},
    {"getRegistrationInfo", getRegistrationInfo},
    {"getFnInfo", getFnInfo},
    {"validateMarks", validateMarks},
    {"beginMarkingCodeValidation", beginMarkingCodeValidation},
    {"acceptMarkingCode", acceptMarkingCode},
    {"declineMarkingCode", declineMarkingCode},
    {"nonFiscal", nonFiscal},
    {"loadImage", loadImage},
    {"reportX", reportX},
    {"test", testTask},
};

// Deeper tasks are refused: the JSON values are copied and destroyed
// recursively.
constexpr int kMaxTaskDepth = 256;

Json parseTaskText(const std::string &text)
{
    return Json::parse(text, [](int depth, Json::parse_event_t, Json &) {
        if (depth > kMaxTaskDepth)
            throw std::length_error("task nested too deeply");
        return true;
    });
}

const char kSystemErrorText[] = R"({"code":32775,"message":"system error","status":"failed"})";

} // namespace

const ng_tools::Logger &taskLogger()
{
    static const ng_tools::Logger logger = ng_tools::getLogger("json_tarnek");
    return logger;
}

std::string maskTaskText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        const std::size_t end = maskStringLiteralEnd(text, i);
        const std::string_view literal(text.data() + i, end - i);
        out.append(literal);
        i = end;
        const std::size_t colon = maskSkipBlanks(text, i);
        if (colon < text.size() && text[colon] == ':' && isSecretTaskKey(literal)) {
            const std::size_t value = maskSkipBlanks(text, colon + 1);
            out.append(text, i, value - i);
            out += "\"***\"";
            i = maskValueEnd(text, value);
        }
    }
    return out;
}

std::string serialize(const Json &answer)
{
    return answer.dump(-1, ' ', false, Json::error_handler_t::strict);
}

Json makeResult(std::int64_t code, const std::string &message)
{
    Json result = Json::object();
    result["status"] = code == 0 ? "completed" : "failed";
    result["code"] = code;
    result["message"] = message;
    taskLogger()->error("Response: {}",
                        maskTaskText(result.dump(-1, ' ', false, Json::error_handler_t::replace)));
    return result;
}

std::string storedConnectionUri()
{
    return connectionUriStore();
}

void setStoredConnectionUri(const std::string &uri)
{
    connectionUriStore() = uri;
}

std::int32_t ffdVersion()
{
    return ffdVersionStore();
}

void setFfdVersion(std::int32_t version)
{
    ffdVersionStore() = version;
}

std::int32_t loadFontMetrics(kkt_driver::classic_interface &ci)
{
    std::int32_t result = 0;
    auto &rows = fontMetricsTable();
    for (std::int32_t font = 1; font <= 9; ++font) {
        ci.Set_FontType(font);
        result = ci.GetFontMetrics();
        if (result == 0)
            rows[static_cast<std::size_t>(font - 1)] =
                FontMetricsRow{font, ci.Get_PrintWidth(), ci.Get_CharWidth(), ci.Get_CharHeight()};
    }
    return result;
}

bool fontMetrics(std::int32_t font, std::int32_t &charWidth, std::int32_t &printWidth)
{
    for (const auto &row : fontMetricsTable()) {
        if (row.font == font) {
            charWidth = row.charWidth;
            printWidth = row.printWidth;
            return true;
        }
    }
    return false;
}

Json configure(kkt_driver::classic_interface &ci, const Json &task)
{
    taskLogger()->set_level(spdlog::level::debug);
    taskLogger()->debug("japi configure");
    std::string uri = readString(task, "uri");
    setFfdVersion(static_cast<std::int32_t>(readInt(task, "ffd_version", 12)));
    const bool named = !uri.empty();
    if (named) {
        ci.Set_ConnectionURI(uri);
    } else {
        // A search that found nothing still succeeds: only a found register
        // is taken.
        if (ci.FindDevice() != 0 || !ci.impl().deviceFound)
            return makeResult(kNoDeviceFound, "no device found");
        uri = ci.Get_ConnectionURI();
    }
    if (ci.Connect() != 0) {
        // While no configure has succeeded, the connection asked for becomes
        // the configured one all the same: the next task tries that port
        // again and fails with its own error, never opens the default port.
        // A connection that worked once stays until another one works.
        if (named && !connectionUriConfirmed() && ci.Get_ConnectionURI() == uri)
            setStoredConnectionUri(uri);
        return makeResult(kUnableConnect, "unable connect device");
    }
    connectionUriConfirmed() = true;
    ci.Set_Password(tarnek::factoryPasswords().sysAdminPassword);
    loadFontMetrics(ci);
    ci.Disconnect();
    Json answer = Json::object();
    answer["status"] = "completed";
    answer["uri"] = uri;
    setStoredConnectionUri(uri);
    return answer;
}

Json continuePrint(kkt_driver::classic_interface &ci, const Json &task)
{
    const std::int64_t password = readPassword(task);
    if (password < 0)
        return makeResult(kMissingValue, "no password found");
    readString(task, "authkey");
    ci.Set_Password(static_cast<std::uint32_t>(password));
    if (const std::int32_t result = ci.ContinuePrint(); result != 0)
        return makeResult(result, "ContinuePrint failed");
    Json answer = Json::object();
    if (!waitForPrinted(ci))
        answer["warnings"] = Json{{"notPrinted", true}};
    return answer;
}

} // namespace japi

namespace kkt_driver {

std::string entry(const std::string &task)
{
    using namespace japi;
    try {
        const std::lock_guard serialised(taskMutex());
        const auto &log = taskLogger();
        log->debug("Request: {}", maskTaskText(task));
        const Json parsed = parseTaskText(task);
        log->debug("parsed");
        classic_interface ci;
        const std::string type = readString(parsed, "type");
        bool connected = false;
        if (type != "configure") {
            ci.Set_ConnectionURI(storedConnectionUri());
            if (const std::int32_t result = ci.Connect(); result != 0)
                return serialize(makeResult(result, "fr connection failed"));
            connected = true;
        }
        if (type.empty())
            return serialize(makeResult(kMissingValue, "type is not defined"));
        Json answer;
        bool known = false;
        shortenedFields().clear();
        for (const auto &row : kTaskRows) {
            if (type == row.type) {
                answer = row.handler(ci, parsed);
                known = true;
                break;
            }
        }
        if (!known) {
            log->debug("Command is undefined: {}", type);
            answer = makeResult(kUnknownCommand, "uknown command");
        }
        if (connected)
            ci.Disconnect();
        if (!shortenedFields().empty() && answer.is_object() && answer.value("status", std::string()) != "failed")
            answer["warnings"]["textShortened"] = shortenedFields();
        std::string text = serialize(answer);
        log->debug("Response: {}", maskTaskText(text));
        return text;
    } catch (...) {
        try {
            return serialize(makeResult(kSystemError, "system error"));
        } catch (...) {
            return kSystemErrorText;
        }
    }
}

std::int32_t request(const char *task)
{
    auto &answer = japi::pendingAnswer();
    answer = entry(task ? std::string(task) : std::string());
    return static_cast<std::int32_t>(answer.size() + 1);
}

bool response(char *buffer)
{
    auto &answer = japi::pendingAnswer();
    if (answer.empty() || buffer == nullptr)
        return false;
    std::memcpy(buffer, answer.c_str(), answer.size() + 1);
    answer.clear();
    return true;
}

} // namespace kkt_driver
