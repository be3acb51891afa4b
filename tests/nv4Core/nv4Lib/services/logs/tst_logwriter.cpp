#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

#include "logtestsupport.h"
#include "slowlogdisk.h"
#include "loopdisk.h"
#include "sqlitewritefaults.h"
#include "services/logs/logger.h"
#include "services/logs/logwriter.h"
#include "services/logs/repeatedlog.h"
#include "services/rotationdb/rotationdbservice.h"
#include "shared/threadstorage.h"
#include "testsupport.h"

using logtest::LogsDb;
using logtest::ReadHold;
using logtest::TempDataHome;
using logtest::waitUntil;

namespace {
bool drained(const LogWriter &writer)
{
    return waitUntil([&writer] { return writer.pendingCount() == 0; });
}

// Starts the writer and waits for the upkeep it hands to its thread.
bool started(LogWriter &writer)
{
    QFuture<void> upkeep = writer.start();
    return testsupport::waitForFinished(upkeep) && writer.isStarted();
}

SqlResult readRows(LogWriter &writer, int limit)
{
    QFuture<SqlResult> f = writer.read(limit);
    if (!testsupport::waitForFinished(f))
        return {};
    return f.result();
}

// What logs.db and its write-ahead log take.
qint64 logFiles()
{
    const QString path = LogWriter::databasePath();
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// A data disk of `total` bytes on which the rest of the program takes
// `other`: its free room is what neither that nor the log's files take.
struct FakeDisk
{
    explicit FakeDisk(qint64 total)
        : total(total)
    {
    }
    qint64 free() const { return total - other.load() - logFiles(); }
    // Another program fills the disk until `freeBytes` are free.
    bool leaveFree(qint64 freeBytes)
    {
        other = total - freeBytes - logFiles();
        return true;
    }
    bool isReady(QString *) const { return true; }
    LogWriter::DiskMeasure measure()
    {
        return [this](const QString &) {
            ++measured;
            return LogWriter::DiskSpace{total, free()};
        };
    }
    // Waits until the writer has looked at the disk `n` more times.
    bool looked(int n)
    {
        const int from = measured.load();
        return waitUntil([&] { return measured.load() >= from + n; });
    }
    const qint64 total;
    std::atomic<qint64> other{0};
    std::atomic<int> measured{0};
};

// A real disk of about `bytes`, looked at as the writer does by default,
// on which the data folder lies while it lives.
struct RealDisk
{
    explicit RealDisk(qint64 bytes)
        : loop(bytes)
        , total(loop.isMounted() ? loop.total() : 0)
        , previous(qgetenv("XDG_DATA_HOME"))
    {
        if (loop.isMounted())
            qputenv("XDG_DATA_HOME", loop.path().toUtf8());
    }
    ~RealDisk() { qputenv("XDG_DATA_HOME", previous); }
    bool isReady(QString *reason) const
    {
        *reason = loop.reason();
        return loop.isMounted();
    }
    qint64 free() const { return loop.free(); }
    bool leaveFree(qint64 freeBytes) { return loop.leaveFree(freeBytes); }
    LogWriter::DiskMeasure measure()
    {
        return [this](const QString &folder) {
            ++measured;
            const QStorageInfo storage(folder);
            return LogWriter::DiskSpace{storage.bytesTotal(), storage.bytesAvailable()};
        };
    }
    bool looked(int n)
    {
        const int from = measured.load();
        return waitUntil([&] { return measured.load() >= from + n; });
    }
    loopdisk::LoopDisk loop;
    const qint64 total;
    const QByteArray previous;
    std::atomic<int> measured{0};
};

// What the unsent loss records of logs.db count: records deleted before
// their upload, and records dropped.
struct Lost
{
    qint64 deleted = 0;
    qint64 dropped = 0;
    int records = 0;
};

Lost lostIn(const LogsDb &db)
{
    Lost lost;
    const QRegularExpression numbers(QStringLiteral("^\\[LOGS\\] op=store status=lost deleted=(\\d+) dropped=(\\d+)$"));
    for (const QVariantList &row : db.rows("SELECT message FROM logs WHERE is_sync = 0")) {
        const QRegularExpressionMatch m = numbers.match(row[0].toString());
        if (!m.hasMatch())
            continue;
        lost.deleted += m.captured(1).toLongLong();
        lost.dropped += m.captured(2).toLongLong();
        ++lost.records;
    }
    return lost;
}

// A log left by an earlier version: `rows` records of about 1 KB ("old 1"
// first), then "newest of before", in a file without auto_vacuum whose
// pages are never given back; with `incremental`, one this version left
// under a larger cap, which gives its pages back as they are freed. The
// first `shortRows` records take about 150 bytes.
void writeOldLog(int rows, bool incremental = false, int shortRows = 0)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.exec(incremental ? "PRAGMA auto_vacuum=INCREMENTAL" : "PRAGMA auto_vacuum=NONE"));
    QVERIFY(db.exec("CREATE TABLE migrations (id INTEGER PRIMARY KEY AUTOINCREMENT,name TEXT NOT NULL)"));
    QVERIFY(db.exec("INSERT INTO migrations (name) VALUES ('InitLogMigration')"));
    QVERIFY(db.exec("CREATE TABLE logs (id INTEGER PRIMARY KEY AUTOINCREMENT,timestamp INTEGER NOT NULL,level "
                    "INTEGER NOT NULL,message TEXT NOT NULL,file TEXT,line NUMERIC NOT NULL,function TEXT NOT "
                    "NULL,is_sync INTEGER NOT NULL)"));
    QSqlQuery q(db.db());
    QVERIFY(q.prepare("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                      "SELECT i, 2, 'old ' || i || ' ' || hex(zeroblob(CASE WHEN i <= ? THEN 60 ELSE 480 END)), "
                      "'a.cpp', 1, 'f', 0 FROM n"));
    q.addBindValue(rows);
    q.addBindValue(shortRows);
    QVERIFY(q.exec());
    QVERIFY(db.exec("INSERT INTO logs (timestamp, level, message, file, line, function, is_sync) "
                    "VALUES (1, 2, 'newest of before', 'a.cpp', 1, 'f', 0)"));
    QCOMPARE(db.scalar("PRAGMA auto_vacuum").toInt(), incremental ? 2 : 0);
    QVERIFY(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The writer a RepeatedLog of the test writes to.
std::atomic<LogWriter *> g_repeatsWriter{nullptr};
void writeRepeat(const QString &text, const QString &file, const QString &function, int line, int level)
{
    if (LogWriter *writer = g_repeatsWriter.load())
        writer->write(text, file, function, line, level);
}


// Watches what logs.db and its write-ahead log take, from a thread of its
// own every few hundred microseconds, and keeps the most it saw; with a
// disk's folder, the least room free on it too.
class FilesWatch
{
public:
    explicit FilesWatch(const QString &diskFolder = QString())
        : m_main(QFile::encodeName(LogWriter::databasePath()))
        , m_wal(m_main + "-wal")
        , m_disk(QFile::encodeName(diskFolder))
        , m_thread([this] { run(); })
    {
    }
    ~FilesWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 most() const { return m_most.load(); }
    qint64 leastFree() const { return m_leastFree.load(); }
    int samples() const { return m_samples.load(); }

private:
    static qint64 size(const QByteArray &file)
    {
        struct stat st;
        return ::stat(file.constData(), &st) == 0 ? qint64(st.st_size) : 0;
    }
    void run()
    {
        while (!m_stop) {
            // Each size is read twice, and a sample counts only when
            // neither moved meanwhile: a file that shrank and another that
            // grew are never added from two different moments.
            const qint64 main = size(m_main);
            const qint64 wal = size(m_wal);
            if (size(m_main) == main && size(m_wal) == wal) {
                m_most = qMax(m_most.load(), main + wal);
                ++m_samples;
            }
            struct statvfs disk;
            if (!m_disk.isEmpty() && ::statvfs(m_disk.constData(), &disk) == 0)
                m_leastFree = qMin(m_leastFree.load(), qint64(disk.f_bavail) * qint64(disk.f_frsize));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const QByteArray m_main;
    const QByteArray m_wal;
    const QByteArray m_disk;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_most{0};
    std::atomic<qint64> m_leastFree{std::numeric_limits<qint64>::max()};
    std::atomic<int> m_samples{0};
    std::thread m_thread;
};

// Puts logs.db in the write-ahead log mode its writer keeps it in, as
// another program finds it.
bool inWalMode()
{
    return LogsDb(LogWriter::databasePath()).scalar("PRAGMA journal_mode=WAL").toString() == QStringLiteral("wal");
}

void waitSynced(QFuture<void> f)
{
    QVERIFY(testsupport::waitForFinished(f));
}
} // namespace

class TstLogWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startCreatesFolderFileAndTables();
    void secondStartAppliesNothing();
    void recordsBeforeStartAreKept();
    void storedTextsAreWhole_data();
    void storedTextsAreWhole();
    void emptyTextStoresNothing();
    void readLimitsUnsentRows();
    void readBeforeStartIsEmpty();
    void syncedMarksExactlyThoseRows();
    void syncedLongList();
    void clearDropsTablesAndWritesRecreateThem();
    void startRecreatesMissingTables();
    void vacuumOncePerWriter();
    void longTextIsStoredBounded();
    void capDropsOldestAndKeepsNewest();
    void filesStayUnderTheCapThroughTrims_data();
    void filesStayUnderTheCapThroughTrims();
    void fullDiskDropsRecordsAndCountsThem();
    void floodKeepsTheWaitingRecordsBounded_data();
    void floodKeepsTheWaitingRecordsBounded();
    void smallDiskKeepsItsCap();
    void diskFilledByAnotherKeepsTheLog_data();
    void diskFilledByAnotherKeepsTheLog();
    void droppedCountOutlivesTheWriter();
    void startLeavesALargeFileToTheWritersThread();
    void oldFileOnATightDiskStoresAgain_data();
    void oldFileOnATightDiskStoresAgain();
    void clearLeavesTheCallerFree_data();
    void clearLeavesTheCallerFree();
    void farOverItsCapComesUnderInFewCommits_data();
    void farOverItsCapComesUnderInFewCommits();
    void resetGoesFirstThroughAFarTrim();
    void resetNeedsNoRoomForACopy_data();
    void resetNeedsNoRoomForACopy();
    void resetAnswersOnTimeThroughASlowCommit_data();
    void resetAnswersOnTimeThroughASlowCommit();
    void purgeOfAFarOverFileKeepsTheDisksRoom_data();
    void purgeOfAFarOverFileKeepsTheDisksRoom();
    void purgeKeepsTheFilesUnderTheCap_data();
    void purgeKeepsTheFilesUnderTheCap();
    void endingDuringAFarTrimLeavesTheRestForTheNextStart_data();
    void endingDuringAFarTrimLeavesTheRestForTheNextStart();
    void aReaderNeverHoldsTheWriter_data();
    void aReaderNeverHoldsTheWriter();
    void farTrimWaitsForAReaderOnATightDisk_data();
    void farTrimWaitsForAReaderOnATightDisk();

private:
    std::unique_ptr<TempDataHome> m_home;
};

void TstLogWriter::initTestCase()
{
    // Before the first connection is opened.
    sqlitewritefaults::install();
}

void TstLogWriter::init()
{
    m_home = std::make_unique<TempDataHome>();
    QVERIFY(m_home->isValid());
}

void TstLogWriter::cleanup()
{
    sqlitewritefaults::allowWrites();
    QThreadPool::globalInstance()->waitForDone();
    m_home.reset();
}

void TstLogWriter::startCreatesFolderFileAndTables()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QVERIFY(folder.startsWith(m_home->path()));
    QVERIFY(!QDir(folder).exists());

    LogWriter writer;
    QVERIFY(started(writer));
    QVERIFY(writer.isStarted());
    QCOMPARE(LogWriter::databasePath(), folder + QStringLiteral("/logs.db"));
    QVERIFY(QFileInfo::exists(LogWriter::databasePath()));

    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.hasTable("logs"));
    QVERIFY(db.hasTable("migrations"));
    QCOMPARE(db.rows("SELECT name FROM migrations"), (QList<QVariantList>{{"InitLogMigration"}}));
    QCOMPARE(db.count(), 0);
}

