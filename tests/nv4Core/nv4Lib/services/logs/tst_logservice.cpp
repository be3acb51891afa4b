/*
 * Runs the log service with a temporary data home and checks what records leave on the console and
 * in the logs table. init() builds a fresh service before a test, and the test itself calls run(),
 * so records can also be logged before the writer starts. A test logs through Logger, the NV_LOG
 * macros or Qt's own messages, waits until nothing is pending and reads the rows back with LogsDb.
 * The flood tests replace the log's clock with g_now and so pass minutes without waiting for them.
 */
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include "logtestsupport.h"
#include "slowlogdisk.h"
#include "services/logs/ilogservice.h"
#include "services/logs/logger.h"
#include "services/logs/repeatedlog.h"
#include "testsupport.h"

#include <atomic>

using logtest::LogsDb;
using logtest::StdoutCapture;
using logtest::TempDataHome;
using logtest::waitUntil;

namespace {
// A record text with apostrophes and placeholders that must stay as written.
QString recordText(int thread, int i)
{
    // The parts are joined with + because arg() would take the %1 and %2 at the end for its own
    // placeholders and replace them.
    return QStringLiteral("it's thread ") + QString::number(thread) + QStringLiteral(" record ")
           + QString::number(i) + QStringLiteral(", keep '%1' and %2");
}

// The log service with the upload left out.
class TestLogService : public ILogService
{
public:
    TestLogService()
        : ILogService(nullptr)
    {
    }
    void run() override { runDB(); }
    void stop() override {}
};

// The clock of the log's counters and budget, driven by the test while it
// lives: the budget starts full at 0.
std::atomic<qint64> g_now{0};
qint64 drivenNow()
{
    return g_now.load();
}
struct DrivenLogClock
{
    // The time goes to 0 before the clock is switched over, so a value left by an earlier test is
    // not seen, and the budget is reset last, when the driven clock is already in place.
    DrivenLogClock()
    {
        g_now = 0;
        LogClock::set(&drivenNow);
        InputLogBudget::shared().reset();
    }
    // Gives the clock back before resetting the budget, so the next test does not start with a
    // budget spent here. The service is still alive at this point, as cleanup() destroys it after
    // the test function has returned.
    ~DrivenLogClock()
    {
        LogClock::set(nullptr);
        InputLogBudget::shared().reset();
    }
};

// A row received without the fields to store it: the per-row warning of a
// long catch-up, which names no cause of its own.
void partialRow(int i)
{
    NV_LOG_INPUT_WARNING("[SYNCDB] op=updateReceiptItem status=kept-aside reason=partial-row table=receipt_item uuid="
                         << QStringLiteral("row-%1").arg(i) << " missing=receipt_uuid");
}

// The per-row warnings stored, and those counted as dropped.
int rowsAccountedFor(const LogsDb &db)
{
    // Adds the stored warnings and the numbers at the end of the records that count the dropped
    // ones. With 40 rows stored and one counting record ending in =60 the result is 100; a tail
    // that is not a number adds 0.
    int rows = db.count("WHERE message LIKE '[SYNCDB] op=updateReceiptItem %'");
    for (const QVariantList &row : db.rows("SELECT message FROM logs WHERE message LIKE '[LOGS] op=input %'"))
        rows += row[0].toString().section(QLatin1Char('='), -1).toInt();
    return rows;
}

QList<QString> g_fallback;
void captureFallback(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_fallback.append(msg);
}
} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so a
// test starts with its own service and data home. A function named like a test with _data added
// supplies that test's rows.
class TstLogService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void installsAndRemovesHandlers();
    void threshold_data();
    void threshold();
    void consoleLine_data();
    void consoleLine();
    void qtMessagesAreRecords();
    void repeatedQtWarningsAreCounted();
    void floodKeepsFaultsFirstRecords();
    void floodAboveTheWritersPaceKeepsFaultsFirstRecords_data();
    void floodAboveTheWritersPaceKeepsFaultsFirstRecords();
    void causeThatStopsHasItsCountWritten_data();
    void causeThatStopsHasItsCountWritten();
    void qtCriticalsReachTheConsole();
    void recordsBeforeStartAreStored();
    void concurrentWriters();

