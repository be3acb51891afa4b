#include "dapi/dapi_internal.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace http = boost::beast::http;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using Request = http::request<http::string_body>;

namespace dapi {

namespace {

constexpr const char *kCdnInfoTarget = "/api/v4/true-api/cdn/info";
constexpr const char *kHealthTarget = "/api/v4/true-api/cdn/health/check";
constexpr std::size_t kChunk = 4096;
constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;

error_code ioFailure()
{
    return boost::system::errc::make_error_code(boost::system::errc::io_error);
}

bool isIoFailure(const error_code &ec)
{
    return ec == boost::system::errc::io_error;
}

int resultOf(const error_code &ec)
{
    return isIoFailure(ec) ? DAPI_IO_ERROR : DAPI_OTHER_ERROR;
}

std::int64_t msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Answer
{
    int status = 0;
    std::string body;
};

// Only "https://host[:port]" with nothing else is taken from a CDN list.
bool isPlainHttpsHost(std::string_view text)
{
    const auto parsed = boost::urls::parse_uri(text);
    if (!parsed)
        return false;
    const auto &url = *parsed;
    if (url.scheme() != "https" || !url.has_authority() || url.has_userinfo() || url.encoded_host().empty() ||
        !url.encoded_path().empty() || url.has_query() || url.has_fragment())
        return false;
    if (url.has_port()) {
        const auto port = url.port();
        if (port.empty() || port.size() > 5 || url.port_number() == 0)
            return false;
    }
    return true;
}

error_code buildRequest(const dapi_crpt_exchange_context &context, http::verb method, const std::string &host,
                        const char *target, std::string body, Request &request)
{
    const auto parsed = boost::urls::parse_uri(host);
    if (!parsed)
        return parsed.error();
    request = Request(method, target, 11);
    request.set(http::field::host, parsed->host_address());
    request.set(http::field::user_agent, fmt::format("dapi_crpt_client/{}", kClientVersion));
    request.set("X-API-KEY", context.token);
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(body);
    request.prepare_payload();
    return {};
}

// The request text for the log: the API key masked, the body cut to 1 KiB.
std::string requestForLog(const Request &request)
{
    Request shown = request;
    shown.set("X-API-KEY", "***");
    shown.body().clear();
    std::ostringstream text;
    text << shown.base();
    return text.str() + clipForLog(request.body());
}

// The transport for a host address. The TLS address is built here from the
// host and port alone, with the configured CA file: nothing in an address
// can switch verification off or choose another transport.
error_code openTransport(const dapi_crpt_exchange_context &context, const std::string &host, std::int64_t timeout,
                         std::shared_ptr<ng_tools::IoLayer> &io)
{
    const auto parsed = boost::urls::parse_uri(host);
    if (!parsed)
        return parsed.error();
    if (parsed->scheme() != "https" || parsed->encoded_host().empty())
        return boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
    boost::urls::url address;
    address.set_scheme("https");
    address.set_encoded_host(parsed->encoded_host());
    if (parsed->has_port())
        address.set_port(parsed->port());
    if (context.ca_cert_path && !context.ca_cert_path->empty())
        address.params().append({"ca_path", *context.ca_cert_path});
    io = ng_tools::IoLayer::createFromURI(std::string(address.buffer()));
    io->setLogLevel(spdlog::level::info);
    io->setTimeout(timeout);
    return {};
}

class HostExchange
{
public:
    HostExchange(dapi_crpt_exchange_context &context, const std::string &host, std::int64_t timeout)
        : m_context(context)
        , m_host(host)
        , m_timeout(timeout)
    {
    }

    error_code run(const Request &request, bool useCache, Answer &answer)
    {
        if (useCache) {
            const auto found = m_context.connections.find(m_host);
            if (found != m_context.connections.end()) {
                m_io = std::move(found->second);
                m_context.connections.erase(found);
                log(m_context.parent, 0, "found cached session, trying to use it");
                m_reusing = true;
                m_io->setTimeout(m_timeout);
            }
        }
        if (!m_io) {
            if (auto ec = openTransport(m_context, m_host, m_timeout, m_io))
                return ec;
        }
        m_start = Clock::now();
        {
            std::ostringstream text;
            text << request;
            m_text = text.str();
        }
        m_logText = requestForLog(request);
        if (auto ec = send())
            return ec;
        if (auto ec = read(answer))
            return ec;
        if (useCache) {
            m_context.connections[m_host] = m_io;
            log(m_context.parent, 0, "saved session to cache for further use");
        }
        return {};
    }

private:
    error_code reopen()
    {
        m_reusing = false;
        m_io.reset();
        return openTransport(m_context, m_host, m_timeout, m_io);
    }