void TstLogWriter::secondStartAppliesNothing()
{
    {
        LogWriter writer;
        QVERIFY(started(writer));
        writer.write("kept", "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        QVERIFY(started(writer));
    }
    LogWriter other;
    QVERIFY(started(other));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM migrations").toInt(), 1);
    QCOMPARE(db.count(), 1);
}

void TstLogWriter::recordsBeforeStartAreKept()
{
    LogWriter writer;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    writer.write("first", "a.cpp", "f", 1, 0);
    writer.write("second", "b.cpp", "g", 2, 3);
    QCOMPARE(writer.pendingCount(), 2);
    QThread::msleep(50);
    QCOMPARE(writer.pendingCount(), 2);

    QVERIFY(started(writer));
    QVERIFY(drained(writer));
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows =
        db.rows("SELECT message, file, function, line, level, is_sync, timestamp FROM logs ORDER BY id");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].mid(0, 6), (QVariantList{"first", "a.cpp", "f", 1, 0, 0}));
    QCOMPARE(rows[1].mid(0, 6), (QVariantList{"second", "b.cpp", "g", 2, 3, 0}));
    QVERIFY(rows[0][6].toLongLong() >= before);
    QVERIFY(rows[0][6].toLongLong() <= QDateTime::currentSecsSinceEpoch());
}

void TstLogWriter::storedTextsAreWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("function");
    QTest::newRow("apostrophe") << "it's 'quoted'" << "f";
    QTest::newRow("placeholder") << "value %1 and %2" << "%1";
    QTest::newRow("nul") << QString::fromUtf16(u"before\0after", 12) << "f";
    QTest::newRow("statement") << "'); DROP TABLE logs; --" << "f";
    QTest::newRow("cyrillic") << "Ошибка \"подключения\"" << "f";
    QTest::newRow("null function") << "no function" << QString();
}

void TstLogWriter::storedTextsAreWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, function);
    LogWriter writer;
    QVERIFY(started(writer));
    writer.write(text, QString(), function, 7, 1);
    QVERIFY(drained(writer));
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message, function, file FROM logs");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), text);
    QCOMPARE(rows[0][0].toString().size(), text.size());
    QCOMPARE(rows[0][1].toString(), function.isNull() ? QString("") : function);
    QVERIFY(db.hasTable("logs"));
}

void TstLogWriter::emptyTextStoresNothing()
{
    LogWriter writer;
    QVERIFY(started(writer));
    writer.write(QString(), "a.cpp", "f", 1, 2);
    writer.write(QStringLiteral(""), "a.cpp", "f", 1, 2);
    QCOMPARE(writer.pendingCount(), 0);
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count(), 0);
}

void TstLogWriter::readLimitsUnsentRows()
{
    LogWriter writer;
    QVERIFY(started(writer));
    QCOMPARE(readRows(writer, 3).size(), 0);
    for (int i = 0; i < 5; ++i)
        writer.write(QStringLiteral("r%1").arg(i), "a.cpp", "f", i, 2);
    QVERIFY(drained(writer));

    const SqlResult three = readRows(writer, 3);
    QCOMPARE(three.size(), 3);
    const QSqlRecord &row = three.at(0);
    for (const char *column : {"id", "timestamp", "level", "message", "file", "line", "function", "is_sync"})
        QVERIFY2(row.contains(QString::fromLatin1(column)), column);
    QCOMPARE(readRows(writer, 100).size(), 5);
    QCOMPARE(writer.read().result().size(), 5);

    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.exec("UPDATE logs SET is_sync = 1"));
    QCOMPARE(readRows(writer, 3).size(), 0);
}

void TstLogWriter::readBeforeStartIsEmpty()
{
    LogWriter writer;
    writer.write("waiting", "a.cpp", "f", 1, 2);
    QFuture<SqlResult> f = writer.read(10);
    QVERIFY(f.isFinished());
    QCOMPARE(f.result().size(), 0);
}

void TstLogWriter::syncedMarksExactlyThoseRows()
{
    LogWriter writer;
    QVERIFY(started(writer));
    for (int i = 0; i < 10; ++i)
        writer.write(QStringLiteral("r%1").arg(i), "a.cpp", "f", i, 2);
    QVERIFY(drained(writer));

    QFuture<void> none = writer.synced({});
    QVERIFY(none.isFinished());

    waitSynced(writer.synced({4, 7, 9}));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT id FROM logs WHERE is_sync = 1 ORDER BY id"),
             (QList<QVariantList>{{4}, {7}, {9}}));
    QCOMPARE(readRows(writer, 100).size(), 7);

    // Ids that do not exist change nothing.
    waitSynced(writer.synced({400, 700}));
    QCOMPARE(db.count("WHERE is_sync = 1"), 3);
}

void TstLogWriter::syncedLongList()
{
    LogWriter writer;
    QVERIFY(started(writer));
    for (int i = 0; i < 1200; ++i)
        writer.write(QStringLiteral("r%1").arg(i), "a.cpp", "f", i, 2);
    QVERIFY(drained(writer));
    QList<int> ids;
    for (int id = 1; id <= 1100; ++id)
        ids.append(id);
    waitSynced(writer.synced(ids));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count(), 1200);
    QCOMPARE(db.count("WHERE is_sync = 1"), 1100);
}