private:
    // Waits for the writer's queue to empty and returns false if that takes too long. Tests call
    // it before reading the database, also where they expect no row, since an empty table proves
    // nothing while records are still waiting.
    bool drained() const
    {
        return waitUntil([this] { return m_service->logWriter().pendingCount() == 0; });
    }

    std::unique_ptr<TempDataHome> m_home;
    std::unique_ptr<TestLogService> m_service;
    QtMessageHandler m_testHandler = nullptr;
};

void TstLogService::init()
{
    m_home = std::make_unique<TempDataHome>();
    ILogService::lvlToWrite = 0;
    // Qt gives out the current handler only as the return value of installing another, so it is
    // taken off to be read and put back at once. This is done before the service is built, so that
    // the saved handler is Qt Test's and not the service's.
    m_testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(m_testHandler);
    m_service = std::make_unique<TestLogService>();
}

// The service goes first, then the pool's remaining jobs are waited for, and the data home is
// released last, so that no job is still at work when its directory goes away.
void TstLogService::cleanup()
{
    m_service.reset();
    QThreadPool::globalInstance()->waitForDone();
    qInstallMessageHandler(m_testHandler);
    ILogService::lvlToWrite = 0;
    m_home.reset();
}

void TstLogService::installsAndRemovesHandlers()
{
    QCOMPARE(ILogService::instance.load(), m_service.get());
    QVERIFY(Logger::writeToDb == &ILogService::messageHandlerV2);
    QCOMPARE(ILogService::staticMetaObject.className(), "ILogService");

    m_service.reset();
    QCOMPARE(ILogService::instance.load(), nullptr);
    QVERIFY(Logger::writeToDb == nullptr);

    // Without the service, records take Qt's message log again.
    g_fallback.clear();
    // Installed for a single call and taken off before the comparison, so that no other message
    // lands in g_fallback. The text arrives in quotes here, unlike in the service's console lines.
    qInstallMessageHandler(captureFallback);
    Logger::debugInfo(QStringLiteral("t"), "a.cpp", "f", 3, 2);
    qInstallMessageHandler(m_testHandler);
    QCOMPARE(g_fallback, (QList<QString>{QStringLiteral("[WARNING] a.cpp 3 f \"t\"")}));
}

void TstLogService::threshold_data()
{
    // Printing and storing are decided apart. A record is stored when its level is at least
    // lvlToWrite: 2 against 2 is stored, 1 against 2 is not, and -1 fails even against 0. Levels 0
    // to 4 are printed whatever the threshold, as the rows with 100 show, while 5 and -1 have no
    // console line.
    QTest::addColumn<int>("lvlToWrite");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("stored");
    const QString line = QStringLiteral("file.cpp 42 func text");
    QTest::newRow("disabled debug") << 100 << 0 << "[DEBUG] " + line << false;
    QTest::newRow("disabled info") << 100 << 1 << "[INFO] " + line << false;
    QTest::newRow("disabled warning") << 100 << 2 << "[WARNING] " + line << false;
    QTest::newRow("disabled critical") << 100 << 3 << "[CRITICAL] " + line << false;
    QTest::newRow("disabled fatal") << 100 << 4 << "[FATAL] " + line << false;
    QTest::newRow("level 5 stored, not printed") << 0 << 5 << QString() << true;
    QTest::newRow("level 5 above threshold 5") << 5 << 5 << QString() << true;
    QTest::newRow("negative level below threshold") << 0 << -1 << QString() << false;
    QTest::newRow("info below warning") << 2 << 1 << "[INFO] " + line << false;
    QTest::newRow("warning at warning") << 2 << 2 << "[WARNING] " + line << true;
    QTest::newRow("critical above warning") << 2 << 3 << "[CRITICAL] " + line << true;
}

