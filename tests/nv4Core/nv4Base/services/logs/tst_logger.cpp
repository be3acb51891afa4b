#include <QTest>

#include "services/logs/logger.h"

namespace {
struct Captured
{
    QtMsgType type;
    QString text;
};
QList<Captured> g_messages;

void capture(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    g_messages.append({type, msg});
}

struct Record
{
    QString text;
    QString file;
    QString function;
    int line;
    int level;
};
QList<Record> g_records;

void writer(const QString &text, const char *file, const char *function, int line, int level)
{
    g_records.append({text, QString::fromUtf8(file), QString::fromUtf8(function), line, level});
}
} // namespace

class TstLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fallbackLevels_data();
    void fallbackLevels();
    void fallbackSkipsFatalAndUnknown();
    void handlerReceivesRecordUnchanged();
    void scopeTrace();
    void macroComposesQuotedRecord();
    void extractFileName_data();
    void extractFileName();

private:
    QtMessageHandler m_previous = nullptr;
};

void TstLogger::init()
{
    g_messages.clear();
    g_records.clear();
    m_previous = qInstallMessageHandler(capture);
}

void TstLogger::cleanup()
{
    qInstallMessageHandler(m_previous);
    Logger::writeToDb = nullptr;
}

void TstLogger::fallbackLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tag");
    QTest::newRow("debug") << 0 << int(QtDebugMsg) << QStringLiteral("[DEBUG]");
    QTest::newRow("info") << 1 << int(QtInfoMsg) << QStringLiteral("[INFO]");
    QTest::newRow("warning") << 2 << int(QtWarningMsg) << QStringLiteral("[WARNING]");
    QTest::newRow("critical") << 3 << int(QtCriticalMsg) << QStringLiteral("[CRITICAL]");
}

void TstLogger::fallbackLevels()
{
    QFETCH(int, level);
    QFETCH(int, type);
    QFETCH(QString, tag);
    Logger::debugInfo(QStringLiteral("say \"hi\""), "file.cpp", "fn", 42, level);
    QCOMPARE(g_messages.size(), 1);
    QCOMPARE(int(g_messages[0].type), type);
    QCOMPARE(g_messages[0].text, tag + QStringLiteral(" file.cpp 42 fn \"say \\\"hi\\\"\""));
}

void TstLogger::fallbackSkipsFatalAndUnknown()
{
    Logger::debugInfo(QStringLiteral("x"), "f", "g", 1, 4);
    Logger::debugInfo(QStringLiteral("x"), "f", "g", 1, 7);
    Logger::debugInfo(QStringLiteral("x"), "f", "g", 1, -1);
    QCOMPARE(g_messages.size(), 0);
    Logger::debugInfo(QStringLiteral("x"), nullptr, nullptr, 1, 3);
    QCOMPARE(g_messages.size(), 1);
    QCOMPARE(g_messages[0].text, QStringLiteral("[CRITICAL]  1  \"x\""));
}

void TstLogger::handlerReceivesRecordUnchanged()
{
    Logger::writeToDb = writer;
    Logger::debugInfo(QStringLiteral("t"), "a.cpp", "fun", 9, 4);
    QCOMPARE(g_messages.size(), 0);
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_records[0].text, QStringLiteral("t"));
    QCOMPARE(g_records[0].file, QStringLiteral("a.cpp"));
    QCOMPARE(g_records[0].function, QStringLiteral("fun"));
    QCOMPARE(g_records[0].line, 9);
    QCOMPARE(g_records[0].level, 4);
}

void TstLogger::scopeTrace()
{
    {
        Logger trace("s.cpp", "scoped", 3);
    }
    QCOMPARE(g_messages.size(), 1);
    QCOMPARE(g_messages[0].text, QStringLiteral("[DEBUG] s.cpp 3 scoped call"));

    Logger::writeToDb = writer;
    Logger trace("s.cpp", "scoped", 4);
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_records[0].text, QStringLiteral("call"));
    QCOMPARE(g_records[0].level, 0);
}

void TstLogger::macroComposesQuotedRecord()
{
    Logger::writeToDb = writer;
    const QString msg = QStringLiteral("Ошибка");
    auto lambda = [&] { NV_LOG_WARNING("[LOGS] op=sent status=error msg=" << msg << " desc=" << QString()); };
    lambda();
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_records[0].text, QStringLiteral("[LOGS] op=sent status=error msg=\"Ошибка\" desc=\"\""));
    QCOMPARE(g_records[0].file, QStringLiteral("tst_logger.cpp"));
    QCOMPARE(g_records[0].function, QStringLiteral("operator()"));
    QCOMPARE(g_records[0].level, 2);
}

void TstLogger::extractFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("bare") << "main.cpp" << "main.cpp";
    QTest::newRow("posix") << "/home/b/src/x/flow.cpp" << "flow.cpp";
    QTest::newRow("windows") << "C:\\src\\nv4\\flow.cpp" << "flow.cpp";
    QTest::newRow("mixed") << "C:/src\\nv4/flow.cpp" << "flow.cpp";
    QTest::newRow("trailing slash") << "/src/dir/" << "";
    QTest::newRow("trailing backslash") << "C:\\src\\" << "";
    QTest::newRow("drive only") << "C:" << "";
    QTest::newRow("root only") << "/" << "";
    QTest::newRow("drive relative") << "C:flow.cpp" << "flow.cpp";
    QTest::newRow("empty") << "" << "";
}

void TstLogger::extractFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(::extractFileName(path.toStdString())), name);
}

QTEST_GUILESS_MAIN(TstLogger)
#include "tst_logger.moc"
