#include "dapi/dapi_internal.h"

#include "tarnek/factorypasswords.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <array>
#include <limits>

#ifndef TARNEK_CRPT_CDN_LIST_URL
#define TARNEK_CRPT_CDN_LIST_URL ""
#endif

namespace dapi {

namespace {

constexpr std::array<std::string_view, 3> kSecretKeys{"token", "admin_password", "user_password"};

void maskSecrets(boost::json::value &value)
{
    if (auto *object = value.if_object()) {
        for (auto &entry : *object) {
            bool secret = false;
            for (auto key : kSecretKeys)
                secret = secret || entry.key() == key;
            if (secret)
                entry.value() = "***";
            else
                maskSecrets(entry.value());
        }
    } else if (auto *array = value.if_array()) {
        for (auto &element : *array)
            maskSecrets(element);
    }
}

// An unsigned 32-bit integer under `key`, or `fallback`.
std::uint32_t uint32Key(const boost::json::object &object, std::string_view key, std::uint32_t fallback)
{
    const auto *value = object.if_contains(key);
    if (!value)
        return fallback;
    if (const auto *n = value->if_int64(); n && *n >= 0 && *n <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(*n);
    if (const auto *n = value->if_uint64(); n && *n <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(*n);
    return fallback;
}

// A non-negative integer under `key`, or `fallback`.
std::int64_t int64Key(const boost::json::object &object, std::string_view key, std::int64_t fallback,
                      std::int64_t max)
{
    const auto *value = object.if_contains(key);
    if (!value)
        return fallback;
    if (const auto *n = value->if_int64(); n && *n >= 0 && *n <= max)
        return *n;
    if (const auto *n = value->if_uint64(); n && *n <= static_cast<std::uint64_t>(max))
        return static_cast<std::int64_t>(*n);
    return fallback;
}

std::optional<std::string> stringKey(const dapi_fr_context *root, const boost::json::object &object,
                                     std::string_view key)
{
    const auto *value = object.if_contains(key);
    if (!value)
        return std::nullopt;
    if (const auto *text = value->if_string())
        return std::string(*text);
    log(root, 4, "{} value is not string, using default", key);
    return std::nullopt;
}

} // namespace

boost::json::value parseStrict(std::string_view text, boost::system::error_code &ec)
{
    boost::json::parse_options options;
    options.max_depth = 32;
    return boost::json::parse(text, ec, {}, options);
}

std::string configForLog(std::string_view text)
{
    boost::system::error_code ec;
    auto value = parseStrict(text, ec);
    if (ec)
        return fmt::format("<{} bytes, not JSON>", text.size());
    maskSecrets(value);
    return clipForLog(boost::json::serialize(value));
}

std::string clipForLog(std::string_view text)
{
    if (text.size() <= kLoggedBodyCap)
        return std::string(text);
    return fmt::format("{}... ({} bytes)", text.substr(0, kLoggedBodyCap), text.size());
}

const char *defaultCdnListUri()
{
    return TARNEK_CRPT_CDN_LIST_URL;
}

} // namespace dapi

using dapi::log;

dapi_fr_context *dapi_fr_init(const char *config, dapi_log_callback callback, void *user_data)
{
    dapi_fr_context *context = nullptr;
    dapi_fr_context logTo{};
    logTo.callback = callback;
    logTo.user_data = user_data;
    try {
        auto made = std::make_unique<dapi_fr_context>();
        const auto &passwords = tarnek::factoryPasswords();
        made->user_password = passwords.operatorPassword;
        made->admin_password = passwords.sysAdminPassword;
        if (config) {
            boost::system::error_code ec;
            const auto value = dapi::parseStrict(config, ec);
            if (!ec && value.is_object()) {
                const auto &object = value.get_object();
                made->admin_password = dapi::uint32Key(object, "admin_password", made->admin_password);
                made->user_password = dapi::uint32Key(object, "user_password", made->user_password);
                made->fs_table = dapi::uint32Key(object, "fs_table", made->fs_table);
            }
        }
        made->callback = callback;
        made->user_data = user_data;
        context = made.release();
    } catch (const std::exception &e) {
        log(&logTo, 4, "{}: unable to create api context: {}", "operator ()", e.what());
    } catch (...) {
        log(&logTo, 4, "{}: unable to create api context: {}", "operator ()", "unknown");
    }
    if (callback)
        log(&logTo, 1, "{}(config: {})", "dapi_fr_init", config ? dapi::configForLog(config) : std::string("NULL"));
    return context;
}

void dapi_fr_deinit(dapi_fr_context *context)
{
    if (!context)
        return;
    log(context, 1, "{}(context: {})", "dapi_fr_deinit", fmt::ptr(context));
    delete context;
}

dapi_crpt_exchange_context *dapi_crpt_ctx_make(dapi_fr_context *parent, const char *config, std::size_t length)
{
    if (!parent)
        return nullptr;
    constexpr const char *kName = "dapi_crpt_ctx_make";
    try {
        const std::string_view text = config ? std::string_view(config, length) : std::string_view();
        log(parent, 1, "{}(parent: {}, in: {})", kName, fmt::ptr(parent),
            config ? dapi::configForLog(text) : std::string("NULL"));
        if (!config || length == 0) {
            log(parent, 4, "{}: config is empty, you need to pass at least config with token key", kName);
            return nullptr;
        }
        boost::system::error_code ec;
        const auto value = dapi::parseStrict(text, ec);
        if (ec || !value.is_object()) {
            log(parent, 4, "unable to parse config: {}", ec ? ec.message() : std::string("not an object"));
            return nullptr;
        }
        const auto &object = value.get_object();
        const auto *token = object.if_contains("token");
        if (!token) {
            log(parent, 4, "missing token key in config");
            return nullptr;
        }
        if (!token->is_string()) {
            log(parent, 4, "token value is not string");
            return nullptr;
        }
        auto context = std::make_unique<dapi_crpt_exchange_context>();
        context->parent = parent;
        context->token = std::string(token->get_string());
        context->timeout_ms = dapi::int64Key(object, "timeout", 1500, std::numeric_limits<std::int64_t>::max());
        context->cdn_list_lifetime_hours =
            static_cast<int>(dapi::int64Key(object, "cdn_list_lifetime", 6, std::numeric_limits<int>::max()));
        context->fs_serial = dapi::stringKey(parent, object, "fs_serial");
        context->cdn_list_uri =
            dapi::stringKey(parent, object, "cdn_list_uri").value_or(std::string(dapi::defaultCdnListUri()));
        context->forced_uri = dapi::stringKey(parent, object, "force_cdn_uri");
        context->ca_cert_path = dapi::stringKey(parent, object, "ca_cert_path");
        context->cdn_list_updated = std::chrono::steady_clock::now();
        return context.release();
    } catch (const std::exception &e) {
        log(parent, 4, "{} failed: {}", kName, e.what());
    } catch (...) {
        log(parent, 4, "{} failed: {}", kName, "unknown error");
    }
    return nullptr;
}

void dapi_crpt_ctx_free(dapi_crpt_exchange_context *context)
{
    delete context;
}
