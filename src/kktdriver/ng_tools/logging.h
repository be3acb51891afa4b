#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Logging of the driver library: named loggers that all write to one shared,
// process-wide output, chosen by the environment at the first logger request.
//
//   TARNEK_DEBUG_CONSOLE   present (any value): coloured standard-error console
//   TARNEK_LOG_PATH        log file, "tarnek.log" by default; "/dev/null" or
//                          "NUL" writes nothing
//   TARNEK_LOG_FILE_COUNT  older parts kept by the rotating file (2)
//   TARNEK_LOG_PART_SIZE   bytes per part (10485760); 0 with a count of 1 is
//                          one plain file that grows without limit
//   TARNEK_LOG_FLAGS       the log flag word (decimal), all bits by default
namespace ng_tools {

using Logger = std::shared_ptr<spdlog::logger>;

// Bits of the log flag word.
inline constexpr std::uint64_t kLogHexTraffic = 0x1;    // traffic lines of the transports
inline constexpr std::uint64_t kLogSplitTraffic = 0x2;  // serial/TCP: a line per transfer
inline constexpr std::uint64_t kLogCommands = 0x4;      // protocol: a line per command
inline constexpr std::uint64_t kLogCommandStats = 0x8;  // with 0x4: running statistics
inline constexpr std::uint64_t kLogParsers = 0x10;      // URI, settings and value parsers

inline constexpr std::string_view kLogPattern = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%n] %^[%L] %v%$";
inline constexpr std::size_t kLoggerNameWidth = 32;

struct LogSettings
{
    bool debugConsole = false;
    bool discard = false;
    std::uint32_t fileCount = 2;
    std::uint32_t partSize = 10485760;
    std::string path = "tarnek.log";
    // Settings that could not be read and kept their default, for the banner.
    std::vector<std::string> warnings;
};

using EnvReader = std::function<const char *(const char *)>;

// Reads the settings through `env` (the process environment by default). A
// count or size that is not a 32-bit number keeps its default and leaves a
// warning naming the variable and the conversion error.
LogSettings readLogSettings(const EnvReader &env = {});

// The sink the settings choose; `fallback` is set when a file was asked for
// but could not be used, so the console took its place.
std::shared_ptr<spdlog::sinks::sink> makeLogSink(const LogSettings &settings, bool &fallback);

// The shared output every logger writes to (built once per process).
std::shared_ptr<spdlog::sinks::dist_sink_mt> sharedLogSink();

// A name cut to 32 bytes (31 bytes and the byte 0x85 when longer) and padded
// with blanks to 32 bytes.
std::string fitLoggerName(std::string_view name);

// A logger under the fitted name on the shared output, at info level. The
// first call in the process builds the output and writes the start banner.
Logger getLogger(std::string_view name);

// The log flag word parsed from TARNEK_LOG_FLAGS (looked up once per process).
std::uint64_t getLogFlags();
// getLogFlags() of the first call, kept for the life of the process.
std::uint64_t cachedLogFlags();

// The level of a parser logger: debug when flag 0x10 is set, otherwise off.
void setParserLevel(const Logger &logger);

} // namespace ng_tools