    error_code send()
    {
        for (;;) {
            if (!m_io->open())
                return ioFailure();
            std::int64_t written = 0;
            if (m_io->writeAll(reinterpret_cast<const std::uint8_t *>(m_text.data()), m_text.size(), written)) {
                log(m_context.parent, 0, ">>>>>>>>>>>>>>>>SEND>>>>>>>>>>>>>>>>\n{}", m_logText);
                return {};
            }
            if (!m_reusing)
                return ioFailure();
            log(m_context.parent, 3, "cached session write failed, reconnecting");
            if (auto ec = reopen())
                return ec;
        }
    }

    // Feeds the bytes not yet consumed; an incomplete status line or header
    // block stays in m_pending until more bytes arrive.
    error_code feed(http::response_parser<http::string_body> &parser)
    {
        while (!m_pending.empty() && !parser.is_done()) {
            error_code ec;
            const std::size_t used = parser.put(boost::asio::buffer(m_pending), ec);
            m_pending.erase(0, used);
            if (ec == http::error::need_more)
                return {};
            if (ec)
                return ec;
            if (used == 0)
                return {};
        }
        return {};
    }

    error_code read(Answer &answer)
    {
        http::response_parser<http::string_body> parser;
        parser.eager(true);
        parser.body_limit(kBodyLimit);
        std::uint8_t chunk[kChunk];
        std::size_t received = 0;
        while (!parser.is_done()) {
            const std::int64_t left = m_timeout - msSince(m_start);
            if (left <= 0 && received > 0)
                return ioFailure(); // time ran out on an incomplete answer
            m_io->setTimeout(std::max<std::int64_t>(left, 0));
            const std::int64_t n = m_io->read(chunk, sizeof chunk);
            if (n > 0) {
                const std::string_view bytes(reinterpret_cast<const char *>(chunk), static_cast<std::size_t>(n));
                log(m_context.parent, 0, "<<<<<<<<<<<<<<<<RECV<<<<<<<<<<<<<<<<\n{}", clipForLog(bytes));
                received += static_cast<std::size_t>(n);
                m_pending.append(bytes);
                if (auto ec = feed(parser))
                    return ec;
                continue;
            }
            if (received == 0) {
                if (!m_reusing)
                    return ioFailure();
                log(m_context.parent, 3, "cached session read failed, reconnecting");
                if (auto ec = reopen())
                    return ec;
                if (auto ec = send())
                    return ec;
                continue;
            }
            if (parser.is_header_done() && !parser.content_length() && !parser.chunked()) {
                error_code ec;
                parser.put_eof(ec);
                if (ec)
                    return ec;
                break;
            }
            if (msSince(m_start) >= m_timeout)
                return ioFailure();
            return http::error::partial_message;
        }
        m_io->setTimeout(m_timeout);
        auto message = parser.release();
        answer.status = static_cast<int>(message.result_int());
        answer.body = std::move(message.body());
        return {};
    }

