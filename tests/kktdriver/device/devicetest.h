#pragma once

// Helpers of the device object's tests: a device object built from a URI
// that names the register emulator, and the codes of the commands the
// emulator logged.

#include "emulator.h"
#include "hostbytes.h"

#include "tarnek/velkorfiscalprinter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace devicetest {

using kktemu::Emulator;
using kktemu::Protocol;
using kktemu::Scripted;

inline std::string uriFor(const Emulator &emu, Protocol protocol, int timeoutMs = 2000)
{
    return "tcp://127.0.0.1:" + std::to_string(emu.port()) + "?" + (protocol == Protocol::V2 ? "protocol=v2&" : "") +
           "timeout=" + std::to_string(timeoutMs);
}

// A device object on the emulator, connected.
inline std::unique_ptr<tarnek::VelkorFiscalPrinter> deviceOn(const Emulator &emu, Protocol protocol,
                                                             int timeoutMs = 2000)
{
    auto context = tarnek::createFiscalPrinter(uriFor(emu, protocol, timeoutMs));
    std::unique_ptr<tarnek::VelkorFiscalPrinter> device(dynamic_cast<tarnek::VelkorFiscalPrinter *>(context.release()));
    EXPECT_TRUE(device);
    if (device)
        EXPECT_EQ(device->nativePrinter()->connect().result, 0);
    return device;
}

// The codes of the commands the emulator decoded, in order.
inline std::vector<std::uint16_t> commandCodes(const Emulator &emu)
{
    std::vector<std::uint16_t> codes;
    for (const auto &entry : emu.log()) {
        if (entry.kind == kktemu::LogEntry::Kind::Command)
            codes.push_back(entry.code);
    }
    return codes;
}

// The entries of the commands with `code`.
inline std::vector<kktemu::LogEntry> commandsOf(const Emulator &emu, std::uint16_t code)
{
    std::vector<kktemu::LogEntry> found;
    for (const auto &entry : emu.log()) {
        if (entry.kind == kktemu::LogEntry::Kind::Command && entry.code == code)
            found.push_back(entry);
    }
    return found;
}

} // namespace devicetest
