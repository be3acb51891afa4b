/*
 * Starts a helper program that really crashes and checks the dump it leaves, then gives
 * CrashDumpService hand-written files and checks what it asks, uploads and deletes. Each test gets
 * a fresh folder as the current directory, plus its own HTTP server, an API object holding a
 * token, and a service. Most tests go through ask(), which runs the service and hands back the
 * callback carried by its question; calling that with true or false sets off the upload or the
 * deletion. Outcomes are read from the push signals, the requests the server recorded and the
 * files left in the folder.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <optional>

#include "appcore/appenv.h"
#include "httptestsupport.h"
#include "modelsupport.h"
#include "services/crashdump/crashdumpservice.h"
#include "services/nvapi.h"
#include "testsupport.h"

using httptest::HttpServer;
using httptest::Reply;
using httptest::take;
using testsupport::PoolHold;

// Crash dumps written by the handler in a crashing helper program, and their
// upload to the back-office test server.
class TstCrashDumpService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void crashLeavesOneDump_data();
    void crashLeavesOneDump();
    void emptyFolderAsksNothing();
    void yesUploadsTheZipAndRemovesBoth();
    void existingArchiveIsUploadedAsItIs_data();
    void existingArchiveIsUploadedAsItIs();
    void failedPackingUploadsTheDump();
    void failedUploadKeepsTheFiles();
    void noDeletesEveryListedFile();
    void linksAreNotListed();
    void linkedArchiveIsNeverFollowed_data();
    void linkedArchiveIsNeverFollowed();
    void fullDumpFollowsTheTerminalConfiguration();

private:
    QString writeDump(const QString &name, const QByteArray &content);
    std::function<void(bool)> ask();

    // The service is given no path, so the tests reach it by making this folder the current
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<NVAPI> m_api;
    std::unique_ptr<CrashDumpService> m_service;
    std::unique_ptr<QSignalSpy> m_requests;
    std::unique_ptr<QSignalSpy> m_pushes;
};

namespace {

const QByteArray uploadPath = "/terminal/v1/uploads/dump";

// A file that can't be opened reads as empty, so comparing the result with non-empty content also
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The one file inside a ZIP archive, read back with 7za once unzip has
// tested the archive.
QByteArray unzipOnly(const QByteArray &zip, const QString &work, QString *name)
{
    // The copy has a fixed name, so `work` must be a folder apart from the one under test, where
    // leftovers are checked.
    const QString path = work + QStringLiteral("/check.zip");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size())
        return {};
    // Closing flushes the data; unzip and 7za read the file from disk as separate processes.
    file.close();
    // Info-ZIP's own test of every entry passes.
    QProcess test;
    test.start(QStringLiteral("unzip"), {"-t", path});
    // Waiting also fails when unzip is not installed or hangs for 30 seconds, so neither passes
    // for a good archive.
    if (!test.waitForFinished(30000) || test.exitStatus() != QProcess::NormalExit || test.exitCode() != 0) {
        qWarning() << "unzip -t:" << test.readAll();
        return {};
    }
    QProcess list;
    list.start(QStringLiteral("7za"), {"l", "-slt", path});
    list.waitForFinished(30000);
    // The listing also has a "Path = " line for the archive itself, here ending in check.zip.
    // Requiring the crash- prefix skips that line and finds the entry, and the multiline option
    // lets ^ and $ match at every line.
    const QRegularExpression entry(QStringLiteral("^Path = (crash-[^\\n]*)$"), QRegularExpression::MultilineOption);
    *name = entry.match(QString::fromUtf8(list.readAllStandardOutput())).captured(1);
    QProcess p;
    // With -so the content goes to standard output instead of a file. If the archive held several
    // entries their contents would run together and differ from the one dump expected.
    p.start(QStringLiteral("7za"), {"x", "-so", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QFile::remove(path);
    return p.readAllStandardOutput();
}

} // namespace

// The order matters: the API needs the host of a listening server, and the token must be there
// before the service uploads anything.
void TstCrashDumpService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->isListening());
    m_api = std::make_unique<NVAPI>();
    m_api->useHttps(false);
    m_api->setHost(m_server->host());
    // The clock stands still, so the token fetched below doesn't age while a test waits.
    m_api->setClock([] { return qint64(1000); });
    m_server->route("POST", "/terminal/v1/oauth/token",
                    Reply::json(200, QJsonObject{{"access_token", "A1"}, {"refresh_token", "R1"}, {"expires_in", 3600}}));
    QVERIFY(!take(m_api->requestToken(HttpServer::domain(), "u1")).failed);
    // The environment is null here; the dump and upload tests need only the API. The configuration
    // test at the end builds its own service with a real one.
    m_service = std::make_unique<CrashDumpService>(nullptr, m_api.get());
    // Both spies are attached before run() is called, so no question or push is missed.
    m_requests = std::make_unique<QSignalSpy>(m_service.get(), &IService::request);
    m_pushes = std::make_unique<QSignalSpy>(m_service.get(), &IService::push);
}

// Takes things down in the reverse order of init(): the spies before the service they watch, the
// service before the API it points to, and the API before the server it talks to.
void TstCrashDumpService::cleanup()
{
    m_pushes.reset();
    m_requests.reset();
    m_service.reset();
    m_api.reset();
    m_server.reset();
    // Events still queued are handled while the test folder exists and is still the current
    // directory.
    QCoreApplication::processEvents();
    // The current directory belongs to the whole process, so it is put back before the folder is
    // deleted; otherwise the next init() would start from a directory that is gone.
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

QString TstCrashDumpService::writeDump(const QString &name, const QByteArray &content)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// Runs the service and gives the callback of its one question.
std::function<void(bool)> TstCrashDumpService::ask()
{
    m_service->run();
    // Anything but exactly one question gives an empty function, which the callers catch with
    // QVERIFY(answer). The spy counts from its creation, so a second ask() within one test needs
    // m_requests cleared first.
    if (m_requests->size() != 1)
        return {};
    const QList<QVariant> question = m_requests->first();
    if (question.at(0).toString() != QStringLiteral("Программа неожиданно завершилась")
        || question.at(1).toString() != QStringLiteral("Отправить информацию о сбое?"))
        return {};
    // The third signal argument is the callback itself; nothing is uploaded or deleted until the
    // test calls it.
    return question.at(2).value<std::function<void(bool)>>();
}

void TstCrashDumpService::crashLeavesOneDump_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("memoryMap");
    QTest::newRow("null write") << "segv" << "SIGSEGV" << false;
    QTest::newRow("abort") << "abort" << "SIGABRT" << false;
    QTest::newRow("floating point") << "fpe" << "SIGFPE" << false;
    // The normal stack is used up at this point, so the handler can write a dump only if it runs
    // on a stack of its own.
    QTest::newRow("stack overflow") << "overflow" << "SIGSEGV" << false;
    // The same null write as the first row, but the helper sets isFullDump before it; this row
    // alone expects a memory map.
    QTest::newRow("full dump") << "full" << "SIGSEGV" << true;
}

void TstCrashDumpService::crashLeavesOneDump()
{
    QFETCH(QString, mode);
    QFETCH(QString, signal);
    QFETCH(bool, memoryMap);
    const QDateTime before = QDateTime::currentDateTime();
    QProcess helper;
    // The helper is told no output path; the dump lands in its working directory.
    helper.setWorkingDirectory(m_dir->path());
    helper.start(QStringLiteral(NV_CRASH_HELPER), {mode});
    QVERIFY(helper.waitForFinished(60000));
    const QDateTime after = QDateTime::currentDateTime();
    // CrashExit means a signal ended the helper, so the handler must let the crash go through
    // after writing the dump. The helper's own returns of 2 (handler not installed) and 3 (no
    // crash) would count as normal exits.
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

    const QStringList dumps = QDir(m_dir->path()).entryList({QStringLiteral("crash-*")}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QStringList names;
    // The name holds the time only to the minute, so each minute the run may have touched is
    // accepted. With a start at 11:59:50 and an end at 12:00:05, the loop takes 11:59:50 and
    // 12:00:50 and stops before 12:01:50, giving 1159 and 1200. Without the extra 60 seconds on
    // the end, 1200 would be left out.
    for (QDateTime t = before; t <= after.addSecs(60); t = t.addSecs(60))
        names.append(QStringLiteral("crash-") + t.toString(QStringLiteral("hhmm-ddMMyyyy")) + QStringLiteral(".dmp"));
    QVERIFY2(names.contains(dumps.first()), qPrintable(dumps.first()));
    const QString text = QString::fromUtf8(readFile(m_dir->filePath(dumps.first())));
    QVERIFY2(text.startsWith(QStringLiteral("signal: ") + signal), qPrintable(text.left(200)));
    QVERIFY(text.contains(QStringLiteral("\nbacktrace:\n")));
    // Checked both ways: an ordinary dump must not hold the map, and a full one must.
    QCOMPARE(text.contains(QStringLiteral("\nmemory map:\n")), memoryMap);
}

void TstCrashDumpService::emptyFolderAsksNothing()
{
    // Has the extension of a dump but not the crash- prefix, so it must not be listed.
    writeDump(QStringLiteral("other.dmp"), "x");
    m_service->run();
    QVERIFY(m_requests->isEmpty());
}

void TstCrashDumpService::yesUploadsTheZipAndRemovesBoth()
{
    QByteArray content = "signal: SIGSEGV (11)\n";
    // A long run of one letter shrinks greatly, so the size check below shows that the content was
    // compressed and not just wrapped.
    content += QByteArray(100000, 'a');
    const QString dump = writeDump(QStringLiteral("crash-1200-01012026.dmp"), content);
    m_server->route("POST", uploadPath, Reply::json(200, QJsonObject{}));
    const auto answer = ask();
    QVERIFY(answer);
    answer(true);
    // Packing and sending go on after the callback returns, so the result is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_pushes->size(), 1, 20000);
    // PushType(0) comes with a successful upload; failedUploadKeepsTheFiles() expects PushType(1).
    QCOMPARE(m_pushes->first().at(0).value<PushType>(), PushType(0));
    QCOMPARE(m_pushes->first().at(1).toString(), QStringLiteral("Лог падения отправлен"));
    const auto uploads = m_server->requestsTo("POST", uploadPath);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().parts.value(0).filename, QByteArray("crash-1200-01012026.zip"));
    const QByteArray zip = uploads.first().parts.value(0).body;
    QVERIFY(zip.size() < content.size());
    QString entry;
    QTemporaryDir work;
    QCOMPARE(unzipOnly(zip, work.path(), &entry), content);
    QCOMPARE(entry, QStringLiteral("crash-1200-01012026.dmp"));
    // The dump may still be there when the push arrives, so its removal is waited for.
    QTRY_VERIFY(!QFileInfo::exists(dump));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("crash-1200-01012026.zip"))));
    // The archive is built under this temporary name, which must not be left behind either.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("crash-1200-01012026.zip.part"))));
}

void TstCrashDumpService::existingArchiveIsUploadedAsItIs_data()
{
    QTest::addColumn<bool>("poolBusy");
    QTest::newRow("pool free") << false;
    // Nothing to pack: the uploads start from the answer, not from a pool
    // task that may run after the other entry's upload removed the archive.
    QTest::newRow("every pool thread busy") << true;
}

void TstCrashDumpService::existingArchiveIsUploadedAsItIs()
{
    QFETCH(bool, poolBusy);
    writeDump(QStringLiteral("crash-1200-01012026.dmp"), "dump");
    // Not a real ZIP. The same bytes arriving at the server show that an archive already present
    // is neither repacked nor replaced.
    writeDump(QStringLiteral("crash-1200-01012026.zip"), "PK-earlier");
    m_server->route("POST", uploadPath, Reply::json(200, QJsonObject{}));
    const auto answer = ask();
    QVERIFY(answer);
    // Being optional, the hold is made for the busy row alone, and it lasts until the test
    // returns, so the pool stays blocked through both uploads.
    std::optional<PoolHold> hold;
    if (poolBusy) {
        hold.emplace();
        QVERIFY(hold->held());
    }
    answer(true);
    // Dump and archive both listed: both send the same archive, and both
    // succeed.
    QTRY_COMPARE_WITH_TIMEOUT(m_pushes->size(), 2, 20000);
    for (const QList<QVariant> &push : std::as_const(*m_pushes)) {
        QCOMPARE(push.at(0).value<PushType>(), PushType(0));
        QCOMPARE(push.at(1).toString(), QStringLiteral("Лог падения отправлен"));
    }
    const auto uploads = m_server->requestsTo("POST", uploadPath);
    QCOMPARE(uploads.size(), 2);
    for (const auto &upload : uploads) {
        QCOMPARE(upload.parts.value(0).filename, QByteArray("crash-1200-01012026.zip"));
        QCOMPARE(upload.parts.value(0).body, QByteArray("PK-earlier"));
    }
    // Both uploads try to clean up the same archive; whichever comes second must cope with it
    // being gone.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void TstCrashDumpService::failedPackingUploadsTheDump()
{
    writeDump(QStringLiteral("crash-1200-01012026.dmp"), "raw dump");
    // The archive's temporary name is taken by a folder: packing fails.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("crash-1200-01012026.zip.part")));
    m_server->route("POST", uploadPath, Reply::json(200, QJsonObject{}));
    const auto answer = ask();
    QVERIFY(answer);
    answer(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_pushes->size(), 1, 20000);
    const auto uploads = m_server->requestsTo("POST", uploadPath);
    QCOMPARE(uploads.size(), 1);
    // The name and body are those of the dump itself: when packing fails, the report still goes
    // out uncompressed.
    QCOMPARE(uploads.first().parts.value(0).filename, QByteArray("crash-1200-01012026.dmp"));
    QCOMPARE(uploads.first().parts.value(0).body, QByteArray("raw dump"));
    QTRY_VERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("crash-1200-01012026.dmp"))));
}

void TstCrashDumpService::failedUploadKeepsTheFiles()
{
    modelsupport::LogCapture log;
    writeDump(QStringLiteral("crash-1200-01012026.dmp"), "dump");
    m_server->route("POST", uploadPath, Reply::json(500, QJsonObject{{"message", "broken"}}));
    const auto answer = ask();
    QVERIFY(answer);
    answer(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_pushes->size(), 1, 20000);
    QCOMPARE(m_pushes->first().at(0).value<PushType>(), PushType(1));
    const QString message = m_pushes->first().at(1).toString();
    QVERIFY(!message.isEmpty());
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("crash-1200-01012026.dmp"))));
    // The freshly packed archive stays beside the dump, so the next run finds both and can send
    // the archive without packing again.
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("crash-1200-01012026.zip"))));
    const auto records = log.matching(QStringLiteral("[CRASHDUMP] op=sendDump status=error msg="), 2);
    QCOMPARE(records.size(), 1);
    // The log record must carry the same text the user was shown.
    QVERIFY(records.first().text.contains(message));

    // They are offered again at the next run.
    m_requests->clear();
    QVERIFY(ask());
}

void TstCrashDumpService::noDeletesEveryListedFile()
{
    writeDump(QStringLiteral("crash-1200-01012026.dmp"), "dump");
    // Has no dump beside it: an archive on its own is listed and deleted too.
    writeDump(QStringLiteral("crash-1300-01012026.zip"), "zip");
    writeDump(QStringLiteral("keep.txt"), "keep");
    const auto answer = ask();
    QVERIFY(answer);
    answer(false);
    // Checked with no waiting, so the deletion must be finished when the callback returns.
    // keep.txt shows that other files in the folder are left alone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"keep.txt"});
    QVERIFY(m_server->requestsTo("POST", uploadPath).isEmpty());
}

void TstCrashDumpService::linksAreNotListed()
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("secret"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();
    // The link has a proper dump name, so the name alone would let it through. Were it listed, a
    // yes would send a file from outside the folder.
    QVERIFY(QFile::link(target, m_dir->filePath(QStringLiteral("crash-1200-01012026.dmp"))));
    m_service->run();
    QVERIFY(m_requests->isEmpty());
    QVERIFY(QFileInfo::exists(target));
}

void TstCrashDumpService::linkedArchiveIsNeverFollowed_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("to a file outside, sent") << "outside" << 200;
    QTest::newRow("to a file outside, upload fails") << "outside" << 500;
    QTest::newRow("to another archive in the folder") << "inside" << 200;
    // A link to nothing counts as absent in an ordinary existence test, yet it still occupies the
    // archive's name.
    QTest::newRow("dangling") << "missing" << 200;
}

// A companion archive that is a link is not taken: the dump is packed
// afresh and sent, or kept when the upload fails; what the link names is
// never read, sent or removed.
void TstCrashDumpService::linkedArchiveIsNeverFollowed()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QTemporaryDir outside;
    // The opening marker is searched for in the recorded requests below, so a leak would show
    // wherever it was sent.
    const QByteArray secret = "PK-not-this-file-" + QByteArray(2000, 's');
    const QString outsideFile = outside.filePath(QStringLiteral("secret.zip"));
    // Lacks the crash- prefix, so it is not listed by itself and could be reached only through the
    // link.
    const QString insideFile = m_dir->filePath(QStringLiteral("other.zip"));
    // Each QFile closes at the end of its turn, so the content is on disk before the service runs.
    for (const QString &path : {outsideFile, insideFile}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    const QString linkTarget = target == QLatin1String("outside") ? outsideFile
                               : target == QLatin1String("inside") ? insideFile
                                                                   : outside.filePath(QStringLiteral("gone.zip"));
    const QByteArray content = "signal: SIGSEGV (11)\nbacktrace:\n";
    const QString dump = writeDump(QStringLiteral("crash-1200-01012026.dmp"), content);
    const QString archive = m_dir->filePath(QStringLiteral("crash-1200-01012026.zip"));
    QVERIFY(QFile::link(linkTarget, archive));
    m_server->route("POST", uploadPath, Reply::json(status, QJsonObject{}));

    const auto answer = ask();
    QVERIFY(answer);
    answer(true);
    // One push, not two as with a real companion archive: the link is not listed as a file of its
    // own.
    QTRY_COMPARE_WITH_TIMEOUT(m_pushes->size(), 1, 20000);
    QCOMPARE(m_pushes->first().at(0).value<PushType>(), PushType(status == 200 ? 0 : 1));
    const auto uploads = m_server->requestsTo("POST", uploadPath);
    QCOMPARE(uploads.size(), 1);
    // Covers each request the server saw, the token request included, not just the uploads.
    for (const auto &request : std::as_const(m_server->requests))
        QVERIFY(!request.body.contains("PK-not-this-file-"));
    // The dump packed afresh under the archive's name.
    QCOMPARE(uploads.first().parts.value(0).filename, QByteArray("crash-1200-01012026.zip"));
    QString entry;
    QTemporaryDir work;
    QCOMPARE(unzipOnly(uploads.first().parts.value(0).body, work.path(), &entry), content);
    QCOMPARE(entry, QStringLiteral("crash-1200-01012026.dmp"));
    // The files the link named are untouched.
    QCOMPARE(readFile(outsideFile), secret);
    QCOMPARE(readFile(insideFile), secret);
    // By now the link has been replaced by a regular archive or removed with it; a leftover link
    // would fail in both cases.
    QVERIFY(!QFileInfo(archive).isSymLink());
    if (status == 200) {
        QTRY_VERIFY(!QFileInfo::exists(dump));
        QVERIFY(!QFileInfo::exists(archive));
    } else {
        // Kept, its own archive beside it, for the next run.
        QCOMPARE(readFile(dump), content);
        QVERIFY(QFileInfo(archive).isFile());
    }
}

void TstCrashDumpService::fullDumpFollowsTheTerminalConfiguration()
{
    AppEnv env;
    CrashDumpService service(&env, m_api.get());
    // The flag is static and shared by the whole process, so it is set to a known value first; the
    // change to true can then come only from the configuration.
    CrashDumpService::isFullDump.store(false);
    env.terminalConfig.set(TermianlConfig(QJsonObject{{"is_full_dump", true}}));
    // The new configuration may reach the service through the event loop, so the flag is polled.
    QTRY_VERIFY(CrashDumpService::isFullDump.load());
    // Switching back shows that the flag follows later changes too, and leaves it off for whatever
    // runs next.
    env.terminalConfig.set(TermianlConfig(QJsonObject{{"is_full_dump", false}}));
    QTRY_VERIFY(!CrashDumpService::isFullDump.load());
}

QTEST_GUILESS_MAIN(TstCrashDumpService)
#include "tst_crashdumpservice.moc"
