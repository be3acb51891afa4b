#include "tarnek/exceptions.h"

#include "tarnek/messages.h"

#include <utility>

namespace tarnek {

Exception::Exception(int code, std::string message)
    : code_(code)
    , message_(std::move(message))
{
}

Exception::~Exception() = default;

const char *Exception::what() const noexcept
{
    return message_.c_str();
}

BadCommandResultException::BadCommandResultException(int code)
    : Exception(code, errorDescription(code, currentLanguage()))
{
}

BadCommandResultException::BadCommandResultException(int code, std::string message)
    : Exception(code, std::move(message))
{
}

OutOfRangeException::OutOfRangeException(std::string message)
    : BadCommandResultException(kResultOutOfRange, std::move(message))
{
}

LogicException::LogicException(int code, std::string message)
    : Exception(code, std::move(message))
{
}

} // namespace tarnek
