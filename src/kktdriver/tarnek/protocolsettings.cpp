#include "tarnek/protocolsettings.h"

#include "ng_tools/numparse.h"
#include "tarnek/messages.h"
#include "tarnek/protocolv1.h"
#include "tarnek/protocolv2.h"

#include <boost/url/parse.hpp>

namespace tarnek {

namespace {

// A parser logger, at debug level only under log flag 0x10.
ng_tools::Logger parserLogger(const char *name)
{
    auto logger = ng_tools::getLogger(name);
    ng_tools::setParserLevel(logger);
    return logger;
}

// The decoded value of the first parameter named `key`; empty when there is
// none or it has no "=".
std::string queryValue(const boost::urls::url_view &url, std::string_view key)
{
    for (const auto &param : url.params()) {
        if (param.key == key)
            return param.has_value ? std::string(param.value) : std::string();
    }
    return {};
}

} // namespace

std::unique_ptr<ng_tools::IoLayer> createIoFromUri(const std::string &uri)
{
    return ng_tools::IoLayer::createFromURI(uri);
}

std::int64_t getTimeout(const boost::urls::url_view &url)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getTimeout");
    ng_tools::setParserLevel(logger);
    if (!url.has_query())
        return kDefaultProtocolTimeout;
    try {
        // A 32-bit unsigned number of milliseconds, never negative.
        const auto value = static_cast<std::int64_t>(ng_tools::stoul32(queryValue(url, "timeout")));
        logger->info("timeout: {}", value);
        return value;
    } catch (const std::exception &) {
        const int language = currentLanguage();
        logger->error(formatConfigMessage(6, language, "???"));
        logger->error(formatConfigMessage(4, language, static_cast<unsigned>(kDefaultProtocolTimeout)));
        return kDefaultProtocolTimeout;
    }
}

std::int64_t getACKTimeout(const boost::urls::url_view &url, std::int64_t fallback)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getACKTimeout");
    ng_tools::setParserLevel(logger);
    if (!url.has_query())
        return fallback;
    const std::string text = queryValue(url, "ack_timeout");
    if (text.empty())
        return fallback;
    try {
        const auto value = static_cast<std::int64_t>(ng_tools::stoul32(text));
        logger->info("ack_timeout: {}", value);
        return value;
    } catch (const std::exception &) {
        logger->error("invalid ack_timeout value");
        return fallback;
    }
}

std::int64_t getSettleTimeout(const boost::urls::url_view &url)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getSettleTimeout");
    ng_tools::setParserLevel(logger);
    if (!url.has_query())
        return kDefaultSettleTimeout;
    const std::string text = queryValue(url, "settle_timeout");
    if (text.empty())
        return kDefaultSettleTimeout;
    try {
        const auto value = static_cast<std::int64_t>(ng_tools::stoul32(text));
        logger->info("settle_timeout: {}", value);
        return value;
    } catch (const std::exception &) {
        logger->error("invalid settle_timeout value, using default: {}", kDefaultSettleTimeout);
        return kDefaultSettleTimeout;
    }
}

int getCheckStateType(const boost::urls::url_view &url)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getCheckStateType");
    ng_tools::setParserLevel(logger);
    if (!url.has_query())
        return ProtocolV1::EnqAuto;
    const std::string text = queryValue(url, "enq_mode");
    const int mode = !text.empty() && text[0] == '1' ? ProtocolV1::EnqEnforced : ProtocolV1::EnqAuto;
    logger->info("enq_mode: {}", mode == ProtocolV1::EnqEnforced ? "enforced" : "auto");
    return mode;
}

void applyUriSettings(ProtocolV1 &protocol, const boost::urls::url_view &url)
{
    protocol.setTimeout(getTimeout(url));
    protocol.setEnqMode(getCheckStateType(url));
    protocol.setAckTimeout(getACKTimeout(url, protocol.timeout()));
    protocol.setSettleTimeout(getSettleTimeout(url));
    const std::string plain = queryValue(url, "plain_transfer");
    if (plain == "auto") {
        protocol.setPlainTransferWanted(true);
    } else if (plain == "force" || plain == "on") {
        protocol.setPlainTransferWanted(false);
        protocol.setPlainTransferForced(true);
    } else {
        protocol.setPlainTransferWanted(false);
        protocol.setPlainTransferForced(false);
    }
}

std::unique_ptr<PrinterProtocol> getProtocolFromString(const std::string &uri, std::unique_ptr<ng_tools::IoLayer> io)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getProtocolFromString");
    ng_tools::setParserLevel(logger);
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed) {
        logger->info("fallback to protocol v1");
        return std::make_unique<ProtocolV1>(std::move(io));
    }
    const boost::urls::url_view url = *parsed;
    if (!queryValue(url, "byte_timeout").empty())
        logger->warn("byte_timeout deprecated, only timeout used");
    if (queryValue(url, "protocol") == "v2") {
        logger->info("protocol v2");
        auto protocol = std::make_unique<ProtocolV2>(std::move(io));
        protocol->setTimeout(getTimeout(url));
        protocol->setSettleTimeout(getSettleTimeout(url));
        return protocol;
    }
    logger->info("protocol v1");
    auto protocol = std::make_unique<ProtocolV1>(std::move(io));
    applyUriSettings(*protocol, url);
    return protocol;
}

std::string getUriScheme(const std::string &uri)
{
    const auto parsed = boost::urls::parse_uri(uri);
    return parsed ? std::string(parsed->scheme()) : std::string();
}

std::pair<std::string, std::uint16_t> getUriHostPort(const std::string &uri)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::getUriHostPort");
    ng_tools::setParserLevel(logger);
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed)
        return {kDefaultUriHost, kDefaultUriPort};
    std::pair<std::string, std::uint16_t> result{parsed->host(), kDefaultUriPort};
    std::uint32_t value = 0;
    std::size_t digits = 0;
    if (parsed->has_port()) {
        for (char c : parsed->port()) {
            if (c < '0' || c > '9' || value > 65535)
                break;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            ++digits;
        }
    }
    if (digits == 0 || value > 65535)
        logger->error("Empty/bad port value. Using default `{}`", kDefaultUriPort);
    else
        result.second = static_cast<std::uint16_t>(value);
    return result;
}

std::string getUriHostOrPath(const std::string &uri)
{
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed)
        return {};
    if (parsed->has_authority() && !parsed->host().empty())
        return parsed->host();
    return parsed->path();
}

std::string getUriQueryParam(const std::string &uri, const std::string &key)
{
    const auto parsed = boost::urls::parse_uri(uri);
    return parsed ? queryValue(*parsed, key) : std::string();
}

bool isConnectUriValid(const std::string &uri)
{
    static const ng_tools::Logger logger = parserLogger("tarnek::isConnectUriValid");
    ng_tools::setParserLevel(logger);
    const bool valid = static_cast<bool>(boost::urls::parse_uri(uri));
    logger->info(valid ? "io_url looks good" : "io_url looks bad");
    return valid;
}

} // namespace tarnek