void TstLogWriter::clearDropsTablesAndWritesRecreateThem()
{
    LogWriter writer;
    QVERIFY(started(writer));
    writer.write("before", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));

    QFuture<bool> cleared = writer.clear();
    QVERIFY(testsupport::waitForFinished(cleared));
    QVERIFY(cleared.result());
    LogsDb db(LogWriter::databasePath());
    QVERIFY(!db.hasTable("logs"));
    QVERIFY(!db.hasTable("migrations"));
    QCOMPARE(readRows(writer, 100).size(), 0);

    // A record logged after the reset is stored in recreated tables.
    writer.write("after", "a.cpp", "f", 2, 2);
    QVERIFY(drained(writer));
    QCOMPARE(db.rows("SELECT message FROM logs"), (QList<QVariantList>{{"after"}}));
    QCOMPARE(db.rows("SELECT name FROM migrations"), (QList<QVariantList>{{"InitLogMigration"}}));

    // And start() after a reset finds everything in place.
    cleared = writer.clear();
    QVERIFY(testsupport::waitForFinished(cleared));
    QVERIFY(cleared.result());
    QVERIFY(started(writer));
    QVERIFY(db.hasTable("logs"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM migrations").toInt(), 1);
}

void TstLogWriter::startRecreatesMissingTables()
{
    {
        LogWriter writer;
        QVERIFY(started(writer));
    }
    {
        // The migration is recorded but its table is gone.
        LogsDb db(LogWriter::databasePath());
        QVERIFY(db.exec("DROP TABLE logs"));
    }
    LogWriter writer;
    QVERIFY(started(writer));
    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.hasTable("logs"));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM migrations").toInt(), 1);
    writer.write("stored", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    QCOMPARE(db.count(), 1);
}

void TstLogWriter::vacuumOncePerWriter()
{
    const auto makeFreePages = [](const LogsDb &db) {
        QVERIFY(db.exec("CREATE TABLE IF NOT EXISTS filler (v BLOB)"));
        QVERIFY(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                        "INSERT INTO filler SELECT zeroblob(4000) FROM n"));
        QVERIFY(db.exec("DELETE FROM filler"));
        QVERIFY(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(db.scalar("PRAGMA freelist_count").toInt() > 0);
    };

    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    LogWriter writer;
    {
        LogsDb db(LogWriter::databasePath());
        makeFreePages(db);
    }
    QVERIFY(started(writer));
    {
        LogsDb db(LogWriter::databasePath());
        QCOMPARE(db.scalar("PRAGMA freelist_count").toInt(), 0);
        makeFreePages(db);
    }
    // A restart of the same writer (the log service's online change) does not
    // compact again.
    QVERIFY(started(writer));
    LogsDb db(LogWriter::databasePath());
    QVERIFY(db.scalar("PRAGMA freelist_count").toInt() > 0);
}

void TstLogWriter::longTextIsStoredBounded()
{
    LogWriter writer;
    QVERIFY(started(writer));
    const QString text = QStringLiteral("[MQTT] op=messageReceived topic=") + QString(1024 * 1024, QChar(0x0416));
    writer.write(text, "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message, length(CAST(message AS BLOB)) FROM logs");
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0][1].toInt() < 4096);
    const QString stored = rows[0][0].toString();
    QVERIFY(stored.startsWith(QStringLiteral("[MQTT] op=messageReceived topic=ЖЖЖ")));
    QVERIFY(stored.endsWith(QStringLiteral("…[%1]").arg(text.size())));
}

void TstLogWriter::capDropsOldestAndKeepsNewest()
{
    constexpr qint64 cap = 512 * 1024;
    const QString filler(900, QLatin1Char('x'));
    const QString path = LogWriter::databasePath();
    const auto fileSize = [](const QString &file) { return QFileInfo(file).size(); };
    int written = 0;
    {
        LogWriter writer;
        QCOMPARE(writer.maxBytes(), LogWriter::defaultMaxBytes);
        writer.setMaxBytes(cap);
        QVERIFY(started(writer));
        // Five times the cap, in rounds: the file never grows past it (give
        // or take one batch) and its pages are used again.
        for (int round = 0; round < 10; ++round) {
            for (int i = 0; i < 300; ++i)
                writer.write(QStringLiteral("record %1 ").arg(++written) + filler, "a.cpp", "f", 1, 2);
            QVERIFY(drained(writer));
            QVERIFY2(fileSize(path) <= cap + 500 * 1024, qPrintable(QString::number(fileSize(path))));
            QVERIFY(fileSize(path + "-wal") <= LogWriter::walLimitBytes + 1024 * 1024);
            if (round == 4) {
                // A moment without room: the next trim counts these too.
                sqlitewritefaults::failWrites("logs.db");
                for (int i = 0; i < 7; ++i)
                    writer.write(QStringLiteral("lost %1").arg(i), "a.cpp", "f", 1, 2);
                QVERIFY(drained(writer));
                sqlitewritefaults::allowWrites();
                QCOMPARE(writer.droppedCount(), 7);
            }
        }
        QCOMPARE(writer.droppedCount(), 0);
    }
    const auto newestRecord = [](const LogsDb &db) {
        return db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString();
    };
    {
        LogsDb db(path);
        // The newest records are there, without a gap; the oldest are gone,
        // each of them counted.
        const int all = db.count();
        const int kept = db.count("WHERE message LIKE 'record %'");
        QVERIFY(kept > 100);
        QVERIFY(kept < written);
        QCOMPARE(db.scalar("SELECT MAX(id) FROM logs").toInt() - db.scalar("SELECT MIN(id) FROM logs").toInt() + 1, all);
        QCOMPARE(newestRecord(db), QStringLiteral("record %1 ").arg(written) + filler);
        QCOMPARE(db.count("WHERE message LIKE 'record 1 %'"), 0);
        const Lost lost = lostIn(db);
        QVERIFY(lost.records > 0);
        QCOMPARE(lost.records, all - kept);
        QCOMPARE(kept + lost.deleted, qint64(written));
        QCOMPARE(lost.dropped, 7);
        QVERIFY(db.scalar("PRAGMA page_count").toLongLong() * db.scalar("PRAGMA page_size").toLongLong() <= cap);
    }

    // A database left above a smaller cap is brought under it at start,
    // and the file shrinks.
    LogWriter smaller;
    smaller.setMaxBytes(cap / 4);
    QVERIFY(started(smaller));
    QVERIFY2(fileSize(path) <= cap / 4, qPrintable(QString::number(fileSize(path))));
    LogsDb db(path);
    QVERIFY(db.count() > 0);
    QCOMPARE(newestRecord(db), QStringLiteral("record %1 ").arg(written) + filler);
    QCOMPARE(db.count("WHERE message LIKE 'record %'") + lostIn(db).deleted, qint64(written));
}

void TstLogWriter::filesStayUnderTheCapThroughTrims_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("olderLength");
    constexpr qint64 mb = 1024 * 1024;
    QTest::newRow("2 MB, short records") << 2 * mb << 120 << 0;
    QTest::newRow("2 MB, records at their bound") << 2 * mb << 4000 << 0;
    QTest::newRow("8 MB") << 8 * mb << 600 << 0;
    // The first trims delete records longer than those that fill the
    // rest of the file.
    QTest::newRow("8 MB, short records after longer ones") << 8 * mb << 0 << 600;
}

