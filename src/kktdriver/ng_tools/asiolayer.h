#pragma once

#include "ng_tools/iolayer.h"

#include <boost/asio/io_context.hpp>

namespace ng_tools {

// Base of the serial and TCP transports: every transfer is an asynchronous
// operation on a private I/O context, run on the caller's thread for at most
// the I/O time-out; what is still pending then is cancelled. Instantiated for
// boost::asio::serial_port and boost::asio::ip::tcp::socket (asiolayer.cpp).
template <class Stream>
class ASIOLayer : public IoLayer
{
public:
    using IoLayer::readExactly;
    using IoLayer::writeAll;

    std::int64_t writeSome(WriteBuffers buffers) override;
    std::int64_t writeRaw(const std::uint8_t *data, std::size_t size) override;
    std::int64_t readSome(ReadBuffers buffers) override;
    std::int64_t readRaw(std::uint8_t *data, std::size_t size) override;
    bool writeAll(WriteBuffers buffers, std::int64_t &written) override;
    bool writeAll(const std::uint8_t *data, std::size_t size, std::int64_t &written) override;
    bool readExactly(ReadBuffers buffers, std::int64_t &read) override;
    bool readExactly(std::uint8_t *data, std::size_t size, std::int64_t &read) override;

protected:
    // mergePartial is chosen by the transport; hexadecimal traffic lines
    // follow log flag 0x1.
    ASIOLayer(Logger logger, bool mergePartial);

    // Runs the private context for at most timeoutMs, then cancels the
    // stream's pending operations and lets them finish.
    void runFor(std::int64_t timeoutMs);
    // Starts one operation through `start` (given its completion handler),
    // runs it for at most the time-out and judges the result.
    template <class Start>
    std::int64_t timedTransfer(bool reading, Start start);
    template <class Buffers>
    std::int64_t timedRead(const Buffers &buffers, std::size_t min);
    template <class Buffers>
    std::int64_t timedWrite(const Buffers &buffers, std::size_t min);

    boost::asio::io_context m_io;
    Stream m_stream;
};

} // namespace ng_tools
