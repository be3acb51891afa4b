#include "logger.h"

#include "shared/textexcerpt.h"

#include <QMessageLogger>

std::atomic<Logger::WriteFn> Logger::writeToDb{nullptr};

namespace {
QString quoted(const QString &text)
{
    QString out;
    QDebug(&out).nospace() << text;
    return out;
}

const char *orEmpty(const char *s)
{
    return s ? s : "";
}
} // namespace

QString Logger::bounded(const QString &text)
{
    return TextExcerpt::ofUtf8(text, recordLimit);
}

void Logger::debugInfo(const QString &whole, const char *file, const char *function, int line,
                       int level)
{
    const QString text = bounded(whole);
    if (WriteFn fn = writeToDb) {
        fn(text, file, function, line, level);
        return;
    }

    const char *tag = nullptr;
    switch (level) {
    case 0: tag = "[DEBUG]"; break;
    case 1: tag = "[INFO]"; break;
    case 2: tag = "[WARNING]"; break;
    case 3: tag = "[CRITICAL]"; break;
    default: return;
    }

    const QString message = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(QLatin1String(tag), QString::fromUtf8(orEmpty(file)))
                                .arg(line)
                                .arg(QString::fromUtf8(orEmpty(function)), quoted(text));
    const QByteArray bytes = message.toUtf8();
    QMessageLogger logger;
    switch (level) {
    case 0: logger.debug("%s", bytes.constData()); break;
    case 1: logger.info("%s", bytes.constData()); break;
    case 2: logger.warning("%s", bytes.constData()); break;
    case 3: logger.critical("%s", bytes.constData()); break;
    default: break;
    }
}

Logger::Logger(const char *file, const char *function, int line)
    : m_file(file)
    , m_function(function)
    , m_line(line)
{
    if (WriteFn fn = writeToDb) {
        fn(QStringLiteral("call"), m_file.constData(), m_function.constData(), m_line, 0);
        return;
    }
    QMessageLogger().debug("[DEBUG] %s %d %s call", m_file.constData(), m_line,
                           m_function.constData());
}

std::string extractFileName(const std::string &path)
{
    if (path.empty())
        return {};
    const auto isSep = [](char c) { return c == '/' || c == '\\'; };
    if (isSep(path.back()))
        return {};
    std::size_t start = 0;
    // A drive prefix ("C:") is a root name.
    if (path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        start = 2;
    std::size_t pos = path.find_last_of("/\\");
    if (pos != std::string::npos && pos + 1 > start)
        start = pos + 1;
    return path.substr(start);
}