void TstLogService::threshold()
{
    QFETCH(int, lvlToWrite);
    QFETCH(int, level);
    QFETCH(QString, printed);
    QFETCH(bool, stored);
    m_service->run();
    ILogService::lvlToWrite = lvlToWrite;

    StdoutCapture capture;
    Logger::debugInfo(QStringLiteral("text"), "file.cpp", "func", 42, level);
    const QByteArray out = capture.take();
    QCOMPARE(QString::fromLocal8Bit(out), printed.isEmpty() ? QString() : printed + QLatin1Char('\n'));

    QVERIFY(drained());
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message, file, line, function, level FROM logs");
    if (stored) {
        QCOMPARE(rows, (QList<QVariantList>{{"text", "file.cpp", 42, "func", level}}));
    } else {
        QCOMPARE(rows.size(), 0);
    }
}

void TstLogService::consoleLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("placeholders stay") << "a %1 b %2" << "[INFO] f.cpp 9 fn a %1 b %2\n" << "a %1 b %2";
    // The length 9 is given because fromUtf16() would otherwise stop at the NUL: four characters,
    // the NUL and four more. The console line ends at "head", while the database keeps all nine.
    QTest::newRow("nul ends the line") << QString::fromUtf16(u"head\0tail", 9) << "[INFO] f.cpp 9 fn head\n"
                                       << QString::fromUtf16(u"head\0tail", 9);
    // A null QString in the stored column means that no row is expected. consoleLine() tests it
    // with isNull(), as an empty but non-null string would ask for a row with empty text.
    QTest::newRow("empty text printed, not stored") << "" << "[INFO] f.cpp 9 fn \n" << QString();
    QTest::newRow("cyrillic") << "Ошибка 'x'" << "[INFO] f.cpp 9 fn Ошибка 'x'\n" << "Ошибка 'x'";
}

void TstLogService::consoleLine()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QFETCH(QString, stored);
    m_service->run();
    StdoutCapture capture;
    Logger::debugInfo(text, "f.cpp", "fn", 9, 1);
    QCOMPARE(QString::fromLocal8Bit(capture.take()), printed);
    QVERIFY(drained());
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message FROM logs");
    if (stored.isNull()) {
        QCOMPARE(rows.size(), 0);
    } else {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), stored);
    }
}

void TstLogService::qtMessagesAreRecords()
{
    m_service->run();
    StdoutCapture capture;
    qWarning("driver said %s", "no");
    qInfo() << "plain";
    QCOMPARE(QString::fromLocal8Bit(capture.take()),
             QStringLiteral("[WARNING] driver said no\n[INFO] plain\n"));
    QVERIFY(drained());
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT message, level FROM logs ORDER BY id"),
             (QList<QVariantList>{{"driver said no", 2}, {"plain", 1}}));
}

void TstLogService::repeatedQtWarningsAreCounted()
{
    // A flood makes Qt say the same thing again and again, with whatever
    // ends its text: one record, and the rest counted into the next.
    m_service->run();
    // The texts differ only in the number at their end and still count as one cause, so the record
    // kept is the one with number 0. The clock is the real one here, and the loop has to finish
    // before the count of the repeats falls due.
    StdoutCapture capture;
    for (int i = 0; i < 1000; ++i)
        qWarning("QIODevice::write (QTcpSocket): device not open; the flood's link number %d", i);
    qWarning("another warning");
    QVERIFY(drained());
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT message, level FROM logs ORDER BY id"),
             (QList<QVariantList>{{"QIODevice::write (QTcpSocket): device not open; the flood's link number 0", 2},
                                  {"another warning", 2}}));
    QCOMPARE(QString::fromLocal8Bit(capture.take()).count(QLatin1Char('\n')), 2);
}

