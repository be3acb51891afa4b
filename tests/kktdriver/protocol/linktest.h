#pragma once

// Helpers of the link protocol tests: protocols made from device URIs that
// name the emulator, a command with chosen data bytes, and a raw peer for
// exact bytes.

#include "hostbytes.h"
#include "loopback.h"

#include "tarnek/protocolsettings.h"
#include "tarnek/protocolv1.h"
#include "tarnek/protocolv2.h"

#include <functional>
#include <string>
#include <thread>

namespace linktest {

using kktemu::Emulator;
using kktemu::LogEntry;

inline std::string tcpUri(std::uint16_t port, const std::string &query = {})
{
    return "tcp://127.0.0.1:" + std::to_string(port) + (query.empty() ? "" : "?" + query);
}

inline std::string uriOf(const Emulator &emu, kktemu::Link link, const std::string &query = {})
{
    if (link == kktemu::Link::Tcp)
        return tcpUri(emu.port(), query);
    return "serial:" + emu.ptyPath() + "?baudrate=115200" + (query.empty() ? "" : "&" + query);
}

inline std::unique_ptr<tarnek::PrinterProtocol> protocolFor(const std::string &uri)
{
    return tarnek::getProtocolFromString(uri, tarnek::createIoFromUri(uri));
}

inline std::size_t count(const Emulator &emu, LogEntry::Kind kind)
{
    return hostbytes::countKind(emu.log(), kind);
}

// A command whose serialized data is exactly `data` (code first).
class RawCommand : public tarnek::BaseCommand
{
public:
    explicit RawCommand(std::vector<std::uint8_t> data)
        : BaseCommand(data.empty() ? 0 : data[0])
        , bytes(std::move(data))
    {
    }
    tarnek::ByteStream &serialize(tarnek::ByteStream &stream, const tarnek::ProtocolInfo *) const override
    {
        return stream.write(bytes.data(), bytes.size());
    }
    std::vector<std::uint8_t> bytes;
};

// Hexadecimal as the transports' traffic copies write it ("8F0300").
inline std::string hex(const std::vector<std::uint8_t> &bytes)
{
    return ng_tools::IoLayer::hexText(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// A TCP peer on 127.0.0.1 that accepts one connection and runs `script` on
// it on a thread of its own (joined by the destructor).
class ScriptedPeer
{
public:
    explicit ScriptedPeer(std::function<void(int fd)> script)
        : m_thread([this, script = std::move(script)] {
            int fd = m_listener.accept(5000);
            if (fd < 0)
                return;
            script(fd);
            kkttest::closeSocket(fd);
        })
    {
    }
    ~ScriptedPeer() { m_thread.join(); }
    std::uint16_t port() const { return m_listener.port(); }

private:
    kkttest::LoopbackListener m_listener;
    std::thread m_thread;
};

} // namespace linktest
