#include "ng_tools/iofactory.h"

#include "ng_tools/iolayer.h"
#include "ng_tools/numparse.h"
#include "ng_tools/serialio.h"
#include "ng_tools/sslsocketio.h"
#include "ng_tools/stubiolayer.h"
#include "ng_tools/tcpsocketio.h"

#include <boost/url/parse.hpp>

#include <climits>

namespace ng_tools {

namespace {

// The decoded value of the first query parameter named `key` (exact match),
// empty when there is none.
std::string queryValue(const boost::urls::url_view &url, std::string_view key)
{
    for (const auto &param : url.params()) {
        if (param.key == key)
            return param.has_value ? std::string(param.value) : std::string();
    }
    return {};
}

std::string hostOrPath(const boost::urls::url_view &url)
{
    if (url.has_authority()) {
        std::string host = url.host();
        if (!host.empty())
            return host;
    }
    return url.path();
}

int stopBitsCode(const std::string &text, const Logger &logger)
{
    if (text.empty() || text == "1" || text == "one")
        return SerialIO::OneStop;
    if (text == "2" || text == "two")
        return SerialIO::TwoStop;
    if (text == "1.5" || text == "one-half")
        return SerialIO::OneAndHalfStop;
    logger->error("Bad stopbits `{}`", text);
    logger->error("Using default `{}`", "one");
    return SerialIO::OneStop;
}

int parityCode(const std::string &text, const Logger &logger)
{
    if (text.empty() || text == "none")
        return SerialIO::NoParity;
    if (text == "even")
        return SerialIO::EvenParity;
    if (text == "odd")
        return SerialIO::OddParity;
    if (text == "space")
        return SerialIO::SpaceParity;
    if (text == "mark")
        return SerialIO::MarkParity;
    logger->error("Bad parity `{}`", text);
    logger->error("Using default `{}`", "none");
    return SerialIO::NoParity;
}

int baudRate(const std::string &text, const Logger &logger)
{
    if (text.empty()) {
        logger->warn("Empty baudrate, using default: {} ", kDefaultBaudRate);
        return kDefaultBaudRate;
    }
    try {
        return static_cast<int>(parseUnsigned(text, INT_MAX, "stoul"));
    } catch (const std::exception &) {
        logger->error("Empty/bad baudrate `{}`", text);
        logger->warn("Using default `{}`", kDefaultBaudRate);
        return kDefaultBaudRate;
    }
}

} // namespace

HostPort getUriHostPort(const boost::urls::url_view &url)
{
    static const Logger logger = getLogger("`anonymous-namespace'::getUriHostPort");
    setParserLevel(logger);
    HostPort result;
    result.host = url.host_type() == boost::urls::host_type::ipv6 ? url.host_ipv6_address().to_string() : url.host();
    if (url.has_port()) {
        const std::string_view digits = url.port();
        std::uint32_t value = 0;
        std::size_t count = 0;
        for (char c : digits) {
            if (c < '0' || c > '9' || value > 65535)
                break;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            ++count;
        }
        if (count == 0 || value > 65535) {
            logger->error("Empty/bad port value. Using default `{}`", kDefaultPort);
            result.port = kDefaultPort;
        } else {
            result.port = static_cast<std::uint16_t>(value);
        }
    } else if (url.scheme() == "https") {
        result.port = 443;
    } else {
        logger->error("Empty/bad port value. Using default `{}`", kDefaultPort);
        result.port = kDefaultPort;
    }
    return result;
}

std::unique_ptr<IoLayer> IoLayer::createFromURI(const std::string &uri)
{
    static const Logger logger = getLogger("ng_tools::IoLayer::createFromURI");
    setParserLevel(logger);
    if (uri.empty() || uri == "stub")
        return std::make_unique<StubIoLayer>();
    const auto parsed = boost::urls::parse_uri(uri);
    if (!parsed) {
        logger->error("io_url looks bad: {}", uri);
        return std::make_unique<StubIoLayer>();
    }
    const boost::urls::url_view url = *parsed;
    logger->debug("io_url looks good: {}", uri);
    const std::string target = hostOrPath(url);
    const std::string_view scheme = url.scheme();

    if (scheme == "serial") {
        const int baud = baudRate(queryValue(url, "baudrate"), logger);
        const int stopBits = stopBitsCode(queryValue(url, "stopbits"), logger);
        const int parity = parityCode(queryValue(url, "parity"), logger);
        return std::make_unique<SerialIO>(target, baud, 8, stopBits, parity, SerialIO::NoFlowControl);
    }
    if (scheme == "tcp") {
        const HostPort hp = getUriHostPort(url);
        return std::make_unique<TcpSocketIO>(hp.host, hp.port);
    }
    if (scheme == "ssl" || scheme == "tls" || scheme == "https") {
        const HostPort hp = getUriHostPort(url);
        const std::string verification = queryValue(url, "verification");
        const bool verify = !(verification == "skip" || verification == "ignore");
        return std::make_unique<SslSocketIO>(hp.host, hp.port, queryValue(url, "ca_path"), verify,
                                             queryValue(url, "cn_host"));
    }
    if (scheme == "tcpfd")
        return std::make_unique<TcpSocketIO>(stoull64(target));
    logger->error("invalid uri scheme: {}, returning stub iolayer", scheme);
    return std::make_unique<StubIoLayer>();
}

} // namespace ng_tools