void TstLogService::floodKeepsFaultsFirstRecords()
{
    // A long catch-up: 100 per-row warnings a second for two minutes, and
    // in the middle, once each, an outbox drop and a terminal apart.
    DrivenLogClock clock;
    m_service->run();
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    RepeatedLog outbox;
    RepeatedLog links;
    // One record every 10 driven milliseconds: 12000 in all, the drop at record 6000 (60000 ms)
    // and the terminal apart at record 6050 (60500 ms).
    constexpr int perSecond = 100;
    constexpr int total = 120 * perSecond;
    constexpr int dropAt = 60 * perSecond;
    constexpr int apartAt = dropAt + perSecond / 2;
    for (int i = 0; i < total; ++i) {
        g_now = qint64(i) * 1000 / perSecond;
        // Logged before the faults of the same step, so the row numbered dropAt is older than the
        // drop, and the first row stored after the drop must have a higher number.
        partialRow(i);
        if (i == dropAt)
            NV_LOG_REPEATED(outbox, QStringLiteral("insertBackSync/queue-full"),
                            "[SYNC] op=insertBackSync status=dropped reason=queue-full sets=" << 100 << " bytes="
                                                                                                << 4096);
        if (i == apartAt)
            NV_LOG_REPEATED(links, QStringLiteral("apart/127.0.0.9"),
                            "[SYNC][WEBSOCKET] op=apart id=\"kt-2\" host=127.0.0.9 port=" << 4711 << " seconds=" << 9);
    }
    // Ten quiet minutes.
    g_now = 720000;
    // Both have to reach zero: the dropped rows are first turned into counting records as the
    // budget refills, and those records then still have to pass through the writer's queue.
    QVERIFY(waitUntil([this] {
        return InputLogBudget::shared().droppedCount() == 0 && m_service->logWriter().pendingCount() == 0;
    }));
    LogsDb db(LogWriter::databasePath());
    // Returns the row's id when exactly one record matches. No match gives 0 and several give
    // their number negated, so the check for > 0 fails and its message shows which of the two it
    // was.
    const auto idOf = [&db](const char *like) {
        const QList<QVariantList> rows = db.rows(QStringLiteral("SELECT id, message FROM logs WHERE message LIKE '%1'")
                                                     .arg(QLatin1String(like)));
        return rows.size() == 1 ? rows[0][0].toLongLong() : -rows.size();
    };
    const qint64 drop = idOf("[SYNC] op=insertBackSync status=dropped reason=queue-full sets=100 bytes=4096 count=1");
    const qint64 apart =
        idOf("[SYNC][WEBSOCKET] op=apart id=\"kt-2\" host=127.0.0.9 port=4711 seconds=9 count=1");
    QVERIFY2(drop > 0 && apart > 0, qPrintable(QStringLiteral("%1 %2").arg(drop).arg(apart)));
    // Each written by name as soon as the budget allowed, well within a
    // minute: before the per-row warning of a minute later.
    const auto firstRowAfter = [&db](qint64 id) {
        const QVariant message = db.scalar(
            QStringLiteral("SELECT message FROM logs WHERE id > %1 AND message LIKE '[SYNCDB] %' ORDER BY id LIMIT 1")
                .arg(id));
        // Cuts the number out of the text, so uuid="row-6012" gives 6012. If no row follows the
        // given id, the text is empty and the result 0, which fails the checks below.
        return message.toString().section(QStringLiteral("uuid=\"row-"), 1).section(QLatin1Char('"'), 0, 0).toInt();
    };
    // The next stored row must be one of 6001 to 6099, which means that the drop was written
    // within one second of driven time.
    QVERIFY2(firstRowAfter(drop) > dropAt && firstRowAfter(drop) < dropAt + perSecond,
             qPrintable(QString::number(firstRowAfter(drop))));
    QVERIFY2(firstRowAfter(apart) > apartAt && firstRowAfter(apart) < apartAt + perSecond,
             qPrintable(QString::number(firstRowAfter(apart))));
    // The per-row warnings: stored as the budget allows, and every one that
    // is not stored is counted.
    QCOMPARE(rowsAccountedFor(db), total);
    // The budget starts full and refills over the twelve driven minutes, which makes at most 13
    // minutes' worth; the 10 leaves room for a few records beside it.
    QVERIFY2(db.count() <= InputLogBudget::defaultPerMinute * 13 + 10, qPrintable(QString::number(db.count())));
}

