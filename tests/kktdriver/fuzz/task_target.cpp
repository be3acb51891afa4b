#include "targets.h"

#include "emulator.h"

#include "json_tasks/japi.h"

#include <memory>
#include <string>

namespace kktfuzz {

namespace {

// The register every task talks to, configured once.
kktemu::Emulator &taskEmulator()
{
    static const std::unique_ptr<kktemu::Emulator> emulator = [] {
        kktemu::Options options;
        options.protocol = kktemu::Protocol::V1;
        auto emu = std::make_unique<kktemu::Emulator>(options);
        const std::string uri = "tcp://127.0.0.1:" + std::to_string(emu->port()) + "?timeout=2000";
        const std::string answer = kkt_driver::entry(R"({"type":"configure","uri":")" + uri + R"("})");
        check(answer == R"({"status":"completed","uri":")" + uri + R"("})", "the emulator is configured");
        return emu;
    }();
    return *emulator;
}

// A task that would choose another register (or search for one) is left out.
bool choosesARegister(const std::string &text)
{
    const japi::Json task = japi::Json::parse(text, nullptr, false);
    if (!task.is_object())
        return false;
    const auto type = task.find("type");
    return type != task.end() && type->is_string() && type->get<std::string>() == "configure";
}

} // namespace

int taskEntry(const std::uint8_t *data, std::size_t size)
{
    kktemu::Emulator &emu = taskEmulator();
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (choosesARegister(text))
        return 0;
    emu.clearFaults();
    // The shift is open, so that receipts and cash get past their opening,
    // unless the task would open it.
    const bool opensShift = text.find("\"openShift\"") != std::string::npos;
    emu.update([opensShift](kktemu::State &s) {
        s = kktemu::defaultState();
        if (!opensShift)
            s.mode = kktemu::ModeShiftOpen;
    });
    emu.clearLog();
    const std::string answer = kkt_driver::entry(text);
    const japi::Json parsed = japi::Json::parse(answer, nullptr, false);
    check(!parsed.is_discarded(), "every task ends with a JSON answer");
    check(answer.find('\0') == std::string::npos, "an answer holds no zero byte");
    if (parsed.is_object() && parsed.contains("status") && parsed["status"] == "failed")
        check(parsed.contains("code") && parsed["code"].is_number_integer() && parsed["code"] != 0,
              "a failed answer carries its code");
    return 0;
}

} // namespace kktfuzz
