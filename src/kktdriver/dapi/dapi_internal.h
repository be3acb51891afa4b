#pragma once

#include "dapi/dapi.h"
#include "ng_tools/iolayer.h"

#include <boost/json/value.hpp>
#include <boost/system/error_category.hpp>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct dapi_fr_context
{
    std::uint32_t user_password = 0;
    std::uint32_t admin_password = 0;
    std::uint32_t fs_table = 18;
    dapi_log_callback callback = nullptr;
    void *user_data = nullptr;
};

struct dapi_crpt_exchange_context
{
    struct cdn_host
    {
        std::string host;
        std::int64_t response_ms = 0;
    };

    dapi_fr_context *parent = nullptr;
    std::string token;
    std::optional<std::string> fs_serial;
    std::int64_t timeout_ms = 1500;
    std::string cdn_list_uri;
    std::chrono::steady_clock::time_point cdn_list_updated;
    int cdn_list_lifetime_hours = 6;
    std::vector<cdn_host> cdn_hosts;
    std::optional<std::string> forced_uri;
    std::unordered_map<std::string, std::shared_ptr<ng_tools::IoLayer>> connections;
    std::optional<std::string> ca_cert_path;
};

struct dapi_crpt_interpreter_context
{
    // The category of the prohibition reasons (-1 to 7); its messages are the
    // reasons' Russian texts.
    class case_of_prohibition_category : public boost::system::error_category
    {
    public:
        const char *name() const noexcept override;
        std::string message(int code) const override;
        static const char *reason_text(int code);
    };
    static const case_of_prohibition_category &category();

    boost::json::object answer;
    dapi_fr_context *parent = nullptr;
};

namespace dapi {

inline constexpr const char *kClientVersion = "0.1";
inline constexpr std::size_t kLoggedBodyCap = 1024;
inline constexpr std::size_t kMaxCheckedHosts = 16;

// One log line through the root context's callback; nothing is formatted
// when there is no callback. Arguments are data, never format text.
template <class... Args>
void log(const dapi_fr_context *root, int level, fmt::format_string<Args...> format, Args &&...args)
{
    if (!root || !root->callback)
        return;
    try {
        const std::string line = fmt::format(format, std::forward<Args>(args)...);
        root->callback(root->user_data, level, line.c_str(), line.size());
    } catch (...) {
        // A line that cannot be made is dropped; logging never fails a call.
    }
}

// Strict JSON (no comments, no trailing commas, depth at most 32).
boost::json::value parseStrict(std::string_view text, boost::system::error_code &ec);

// A configuration text for a log line: the JSON with the values of the
// secret keys masked, or only its length when it does not parse.
std::string configForLog(std::string_view text);

// At most 1 KiB of a text for a log line, with the full length when cut.
std::string clipForLog(std::string_view text);

// The default CDN-list address this library was built with (may be empty).
const char *defaultCdnListUri();

} // namespace dapi
