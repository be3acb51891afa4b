#pragma once

#include "classic_interface/classic_interface.h"

#include <spdlog/logger.h>

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

// The entry and exit lines of one classic method or accessor call.
namespace kkt_driver {

// An argument that the entry line shows as "***" (passwords).
struct SecretArgument
{
};

const char *enumeratorName(BarcodeAlignment value);
const char *enumeratorName(FinishDocumentMode value);
// Upper-case hexadecimal pairs separated by one blank ("01 0A FF").
std::string toHexString(const std::vector<std::uint8_t> &bytes);
std::string toHexString(const std::string &bytes);

namespace calllog {

template<class T>
void writeArgument(std::ostringstream &out, const T &value)
{
    out << value;
}
inline void writeArgument(std::ostringstream &out, BarcodeAlignment value)
{
    out << enumeratorName(value);
}
inline void writeArgument(std::ostringstream &out, FinishDocumentMode value)
{
    out << enumeratorName(value);
}
inline void writeArgument(std::ostringstream &out, SecretArgument)
{
    out << "***";
}

} // namespace calllog

// Lives on the caller's stack for the call: the constructor writes
// "Name(`arg`,...)", the destructor "Name() -> result", "Name() ok" or, when
// an exception passes and the call is not quiet on failure, "Name() fail".
class CallLogger
{
public:
    template<class... Args>
    CallLogger(spdlog::logger &logger, const char *name, bool quietOnFailure, spdlog::level::level_enum level,
               const Args &...args)
        : m_logger(logger)
        , m_name(name)
        , m_quietOnFailure(quietOnFailure)
        , m_level(level)
        , m_uncaught(std::uncaught_exceptions())
    {
        if (!m_logger.should_log(m_level))
            return;
        std::ostringstream out;
        out << std::boolalpha << m_name << '(';
        const char *separator = "";
        ((out << separator << '`', calllog::writeArgument(out, args), out << '`', separator = ","), ...);
        out << ')';
        m_logger.log(m_level, "{}", out.str());
    }
    ~CallLogger();
    CallLogger(const CallLogger &) = delete;
    CallLogger &operator=(const CallLogger &) = delete;

    void setResult(std::string text)
    {
        m_result = std::move(text);
        m_hasResult = true;
    }

private:
    spdlog::logger &m_logger;
    const char *m_name;
    bool m_quietOnFailure;
    spdlog::level::level_enum m_level;
    std::string m_result;
    bool m_hasResult = false;
    int m_uncaught;
};

} // namespace kkt_driver
