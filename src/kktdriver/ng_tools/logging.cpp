#include "ng_tools/logging.h"

#include "ng_tools/numparse.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace ng_tools {

namespace {

std::atomic<bool> g_fallback{false};
LogSettings g_usedSettings; // written once before the banner, read by it

std::unique_ptr<spdlog::formatter> makeFormatter()
{
    return std::make_unique<spdlog::pattern_formatter>(
        std::string(kLogPattern), spdlog::pattern_time_type::local, std::string("\r\n"));
}

std::shared_ptr<spdlog::sinks::sink> consoleSink()
{
    return std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
}

void readCount(const EnvReader &env, const char *name, std::uint32_t &target, LogSettings &settings)
{
    const char *value = env(name);
    if (!value)
        return;
    try {
        target = stoul32(value);
    } catch (const std::exception &e) {
        settings.warnings.push_back(
            fmt::format("invalid {} value, using default `{}`: {}", name, target, e.what()));
    }
}

void writeLogBanner(const std::shared_ptr<spdlog::sinks::dist_sink_mt> &sink)
{
    spdlog::set_formatter(makeFormatter());
    auto banner = std::make_shared<spdlog::logger>(fitLoggerName("tarnek"), sink);
    banner->set_formatter(makeFormatter());
    banner->set_level(spdlog::level::info);
    banner->info(std::string(100, '-'));
    banner->info("tarnek log start!");
    if (g_fallback)
        banner->warn("driver was unable to open log file path. fallback to console sink");
    for (const auto &warning : g_usedSettings.warnings)
        banner->warn(warning);
    utsname names{};
    if (uname(&names) == 0) {
        banner->info("OS: {} {}", names.sysname, names.release);
        banner->info("ARCH: {}", names.machine);
    } else {
        banner->info("OS: {} {}", "unknown", "unknown");
        banner->info("ARCH: {}", "unknown");
    }
    banner->flush();
}

} // namespace

LogSettings readLogSettings(const EnvReader &reader)
{
    const EnvReader env = reader ? reader : EnvReader([](const char *n) { return std::getenv(n); });
    LogSettings settings;
    settings.debugConsole = env("TARNEK_DEBUG_CONSOLE") != nullptr;
    if (const char *path = env("TARNEK_LOG_PATH"))
        settings.path = path;
    settings.discard = settings.path == "/dev/null" || settings.path == "NUL";
    readCount(env, "TARNEK_LOG_FILE_COUNT", settings.fileCount, settings);
    readCount(env, "TARNEK_LOG_PART_SIZE", settings.partSize, settings);
    return settings;
}

std::shared_ptr<spdlog::sinks::sink> makeLogSink(const LogSettings &settings, bool &fallback)
{
    fallback = false;
    if (settings.debugConsole)
        return consoleSink();
    if (settings.discard)
        return std::make_shared<spdlog::sinks::null_sink_mt>();
    try {
        if (settings.partSize == 0 && settings.fileCount == 1)
            return std::make_shared<spdlog::sinks::basic_file_sink_mt>(settings.path, false);
        return std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            settings.path, settings.partSize, settings.fileCount, false);
    } catch (const std::exception &) {
        fallback = true;
        return consoleSink();
    }
}

std::shared_ptr<spdlog::sinks::dist_sink_mt> sharedLogSink()
{
    static const std::shared_ptr<spdlog::sinks::dist_sink_mt> shared = [] {
        g_usedSettings = readLogSettings();
        bool fallback = false;
        auto chosen = makeLogSink(g_usedSettings, fallback);
        g_fallback = fallback;
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->add_sink(chosen);
        return dist;
    }();
    return shared;
}

std::string fitLoggerName(std::string_view name)
{
    std::string fitted(name);
    if (fitted.size() > kLoggerNameWidth) {
        fitted.resize(kLoggerNameWidth - 1);
        fitted.push_back(static_cast<char>(0x85));
    }
    fitted.append(kLoggerNameWidth - fitted.size(), ' ');
    return fitted;
}

Logger getLogger(std::string_view name)
{
    static std::once_flag once;
    std::call_once(once, [] { writeLogBanner(sharedLogSink()); });
    const std::string fitted = fitLoggerName(name);
    if (auto registered = spdlog::get(fitted))
        return registered;
    auto logger = std::make_shared<spdlog::logger>(fitted, sharedLogSink());
    logger->set_level(spdlog::level::info);
    return logger;
}

std::uint64_t getLogFlags()
{
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        if (const char *value = std::getenv("TARNEK_LOG_FLAGS"))
            return std::string(value);
        return std::nullopt;
    }();
    if (!text)
        return UINT64_MAX;
    try {
        return stoull64(*text);
    } catch (const std::exception &) {
        static const Logger logger = getLogger("getLogFlags");
        logger->error("invalid TARNEK_LOG_FLAGS value, only numbers allowed");
        return UINT64_MAX;
    }
}

std::uint64_t cachedLogFlags()
{
    static const std::uint64_t flags = getLogFlags();
    return flags;
}

void setParserLevel(const Logger &logger)
{
    logger->set_level((cachedLogFlags() & kLogParsers) ? spdlog::level::debug : spdlog::level::off);
}

} // namespace ng_tools
