#pragma once

#include "tarnek/protocol.h"

#include <boost/url/url_view.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// The link protocol's settings from the device URI, and the small URI
// helpers of the classic interface. Query keys: protocol ("v2" selects
// version 2), timeout, settle_timeout (milliseconds, default 10000: how long
// a register that stopped answering after a command is read again before
// that command's outcome is given up as unknown; the reads are spaced by
// timeout), and for version 1 ack_timeout, enq_mode ("1..." is enforced)
// and plain_transfer (auto, force/on, anything else off).
namespace tarnek {

class ProtocolV1;

inline constexpr std::uint16_t kDefaultUriPort = 7778;
inline constexpr std::int64_t kDefaultProtocolTimeout = 15000;
inline constexpr const char *kDefaultUriHost = "127.0.0.1";

std::unique_ptr<ng_tools::IoLayer> createIoFromUri(const std::string &uri);
// Version 1 or 2 over `io` (always consumed), configured from the URI.
std::unique_ptr<PrinterProtocol> getProtocolFromString(const std::string &uri, std::unique_ptr<ng_tools::IoLayer> io);

std::int64_t getTimeout(const boost::urls::url_view &url);
std::int64_t getACKTimeout(const boost::urls::url_view &url, std::int64_t fallback);
std::int64_t getSettleTimeout(const boost::urls::url_view &url);
int getCheckStateType(const boost::urls::url_view &url);
void applyUriSettings(ProtocolV1 &protocol, const boost::urls::url_view &url);

std::string getUriScheme(const std::string &uri);
std::pair<std::string, std::uint16_t> getUriHostPort(const std::string &uri);
std::string getUriHostOrPath(const std::string &uri);
std::string getUriQueryParam(const std::string &uri, const std::string &key);
bool isConnectUriValid(const std::string &uri);

} // namespace tarnek
