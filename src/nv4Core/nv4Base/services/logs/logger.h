#pragma once

#include <QDebug>
#include <QString>

#include <atomic>
#include <string>

// The one logging call of the system, and the scope-trace object.
// Levels: 0 debug, 1 info, 2 warning, 3 critical, 4 fatal.
//
// Every record's text is bounded: one longer than recordLimit bytes of UTF-8
// keeps its head and says how long it was, wherever the text came from, so
// that no record, on the console or in the log database, is larger.
class Logger
{
public:
    // The largest text of one record, in bytes of UTF-8, the cut's mark
    // included.
    static constexpr qsizetype recordLimit = 2048;
    // The text as a record keeps it (see recordLimit).
    static QString bounded(const QString &text);

    using WriteFn = void (*)(const QString &text, const char *file, const char *function, int line,
                             int level);

    // Set while the log message handlers are installed; read by every
    // thread that logs, set and cleared on the GUI thread.
    static std::atomic<WriteFn> writeToDb;

    // Hands the record (its text bounded) to the log service when one is
    // installed, else prints it.
    static void debugInfo(const QString &text, const char *file, const char *function, int line,
                          int level);

    // Records "call" at level 0 for the enclosing function.
    Logger(const char *file, const char *function, int line);
    ~Logger() = default;

private:
    QByteArray m_file;
    QByteArray m_function;
    int m_line;
};

// The file-name part of a source path; "/" and "\" both separate, a drive
// prefix such as "C:" is a root name.
std::string extractFileName(const std::string &path);

// Composes a record's text the way every call site does: literal pieces as
// written, strings quoted with escapes, no automatic spacing.
#define NV_LOG_TEXT(expr)                                                                          \
    ([&]() {                                                                                       \
        QString nvLogText_;                                                                        \
        {                                                                                          \
            QDebug nvLogStream_(&nvLogText_);                                                      \
            nvLogStream_.nospace() << expr;                                                        \
        }                                                                                          \
        return nvLogText_;                                                                         \
    }())

// Logs one record composed from a stream expression, with the call site's
// file name, function and line.
#define NV_LOG(level, expr)                                                                        \
    do {                                                                                           \
        const QString nvLogRecord_ = NV_LOG_TEXT(expr);                                            \
        Logger::debugInfo(nvLogRecord_, ::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__, \
                          (level));                                                                \
    } while (false)

#define NV_LOG_DEBUG(expr) NV_LOG(0, expr)
#define NV_LOG_INFO(expr) NV_LOG(1, expr)
#define NV_LOG_WARNING(expr) NV_LOG(2, expr)
#define NV_LOG_CRITICAL(expr) NV_LOG(3, expr)

#define NV_TRACE() Logger nvTrace_(::extractFileName(__FILE__).c_str(), __FUNCTION__, __LINE__)
