#pragma once

// Helpers for the tests of list models and observable variables.

#include <QByteArray>
#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QString>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "services/logs/logger.h"
#include "testsupport.h"
#include "shared/handoff.h"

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

// Runs `fn` on the global thread pool and waits, spinning the event loop,
// until it has returned; returns its result. The hand-back goes through an
// atomic flag, so that ThreadSanitizer sees the order too (the thread pool's
// own synchronisation is inside Qt).
template<typename Fn>
auto runOnPool(Fn fn) -> std::invoke_result_t<Fn>
{
    using R = std::invoke_result_t<Fn>;
    struct Shared
    {
        std::atomic<bool> done{false};
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
    };
    auto shared = std::make_shared<Shared>();
    QFuture<void> task = poolRun([fn = std::move(fn), shared]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
        } else {
            shared->result.emplace(fn());
        }
        shared->done.store(true, std::memory_order_release);
    });
    testsupport::waitForFinished(task, 30000);
    while (!shared->done.load(std::memory_order_acquire))
        QThread::yieldCurrentThread();
    if constexpr (!std::is_void_v<R>)
        return std::move(*shared->result);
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

    // A copy of its own, taken under the lock: a shared QList copy would be
    // detached outside the lock while the next append moves the elements.
    QList<LogRecord> records() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return QList<LogRecord>(m_records.cbegin(), m_records.cend());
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
