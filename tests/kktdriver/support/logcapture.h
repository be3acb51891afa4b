#pragma once

#include <spdlog/common.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kkttest {

struct LogRecord
{
    std::string logger; // name without the padding blanks
    spdlog::level::level_enum level;
    std::string text;
};

// Collects, while it lives, every record that reaches the driver library's
// shared log output (whatever sink the environment chose keeps working).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> records() const;
    std::vector<std::string> texts() const;
    // Texts of the records whose logger name starts with `prefix`.
    std::vector<std::string> textsOf(std::string_view loggerPrefix) const;
    // Number of records whose text contains `part`.
    std::size_t count(std::string_view part) const;
    bool contains(std::string_view part) const { return count(part) > 0; }
    // The first record whose text contains `part`, or null.
    std::unique_ptr<LogRecord> find(std::string_view part) const;
    // Position of the first record containing `part` (records().size() if none).
    std::size_t indexOf(std::string_view part) const;
    void clear();
    // Every text, one per line, for failure messages.
    std::string dump() const;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
};

} // namespace kkttest
