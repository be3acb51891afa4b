#pragma once

#include <boost/url/url_view.hpp>

#include <cstdint>
#include <string>

namespace ng_tools {

// Device URIs (IoLayer::createFromURI):
//   serial://NAME or serial:PATH   ?baudrate=4800&stopbits=1|2|1.5&parity=none|even|odd|space|mark
//   tcp://HOST:PORT                (port 7778 when missing or bad)
//   ssl|tls|https://HOST:PORT      ?ca_path=FILE&cn_host=NAME&verification=skip|ignore
//                                  (https: port 443 when missing)
//   tcpfd://NUMBER                 a connected TCP socket handed over by number
//   stub, empty, or anything else  a transport that never opens
struct HostPort
{
    std::string host;
    std::uint16_t port = 0;
};

inline constexpr std::uint16_t kDefaultPort = 7778;
inline constexpr int kDefaultBaudRate = 4800;

HostPort getUriHostPort(const boost::urls::url_view &url);

} // namespace ng_tools
