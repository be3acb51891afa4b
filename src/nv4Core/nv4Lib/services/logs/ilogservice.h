#pragma once

#include "logwriter.h"
#include "services/iservice.h"

#include <QTimer>
#include <QtGlobal>

#include <atomic>

class AppEnv;

// Base of the log service and receiver of every log record. While an
// instance exists it is Qt's message handler and the handler behind
// Logger::debugInfo: each record, its text bounded (Logger::recordLimit),
// is printed as one line on standard output
// and, when its level reaches lvlToWrite, handed to the log writer.
class ILogService : public IService
{
    Q_OBJECT
public:
    explicit ILogService(AppEnv *env, QObject *parent = nullptr);
    ~ILogService() override;

    // The live log service, null when there is none.
    static std::atomic<ILogService *> instance;
    // Lowest level stored in the log database (0 until the log service sets
    // it; 100 while logging is disabled).
    static std::atomic<int> lvlToWrite;

    // How often what the budget of outside-input records held back is
    // written, as far as it allows (InputLogBudget::flush()).
    static constexpr int flushIntervalMs = 1000;

    // Qt's message handler: debug 0, info 1, warning 2, critical 3, fatal 4.
    // A warning or critical message repeated is counted as a RepeatedLog
    // counts (its cause: the start of its text): the first is written, then
    // one a minute ending " count=N". A critical is always printed; a
    // warning whose record the budget refused is printed at once, and its
    // record written when the budget allows.
    static void messageHandler(QtMsgType type, const QMessageLogContext &context,
                               const QString &message);
    // The handler behind Logger::debugInfo; the console line reads
    // "file line function text".
    static void messageHandlerV2(const QString &text, const char *file, const char *function,
                                 int line, int level);
    // One line on standard output: "[DEBUG] ", "[INFO] ", "[WARNING] ",
    // "[CRITICAL] " or "[FATAL] " for levels 0 to 4, then the text up to its
    // first NUL; other levels print nothing.
    static void logToConsole(int level, const QString &text);

    // Starts the log database: its opening, trim and migration follow on the
    // log writer's own thread (LogWriter::start()).
    void runDB();
    // The first 100 unsent records.
    QFuture<SqlResult> queryLogs();

    LogWriter &logWriter() { return m_writer; }

protected:
    AppEnv *m_env;
    LogWriter m_writer;

private:
    QTimer m_flushTimer;

    // A Qt message's record: printed, and stored.
    static void writeQtRecord(const QString &text, const QString &file, const QString &function, int line,
                              int level);
    static void store(const QString &text, const QString &file, const QString &function, int line,
                      int level);
};
