#include <QTest>

#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"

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
    void recordTextIsBounded_data();
    void recordTextIsBounded();
    void repeatedCauseIsCounted();
    void outsideInputSharesOneBudget();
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

void TstLogger::recordTextIsBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("short") << QStringLiteral("op=x status=ok") << true;
    QTest::newRow("at the bound") << QString(Logger::recordLimit, QLatin1Char('a')) << true;
    QTest::newRow("cyrillic within") << QString(Logger::recordLimit / 2, QChar(0x0416)) << true;
    QTest::newRow("one past") << QString(Logger::recordLimit + 1, QLatin1Char('a')) << false;
    QTest::newRow("1 MB latin") << QString(1024 * 1024, QLatin1Char('t')) << false;
    QTest::newRow("1 MB cyrillic") << QString(1024 * 1024, QChar(0x0416)) << false;
    QString pairs;
    for (int i = 0; i < 4000; ++i)
        pairs += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("surrogate pairs") << pairs << false;
}

void TstLogger::recordTextIsBounded()
{
    QFETCH(QString, text);
    QFETCH(bool, whole);
    Logger::writeToDb = writer;
    Logger::debugInfo(text, "a.cpp", "fun", 1, 2);
    // Without a handler the console line is bounded too.
    Logger::writeToDb = nullptr;
    Logger::debugInfo(text, "a.cpp", "fun", 1, 2);
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_messages.size(), 1);
    const QString stored = g_records[0].text;
    if (whole) {
        QCOMPARE(stored, text);
        return;
    }
    QVERIFY(stored.toUtf8().size() <= Logger::recordLimit);
    // (however the console line quotes it)
    QVERIFY(g_messages[0].text.size() < 8 * Logger::recordLimit);
    // The cut is marked with the whole length, and what is kept is the head.
    const QString mark = QStringLiteral("…[%1]").arg(text.size());
    QVERIFY2(stored.endsWith(mark), qPrintable(stored.right(20)));
    const QString head = stored.chopped(mark.size());
    QVERIFY(head.size() > Logger::recordLimit / 4);
    QVERIFY(text.startsWith(head));
    QVERIFY(!head.back().isHighSurrogate());
}

namespace {
// One occurrence of `cause`, logged as the program logs one: the count its
// record gives when one is written now, else 0.
int passed(RepeatedLog &repeats, const QString &cause)
{
    const qsizetype before = g_records.size();
    NV_LOG_REPEATED(repeats, cause, "[TEST] cause=" << cause);
    if (g_records.size() == before)
        return 0;
    return g_records.last().text.section(QStringLiteral(" count="), -1).toInt();
}

// The occurrences the records written stand for: those of the causes that
// start with the prefix, and those the budget counted as dropped.
int countedIn(const QList<Record> &records, const QString &prefix)
{
    int counted = 0;
    for (const Record &record : records) {
        if (record.text.startsWith(QStringLiteral("[TEST] cause=") + prefix)
            || record.text.startsWith(QStringLiteral("[LOGS] op=input status=dropped count=")))
            counted += record.text.section(QLatin1Char('='), -1).toInt();
    }
    return counted;
}
} // namespace

void TstLogger::repeatedCauseIsCounted()
{
    Logger::writeToDb = writer;
    qint64 now = 0;
    RepeatedLog repeats(RepeatedLog::defaultIntervalMs, nullptr);
    repeats.setClock([&now] { return now; });
    const QString malformed = QStringLiteral("messageReceived/not-an-object");
    const QString incomplete = QStringLiteral("heartbeat/incomplete");

    // The first of a cause is written; the rest of its minute are counted.
    QCOMPARE(passed(repeats, malformed), 1);
    QCOMPARE(g_records.last().text, QStringLiteral("[TEST] cause=\"messageReceived/not-an-object\" count=1"));
    QCOMPARE(g_records.last().function, QStringLiteral("passed"));
    QCOMPARE(g_records.last().level, 2);
    for (int i = 0; i < 1000; ++i) {
        now += 10;
        QCOMPARE(passed(repeats, malformed), 0);
    }
    // Another cause has its own count.
    QCOMPARE(passed(repeats, incomplete), 1);
    QCOMPARE(passed(repeats, incomplete), 0);
    // A minute after the last record the next one stands for every
    // occurrence since it.
    now = RepeatedLog::defaultIntervalMs - 1;
    QCOMPARE(passed(repeats, malformed), 0);
    now = RepeatedLog::defaultIntervalMs;
    QCOMPARE(passed(repeats, malformed), 1002);
    QCOMPARE(passed(repeats, malformed), 0);
    now = 10000 + RepeatedLog::defaultIntervalMs - 1;
    QCOMPARE(passed(repeats, incomplete), 0);
    now = 10000 + RepeatedLog::defaultIntervalMs;
    QCOMPARE(passed(repeats, incomplete), 3);

    // A cause that stops: the occurrences of its last interval are written
    // with their count when the interval ends, without another one.
    g_records.clear();
    now = 2 * RepeatedLog::defaultIntervalMs - 1;
    RepeatedLog::flushAll();
    QVERIFY(g_records.isEmpty());
    now = 2 * RepeatedLog::defaultIntervalMs;
    RepeatedLog::flushAll();
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_records[0].text, QStringLiteral("[TEST] cause=\"messageReceived/not-an-object\" count=1"));
    now = 10000 + 2 * RepeatedLog::defaultIntervalMs;
    RepeatedLog::flushAll();
    RepeatedLog::flushAll();
    QCOMPARE(g_records.size(), 1);
}

