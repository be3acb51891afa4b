#include "dapi/dapi_internal.h"

#include <algorithm>
#include <ctime>

namespace {

using boost::json::object;
using boost::json::value;

constexpr std::string_view kPriceAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"%&'*+-./_,:;=<>?";
static_assert(kPriceAlphabet.size() == 80);

constexpr std::size_t kMinPriceCodeLength = 29;
constexpr std::size_t kPriceOffset = 21;
constexpr std::size_t kPriceDigits = 4;

class Judge
{
public:
    Judge(const dapi_crpt_interpreter_context &context, std::string_view code, std::int64_t price)
        : m_context(context)
        , m_code(code)
        , m_price(price)
    {
    }

    int verdict() const
    {
        const auto *codes = m_context.answer.if_contains("codes");
        if (!codes || !codes->is_array()) {
            dapi::log(m_context.parent, 3, "wrong codes key");
            return -1;
        }
        const object *entry = nullptr;
        for (const auto &element : codes->get_array()) {
            const auto *candidate = element.if_object();
            if (!candidate)
                continue;
            const auto *cis = candidate->if_contains("cis");
            if (cis && cis->is_string() && std::string_view(cis->get_string()) == m_code) {
                entry = candidate;
                break;
            }
        }
        if (!entry)
            return -1;
        return judge(*entry);
    }

private:
    enum class Flag { Absent, False, True };

    Flag flag(const object &entry, std::string_view key) const
    {
        const auto *v = entry.if_contains(key);
        if (!v || !v->is_bool()) {
            dapi::log(m_context.parent, 3, "'{}' key not valid for code: {}", key, m_code);
            return Flag::Absent;
        }
        return v->get_bool() ? Flag::True : Flag::False;
    }

    static bool holdsGroup(const boost::json::array &groups, std::int64_t group)
    {
        return std::any_of(groups.begin(), groups.end(), [group](const value &v) {
            return (v.is_int64() && v.get_int64() == group) || (v.is_uint64() && v.get_uint64() == std::uint64_t(group));
        });
    }

    int judge(const object &entry) const
    {
        const Flag found = flag(entry, "found");
        const Flag utilised = flag(entry, "utilised");
        if (found == Flag::Absent)
            return -1;
        if (found == Flag::False)
            return 1;
        if (utilised == Flag::Absent)
            return -1;
        if (utilised == Flag::False)
            return 1;
        const Flag verified = flag(entry, "verified");
        if (verified == Flag::Absent)
            return -1;
        if (verified == Flag::False)
            return 2;
        const Flag sold = flag(entry, "sold");
        if (sold == Flag::Absent)
            return -1;
        if (sold == Flag::True)
            return 3;
        if (flag(entry, "isBlocked") == Flag::True)
            return 4;
        const auto *groupsValue = entry.if_contains("groupIds");
        if (!groupsValue || !groupsValue->is_array()) {
            dapi::log(m_context.parent, 3, "'{}' key not valid for code: {}", "groupIds", m_code);
            return -1;
        }
        const auto &groups = groupsValue->get_array();
        const Flag realizable = flag(entry, "realizable");
        if (realizable == Flag::Absent)
            return -1;
        const bool group3 = holdsGroup(groups, 3);
        if (group3) {
            const bool grayZone = flag(entry, "grayZone") == Flag::True;
            if (realizable == Flag::False && !grayZone)
                return 5;
        }
        if (holdsGroup(groups, 8) || holdsGroup(groups, 13) || holdsGroup(groups, 15)) {
            const auto *expire = entry.if_contains("expireDate");
            if (!expire || !expire->is_string()) {
                dapi::log(m_context.parent, 3, "'{}' key not valid for code, ignore expire date check: {}",
                          "expireDate", m_code);
                return 0;
            }
            if (expired(expire->get_string()))
                return 6;
        }
        if (group3) {
            std::int64_t minimal = 0;
            if (!minimalRetailPrice(minimal)) {
                dapi::log(m_context.parent, 3, "{}: unable to get minimal retail price from barcode: {}",
                          "is_allowed_for_sale", m_code);
                return -1;
            }
            if (m_price != minimal)
                return 7;
        }
        return 0;
    }

    // The current UTC time as "YYYY-MM-DDTHH:MM:SS.000Z" compared with the
    // first 20 characters of the expiry text.
    static bool expired(std::string_view expireDate)
    {
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[64];
        const std::size_t length = std::strftime(text, sizeof text, "%FT%T.000Z", &utc);
        const std::string_view current = std::string_view(text, length).substr(0, 20);
        return current > expireDate.substr(0, 20);
    }