void TstLogService::floodAboveTheWritersPaceKeepsFaultsFirstRecords_data()
{
    QTest::addColumn<bool>("qtWarning");
    QTest::addColumn<QString>("stored");
    QTest::newRow("counted by cause") << false << QStringLiteral("[SYNC] op=insertBackSync status=dropped reason=queue-full count=1");
    QTest::newRow("Qt's warning") << true << QStringLiteral("QSqlDatabasePrivate::removeDatabase: connection flood-7 is still in use, all queries will cease to work and the driver keeps its handle open until then");
}

void TstLogService::floodAboveTheWritersPaceKeepsFaultsFirstRecords()
{
    // A fault that logs in a loop, faster than the disk takes it: the
    // records waiting stay within their bounds, the rest is counted, and
    // another fault's first record still reaches the log.
    QFETCH(bool, qtWarning);
    QFETCH(QString, stored);
    DrivenLogClock clock;
    logtest::SlowDisk disk;
    LogWriter &writer = m_service->logWriter();
    writer.setDiskMeasure(disk.measure());
    m_service->run();
    QVERIFY(waitUntil([&writer] { return writer.isStarted(); }));
    // A failing QVERIFY returns from the function at once. The guard then lets the disk go, so
    // that the writer is not left held when cleanup() destroys the service. Being declared after
    // disk, it runs while disk still exists.
    const auto release = qScopeGuard([&disk] { disk.hold = false; });
    disk.hold = true;
    RepeatedLog outbox;
    // Records no longer than the fault's, so that none of the room they
    // leave would take it.
    const int records = LogWriter::maxPendingRecords + 2000;
    {
        StdoutCapture capture;
        // This record is the one the writer gets stuck on. Once the disk reports that it is
        // holding, whatever is logged next has to queue up.
        NV_LOG_WARNING("held");
        QVERIFY(waitUntil([&disk] { return disk.holding.load(); }));
        for (int i = 0; i < records; ++i) {
            NV_LOG_WARNING("[TEST] op=loop status=failed i=" << i);
            // The fault comes at i = maxPendingRecords + 1000, when more records than the bound
            // have already been logged, and 999 more of the loop follow it. Its record must find a
            // place in a full queue and keep it.
            if (i != records - 1000)
                continue;
            if (qtWarning)
                qWarning("QSqlDatabasePrivate::removeDatabase: connection flood-7 is still in use, all queries will cease to work and the driver keeps its handle open until then");
            else
                NV_LOG_REPEATED(outbox, QStringLiteral("insertBackSync/queue-full"),
                                "[SYNC] op=insertBackSync status=dropped reason=queue-full");
        }
        QVERIFY(disk.holding.load());
        QVERIFY2(writer.pendingCount() <= LogWriter::maxPendingRecords + 2,
                 qPrintable(QString::number(writer.pendingCount())));
        QVERIFY2(writer.pendingBytes() <= LogWriter::maxPendingBytes + 4096,
                 qPrintable(QString::number(writer.pendingBytes())));
        // Shows that a bound was really reached; without a drop the checks above would pass on a
        // short queue and prove nothing.
        QVERIFY(writer.droppedCount() > 0);
        disk.hold = false;
        QVERIFY(waitUntil([&writer] { return writer.pendingCount() == 0; }, testsupport::paced(60000)));
    }
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count(QStringLiteral("WHERE message = '%1'").arg(stored)), 1);
    // Every record of the loop is stored or counted as dropped.
    qint64 dropped = 0;
    // Such a record ends with the number of records it stands for. Together with the loop's stored
    // rows these must give exactly maxPendingRecords + 2000, so a record both stored and counted
    // would show, as would one missing from both.
    for (const QVariantList &row : db.rows("SELECT message FROM logs WHERE message LIKE '[LOGS] op=store status=lost %'"))
        dropped += row[0].toString().section(QLatin1Char('='), -1).toLongLong();
    QCOMPARE(db.count("WHERE message LIKE '[TEST] op=loop %'") + dropped, qint64(records));
    QCOMPARE(db.count("WHERE message = 'held'"), 1);
}

