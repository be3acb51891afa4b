#include "logcapture.h"

#include "ng_tools/logging.h"

namespace kkttest {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<LogRecord> copy()
    {
        std::lock_guard<std::mutex> lock(this->mutex_);
        return m_records;
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(this->mutex_);
        m_records.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        std::string name(msg.logger_name.data(), msg.logger_name.size());
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        m_records.push_back({name, msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<LogRecord> m_records;
};

LogCapture::LogCapture()
    : m_sink(std::make_shared<Sink>())
{
    // Build the shared output (and write its banner) before listening.
    ng_tools::getLogger("LogCapture");
    ng_tools::sharedLogSink()->add_sink(m_sink);
}

LogCapture::~LogCapture()
{
    ng_tools::sharedLogSink()->remove_sink(m_sink);
}

std::vector<LogRecord> LogCapture::records() const
{
    return m_sink->copy();
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> out;
    for (auto &r : records())
        out.push_back(r.text);
    return out;
}

std::vector<std::string> LogCapture::textsOf(std::string_view loggerPrefix) const
{
    std::vector<std::string> out;
    for (auto &r : records())
        if (std::string_view(r.logger).substr(0, loggerPrefix.size()) == loggerPrefix)
            out.push_back(r.text);
    return out;
}

std::size_t LogCapture::count(std::string_view part) const
{
    std::size_t n = 0;
    for (auto &r : records())
        if (r.text.find(part) != std::string::npos)
            ++n;
    return n;
}

std::unique_ptr<LogRecord> LogCapture::find(std::string_view part) const
{
    for (auto &r : records())
        if (r.text.find(part) != std::string::npos)
            return std::make_unique<LogRecord>(r);
    return nullptr;
}

std::size_t LogCapture::indexOf(std::string_view part) const
{
    const auto all = records();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].text.find(part) != std::string::npos)
            return i;
    return all.size();
}

void LogCapture::clear()
{
    m_sink->reset();
}

std::string LogCapture::dump() const
{
    std::string out;
    for (auto &r : records())
        out += "[" + r.logger + "] [" + std::string(spdlog::level::to_string_view(r.level).data()) + "] " + r.text + "\n";
    return out;
}

} // namespace kkttest