void TstLogWriter::filesStayUnderTheCapThroughTrims()
{
    QFETCH(qint64, cap);
    QFETCH(int, textLength);
    QFETCH(int, olderLength);
    constexpr qint64 mb = 1024 * 1024;
    FakeDisk disk(4096 * mb);
    const QString filler(textLength, QLatin1Char('x'));
    int written = 0;
    int older = 0;
    {
        LogWriter writer;
        writer.setMaxBytes(cap);
        writer.setDiskMeasure(disk.measure());
        QVERIFY(started(writer));
        if (olderLength > 0) {
            // Most of the cap taken by the older records, none trimmed.
            const QString longer(olderLength, QLatin1Char('y'));
            while (older * qint64(olderLength) < cap / 2)
                writer.write(QStringLiteral("older %1 ").arg(++older) + longer, "a.cpp", "f", 1, 2);
            QVERIFY(drained(writer));
        }
        FilesWatch watch;
        // Three times the cap, handed over faster than the writer stores
        // them (though within the bounds of those waiting, none dropped):
        // ten trims and more. The trims' own pages in the write-ahead log
        // never take the files past the cap.
        while (written * qMax<qint64>(qMin<qint64>(textLength, Logger::recordLimit), 16) < 3 * cap) {
            for (int i = 0; i < 200; ++i)
                writer.write(QStringLiteral("record %1 ").arg(++written) + filler, "a.cpp", "f", 1, 2);
            do
                QThread::msleep(1);
            while (writer.pendingBytes() > LogWriter::maxPendingBytes / 2);
        }
        QVERIFY(drained(writer));
        watch.stop();
        qInfo("%d records, %d samples, at most %lld bytes", written, watch.samples(), watch.most());
        QVERIFY(watch.samples() > 100);
        QVERIFY2(watch.most() <= cap + cap / 20, qPrintable(QString::number(watch.most())));
        QVERIFY(watch.most() > cap / 2);
        QCOMPARE(writer.droppedCount(), 0);
    }
    // The newest records are kept and the oldest went, every one counted.
    LogsDb db(LogWriter::databasePath());
    const int kept = db.count("WHERE message LIKE 'record %'");
    QVERIFY(kept < written / 2);
    QCOMPARE(db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString(),
             Logger::bounded(QStringLiteral("record %1 ").arg(written) + filler));
    QCOMPARE(db.count("WHERE message LIKE 'older %'"), 0);
    QCOMPARE(kept + lostIn(db).deleted, qint64(written) + older);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

void TstLogWriter::fullDiskDropsRecordsAndCountsThem()
{
    LogWriter writer;
    QVERIFY(started(writer));
    writer.write("before", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));

    // No room: the records are dropped at once, none waits for space.
    sqlitewritefaults::failWrites("logs.db");
    for (int i = 0; i < 7; ++i)
        writer.write(QStringLiteral("lost %1").arg(i), "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    QCOMPARE(writer.droppedCount(), 7);
    QVERIFY(sqlitewritefaults::refusedWrites() > 0);

    // Room again: the next record stored comes with the count of the lost.
    sqlitewritefaults::allowWrites();
    writer.write("after", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    QCOMPARE(writer.droppedCount(), 0);
    LogsDb db(LogWriter::databasePath());
    const QList<QVariantList> rows = db.rows("SELECT message, level FROM logs ORDER BY id");
    QCOMPARE(rows, (QList<QVariantList>{{"before", 2},
                                        {"[LOGS] op=store status=lost deleted=0 dropped=7", 2},
                                        {"after", 2}}));
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

void TstLogWriter::floodKeepsTheWaitingRecordsBounded_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("records");
    // Short records meet the bound of their count, long ones that of the
    // memory they hold, well before the flood ends.
    QTest::newRow("short records") << 0 << LogWriter::maxPendingRecords + 30000;
    QTest::newRow("long records") << 2000 << int(LogWriter::maxPendingBytes / 4000) + 3000;
}

void TstLogWriter::floodKeepsTheWaitingRecordsBounded()
{
    QFETCH(int, length);
    QFETCH(int, records);
    logtest::SlowDisk disk;
    LogWriter writer;
    writer.setDiskMeasure(disk.measure());
    QVERIFY(started(writer));
    g_repeatsWriter = &writer;
    const auto forget = qScopeGuard([] { g_repeatsWriter = nullptr; });
    RepeatedLog repeats(RepeatedLog::defaultIntervalMs, nullptr, &writeRepeat);

    // The writer's thread is held with one record to store.
    disk.hold = true;
    writer.write("held", "a.cpp", "f", 1, 2);
    QVERIFY(waitUntil([&] { return disk.holding.load(); }));

    // A flood from another thread, and a fault's first record once the
    // queue is full: no write waits for the writer.
    const QString filler(length, QLatin1Char('x'));
    std::atomic<bool> flooded{false};
    std::unique_ptr<QThread> flood(QThread::create([&] {
        for (int i = 0; i < records; ++i) {
            writer.write(QStringLiteral("record %1 ").arg(i) + filler, "a.cpp", "f", 1, 2);
            if (i == records - 1000)
                NV_LOG_REPEATED(repeats, QStringLiteral("fault/a"), "[TEST] op=fault status=failed");
        }
        flooded = true;
    }));
    flood->start();
    // Whatever fails, the writer's thread and the flood end before the
    // writer does.
    const auto release = qScopeGuard([&] {
        disk.hold = false;
        flood->wait();
    });
    QVERIFY(flood->wait(testsupport::paced(60000)));
    QVERIFY(flooded.load());
    QVERIFY(disk.holding.load());

    // What waits stays within the bounds; the rest is counted as dropped.
    const int waiting = writer.pendingCount() - 1;
    qInfo("%d records waiting, %lld bytes, %lld dropped", waiting, writer.pendingBytes(), writer.droppedCount());
    QVERIFY2(waiting <= LogWriter::maxPendingRecords + 1, qPrintable(QString::number(waiting)));
    QVERIFY2(writer.pendingBytes() <= LogWriter::maxPendingBytes + 4096,
             qPrintable(QString::number(writer.pendingBytes())));
    QVERIFY(writer.droppedCount() > 0);
    QCOMPARE(waiting + writer.droppedCount(), records + 2);

    // Once the disk keeps up, every record is stored or counted.
    disk.hold = false;
    QVERIFY(waitUntil([&] { return writer.pendingCount() == 0; }, testsupport::paced(60000)));
    LogsDb db(LogWriter::databasePath());
    const Lost lost = lostIn(db);
    const int stored = db.count() - lost.records;
    QCOMPARE(writer.droppedCount(), 0);
    QCOMPARE(lost.deleted, 0);
    QCOMPARE(stored + lost.dropped, qint64(records) + 2);
    // The oldest are kept, the fault's first record among them.
    QCOMPARE(db.scalar("SELECT message FROM logs WHERE message NOT LIKE '[LOGS] %' ORDER BY id LIMIT 1").toString(),
             QStringLiteral("held"));
    QCOMPARE(db.count("WHERE message = '[TEST] op=fault status=failed count=1'"), 1);
    QCOMPARE(db.count("WHERE message LIKE 'record %'"), stored - 2);
    QCOMPARE(db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString(),
             QStringLiteral("record %1 ").arg(stored - 3) + filler);
}

void TstLogWriter::smallDiskKeepsItsCap()
{
    constexpr qint64 mb = 1024 * 1024;
    // A 40 MB disk: the log may take 4 MB at most, and leaves 6 MB free.
    FakeDisk disk(40 * mb);
    const qint64 keepFree = disk.total * LogWriter::keepFreePercent / 100;
    // The rest of the program leaves 20 MB: the log takes a tenth of the
    // disk at most.
    disk.other = 20 * mb;
    LogWriter writer;
    writer.setDiskMeasure(disk.measure());
    writer.setRoomCheckInterval(50);
    QVERIFY(started(writer));
    const QString filler(900, QLatin1Char('x'));
    int written = 0;
    // Records for twice the room, in rounds: the oldest go, counted,
    // nothing is dropped, and the files never pass the cap (give or take
    // what the batch being stored takes beyond its estimate).
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 500; ++i)
            writer.write(QStringLiteral("record %1 ").arg(++written) + filler, "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        QVERIFY2(logFiles() <= 4 * mb + 256 * 1024, qPrintable(QString::number(logFiles())));
        QVERIFY2(disk.free() >= keepFree, qPrintable(QString::number(disk.free())));
    }
    QVERIFY(logFiles() > 2 * mb);
    QCOMPARE(writer.droppedCount(), 0);
    LogsDb db(LogWriter::databasePath());
    const int kept = db.count("WHERE message LIKE 'record %'");
    QVERIFY(kept > 500);
    QVERIFY(kept < written);
    QCOMPARE(db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString(),
             QStringLiteral("record %1 ").arg(written) + filler);
    QCOMPARE(kept + lostIn(db).deleted, qint64(written));
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

namespace {
template<typename Disk>
void fillDiskUnderTheLog(Disk &disk)
{
    constexpr qint64 mb = 1024 * 1024;
    QString reason;
    if (!disk.isReady(&reason))
        QSKIP(qPrintable(reason));
    const QString path = LogWriter::databasePath();
    const QString filler(480, QLatin1Char('x'));
    const QString newest = QStringLiteral("record 5000 ") + filler;
    {
        LogWriter writer;
        writer.setDiskMeasure(disk.measure());
        writer.setRoomCheckInterval(50);
        QVERIFY(started(writer));
        // 5,000 records not uploaded yet, 2.5 MB.
        for (int i = 1; i <= 5000; ++i)
            writer.write(QStringLiteral("record %1 ").arg(i) + filler, "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        LogsDb db(path);
        QCOMPARE(db.count(), 5000);

        // Another program fills the disk to 88 %: the log keeps every record,
        // and stores nothing new, counting what it drops.
        QVERIFY(disk.leaveFree(disk.total * 12 / 100));
        QVERIFY(disk.looked(20));
        for (int i = 0; i < 10; ++i)
            writer.write(QStringLiteral("lost %1").arg(i), "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        QVERIFY(disk.looked(20));
        QCOMPARE(writer.droppedCount(), 10);
        QCOMPARE(db.count(), 5000);

        // Room again: the count is written by itself.
        QVERIFY(disk.leaveFree(disk.total / 2));
        QTRY_COMPARE_WITH_TIMEOUT(writer.droppedCount(), 0, 20000);
        QCOMPARE(db.rows("SELECT message FROM logs WHERE message NOT LIKE 'record %'"),
                 (QList<QVariantList>{{"[LOGS] op=store status=lost deleted=0 dropped=10"}}));
        QCOMPARE(db.count("WHERE message LIKE 'record %'"), 5000);

        // A disk so full that the kitchen's database could not write, 1 MB
        // short of its 2 %: the log gives back what that takes, oldest
        // first, and no more.
        const qint64 reserve = disk.total * 2 / 100;
        QVERIFY(disk.leaveFree(reserve - mb));
        QTRY_VERIFY_WITH_TIMEOUT(disk.free() >= reserve, 20000);
        QVERIFY(disk.looked(20));
        const int kept = db.count("WHERE message LIKE 'record %'");
        QVERIFY2(kept >= 2500 && kept < 5000, qPrintable(QString::number(kept)));
        QCOMPARE(db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString(),
                 newest);
    }
    // The deleted are counted in the commit that deleted them: the count
    // is there after a restart, and the restart deletes nothing more.
    LogWriter writer;
    writer.setDiskMeasure(disk.measure());
    writer.setRoomCheckInterval(50);
    QVERIFY(started(writer));
    QVERIFY(disk.looked(20));
    LogsDb db(path);
    const int kept = db.count("WHERE message LIKE 'record %'");
    const Lost lost = lostIn(db);
    qInfo("%d records kept, %lld deleted and %lld dropped counted", kept, lost.deleted, lost.dropped);
    QCOMPARE(lost.records, 2);
    QCOMPARE(kept + lost.deleted, 5000);
    QCOMPARE(lost.dropped, 10);
    QCOMPARE(db.scalar("SELECT message FROM logs WHERE message LIKE 'record %' ORDER BY id DESC LIMIT 1").toString(),
             newest);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

} // namespace

void TstLogWriter::diskFilledByAnotherKeepsTheLog_data()
{
    QTest::addColumn<bool>("realDisk");
    QTest::newRow("measured") << false;
    QTest::newRow("loop-mounted ext4") << true;
}

void TstLogWriter::diskFilledByAnotherKeepsTheLog()
{
    QFETCH(bool, realDisk);
    constexpr qint64 gb = 1024 * 1024 * 1024;
    if (realDisk) {
        RealDisk disk(gb);
        fillDiskUnderTheLog(disk);
    } else {
        FakeDisk disk(gb);
        fillDiskUnderTheLog(disk);
    }
}

void TstLogWriter::droppedCountOutlivesTheWriter()
{
    constexpr qint64 mb = 1024 * 1024;
    FakeDisk disk(1024 * mb);
    {
        LogWriter writer;
        writer.setDiskMeasure(disk.measure());
        QVERIFY(started(writer));
        writer.write("kept", "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        // The disk is below the room kept free until the program ends.
        disk.leaveFree(disk.total * 12 / 100);
        for (int i = 0; i < 3; ++i)
            writer.write(QStringLiteral("lost %1").arg(i), "a.cpp", "f", 1, 2);
        QVERIFY(drained(writer));
        QCOMPARE(writer.droppedCount(), 3);
    }
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT message FROM logs ORDER BY id"),
             (QList<QVariantList>{{"kept"}, {"[LOGS] op=store status=lost deleted=0 dropped=3"}}));
}

void TstLogWriter::startLeavesALargeFileToTheWritersThread()
{
    constexpr qint64 mb = 1024 * 1024;
    // A log of over 40 MB left by an earlier version (not compacted, pages
    // never given back), its newest record last.
    writeOldLog(48000);
    QVERIFY(logFiles() > 40 * mb);

    LogWriter writer;
    writer.setMaxBytes(4 * mb);
    FakeDisk disk(100 * 1024 * mb);
    writer.setDiskMeasure(disk.measure());
    sqlitewritefaults::watchWriters("logs.db");
    QFuture<void> upkeep = writer.start();
    // The caller goes on at once: what it logs meanwhile is kept.
    writer.write("logged during the upkeep", "a.cpp", "f", 1, 2);
    QVERIFY(testsupport::waitForFinished(upkeep, 120000));
    QVERIFY(drained(writer));

    // Trimmed and compacted, all of it by the writer's thread.
    const QSet<QThread *> writers = sqlitewritefaults::writers();
    QVERIFY(!writers.isEmpty());
    QVERIFY(!writers.contains(QThread::currentThread()));
    QVERIFY2(logFiles() <= 4 * mb, qPrintable(QString::number(logFiles())));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("PRAGMA auto_vacuum").toInt(), 2);
    const QList<QVariantList> newest = db.rows("SELECT message FROM logs ORDER BY id DESC LIMIT 3");
    QCOMPARE(newest.size(), 3);
    QCOMPARE(newest[0][0].toString(), QStringLiteral("logged during the upkeep"));
    QVERIFY(newest[1][0].toString().startsWith(QStringLiteral("[LOGS] op=store status=lost deleted=")));
    QCOMPARE(newest[2][0].toString(), QStringLiteral("newest of before"));
    const int old = db.count("WHERE message LIKE 'old %' OR message = 'newest of before'");
    QVERIFY(old > 1000);
    QCOMPARE(old + lostIn(db).deleted, 48001);
}

void TstLogWriter::oldFileOnATightDiskStoresAgain_data()
{
    QTest::addColumn<int>("freePercent");
    QTest::addColumn<bool>("realDisk");
    // Room for the compacted copy and its temporary copy beside the rest.
    QTest::newRow("25 % free") << 25 << false;
    // Room for one copy only beside the kitchen's reserve.
    QTest::newRow("16 % free") << 16 << false;
    QTest::newRow("25 % free, loop-mounted ext4") << 25 << true;
    QTest::newRow("16 % free, loop-mounted ext4") << 16 << true;
}

namespace {
template<typename Disk>
void storeOnATightDisk(Disk &disk, int freePercent)
{
    constexpr qint64 mb = 1024 * 1024;
    QString reason;
    if (!disk.isReady(&reason))
        QSKIP(qPrintable(reason));
    // A 75 MB log without auto_vacuum, as versions before the cap left it,
    // on a 512 MB disk: it may take 51 MB.
    writeOldLog(78000);
    QVERIFY(logFiles() >= 75 * mb);
    QVERIFY(disk.leaveFree(disk.total * freePercent / 100));
    const qint64 allowed = disk.total * LogWriter::diskSharePercent / 100;

    LogWriter writer;
    writer.setDiskMeasure(disk.measure());
    QElapsedTimer timer;
    timer.start();
    QFuture<void> upkeep = writer.start();
    QVERIFY(testsupport::waitForFinished(upkeep, 120000));
    qInfo("upkeep %lld ms, %lld bytes left", timer.elapsed(), logFiles());
    for (int i = 0; i < 200; ++i)
        writer.write(QStringLiteral("new %1").arg(i), "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));

    // Every new record is stored, the file is under what it may take, and
    // the newest of the old records are kept; the others are counted.
    QCOMPARE(writer.droppedCount(), 0);
    QVERIFY2(logFiles() <= allowed, qPrintable(QString::number(logFiles())));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.count("WHERE message LIKE 'new %'"), 200);
    QCOMPARE(db.scalar("PRAGMA auto_vacuum").toInt(), 2);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(db.count("WHERE message = 'newest of before'"), 1);
    const int old = db.count("WHERE message LIKE 'old %' OR message = 'newest of before'");
    QVERIFY(old > 10000);
    QCOMPARE(old + lostIn(db).deleted, 78001);
}
} // namespace

void TstLogWriter::oldFileOnATightDiskStoresAgain()
{
    QFETCH(int, freePercent);
    QFETCH(bool, realDisk);
    constexpr qint64 mb = 1024 * 1024;
    if (realDisk) {
        RealDisk disk(512 * mb);
        storeOnATightDisk(disk, freePercent);
    } else {
        FakeDisk disk(512 * mb);
        storeOnATightDisk(disk, freePercent);
    }
}

void TstLogWriter::clearLeavesTheCallerFree_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("largeFile");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("another connection holds the file 3 s") << 3000 << LogWriter::clearTimeoutMs << false << true;
    QTest::newRow("held past the bound") << 3000 << 1000 << false << false;
    QTest::newRow("the writer trims a large file") << 0 << LogWriter::clearTimeoutMs << true << true;
}

void TstLogWriter::clearLeavesTheCallerFree()
{
    QFETCH(int, holdMs);
    QFETCH(int, boundMs);
    QFETCH(bool, largeFile);
    QFETCH(bool, dropped);
    constexpr qint64 mb = 1024 * 1024;
    const QString path = LogWriter::databasePath();
    if (largeFile)
        writeOldLog(48000);
    LogWriter writer;
    QFuture<void> upkeep;
    if (largeFile) {
        // The upkeep trims the file on the writer's thread now.
        writer.setMaxBytes(4 * mb);
        upkeep = writer.start();
    } else {
        QVERIFY(started(writer));
        writer.write("before", "a.cpp", "f", 1, 2);
    }

    std::unique_ptr<LogsDb> holder;
    bool released = false;
    if (holdMs > 0) {
        holder = std::make_unique<LogsDb>(path);
        QVERIFY(holder->exec("BEGIN IMMEDIATE"));
        QTimer::singleShot(holdMs, this, [&] {
            QVERIFY(holder->exec("COMMIT"));
            released = true;
        });
    }
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> cleared = writer.clear(boundMs);
    const qint64 held = timer.elapsed();
    QVERIFY2(held < 500, qPrintable(QString::number(held)));
    QVERIFY(testsupport::waitForFinished(cleared, boundMs + 5000));
    const qint64 answered = timer.elapsed();
    qInfo("caller held %lld ms, answered after %lld ms", held, answered);
    QCOMPARE(cleared.result(), dropped);
    // Within the bound; and a drop that could not wait longer answered
    // while the file was still held.
    QVERIFY2(answered < boundMs + 1000, qPrintable(QString::number(answered)));
    if (!dropped)
        QVERIFY(!released);
    if (holder) {
        QVERIFY(waitUntil([&] { return released; }));
        holder.reset();
    }
    if (largeFile)
        QVERIFY(testsupport::waitForFinished(upkeep));
    // What the answer said is what the file holds, also once the writer's
    // thread has done all it was given.
    readRows(writer, 1);
    LogsDb db(path);
    QCOMPARE(db.hasTable("logs"), !dropped);
    QCOMPARE(db.hasTable("migrations"), !dropped);
}

void TstLogWriter::farOverItsCapComesUnderInFewCommits_data()
{
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shortRows");
    QTest::addColumn<bool>("lowered");
    // About 40 MB at a 1 MB cap, as a larger cap of this version left it;
    // its older records shorter than the newer; an earlier version's file;
    // the cap lowered while the writer runs, trimmed before the next
    // records are stored.
    QTest::newRow("this version's file") << true << 40000 << 0 << false;
    QTest::newRow("older records shorter") << true << 60000 << 30000 << false;
    QTest::newRow("without auto_vacuum") << false << 40000 << 0 << false;
    QTest::newRow("cap lowered while running") << true << 40000 << 0 << true;
}

void TstLogWriter::farOverItsCapComesUnderInFewCommits()
{
    QFETCH(bool, incremental);
    QFETCH(int, rows);
    QFETCH(int, shortRows);
    QFETCH(bool, lowered);
    constexpr qint64 mb = 1024 * 1024;
    constexpr qint64 cap = mb;
    writeOldLog(rows, incremental, shortRows);
    const qint64 before = logFiles();
    QVERIFY(before > 30 * mb);

    LogWriter writer;
    FakeDisk disk(100 * 1024 * mb);
    writer.setDiskMeasure(disk.measure());
    if (lowered)
        QVERIFY(started(writer));
    else
        writer.setMaxBytes(cap);
    sqlitewritefaults::countWrites("logs.db");
    QElapsedTimer timer;
    timer.start();
    if (lowered) {
        writer.setMaxBytes(cap);
        writer.write("after lowering", "a.cpp", "f", 1, 2);
        QVERIFY(waitUntil([&] { return writer.pendingCount() == 0; }, testsupport::paced(120000)));
    } else {
        QFuture<void> upkeep = writer.start();
        QVERIFY(testsupport::waitForFinished(upkeep, testsupport::paced(120000)));
    }
    const qint64 syncs = sqlitewritefaults::syncs();
    qInfo("%lld bytes under a %lld cap in %lld ms: %lld writes, %lld syncs, %lld bytes left", before, cap,
          timer.elapsed(), sqlitewritefaults::writes(), syncs, logFiles());
    // The work of a few large commits and one rewrite, not that of a trim
    // near the cap (an eighth of the cap a commit, each checkpointed: some
    // three hundred of them here, and each synced).
    QVERIFY2(syncs <= 60, qPrintable(QString::number(syncs)));
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));

    // The newest records are kept, as many as the cap leaves room for
    // after a trim; the others went, all counted in one record.
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QVERIFY(db.scalar("PRAGMA auto_vacuum").toInt() == 2);
    QVERIFY(db.scalar("PRAGMA page_count").toLongLong() * db.scalar("PRAGMA page_size").toLongLong() > cap / 2);
    QList<QVariantList> newest = db.rows("SELECT message FROM logs ORDER BY id DESC LIMIT 3");
    QCOMPARE(newest.size(), 3);
    if (lowered)
        QCOMPARE(newest.takeFirst()[0].toString(), QStringLiteral("after lowering"));
    QVERIFY(newest[0][0].toString().startsWith(QStringLiteral("[LOGS] op=store status=lost deleted=")));
    QCOMPARE(newest[1][0].toString(), QStringLiteral("newest of before"));
    const Lost lost = lostIn(db);
    QCOMPARE(lost.records, 1);
    QCOMPARE(lost.dropped, 0);
    const int old = db.count("WHERE message LIKE 'old %' OR message = 'newest of before'");
    QCOMPARE(old + lost.deleted, qint64(rows) + 1);
    QCOMPARE(db.scalar("SELECT MAX(id) - MIN(id) + 1 FROM logs").toInt(), db.count());
}

void TstLogWriter::resetGoesFirstThroughAFarTrim()
{
    constexpr qint64 mb = 1024 * 1024;
    constexpr qint64 cap = mb;
    writeOldLog(40000, true);
    const qint64 before = logFiles();
    LogWriter writer;
    writer.setMaxBytes(cap);
    FakeDisk disk(100 * 1024 * mb);
    writer.setDiskMeasure(disk.measure());
    sqlitewritefaults::countWrites("logs.db");
    QFuture<void> upkeep = writer.start();
    // The trim has begun: its first commit is being written.
    QVERIFY(waitUntil([] { return sqlitewritefaults::writes() > 0; }, testsupport::paced(20000)));
    const qint64 syncsBefore = sqlitewritefaults::syncs();
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> cleared = writer.clear();
    // What logs.db takes when the answer is given, on the writer's thread
    // before it goes on.
    std::atomic<qint64> atAnswer{0};
    QFuture<void> noted = cleared.then([&atAnswer](bool) { atAnswer = QFileInfo(LogWriter::databasePath()).size(); });
    QVERIFY(testsupport::waitForFinished(cleared, LogWriter::clearTimeoutMs + 5000));
    QVERIFY(testsupport::waitForFinished(noted));
    const qint64 syncs = sqlitewritefaults::syncs() - syncsBefore;
    qInfo("reset answered after %lld ms, %lld syncs, logs.db %lld bytes of %lld", timer.elapsed(), syncs,
          atAnswer.load(), before);
    // Within the busy time-out, before the rest of the trim: the file is
    // still far over its cap when it is answered, and the trim's commits
    // and checkpoints (some three hundred, each synced, near the cap) are
    // not waited for.
    QVERIFY(cleared.result());
    QVERIFY2(atAnswer.load() > before / 2, qPrintable(QString::number(atAnswer.load())));
    QVERIFY2(syncs <= 40, qPrintable(QString::number(syncs)));

    // The trim goes on after the reset: the file, empty and whole, comes
    // under its cap, and the next record creates the tables again.
    QVERIFY(testsupport::waitForFinished(upkeep));
    readRows(writer, 1);
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));
    {
        LogsDb db(LogWriter::databasePath());
        QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QVERIFY(!db.hasTable("logs"));
        QVERIFY(!db.hasTable("migrations"));
    }
    writer.write("after the reset", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.rows("SELECT message FROM logs"), (QList<QVariantList>{{"after the reset"}}));
}

