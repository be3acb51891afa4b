#pragma once

#include "ng_tools/asiolayer.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace ng_tools {

// A register or server over TCP: connects within the I/O time-out (name
// lookup included) or adopts a connected socket handed over by number.
class TcpSocketIO : public ASIOLayer<boost::asio::ip::tcp::socket>
{
public:
    TcpSocketIO(std::string host, int port);
    // Adopts socket `fd` when it is a TCP stream socket; otherwise the error
    // is logged and the transport never opens. The transport owns the socket.
    explicit TcpSocketIO(std::uint64_t fd);
    ~TcpSocketIO() override;

    bool isOpen() const override;
    bool supportsPlainTransfer() const override;
    bool openImpl() override;
    void closeImpl() override;
    bool clearReceiveBuffer() override;
    std::int64_t available() override;

    void setNoDelay(bool on);
    void setKeepAlive(bool on);

    const std::string &host() const { return m_host; }
    int port() const { return m_port; }

private:
    void closeSocket();

    std::string m_host;
    int m_port = 0;
};

} // namespace ng_tools
