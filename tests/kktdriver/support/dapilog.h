#pragma once

#include <cstddef>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace kkttest {

// Collects the lines of the marking-system client's log callback; pass
// &DapiLog::callback and the object as user data.
class DapiLog
{
public:
    struct Line
    {
        int level;
        std::string text;
    };

    static void callback(void *userData, int level, const char *text, std::size_t length)
    {
        auto *self = static_cast<DapiLog *>(userData);
        std::lock_guard lock(self->m_mutex);
        self->m_lines.push_back({level, std::string(text, length)});
    }

    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    std::size_t count(std::string_view part) const
    {
        std::size_t n = 0;
        for (const auto &line : lines())
            n += line.text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool contains(std::string_view part) const { return count(part) > 0; }

    // Like count(), but with every pointer ("0x" and hex digits) taken out of
    // the lines first: a secret made of digits must not be found in a
    // context's address by chance.
    std::size_t countOutsideAddresses(std::string_view part) const
    {
        static const std::regex address("0x[0-9a-fA-F]+");
        std::size_t n = 0;
        for (const auto &line : lines())
            n += std::regex_replace(line.text, address, "0x").find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    // The level of the first line holding `part`, -1 when none does.
    int levelOf(std::string_view part) const
    {
        for (const auto &line : lines())
            if (line.text.find(part) != std::string::npos)
                return line.level;
        return -1;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

    std::string dump() const
    {
        std::string text;
        for (const auto &line : lines())
            text += std::to_string(line.level) + " " + line.text + "\n";
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace kkttest