    dapi_crpt_exchange_context &m_context;
    const std::string &m_host;
    std::int64_t m_timeout;
    std::shared_ptr<ng_tools::IoLayer> m_io;
    bool m_reusing = false;
    Clock::time_point m_start;
    std::string m_text;
    std::string m_logText;
    std::string m_pending;
};

error_code exchangeWithHost(dapi_crpt_exchange_context &context, const std::string &host, const Request &request,
                            std::int64_t timeout, bool useCache, Answer &answer)
{
    return HostExchange(context, host, timeout).run(request, useCache, answer);
}

const boost::json::object &expectObject(const boost::json::value &value, const char *what)
{
    if (!value.is_object())
        throw std::runtime_error(fmt::format("{} is not a JSON object", what));
    return value.get_object();
}

std::int64_t expectCode(const boost::json::object &object, const char *what)
{
    const auto *code = object.if_contains("code");
    if (!code || !code->is_int64())
        throw std::runtime_error(fmt::format("{} has no integer code", what));
    return code->get_int64();
}

boost::json::value parseAnswer(const std::string &body, const char *what)
{
    error_code ec;
    auto value = parseStrict(body, ec);
    if (ec)
        throw std::runtime_error(fmt::format("{} is not JSON ({} bytes): {}", what, body.size(), ec.message()));
    return value;
}

error_code updateCdnList(dapi_crpt_exchange_context &context,
                         std::vector<dapi_crpt_exchange_context::cdn_host> &list)
{
    constexpr const char *kName = "update_cdn_list";
    Request request;
    if (auto ec = buildRequest(context, http::verb::get, context.cdn_list_uri, kCdnInfoTarget, {}, request))
        return ec;
    Answer answer;
    if (auto ec = exchangeWithHost(context, context.cdn_list_uri, request, context.timeout_ms, false, answer))
        return ec;
    if (answer.status != 200) {
        log(context.parent, 4, "{}: unable to get cdn list, status code: {}", kName, answer.status);
        return ioFailure();
    }
    const auto value = parseAnswer(answer.body, "cdn list answer");
    log(context.parent, 1, "{}: {}", kName, clipForLog(answer.body));
    const auto &object = expectObject(value, "cdn list answer");
    if (expectCode(object, "cdn list answer") != 0)
        return ioFailure();
    const auto *hosts = object.if_contains("hosts");
    if (!hosts || !hosts->is_array())
        throw std::runtime_error("cdn list answer has no hosts array");
    std::vector<std::string> addresses;
    for (const auto &element : hosts->get_array()) {
        const auto &entry = expectObject(element, "cdn list entry");
        const auto *host = entry.if_contains("host");
        if (!host || !host->is_string())
            throw std::runtime_error("cdn list entry has no host string");
        const std::string address(host->get_string());
        if (!isPlainHttpsHost(address)) {
            log(context.parent, 3, "{}: skipped a listed host that is not https://host[:port] ({} bytes)", kName,
                address.size());
            continue;
        }
        if (addresses.size() == kMaxCheckedHosts) {
            log(context.parent, 3, "{}: only the first {} hosts are checked", kName, kMaxCheckedHosts);
            break;
        }
        addresses.push_back(address);
    }
    for (const auto &address : addresses) {
        dapi_crpt_exchange_context::cdn_host entry{address, context.timeout_ms};
        Request check;
        if (auto ec = buildRequest(context, http::verb::get, address, kHealthTarget, {}, check))
            return ec;
        const auto start = Clock::now();
        Answer health;
        const auto ec = exchangeWithHost(context, address, check, context.timeout_ms, false, health);
        if (!ec && health.status == 200) {
            const auto healthValue = parseAnswer(health.body, "health check answer");
            if (expectCode(expectObject(healthValue, "health check answer"), "health check answer") == 0)
                entry.response_ms = msSince(start);
        }
        list.push_back(std::move(entry));
    }
    return {};
}

error_code currentHost(dapi_crpt_exchange_context &context, std::string &host)
{
    if (context.forced_uri) {
        host = *context.forced_uri;
        return {};
    }
    const auto lifetime = std::chrono::hours(context.cdn_list_lifetime_hours);
    const bool stale = context.cdn_hosts.empty() || Clock::now() - context.cdn_list_updated > lifetime;
    if (stale) {
        log(context.parent, 2, "CDN list empty or received more than {} hours ago, updating...",
            context.cdn_list_lifetime_hours);
        std::vector<dapi_crpt_exchange_context::cdn_host> list;
        const auto ec = updateCdnList(context, list);
        if (ec || list.empty())
            return ioFailure();
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &a, const auto &b) { return a.response_ms < b.response_ms; });
        log(context.parent, 2, "CDN list updated: got {} CDNs, best one \"{}\" with response time {}ms", list.size(),
            list.front().host, list.front().response_ms);
        context.cdn_hosts = std::move(list);
        context.cdn_list_updated = Clock::now();
    }
    host = context.cdn_hosts.front().host;
    return {};
}

} // namespace

} // namespace dapi

int dapi_crpt_exchange(dapi_crpt_exchange_context *context, const char *target, const char *body,
                       std::size_t body_length, char *answer, std::size_t answer_size, std::size_t *answer_length,
                       int *http_status, const std::uint64_t *timeout_ms)
{
    if (!context || !target || !answer)
        return DAPI_INVALID_ARGUMENT;
    const std::int64_t timeout =
        timeout_ms ? static_cast<std::int64_t>(std::min<std::uint64_t>(*timeout_ms, INT64_MAX)) : context->timeout_ms;
    constexpr const char *kName = "dapi_crpt_exchange";
    try {
        std::string host;
        if (auto ec = dapi::currentHost(*context, host))
            return dapi::resultOf(ec);
        Request request;
        if (auto ec = dapi::buildRequest(*context, http::verb::post, host, target,
                                         body ? std::string(body, body_length) : std::string(), request))
            return dapi::resultOf(ec);
        dapi::Answer result;
        if (auto ec = dapi::exchangeWithHost(*context, host, request, timeout, true, result))
            return dapi::resultOf(ec);
        const std::size_t copied = std::min(answer_size, result.body.size());
        std::copy_n(result.body.data(), copied, answer);
        if (http_status)
            *http_status = result.status;
        if (answer_length)
            *answer_length = copied;
        return DAPI_OK;
    } catch (const boost::system::system_error &e) {
        dapi::log(context->parent, 4, "{} failed: {}", kName, e.what());
        return dapi::resultOf(e.code());
    } catch (const std::exception &e) {
        dapi::log(context->parent, 4, "{} failed: {}", kName, e.what());
    } catch (...) {
        dapi::log(context->parent, 4, "{} failed: {}", kName, "unknown error");
    }
    return DAPI_OTHER_ERROR;
}