void TstLogService::causeThatStopsHasItsCountWritten_data()
{
    QTest::addColumn<bool>("budgetSpent");
    QTest::addColumn<QStringList>("written");
    // arg() fills the lowest-numbered placeholder first, so arg(1).arg(49) means sets=1 and
    // count=49. With the budget free, the call with sets=0 is written at once and the other 49
    // follow under the text of the first of them. With the budget spent, one record stands for all
    // 50.
    const QString record = QStringLiteral("[SYNC] op=insertBackSync status=dropped reason=queue-full sets=%1 count=%2");
    // Its first record at once; the rest of its minute when the minute ends.
    QTest::newRow("budget free") << false << QStringList{record.arg(0).arg(1), record.arg(1).arg(49)};
    // Its first record once the budget allows, standing for all of them.
    QTest::newRow("budget spent by a flood") << true << QStringList{record.arg(0).arg(50)};
}

void TstLogService::causeThatStopsHasItsCountWritten()
{
    QFETCH(bool, budgetSpent);
    QFETCH(QStringList, written);
    DrivenLogClock clock;
    m_service->run();
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    if (budgetSpent) {
        for (int i = 0; i < 2 * InputLogBudget::defaultPerMinute; ++i)
            partialRow(i);
    }
    RepeatedLog outbox;
    for (int i = 0; i < 50; ++i)
        NV_LOG_REPEATED(outbox, QStringLiteral("insertBackSync/queue-full"),
                        "[SYNC] op=insertBackSync status=dropped reason=queue-full sets=" << i);
    // The cause stops; nothing else is logged. A minute and a second later
    // everything it stands for is written, by the log service's own timer.
    g_now = RepeatedLog::defaultIntervalMs + 1000;
    LogsDb db(LogWriter::databasePath());
    const auto stored = [&db] {
        QStringList texts;
        for (const QVariantList &row :
             db.rows("SELECT message FROM logs WHERE message LIKE '[SYNC] op=insertBackSync %' ORDER BY id"))
            texts << row[0].toString();
        return texts;
    };
    QVERIFY(waitUntil([&] { return stored().size() >= written.size(); }, 10000));
    // Nothing more comes of it: another cause's count, due a minute later,
    // is written by the timer, and the records above stay as they were.
    RepeatedLog marker;
    // The first marker is written at once and the second waits for its interval, so two rows with
    // count=1 are expected. Logged at interval + 1000, the second falls due at 2 * interval +
    // 1000, and the clock is then moved one second past that.
    for (int i = 0; i < 2; ++i)
        NV_LOG_REPEATED(marker, QStringLiteral("marker"), "[TEST] marker");
    g_now = 2 * RepeatedLog::defaultIntervalMs + 2000;
    QVERIFY(waitUntil([&db] { return db.count("WHERE message = '[TEST] marker count=1'") == 2; }, 10000));
    QCOMPARE(stored(), written);
    if (budgetSpent)
        QCOMPARE(rowsAccountedFor(db), 2 * InputLogBudget::defaultPerMinute);
}

