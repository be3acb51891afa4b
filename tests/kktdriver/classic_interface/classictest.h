#pragma once

// A classic interface connected to the register emulator over TCP, and
// readers of the commands the emulator logged.

#include "emulator.h"
#include "hostbytes.h"
#include "logcapture.h"

#include "classic_interface/classic_interface.h"
#include "classic_interface/impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace classictest {

using kktemu::Bytes;
using kktemu::LogEntry;

inline std::string uriOf(const kktemu::Emulator &emu, kktemu::Protocol protocol)
{
    return "tcp://127.0.0.1:" + std::to_string(emu.port()) + "?timeout=2000" +
           (protocol == kktemu::Protocol::V2 ? "&protocol=v2" : "");
}

class Connected : public testing::Test
{
protected:
    // Connects a fresh classic interface after `prepare` changed the
    // emulator's state (the model is read once per connection).
    void connect(const std::function<void(kktemu::State &)> &prepare = {},
                 kktemu::Protocol protocol = kktemu::Protocol::V1)
    {
        emu = std::make_unique<kktemu::Emulator>(hostbytes::options(protocol));
        if (prepare)
            emu->update(prepare);
        ci = std::make_unique<kkt_driver::classic_interface>();
        ci->Set_ConnectionURI(uriOf(*emu, protocol));
        ASSERT_EQ(ci->Connect(), 0) << impl().ResultCodeDescription.get();
        emu->clearLog();
    }

    kkt_driver::classic_interface::Impl &impl() { return ci->impl(); }

    // The commands logged since the connection, in order.
    std::vector<LogEntry> commands() const
    {
        std::vector<LogEntry> out;
        for (const auto &e : emu->log())
            if (e.kind == LogEntry::Kind::Command)
                out.push_back(e);
        return out;
    }
    std::vector<std::uint16_t> codes() const
    {
        std::vector<std::uint16_t> out;
        for (const auto &e : commands())
            out.push_back(e.code);
        return out;
    }
    // The last logged command with `code`.
    LogEntry last(std::uint16_t code) const
    {
        const auto all = commands();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->code == code)
                return *it;
        ADD_FAILURE() << "no command " << std::hex << code;
        return {};
    }
    // The logged commands with `code`.
    std::vector<LogEntry> all(std::uint16_t code) const
    {
        std::vector<LogEntry> out;
        for (const auto &e : commands())
            if (e.code == code)
                out.push_back(e);
        return out;
    }
    // The bytes a command carried after its code (without the password).
    static Bytes payload(const LogEntry &e)
    {
        const std::size_t codeLength = e.code > 0xFF ? 2 : 1;
        return e.bytes.size() > codeLength ? Bytes(e.bytes.begin() + codeLength, e.bytes.end()) : Bytes{};
    }

    std::unique_ptr<kktemu::Emulator> emu;
    std::unique_ptr<kkt_driver::classic_interface> ci;
};

} // namespace classictest