namespace {
constexpr qint64 mb = 1024 * 1024;

// The far-over file of the tight-disk cases: about 60 MB at a 1 MB cap on
// a 192 MB disk whose room beyond the 15 % kept free is a third of the
// file: room for the file and a step of its trim, none for a second copy.
// The disk's room is watched from when the writer is given the file.
struct FarOverOnATightDisk
{
    static constexpr qint64 cap = mb;
    static constexpr int rows = 60000;

    // The rows of a test run on this version's file and on one without
    // auto_vacuum.
    static void fileKinds()
    {
        QTest::addColumn<bool>("incremental");
        QTest::newRow("this version's file") << true;
        QTest::newRow("without auto_vacuum") << false;
    }

    // False when skipped or failed.
    bool prepare(bool incremental, LogWriter &writer)
    {
        QString reason;
        if (!disk.isReady(&reason)) {
            QTest::qSkip(qPrintable(reason), __FILE__, __LINE__);
            return false;
        }
        writeOldLog(rows, incremental);
        const qint64 before = logFiles();
        keepFree = disk.total * LogWriter::keepFreePercent / 100;
        if (QTest::currentTestFailed() || before < 55 * mb || !disk.leaveFree(keepFree + before / 3))
            return false;
        watch = std::make_unique<FilesWatch>(disk.loop.path());
        writer.setMaxBytes(cap);
        writer.setDiskMeasure(disk.measure());
        return true;
    }