void TstLogger::outsideInputSharesOneBudget()
{
    // Five records a minute (one every 12 s) for every cause together.
    Logger::writeToDb = writer;
    qint64 now = 0;
    InputLogBudget budget(5);
    budget.setClock([&now] { return now; });
    RepeatedLog repeats(RepeatedLog::defaultIntervalMs, &budget);
    repeats.setClock([&now] { return now; });
    const auto cause = [](int i) { return QStringLiteral("refuse/links/10.0.0.%1").arg(i); };
    const auto named = [](const QString &cause, int count) {
        return QStringLiteral("[TEST] cause=\"%1\" count=%2").arg(cause).arg(count);
    };

    // Eight causes at once: five are written; three wait, by name, for the
    // budget.
    int written = 0;
    for (int i = 0; i < 8; ++i)
        written += passed(repeats, cause(i)) > 0 ? 1 : 0;
    QCOMPARE(written, 5);
    QCOMPARE(g_records.size(), 5);
    QCOMPARE(budget.waitingCount(), 3);
    QCOMPARE(budget.droppedCount(), 0);
    // One of them comes again meanwhile: its record will stand for both.
    QCOMPARE(passed(repeats, cause(7)), 0);

    // Nothing else comes: each is written, with its count, as soon as the
    // budget allows.
    now = 11999;
    budget.flush();
    QCOMPARE(g_records.size(), 5);
    now = 12000;
    budget.flush();
    QCOMPARE(g_records.size(), 6);
    now = 36000;
    budget.flush();
    QCOMPARE(g_records.size(), 8);
    QStringList late;
    for (qsizetype i = 5; i < g_records.size(); ++i)
        late << g_records[i].text;
    late.sort();
    QCOMPARE(late, (QStringList{named(cause(5), 1), named(cause(6), 1), named(cause(7), 2)}));
    QCOMPARE(budget.waitingCount(), 0);
    budget.flush();
    QCOMPARE(g_records.size(), 8);

    // A flood of records that name no cause never keeps a cause's first
    // record out: while it waits, the budget's room goes to it.
    g_records.clear();
    now = 96000;
    for (int i = 0; i < 20; ++i)
        QVERIFY(i < 5 ? budget.take() : !budget.take());
    QCOMPARE(passed(repeats, cause(8)), 0);
    QCOMPARE(budget.waitingCount(), 1);
    for (int i = 1; i <= 120; ++i) {
        now = 96000 + i * 100;
        QVERIFY(!budget.take());
    }
    QCOMPARE(g_records.size(), 1);
    QCOMPARE(g_records[0].text, named(cause(8), 1));
    // Then the count of the records refused, as soon as there is room.
    now = 120000;
    QVERIFY(!budget.take());
    QCOMPARE(g_records.size(), 2);
    QCOMPARE(g_records[1].text, QStringLiteral("[LOGS] op=input status=dropped count=135"));

    // A flood of ever new causes: no more records than the budget allows,
    // and every occurrence is written by its cause's name or counted; the
    // table of causes stays bounded, and what it cannot hold is counted.
    g_records.clear();
    const int droppedBefore = budget.droppedCount();
    int flood = 0;
    for (int minute = 3; minute < 11; ++minute) {
        now = minute * 60000;
        for (int i = 0; i < 1000; ++i)
            flood += passed(repeats, QStringLiteral("refuse/links/10.1.%1.%2").arg(minute).arg(i)) > 0 ? 1 : 0;
    }
    QVERIFY2(flood <= 8 * 5 + 5, qPrintable(QString::number(flood)));
    QVERIFY(flood >= 8 * 2);
    QVERIFY(g_records.size() <= 8 * 5 + 5);
    QVERIFY(budget.waitingCount() <= RepeatedLog::maxCauses);
    QVERIFY(budget.droppedCount() > 0);
    // What waits is written as the budget allows, the first records first.
    int minutes = 11;
    while (budget.waitingCount() > 0 || budget.droppedCount() > 0) {
        QVERIFY(minutes < 200);
        now = ++minutes * 60000;
        budget.flush();
    }
    QVERIFY(g_records.size() <= (minutes - 3) * 5 + 5);
    QCOMPARE(countedIn(g_records, QStringLiteral("\"refuse/links/10.1.")), 8000 + droppedBefore);
    QCOMPARE(g_records.last().text.section(QLatin1Char(' '), 0, 2), QStringLiteral("[LOGS] op=input status=dropped"));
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