void TstLogService::qtCriticalsReachTheConsole()
{
    // The budget spent by a flood: Qt's criticals (QML errors among them)
    // are printed all the same, each one, and so is a warning whose record
    // the budget refuses; their records are written once it allows.
    DrivenLogClock clock;
    m_service->run();
    QVERIFY(waitUntil([this] { return m_service->logWriter().isStarted(); }));
    for (int i = 0; i < 2 * InputLogBudget::defaultPerMinute; ++i)
        partialRow(i);
    StdoutCapture capture;
    qCritical("QQmlApplicationEngine failed to load component");
    qCritical("qrc:/qml/Main.qml:12:5: Type KitchenPage unavailable");
    qCritical("qrc:/qml/Main.qml:12:5: Type KitchenPage unavailable");
    qWarning("QIODevice::write (QTcpSocket): device not open");
    QCOMPARE(QString::fromLocal8Bit(capture.take()),
             QStringLiteral("[CRITICAL] QQmlApplicationEngine failed to load component\n"
                            "[CRITICAL] qrc:/qml/Main.qml:12:5: Type KitchenPage unavailable\n"
                            "[CRITICAL] qrc:/qml/Main.qml:12:5: Type KitchenPage unavailable\n"
                            "[WARNING] QIODevice::write (QTcpSocket): device not open\n"));
    g_now = 60000;
    LogsDb db(LogWriter::databasePath());
    const auto stored = [&db] {
        return db.rows("SELECT message, level FROM logs WHERE message LIKE 'Q%' OR message LIKE 'qrc:%' ORDER BY message");
    };
    QVERIFY(waitUntil([&] { return stored().size() >= 3; }, 10000));
    // Capitals sort before small letters, so the qrc text comes last. The two equal criticals,
    // printed twice, share one record with count=2, while a message seen once is stored without a
    // count.
    QCOMPARE(stored(), (QList<QVariantList>{{"QIODevice::write (QTcpSocket): device not open", 2},
                                            {"QQmlApplicationEngine failed to load component", 3},
                                            {"qrc:/qml/Main.qml:12:5: Type KitchenPage unavailable count=2", 3}}));
}

void TstLogService::recordsBeforeStartAreStored()
{
    {
        StdoutCapture capture;
        Logger::debugInfo(QStringLiteral("early"), "a.cpp", "f", 1, 0);
        NV_LOG_INFO("[ENV] op=run status=ok");
    }
    // Leaves time for a writer that had started too early to empty the queue; with run() not yet
    // called, both records must still be there.
    QThread::msleep(20);
    QCOMPARE(m_service->logWriter().pendingCount(), 2);
    m_service->run();
    QVERIFY(drained());
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT message, file, function FROM logs ORDER BY id"),
             (QList<QVariantList>{{"early", "a.cpp", "f"},
                                  {"[ENV] op=run status=ok", "tst_logservice.cpp",
                                   "recordsBeforeStartAreStored"}}));
}

void TstLogService::concurrentWriters()
{
    m_service->run();
    ILogService::lvlToWrite = 0;
    constexpr int threads = 8;
    constexpr int perThread = 1000;

    QByteArray printed;
    {
        StdoutCapture capture;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.append(QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    Logger::debugInfo(recordText(t, i), "w.cpp", "worker", i, 2);
            }));
        }
        for (QThread *w : workers)
            w->start();
        for (QThread *w : workers) {
            QVERIFY(w->wait(60000));
            delete w;
        }
        QVERIFY(drained());
        printed = capture.take();
    }
    QCOMPARE(printed.count('\n'), threads * perThread);

    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count(), threads * perThread);
    // Every text arrives exactly as written.
    QSet<QString> expected;
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            expected.insert(recordText(t, i));
    QSet<QString> stored;
    for (const QVariantList &row : db.rows("SELECT message FROM logs"))
        stored.insert(row[0].toString());
    // Sets are compared because the threads' records arrive in no fixed order. With 8000 rows
    // counted above and 8000 distinct texts here, none can be doubled, lost or mixed with another.
    QCOMPARE(stored.size(), expected.size());
    QVERIFY(stored == expected);
    QVERIFY(stored.contains(QStringLiteral("it's thread 7 record 999, keep '%1' and %2")));

    QFuture<SqlResult> page = m_service->queryLogs();
    QVERIFY(testsupport::waitForFinished(page));
    QCOMPARE(page.result().size(), 100);

    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids.append(page.result().at(i).value(QStringLiteral("id")).toInt());
    // Marks three ids taken from the page of 100; the counts then show that three rows changed and
    // the other 7997 did not.
    QFuture<void> marked = m_service->logWriter().synced(ids);
    QVERIFY(testsupport::waitForFinished(marked));
    QCOMPARE(db.count("WHERE is_sync = 1"), 3);
    QCOMPARE(db.count("WHERE is_sync = 0"), threads * perThread - 3);
}

QTEST_GUILESS_MAIN(TstLogService)
#include "tst_logservice.moc"