    RealDisk disk{192 * mb};
    qint64 keepFree = 0;
    std::unique_ptr<FilesWatch> watch;
};
} // namespace

void TstLogWriter::resetNeedsNoRoomForACopy_data()
{
    QTest::addColumn<int>("syncsIn");
    QTest::newRow("as the far trim starts") << 0;
    QTest::newRow("into the far trim's commits") << 6;
}

void TstLogWriter::resetNeedsNoRoomForACopy()
{
    QFETCH(int, syncsIn);
    FarOverOnATightDisk tight;
    LogWriter writer;
    if (!tight.prepare(true, writer))
        return;
    FilesWatch &watch = *tight.watch;
    const qint64 keepFree = tight.keepFree;
    constexpr qint64 cap = FarOverOnATightDisk::cap;
    sqlitewritefaults::countWrites("logs.db");
    QFuture<void> upkeep = writer.start();
    QVERIFY(waitUntil([&] { return sqlitewritefaults::writes() > 0 && sqlitewritefaults::syncs() >= syncsIn; },
                      testsupport::paced(60000)));
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> cleared = writer.clear();
    QVERIFY(testsupport::waitForFinished(cleared, LogWriter::clearTimeoutMs + 5000));
    const qint64 answered = timer.elapsed();
    QVERIFY(testsupport::waitForFinished(upkeep, testsupport::paced(120000)));
    writer.write("after the reset", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    readRows(writer, 1);
    watch.stop();
    qInfo("reset answered %d after %lld ms; least free %lld of %lld kept free; %lld bytes left", int(cleared.result()),
          answered, watch.leastFree(), keepFree, logFiles());
    // Dropped at once, within its bound, without writing what it drops
    // again: the disk keeps its room throughout, and the rest of the trim
    // gives the pages back.
    QVERIFY(cleared.result());
    QVERIFY2(answered < LogWriter::clearTimeoutMs, qPrintable(QString::number(answered)));
    QVERIFY2(watch.leastFree() >= keepFree, qPrintable(QString::number(watch.leastFree())));
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));
    QCOMPARE(writer.droppedCount(), 0);
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(db.rows("SELECT message FROM logs"), (QList<QVariantList>{{"after the reset"}}));
}

