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
}

ILogService::~ILogService()
{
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

void ILogService::messageHandler(QtMsgType type, const QMessageLogContext &context,
                                 const QString &message)
{
    const int level = levelOf(type);
    QString text = Logger::bounded(message);
    // Qt's own warnings repeat for what arrives from outside (a link that a
    // flood left half closed): counted by what Qt says, whatever it adds at
    // the end, one record a minute with the number it stands for, under the
    // shared budget of such records. Qt may report from anywhere, the log
    // writer included: the counter takes only its own lock, and the budget
    // (which may write a record of its own) is asked once it is released.
    // A message raised while a record is handed over is printed only, and
    // not counted.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !t_inHandler && !LogWriter::inStoreTask()) {
        // Never destroyed: Qt may still report while the program ends.
        static RepeatedLog *const repeats = new RepeatedLog(RepeatedLog::defaultIntervalMs, nullptr);
        const int count = repeats->pass(QStringLiteral("qt/") + text.left(qtCauseLength));
        if (count == 0 || !InputLogBudget::shared().take())
            return;
        if (count > 1)
            text += QStringLiteral(" count=%1").arg(count);
    }
    logToConsole(level, text);
    store(text, QString::fromUtf8(context.file), QString::fromUtf8(context.function),
          context.line, level);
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
