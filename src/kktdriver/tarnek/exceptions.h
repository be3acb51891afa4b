#pragma once

#include <exception>
#include <string>

// The driver library's failures: an integer code and a message. Positive
// codes are the register's own result codes, negative ones the library's.
namespace tarnek {

inline constexpr int kResultNoAnswer = -1;
inline constexpr int kResultOutOfRange = -9;
inline constexpr int kResultBadAnswer = -11;
inline constexpr int kResultTagMissing = 11;

class Exception : public std::exception
{
public:
    Exception(int code, std::string message);
    ~Exception() override;
    const char *what() const noexcept override;
    int code() const noexcept { return code_; }

private:
    int code_;
    std::string message_;
};

// A failed command: the register's error text in the current language.
class BadCommandResultException : public Exception
{
public:
    explicit BadCommandResultException(int code);
    BadCommandResultException(int code, std::string message);
};

// A value out of range (code -9).
class OutOfRangeException : public BadCommandResultException
{
public:
    explicit OutOfRangeException(std::string message);
};

class LogicException : public Exception
{
public:
    LogicException(int code, std::string message);
};

} // namespace tarnek