void TstLogWriter::resetAnswersOnTimeThroughASlowCommit_data()
{
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<int>("slowMs");
    QTest::addColumn<bool>("dropped");
    // The drop's commit is being written (its sync held by a busy disk)
    // when the bound passes; the drop commits within the bound.
    QTest::newRow("the bound passes in the commit") << 1000 << 3000 << false;
    QTest::newRow("a slow commit within the bound") << 10000 << 1500 << true;
}

void TstLogWriter::resetAnswersOnTimeThroughASlowCommit()
{
    QFETCH(int, boundMs);
    QFETCH(int, slowMs);
    QFETCH(bool, dropped);
    LogWriter writer;
    QVERIFY(started(writer));
    writer.write("before", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    readRows(writer, 1);
    // The next sync of the write-ahead log is the drop's commit.
    sqlitewritefaults::slowNextSync("logs.db-wal", slowMs);

    // The longest turn of this thread's event loop meanwhile.
    QElapsedTimer turn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, &ticker, [&] { longest = qMax(longest, turn.restart()); });
    turn.start();
    ticker.start();
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> cleared = writer.clear(boundMs);
    QVERIFY(testsupport::waitForFinished(cleared, boundMs + slowMs + 5000));
    const qint64 answered = timer.elapsed();
    const bool commitUnderWay = sqlitewritefaults::slowSyncUnderWay();
    const bool tablesAtAnswer = LogsDb(LogWriter::databasePath()).hasTable("logs");
    // The rest of the commit, on the writer's thread.
    QVERIFY(waitUntil([] { return !sqlitewritefaults::slowSyncUnderWay(); }));
    readRows(writer, 1);
    ticker.stop();
    qInfo("answered %d after %lld ms, the caller's longest turn %lld ms", int(cleared.result()), answered, longest);
    QCOMPARE(cleared.result(), dropped);
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
    if (dropped) {
        // True only once the drop has committed.
        QVERIFY2(answered >= slowMs, qPrintable(QString::number(answered)));
        QVERIFY(!tablesAtAnswer);
    } else {
        // On time, while the commit was still being written.
        QVERIFY2(answered < boundMs + 500, qPrintable(QString::number(answered)));
        QVERIFY(commitUnderWay);
    }
    // A commit under way at the bound ends as it may: here it did.
    QVERIFY(!LogsDb(LogWriter::databasePath()).hasTable("logs"));
}

void TstLogWriter::purgeOfAFarOverFileKeepsTheDisksRoom_data()
{
    FarOverOnATightDisk::fileKinds();
}

void TstLogWriter::purgeOfAFarOverFileKeepsTheDisksRoom()
{
    QFETCH(bool, incremental);
    FarOverOnATightDisk tight;
    LogWriter writer;
    if (!tight.prepare(incremental, writer))
        return;
    FilesWatch &watch = *tight.watch;
    const qint64 keepFree = tight.keepFree;
    constexpr qint64 cap = FarOverOnATightDisk::cap;
    constexpr int rows = FarOverOnATightDisk::rows;
    writer.setRoomCheckInterval(50);
    QFuture<void> upkeep = writer.start();
    // The purge at the start, as the rotation service makes it: every old
    // record is before its cut-off.
    RotationDBService rotation(nullptr);
    QFuture<void> purged = rotation.removeLogs();
    QVERIFY(testsupport::waitForFinished(upkeep, testsupport::paced(120000)));
    QVERIFY(testsupport::waitForFinished(purged, testsupport::paced(120000)));
    readRows(writer, 1);
    watch.stop();
    qInfo("least free %lld of %lld kept free; %lld bytes left", watch.leastFree(), keepFree, logFiles());
    QVERIFY2(watch.leastFree() >= keepFree, qPrintable(QString::number(watch.leastFree())));
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));
    // Every old record went; the far trim counted those it deleted, in
    // its one record, and the purge none.
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(db.count("WHERE message LIKE 'old %' OR message = 'newest of before'"), 0);
    const Lost lost = lostIn(db);
    QCOMPARE(lost.records, 1);
    QCOMPARE(lost.dropped, 0);
    QVERIFY2(lost.deleted > 0 && lost.deleted < rows, qPrintable(QString::number(lost.deleted)));
    QCOMPARE(db.count(), 1);
}

void TstLogWriter::purgeKeepsTheFilesUnderTheCap_data()
{
    QTest::addColumn<int>("readerMs");
    QTest::newRow("nothing else reads the log") << 0;
    QTest::newRow("a reader holds the log 1 s") << 1000;
    // Longer than the busy time-out: the purge waits and goes on with the
    // next look at the room.
    QTest::newRow("a reader holds the log 12 s") << 12000;
}

void TstLogWriter::purgeKeepsTheFilesUnderTheCap()
{
    QFETCH(int, readerMs);
    constexpr qint64 cap = 2 * mb;
    const QString path = LogWriter::databasePath();
    LogWriter writer;
    writer.setMaxBytes(cap);
    FakeDisk disk(100 * 1024 * mb);
    writer.setDiskMeasure(disk.measure());
    writer.setRoomCheckInterval(50);
    QVERIFY(started(writer));
    // Records up to the cap, the oldest trimmed to keep it.
    const QString filler(480, QLatin1Char('x'));
    for (int i = 1; i <= 4000; ++i)
        writer.write(QStringLiteral("record %1 ").arg(i) + filler, "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    readRows(writer, 1);
    QVERIFY(logFiles() > cap / 2);

    FilesWatch watch;
    std::unique_ptr<LogsDb> reader;
    if (readerMs > 0) {
        reader = std::make_unique<LogsDb>(path);
        QVERIFY(reader->exec("BEGIN"));
        QVERIFY(reader->count() > 0);
        QTimer::singleShot(readerMs, this, [&] { reader.reset(); });
    }
    // The rotation's purge a few days on: every record is before its
    // cut-off.
    RotationDBService rotation(nullptr);
    rotation.setClock([] { return QDateTime::currentDateTimeUtc().addDays(3); });
    QElapsedTimer timer;
    timer.start();
    QFuture<void> purged = rotation.removeLogs();
    QVERIFY(testsupport::waitForFinished(purged, readerMs + testsupport::paced(60000)));
    const qint64 took = timer.elapsed();
    QVERIFY(waitUntil([&] { return !reader; }));
    readRows(writer, 1);
    watch.stop();
    qInfo("purged in %lld ms, the files took %lld bytes at most (%d samples)", took, watch.most(), watch.samples());
    QVERIFY2(watch.most() <= cap, qPrintable(QString::number(watch.most())));
    // Everything went, and nothing was counted.
    LogsDb db(path);
    QCOMPARE(db.count(), 0);
    QCOMPARE(writer.droppedCount(), 0);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    writer.write("after the purge", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    QCOMPARE(db.rows("SELECT message FROM logs"), (QList<QVariantList>{{"after the purge"}}));
}

void TstLogWriter::endingDuringAFarTrimLeavesTheRestForTheNextStart_data()
{
    QTest::addColumn<bool>("incremental");
    QTest::addColumn<int>("syncsIn");
    QTest::addColumn<bool>("read");
    QTest::newRow("as the far trim starts") << true << 0 << false;
    QTest::newRow("into the far trim's commits") << true << 6 << false;
    QTest::newRow("without auto_vacuum, into its commits") << false << 6 << false;
    // Another program begins to read the log into the trim's commits and
    // holds it past the end: the trim's next commit waits for it.
    QTest::newRow("a reader holds the log from its commits on") << true << 6 << true;
}

void TstLogWriter::endingDuringAFarTrimLeavesTheRestForTheNextStart()
{
    QFETCH(bool, incremental);
    QFETCH(int, syncsIn);
    QFETCH(bool, read);
    constexpr qint64 cap = mb;
    constexpr int rows = 60000;
    writeOldLog(rows, incremental);
    FakeDisk disk(100 * 1024 * mb);
    qint64 ended = 0;
    qint64 endingSyncs = 0;
    std::unique_ptr<ReadHold> reader;
    if (read)
        QVERIFY(inWalMode());
    {
        auto writer = std::make_unique<LogWriter>();
        writer->setMaxBytes(cap);
        writer->setDiskMeasure(disk.measure());
        sqlitewritefaults::countWrites("logs.db");
        QFuture<void> upkeep = writer->start();
        QVERIFY(waitUntil([&] { return sqlitewritefaults::writes() > 0 && sqlitewritefaults::syncs() >= syncsIn; },
                          testsupport::paced(60000)));
        if (read) {
            reader = std::make_unique<ReadHold>(LogWriter::databasePath());
            QVERIFY(reader->isHolding());
            QTest::qWait(1000);
        }
        writer->write("logged at the end", "a.cpp", "f", 1, 2);
        const qint64 syncsBefore = sqlitewritefaults::syncs();
        QElapsedTimer timer;
        timer.start();
        writer.reset();
        ended = timer.elapsed();
        endingSyncs = sqlitewritefaults::syncs() - syncsBefore;
    }
    reader.reset();
    qInfo("the writer ended in %lld ms, %lld syncs, %lld bytes left", ended, endingSyncs, logFiles());
    // The commit under way at most, and the count of those dropped: not
    // the rest of the trim (some four commits here, and the pages given
    // back a step of the cap at a time, each checkpointed: hundreds of
    // syncs on a disk whose syncs take their time).
    QVERIFY2(endingSyncs <= 12, qPrintable(QString::number(endingSyncs)));
    QVERIFY2(ended < testsupport::paced(2000), qPrintable(QString::number(ended)));
    {
        // Whole, the trim stopped where it was (some five commits in all
        // here, to the cap's thousand records).
        LogsDb db(LogWriter::databasePath());
        QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        const int left = db.count("WHERE message LIKE 'old %'");
        qInfo("%d old records left", left);
        QVERIFY2(left > rows / 8, qPrintable(QString::number(left)));
    }
    // The next start goes on with the trim; every record lost is counted
    // once.
    LogWriter writer;
    writer.setMaxBytes(cap);
    writer.setDiskMeasure(disk.measure());
    QFuture<void> upkeep = writer.start();
    QVERIFY(testsupport::waitForFinished(upkeep, testsupport::paced(120000)));
    QVERIFY(drained(writer));
    readRows(writer, 1);
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));
    LogsDb db(LogWriter::databasePath());
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    const Lost lost = lostIn(db);
    const int old = db.count("WHERE message LIKE 'old %' OR message = 'newest of before'");
    const int atTheEnd = db.count("WHERE message = 'logged at the end'");
    QCOMPARE(old + lost.deleted + atTheEnd + lost.dropped, qint64(rows) + 2);
    QCOMPARE(db.count("WHERE message = 'newest of before'"), 1);
}

