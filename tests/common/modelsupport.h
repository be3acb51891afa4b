#pragma once

// Helpers for the tests of list models and observable variables.

#include <QByteArray>
#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QString>

#include <mutex>

#include "services/logs/logger.h"
#include "testsupport.h"

namespace modelsupport {

// Waits for a model's future, then lets the model's thread (this one) run
// the view replacements that were posted before the future finished.
template<typename T>
bool waitForModel(const QFuture<T> &future, int timeoutMs = 10000)
{
    const bool finished = testsupport::waitForFinished(future, timeoutMs);
    QCoreApplication::sendPostedEvents();
    return finished;
}

// One record passed to Logger::debugInfo.
struct LogRecord
{
    QString text;
    QByteArray file;
    QByteArray function;
    int line = 0;
    int level = -1;
};

// Collects every log record while it exists (through Logger::writeToDb).
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = Logger::writeToDb;
        Logger::writeToDb = &LogCapture::write;
    }

    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        Logger::writeToDb = m_previous;
        current() = nullptr;
    }

    QList<LogRecord> records() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_records;
    }

    // The records at `level` whose text starts with `prefix`.
    QList<LogRecord> matching(const QString &prefix, int level) const
    {
        QList<LogRecord> out;
        for (const LogRecord &r : records()) {
            if (r.level == level && r.text.startsWith(prefix))
                out.append(r);
        }
        return out;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }

    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }

    static void write(const QString &text, const char *file, const char *function, int line,
                      int level)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (LogCapture *c = current())
            c->m_records.append({text, QByteArray(file), QByteArray(function), line, level});
    }

    Logger::WriteFn m_previous = nullptr;
    QList<LogRecord> m_records;
};

} // namespace modelsupport