    bool minimalRetailPrice(std::int64_t &result) const
    {
        if (m_code.size() < kMinPriceCodeLength)
            return false;
        result = 0;
        for (char c : m_code.substr(kPriceOffset, kPriceDigits)) {
            const auto digit = kPriceAlphabet.find(c);
            if (digit == std::string_view::npos)
                return false;
            result = result * 80 + static_cast<std::int64_t>(digit);
        }
        return true;
    }

    const dapi_crpt_interpreter_context &m_context;
    std::string_view m_code;
    std::int64_t m_price;
};

} // namespace

const char *dapi_crpt_interpreter_context::case_of_prohibition_category::name() const noexcept
{
    return "case_of_prohibition_error_category";
}

std::string dapi_crpt_interpreter_context::case_of_prohibition_category::message(int code) const
{
    return reason_text(code);
}

const char *dapi_crpt_interpreter_context::case_of_prohibition_category::reason_text(int code)
{
    switch (code) {
    case -1:
        return "Нет такого кода";
    case 0:
        return "Кк";
    case 1:
        return "Продажа товара, сведения о маркировке средствами идентификации которого отсутствуют в "
               "информационной системе мониторинга";
    case 2:
        return "Продажа товара с кодом проверки, который не соответствует характеристикам, в том числе структуре "
               "и формату,установленным правиламимаркировки отдельных видовтоваров, в отношении которыхвведена "
               "обязательная маркировка, и(или) требованиям к егоформированию и (или) нанесению,установленным "
               "указаннымиправилами маркировки";
    case 3:
        return "Продажа товара, который на момент проверки выведен из оборота (по статусу кода идентификации в "
               "информационной системе мониторинга)";
    case 4:
        return " Продажа товара, заблокированного или приостановленного для реализации по решению органов "
               "власти, принятых в пределах установленных полномочий (по статусу кода идентификации в "
               "информационной системемониторинга)";
    case 5:
        return "Продажа товара при отсутствии в информационной системе мониторинга сведений о его вводе в оборот "
               "(за исключением случаев, когда потребительская или групповая упаковка относится квременно не "
               "прослеживаемой)";
    case 6:
        return "Продажа товара с истекшим сроком годности";
    case 7:
        return "Продажа товара по цене ниже или выше максимальной розничной цены";
    default:
        return "Неизвестная причина";
    }
}

const dapi_crpt_interpreter_context::case_of_prohibition_category &dapi_crpt_interpreter_context::category()
{
    static const case_of_prohibition_category instance;
    return instance;
}

dapi_crpt_interpreter_context *dapi_crpt_interpreter_ctx_make(dapi_fr_context *parent, const char *text,
                                                              std::size_t length)
{
    if (!parent)
        return nullptr;
    constexpr const char *kName = "dapi_crpt_interpreter_ctx_make";
    try {
        if (!text || length == 0) {
            dapi::log(parent, 4, "{} invalid json: {}", kName, boost::system::error_code().message());
            return nullptr;
        }
        boost::system::error_code ec;
        auto parsed = dapi::parseStrict(std::string_view(text, length), ec);
        if (ec) {
            dapi::log(parent, 4, "{} invalid json: {}", kName, ec.message());
            return nullptr;
        }
        if (!parsed.is_object()) {
            dapi::log(parent, 4, "{} json is not an object", kName);
            return nullptr;
        }
        auto context = std::make_unique<dapi_crpt_interpreter_context>();
        context->answer = std::move(parsed.get_object());
        context->parent = parent;
        const auto *code = context->answer.if_contains("code");
        if (code && code->is_int64() && code->get_int64() == 0)
            return context.release();
        const auto *description = context->answer.if_contains("description");
        if (description && description->is_string())
            dapi::log(parent, 4, "{} json is not valid: {}", kName, dapi::clipForLog(description->get_string()));
        else
            dapi::log(parent, 4, "{} answer code bad", kName);
    } catch (const std::exception &e) {
        dapi::log(parent, 4, "{} failed: {}", kName, e.what());
    } catch (...) {
        dapi::log(parent, 4, "{} failed: {}", kName, "unknown error");
    }
    return nullptr;
}

void dapi_crpt_interpreter_ctx_free(dapi_crpt_interpreter_context *context)
{
    delete context;
}

int dapi_crpt_interpreter_check_code(dapi_crpt_interpreter_context *context, const char *code,
                                     std::size_t code_length, std::int64_t price, std::int64_t *reason)
{
    const std::string_view text = code ? std::string_view(code, code_length) : std::string_view();
    const int verdict = Judge(*context, text, price).verdict();
    const boost::system::error_code result(verdict, dapi_crpt_interpreter_context::category());
    *reason = result.value();
    return 0;
}