void TstLogWriter::aReaderNeverHoldsTheWriter_data()
{
    QTest::addColumn<bool>("atTheCap");
    QTest::newRow("under its cap") << false;
    // Each batch wants a trim near the cap, which cannot give back what
    // the reader keeps.
    QTest::newRow("at its cap") << true;
}

void TstLogWriter::aReaderNeverHoldsTheWriter()
{
    QFETCH(bool, atTheCap);
    constexpr qint64 cap = 8 * mb;
    const QString path = LogWriter::databasePath();
    const QString wal = path + QStringLiteral("-wal");
    const QString filler(480, QLatin1Char('x'));
    FakeDisk disk(100 * 1024 * mb);
    int written = 0;
    const auto writeRecords = [&](LogWriter &writer, int n) {
        for (int i = 0; i < n; ++i)
            writer.write(QStringLiteral("record %1 ").arg(++written) + filler, "a.cpp", "f", 1, 2);
    };
    FilesWatch watch;
    qint64 ended = 0;
    {
        auto writer = std::make_unique<LogWriter>();
        writer->setMaxBytes(cap);
        writer->setDiskMeasure(disk.measure());
        QVERIFY(started(*writer));
        writeRecords(*writer, atTheCap ? int(3 * cap / 500) : 100);
        QVERIFY(drained(*writer));

        // Another program reads the log and keeps its transaction open:
        // what the writer commits stays in the write-ahead log meanwhile.
        // Some 2 MB of records, more than the log is checkpointed at.
        auto reader = std::make_unique<ReadHold>(path);
        QVERIFY(reader->isHolding());
        QElapsedTimer timer;
        timer.start();
        writeRecords(*writer, 4000);
        QVERIFY(waitUntil([&] { return writer->pendingCount() == 0; }, testsupport::paced(5000)));
        const qint64 took = timer.elapsed();
        const qint64 heldWal = QFileInfo(wal).size();
        const qint64 dropped = writer->droppedCount();
        qInfo("4000 records handed over in %lld ms while a reader held the log: %lld dropped, the write-ahead log "
              "at %lld bytes",
              took, dropped, heldWal);
        // Under the cap, every one is stored into the growing log; at the
        // cap, those it has no room for are dropped and counted.
        if (!atTheCap)
            QCOMPARE(dropped, 0);

        // Once the reader has gone, the log is checkpointed, whether
        // records come or not; the next ones bring the count of those
        // dropped.
        reader.reset();
        QVERIFY(waitUntil([&] { return QFileInfo(wal).size() < mb; }, testsupport::paced(5000)));
        writeRecords(*writer, 10);
        QVERIFY(drained(*writer));
        QVERIFY(waitUntil([&] { return writer->droppedCount() == 0; }, testsupport::paced(5000)));

        // Ending while another reader holds the log and 10 MB wait: what
        // the bound leaves time for is stored, the rest counted.
        reader = std::make_unique<ReadHold>(path);
        QVERIFY(reader->isHolding());
        writeRecords(*writer, 20000);
        timer.restart();
        writer.reset();
        ended = timer.elapsed();
        // The next start, the reader still there, leaves the log as it is
        // (no compacting into a write-ahead log that cannot be cut).
        LogWriter next;
        next.setMaxBytes(cap);
        next.setDiskMeasure(disk.measure());
        QVERIFY(started(next));
    }
    watch.stop();
    qInfo("the writer ended in %lld ms; the files took %lld bytes at most", ended, watch.most());
    QVERIFY2(ended < LogWriter::closeBoundMs + testsupport::paced(1500), qPrintable(QString::number(ended)));
    QVERIFY2(watch.most() <= cap + cap / 20, qPrintable(QString::number(watch.most())));
    LogsDb db(path);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    const Lost lost = lostIn(db);
    QCOMPARE(db.count("WHERE message LIKE 'record %'") + lost.deleted + lost.dropped, qint64(written));
}

void TstLogWriter::farTrimWaitsForAReaderOnATightDisk_data()
{
    FarOverOnATightDisk::fileKinds();
}

void TstLogWriter::farTrimWaitsForAReaderOnATightDisk()
{
    QFETCH(bool, incremental);
    FarOverOnATightDisk tight;
    LogWriter writer;
    if (!tight.prepare(incremental, writer))
        return;
    constexpr qint64 cap = FarOverOnATightDisk::cap;
    const QString path = LogWriter::databasePath();
    writer.setRoomCheckInterval(50);
    // Another program reads the log from just before the start, for
    // longer than a connection's busy time-out.
    QVERIFY(inWalMode());
    auto reader = std::make_unique<ReadHold>(path);
    QVERIFY(reader->isHolding());
    QTimer::singleShot(ThreadStorage::busyTimeoutMs + 1000, this, [&] { reader.reset(); });
    QElapsedTimer timer;
    timer.start();
    QFuture<void> upkeep = writer.start();
    // Nothing waits for it: the upkeep ends with the trim's first commit,
    // and what is logged meanwhile, far over the cap, is dropped and
    // counted at once, all while the reader holds.
    QVERIFY(testsupport::waitForFinished(upkeep, testsupport::paced(5000)));
    const qint64 upkeepMs = timer.elapsed();
    for (int i = 1; i <= 200; ++i)
        writer.write(QStringLiteral("while read %1").arg(i), "a.cpp", "f", 1, 2);
    QVERIFY(waitUntil([&] { return writer.pendingCount() == 0; }, testsupport::paced(2000)));
    QVERIFY(reader);
    QVERIFY(waitUntil([&] { return !reader; }, ThreadStorage::busyTimeoutMs + 5000));
    const qint64 heldFiles = logFiles();
    // The trim goes on once the reader has gone, from where it was.
    QVERIFY(waitUntil([&] { return logFiles() <= cap; }, testsupport::paced(60000)));
    writer.write("after the reader", "a.cpp", "f", 1, 2);
    QVERIFY(drained(writer));
    readRows(writer, 1);
    tight.watch->stop();
    const qint64 leastFree = tight.watch->leastFree();
    qInfo("upkeep in %lld ms; %lld bytes while the reader held; least free %lld of %lld kept free; %lld bytes left",
          upkeepMs, heldFiles, leastFree, tight.keepFree, logFiles());
    QVERIFY2(leastFree >= tight.keepFree, qPrintable(QString::number(leastFree)));
    QVERIFY2(logFiles() <= cap, qPrintable(QString::number(logFiles())));
    LogsDb db(path);
    QCOMPARE(db.scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(db.count("WHERE message = 'after the reader'"), 1);
    const Lost lost = lostIn(db);
    QCOMPARE(db.count("WHERE message LIKE 'old %' OR message = 'newest of before'") + lost.deleted,
             qint64(FarOverOnATightDisk::rows) + 1);
    QCOMPARE(db.count("WHERE message LIKE 'while read %'") + lost.dropped, 200);
}

QTEST_GUILESS_MAIN(TstLogWriter)
#include "tst_logwriter.moc"
