#include "ilogservice.h"

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"

#include <QByteArray>
#include <QRecursiveMutex>

#include <cstdio>

std::atomic<ILogService *> ILogService::instance{nullptr};
std::atomic<int> ILogService::lvlToWrite{0};

namespace {
// Keeps the service alive while a handler hands it a record.
QRecursiveMutex g_instanceMutex;
// The start of a Qt warning's text that tells one kind from another.
constexpr qsizetype qtCauseLength = 64;
// A message raised while a record is being handed over is printed only.
thread_local bool t_inHandler = false;

struct HandlerScope
{
    HandlerScope() { t_inHandler = true; }
    ~HandlerScope() { t_inHandler = false; }
};

const char *prefix(int level)
{
    switch (level) {
    case 0: return "[DEBUG] ";
    case 1: return "[INFO] ";
    case 2: return "[WARNING] ";
    case 3: return "[CRITICAL] ";
    case 4: return "[FATAL] ";
    default: return nullptr;
    }
}

int levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 1;
    case QtWarningMsg: return 2;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 4;
    }
    return 0;
}
} // namespace

ILogService::ILogService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
{
    {
        QMutexLocker lock(&g_instanceMutex);
        instance = this;
    }
    qInstallMessageHandler(&ILogService::messageHandler);
    Logger::writeToDb = &ILogService::messageHandlerV2;
    // What the budget of outside-input records held back (a cause's first
    // record, the count of an interval that ended) is written on time, even
    // when nothing comes any more.
    m_flushTimer.setInterval(flushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, this, [] { InputLogBudget::shared().flush(); });
    m_flushTimer.start();
}

ILogService::~ILogService()
{
    m_flushTimer.stop();
    // What still waits is written while the log is there to take it.
    RepeatedLog::flushAll(true);
    InputLogBudget::shared().flush();
    {
        QMutexLocker lock(&g_instanceMutex);
        instance = nullptr;
    }
    qInstallMessageHandler(nullptr);
    Logger::writeToDb = nullptr;
}

void ILogService::logToConsole(int level, const QString &text)
{
    const char *tag = prefix(level);
    if (!tag)
        return;
    QByteArray bytes = text.toLocal8Bit();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QByteArray line(tag);
    line += bytes;
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void ILogService::store(const QString &text, const QString &file, const QString &function,
                        int line, int level)
{
    if (level < lvlToWrite.load() || t_inHandler || LogWriter::inStoreTask())
        return;
    HandlerScope scope;
    QMutexLocker lock(&g_instanceMutex);
    if (ILogService *service = instance.load())
        service->m_writer.write(text, file, function, line, level);
}

void ILogService::writeQtRecord(const QString &text, const QString &file, const QString &function, int line,
                                int level)
{
    logToConsole(level, text);
    store(text, file, function, line, level);
}

void ILogService::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                 const QString &message)
{
    const int level = levelOf(type);
    const QString text = Logger::bounded(message);
    // Qt's own warnings repeat for what arrives from outside (a link that a
    // flood left half closed): counted by what Qt says, whatever it adds at
    // the end, one record a minute with the number it stands for, under the
    // shared budget of such records. Qt may report from anywhere, the log
    // writer included: the counter takes only its own lock and the
    // budget's, and writes once they are released. A message raised while
    // a record is handed over is printed only, and not counted.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !t_inHandler && !LogWriter::inStoreTask()) {
        // Never destroyed: Qt may still report while the program ends.
        static RepeatedLog *const repeats = new RepeatedLog(RepeatedLog::defaultIntervalMs, &InputLogBudget::shared(),
                                                            &ILogService::writeQtRecord, false);
        const RepeatedLog::Outcome outcome
            = repeats->log(QStringLiteral("qt/") + text.left(qtCauseLength),
                           RepeatedLog::Site{context.file, context.function, context.line, level},
                           [&text] { return text; });
        // Its record written, it was printed with it. A critical (a QML
        // error among them) always reaches the console, and so does a
        // warning whose record the budget refused for now.
        if (outcome != RepeatedLog::Outcome::Written
            && (type == QtCriticalMsg || outcome == RepeatedLog::Outcome::Waiting))
            logToConsole(level, text);
        return;
    }
    writeQtRecord(text, QString::fromUtf8(context.file), QString::fromUtf8(context.function), context.line, level);
}

void ILogService::messageHandlerV2(const QString &text, const char *file, const char *function,
                                   int line, int level)
{
    const QString fileName = QString::fromUtf8(file);
    const QString functionName = QString::fromUtf8(function);
    // One pass, so a "%1" in any piece stays as written.
    logToConsole(level, QStringLiteral("%1 %2 %3 %4")
                            .arg(fileName, QString::number(line), functionName, text));
    store(text, fileName, functionName, line, level);
}

void ILogService::runDB()
{
    m_writer.start();
}

QFuture<SqlResult> ILogService::queryLogs()
{
    return m_writer.read(100);
}
