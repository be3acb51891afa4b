#include "ng_tools/asiolayer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/completion_condition.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <vector>

namespace ng_tools {

namespace {

std::vector<boost::asio::mutable_buffer> asioBuffers(ReadBuffers buffers)
{
    std::vector<boost::asio::mutable_buffer> out;
    for (auto b : buffers)
        out.emplace_back(b.data(), b.size());
    return out;
}

std::vector<boost::asio::const_buffer> asioBuffers(WriteBuffers buffers)
{
    std::vector<boost::asio::const_buffer> out;
    for (auto b : buffers)
        out.emplace_back(b.data(), b.size());
    return out;
}

template <class Buffers>
std::size_t sizeOf(const Buffers &buffers)
{
    return boost::asio::buffer_size(buffers);
}

} // namespace

template <class Stream>
ASIOLayer<Stream>::ASIOLayer(Logger logger, bool mergePartial)
    : IoLayer(std::move(logger), mergePartial, (cachedLogFlags() & kLogHexTraffic) != 0)
    , m_stream(m_io)
{
}

template <class Stream>
void ASIOLayer<Stream>::runFor(std::int64_t timeoutMs)
{
    try {
        m_io.restart();
        m_io.run_for(std::chrono::nanoseconds(std::chrono::milliseconds(timeoutMs)));
        if (m_io.stopped())
            return;
        boost::system::error_code ec;
        m_stream.cancel(ec);
        m_io.run();
        if (ec)
            m_logger->error("{}", ec.message());
    } catch (const std::exception &e) {
        m_logger->error("{}", e.what());
    }
}

template <class Stream>
template <class Start>
std::int64_t ASIOLayer<Stream>::timedTransfer(bool reading, Start start)
{
    boost::system::error_code result;
    std::size_t moved = 0;
    start([&](const boost::system::error_code &ec, std::size_t n) {
        result = ec;
        moved = n;
    });
    runFor(timeout());
    if (!result)
        return static_cast<std::int64_t>(moved);
    // The time-out cancelled it: a read keeps what came, a write counts none.
    if (result == boost::asio::error::operation_aborted)
        return reading ? static_cast<std::int64_t>(moved) : 0;
    m_logger->error("{} problem: {}", reading ? "read" : "write", result.message());
    close();
    return -1;
}

template <class Stream>
template <class Buffers>
std::int64_t ASIOLayer<Stream>::timedRead(const Buffers &buffers, std::size_t min)
{
    return timedTransfer(true, [&](auto done) {
        boost::asio::async_read(m_stream, buffers, boost::asio::transfer_at_least(min), done);
    });
}

template <class Stream>
template <class Buffers>
std::int64_t ASIOLayer<Stream>::timedWrite(const Buffers &buffers, std::size_t min)
{
    return timedTransfer(false, [&](auto done) {
        boost::asio::async_write(m_stream, buffers, boost::asio::transfer_at_least(min), done);
    });
}

template <class Stream>
std::int64_t ASIOLayer<Stream>::writeSome(WriteBuffers buffers)
{
    return timedWrite(asioBuffers(buffers), 1);
}

template <class Stream>
std::int64_t ASIOLayer<Stream>::writeRaw(const std::uint8_t *data, std::size_t size)
{
    return timedWrite(boost::asio::buffer(data, size), 1);
}

template <class Stream>
std::int64_t ASIOLayer<Stream>::readSome(ReadBuffers buffers)
{
    return timedRead(asioBuffers(buffers), 1);
}

template <class Stream>
std::int64_t ASIOLayer<Stream>::readRaw(std::uint8_t *data, std::size_t size)
{
    return timedRead(boost::asio::buffer(data, size), 1);
}

template <class Stream>
bool ASIOLayer<Stream>::writeAll(WriteBuffers buffers, std::int64_t &written)
{
    const auto asio = asioBuffers(buffers);
    const std::size_t size = sizeOf(asio);
    written = timedWrite(asio, size);
    return written == static_cast<std::int64_t>(size);
}

template <class Stream>
bool ASIOLayer<Stream>::writeAll(const std::uint8_t *data, std::size_t size, std::int64_t &written)
{
    written = timedWrite(boost::asio::buffer(data, size), size);
    return written == static_cast<std::int64_t>(size);
}

template <class Stream>
bool ASIOLayer<Stream>::readExactly(ReadBuffers buffers, std::int64_t &read)
{
    const auto asio = asioBuffers(buffers);
    const std::size_t size = sizeOf(asio);
    read = timedRead(asio, size);
    return read == static_cast<std::int64_t>(size);
}

template <class Stream>
bool ASIOLayer<Stream>::readExactly(std::uint8_t *data, std::size_t size, std::int64_t &read)
{
    read = timedRead(boost::asio::buffer(data, size), size);
    return read == static_cast<std::int64_t>(size);
}

template class ASIOLayer<boost::asio::serial_port>;
template class ASIOLayer<boost::asio::ip::tcp::socket>;

} // namespace ng_tools
