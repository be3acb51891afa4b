/*
 * Runs UpdateTerminalService against a local TLS server holding an update feed, an archive and its
 * SHA-1, and checks what the service downloads, offers, logs and starts. serveUpdate() sets up the
 * three routes, startCheckAndWait() runs a check until it asks or ends, and a test then answers
 * through the callback inside the question. The launcher and the quitter are replaced by
 * recorders, so a yes shows up in m_launched and m_quits without starting or ending anything. The
 * last test takes the install script and really runs it with sh on a temporary program folder.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/resource.h>

#include "appcore/appenv.h"
#include "httptestsupport.h"
#include "logtestsupport.h"
#include "modelsupport.h"
#include "services/updater/updateterminalservice.h"

using httptest::HttpServer;
using httptest::Reply;

// The updater against the back-office test server over TLS, and its install
// script run on a temporary program folder.
class TstUpdateTerminalService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newerBuildIsDownloadedAndOffered_data();
    void newerBuildIsDownloadedAndOffered();
    void feedsWithoutAnUpdateDoNothing_data();
    void feedsWithoutAnUpdateDoNothing();
    void failedChecksLogOneRecord_data();
    void failedChecksLogOneRecord();
    void feedOverTheBoundIsRefused_data();
    void feedOverTheBoundIsRefused();
    void onlyHttpsIsUsed();
    void yesStartsTheScriptAndQuits();
    void yesRefusesArchivesChangedAfterTheCheck();
    void unwritableScriptIsLoggedAndNothingQuits();
    void scriptReplacesTheSubfolderAndRestarts_data();
    void scriptReplacesTheSubfolderAndRestarts();

private:
    void serveUpdate(const QString &version, const QString &archives, const QByteArray &archive,
                     const QByteArray &digest);
    void startCheckAndWait();
    QString tempDir() const;

    std::unique_ptr<logtest::TempDataHome> m_home;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<UpdateTerminalService> m_service;
    std::unique_ptr<QSignalSpy> m_requests;
    std::unique_ptr<modelsupport::LogCapture> m_log;
    // One entry for each launch: the program first, then its arguments.
    QList<QStringList> m_launched;
    int m_quits = 0;
};

namespace {

const QByteArray feedPath = "/terminal/master/repository/Updates.xml";
const QByteArray archivePath = "/kitchen/master/repository//core/2.0.0-175a.7z";

// The three values are filled in at one go, so a percent sign in one is not taken for a
// placeholder of another. They are not escaped for XML and must be plain text.
QByteArray feed(const QString &version, const QString &archives, const QString &name = "core")
{
    return QStringLiteral("<?xml version=\"1.0\"?><Updates><PackageUpdate><Name>%1</Name><Version>%2</Version>"
                          "<DownloadableArchives>%3</DownloadableArchives></PackageUpdate></Updates>")
        .arg(name, version, archives)
        .toUtf8();
}

QString sha1Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// Creates missing parent folders first, so tests can name deep paths directly. A short write
// counts as failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 7z archive of everything in `source`, made with 7za.
QByteArray make7z(const QString &source, const QStringList &extraArgs = {})
{
    // The archive is placed beside the source folder, not inside it, so it can't pack itself. An
    // old one is removed first because 7za's `a` command adds to an existing archive.
    const QString target = source + QStringLiteral(".7z");
    QFile::remove(target);
    QProcess p;
    // Packing "." from inside the folder keeps entry names relative to it, for example a/new.txt.
    p.setWorkingDirectory(source);
    p.start(QStringLiteral("7za"), QStringList{"a", "-bd"} + extraArgs + QStringList{target, "."});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << "7za failed:" << p.readAll();
    // If 7za produced no file the result is empty, which tests can check before they serve it.
    return readFile(target);
}

// An archive "a.7z" that holds the folder "a" with one file.
QByteArray goodArchive(const QString &work)
{
    const QString root = work + QStringLiteral("/good");
    writeFile(root + QStringLiteral("/a/new.txt"), "new");
    return make7z(root);
}

} // namespace

void TstUpdateTerminalService::initTestCase()
{
    // The application name is part of the path behind AppLocalDataLocation, so it is set before
    // any test or service asks for that path.
    QCoreApplication::setApplicationName(QStringLiteral("tst_updateterminalservice"));
    // The running build is 174, so the feeds' 2.0.0-175 is one build newer and 2.0.0-174 is the
    // same build.
    qApp->setProperty("VERSION_CODE", QStringLiteral("174"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("7za")).isEmpty(), "7za (p7zip-full) is needed");
}

void TstUpdateTerminalService::init()
{
    m_home = std::make_unique<logtest::TempDataHome>();
    m_work = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<HttpServer>(HttpServer::Tls);
    QVERIFY(m_server->isListening());
    m_env = std::make_unique<AppEnv>();
    m_service = std::make_unique<UpdateTerminalService>(m_env.get());
    m_service->setBaseUrl(m_server->url(QString()).toString());
    // The server's certificate is accepted only with this configuration; onlyHttpsIsUsed() puts
    // the default one in its place to see the connection refused.
    m_service->setSslConfiguration(httptest::clientSslConfiguration());
    // The first value is the size cap for a download, 1 MiB here and far above the test archives;
    // one row of failedChecksLogOneRecord() lowers it.
    m_service->setDownloadLimits(1024 * 1024, 20000);
    // One test object serves every test, so what the previous one recorded is cleared.
    m_launched.clear();
    m_quits = 0;
    // Returning true reports a successful start, so the service goes on to quit just as it would
    // for real.
    m_service->setLauncher([this](const QString &program, const QStringList &args) {
        m_launched.append(QStringList{program} + args);
        return true;
    });
    m_service->setQuitter([this] { ++m_quits; });
    m_requests = std::make_unique<QSignalSpy>(m_service.get(), &IService::request);
    m_log = std::make_unique<modelsupport::LogCapture>();
}

void TstUpdateTerminalService::cleanup()
{
    // A check still running would go on using the server and folders released below. An open
    // question also ends the wait, since the service stays busy until it is answered. The service
    // is null if init() stopped early.
    if (m_service)
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->isBusy() || !m_requests->isEmpty(), 30000);
    m_log.reset();
    m_requests.reset();
    m_service.reset();
    m_env.reset();
    m_server.reset();
    QCoreApplication::processEvents();
    m_work.reset();
    m_home.reset();
}

// The path is worked out on each call, so it follows the data location in force for the current
// test.
QString TstUpdateTerminalService::tempDir() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/update_temp");
}

void TstUpdateTerminalService::serveUpdate(const QString &version, const QString &archives, const QByteArray &archive,
                                           const QByteArray &digest)
{
    // The archive and digest routes are fixed while the feed follows the arguments. An update can
    // be fetched only when the feed names version 2.0.0-175 and archive a.7z.
    m_server->route("GET", feedPath, Reply::raw(200, feed(version, archives)));
    m_server->route("GET", archivePath, Reply::raw(200, archive));
    m_server->route("GET", archivePath + ".sha1", Reply::raw(200, digest));
}

// Runs a check and waits until it asked or ended.
void TstUpdateTerminalService::startCheckAndWait()
{
    m_service->run();
    // The service stays busy while its question is open, so waiting for isBusy() alone would time
    // out whenever an update is offered.
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isBusy() || !m_requests->isEmpty(), 30000);
}

void TstUpdateTerminalService::newerBuildIsDownloadedAndOffered_data()
{
    QTest::addColumn<int>("digestForm");
    QTest::newRow("lower case") << 0;
    QTest::newRow("capitals") << 1;
    QTest::newRow("followed by a file name") << 2;
}

void TstUpdateTerminalService::newerBuildIsDownloadedAndOffered()
{
    QFETCH(int, digestForm);
    const QByteArray archive = goodArchive(m_work->path());
    QVERIFY(!archive.isEmpty());
    QString digest = sha1Of(archive);
    if (digestForm == 1)
        digest = digest.toUpper();
    // The form sha1sum writes: the digest, two spaces, the file name and a newline. The service
    // must take just the digest.
    if (digestForm == 2)
        digest += QStringLiteral("  a.7z\n");
    // The archive list has stray spaces and empty items; trimmed and with the empty ones dropped,
    // it is the single name a.7z.
    serveUpdate("2.0.0-175", " a.7z , ,", archive, digest.toUtf8());
    // Leftovers of an earlier update are cleared by run().
    QVERIFY(writeFile(tempDir() + QStringLiteral("/old/left.txt"), "x"));

    startCheckAndWait();
    QCOMPARE(m_requests->size(), 1);
    const QList<QVariant> question = m_requests->first();
    QCOMPARE(question.at(0).toString(), QStringLiteral("Доступно обновление"));
    QCOMPARE(question.at(1).toString(), QStringLiteral("Обновление готово к установке. Перезапустить?"));
    QCOMPARE(readFile(tempDir() + QStringLiteral("/archive/a.7z")), archive);
    QVERIFY(!QFileInfo::exists(tempDir() + QStringLiteral("/old")));
    // A check that goes well must leave no record of the kind that failures are logged with.
    QVERIFY(m_log->matching(QStringLiteral("[UPDATER]"), 2).isEmpty());

    // While the question waits, run() starts no second check.
    m_service->run();
    // A request that must not come can't be waited for, so the test gives it a fixed time to
    // appear.
    QTest::qWait(200);
    QCOMPARE(m_server->requestsTo("GET", feedPath).size(), 1);
    QVERIFY(QFileInfo::exists(tempDir() + QStringLiteral("/archive/a.7z")));

    // No: the downloads go, and the next run checks again.
    question.at(2).value<std::function<void(bool)>>()(false);
    QVERIFY(!QFileInfo::exists(tempDir()));
    QVERIFY(!m_service->isBusy());
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_quits, 0);
}

void TstUpdateTerminalService::feedsWithoutAnUpdateDoNothing_data()
{
    // Each body is served with status 200, so its content alone has to stop the update.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("same build") << feed("2.0.0-174", "a.7z");
    QTest::newRow("older build") << feed("2.0.0-170", "a.7z");
    QTest::newRow("no build number") << feed("2.0.0", "a.7z");
    QTest::newRow("build not a number") << feed("2.0.0-17x", "a.7z");
    // Name and version can be read before the XML breaks off; a feed that does not parse to the
    // end must still be dropped.
    QTest::newRow("broken XML") << QByteArray("<Updates><Name>core</Name><Version>2.0.0-175</Vers");
    // Nothing is left of this list after trimming, so there is nothing to download.
    QTest::newRow("no archives") << feed("2.0.0-175", " , ");
    // Names from the feed become file names and parts of addresses, so one that climbs out of its
    // folder must be refused. The two rows with a path in the package name or version test the
    // same rule.
    QTest::newRow("archive path") << feed("2.0.0-175", "../x.7z");
    QTest::newRow("archive not 7z") << feed("2.0.0-175", "a.sh");
    QTest::newRow("name with a path") << feed("2.0.0-175", "a.7z", "../core");
    QTest::newRow("version with a path") << feed("2.0.0-175/../..", "a.7z");
}

void TstUpdateTerminalService::feedsWithoutAnUpdateDoNothing()
{
    QFETCH(QByteArray, body);
    m_server->route("GET", feedPath, Reply::raw(200, body));
    startCheckAndWait();
    QVERIFY(!m_service->isBusy());
    QCOMPARE(m_server->requestsTo("GET", feedPath).size(), 1);
    // One request in all, so neither an archive nor a digest was tried.
    QCOMPARE(m_server->requests.size(), 1);
    QVERIFY(m_requests->isEmpty());
    QVERIFY(m_log->matching(QStringLiteral("[UPDATER]"), 2).isEmpty());
    // The feed read is logged with its size.
    const auto read = m_log->matching(QStringLiteral("[UPDATER] op=checkUpdate status=read"), 1);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().text, QStringLiteral("[UPDATER] op=checkUpdate status=read bytes=%1").arg(body.size()));
}

void TstUpdateTerminalService::failedChecksLogOneRecord_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("record");
    // These texts are compared whole, so they must match the service's messages letter for letter.
    const QString noInternet = QStringLiteral(
        "[UPDATER] op=run status=error msg=\"Отсутствует подключение к интернету\" desc=\"Проверте подкоючение к интернету\"");
    const QString damaged =
        QStringLiteral("[UPDATER] op=run status=error msg=\"Архивные материалы повреждены\" desc=\"\"");
    // Faults in fetching give the first message, and faults in what was fetched give the second.
    // An archive over the size cap belongs to the second group although it is stopped during the
    // download.
    QTest::newRow("feed 500") << 0 << noInternet;
    QTest::newRow("archive 404") << 1 << noInternet;
    QTest::newRow("digest 404") << 2 << noInternet;
    QTest::newRow("wrong digest") << 3 << damaged;
    QTest::newRow("archive over the size cap") << 4 << damaged;
    QTest::newRow("archive holding a link") << 5 << damaged;
    QTest::newRow("not an archive") << 6 << damaged;
}

void TstUpdateTerminalService::failedChecksLogOneRecord()
{
    QFETCH(int, fault);
    QFETCH(QString, record);
    QByteArray archive = goodArchive(m_work->path());
    if (fault == 5) {
        const QString root = m_work->path() + QStringLiteral("/linked");
        QVERIFY(writeFile(root + QStringLiteral("/a/new.txt"), "new"));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), root + QStringLiteral("/a/passwd")));
        // With -snl the link is stored as a link; otherwise 7za would pack the content of the file
        // it points to and the archive would be acceptable.
        archive = make7z(root, {QStringLiteral("-snl")});
    }
    if (fault == 6)
        archive = "not a 7z archive";
    // The digest is taken after the archive was exchanged for rows 5 and 6, so it matches there
    // and the refusal must come from looking inside the archive.
    serveUpdate("2.0.0-175", "a.7z", archive, sha1Of(archive).toUtf8());
    // A route set again for the same path replaces the one from serveUpdate(), so each row spoils
    // one answer and keeps the others good.
    if (fault == 0)
        m_server->route("GET", feedPath, Reply::raw(500, "down"));
    if (fault == 1)
        m_server->route("GET", archivePath, Reply::raw(404, "missing"));
    if (fault == 2)
        m_server->route("GET", archivePath + ".sha1", Reply::raw(404, "missing"));
    // A well-formed digest of other data, so the comparison must fail and not the parsing.
    if (fault == 3)
        m_server->route("GET", archivePath + ".sha1", Reply::raw(200, sha1Of("other").toUtf8()));
    // One byte less than the archive needs, which tests the exact edge of the cap.
    if (fault == 4)
        m_service->setDownloadLimits(archive.size() - 1, 20000);

    startCheckAndWait();
    QVERIFY(!m_service->isBusy());
    QVERIFY(m_requests->isEmpty());
    const auto records = m_log->matching(QStringLiteral("[UPDATER]"), 2);
    // A failure is logged once, not again by each step it passes through.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text, record);
}

void TstUpdateTerminalService::feedOverTheBoundIsRefused_data()
{
    QTest::addColumn<qint64>("generated");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("lowered");
    QTest::addColumn<QString>("size");
    // 268435456 bytes, the number expected in the log when the server announces the length.
    const qint64 huge = 256LL * 1024 * 1024;
    const qint64 bound = UpdateTerminalService::defaultMaxFeedBytes;
    QTest::newRow("256 MiB announced") << huge << false << false << QStringLiteral("%1 bytes").arg(huge);
    // Without a length the service can't know the full size. It stops once the bound is passed and
    // can report only that there was more.
    QTest::newRow("256 MiB in chunks, no length")
        << huge << true << false << QStringLiteral("more than %1 bytes").arg(bound);
    // An update feed one byte over a bound set lower (its size filled in below).
    QTest::newRow("over a bound set lower") << qint64(-1) << false << true << QString();
}

// A feed over the bound is cut off and refused with one warning naming its
// size; memory stays flat and nothing is offered or downloaded.
void TstUpdateTerminalService::feedOverTheBoundIsRefused()
{
    QFETCH(qint64, generated);
    QFETCH(bool, chunked);
    QFETCH(bool, lowered);
    QFETCH(QString, size);
    const QByteArray archive = goodArchive(m_work->path());
    serveUpdate("2.0.0-175", "a.7z", archive, sha1Of(archive).toUtf8());
    // The lowered row has -1 here and keeps the ordinary feed from serveUpdate().
    if (generated >= 0) {
        const QByteArray start = "<?xml version=\"1.0\"?><Updates>";
        m_server->route("GET", feedPath, Reply::generated(200, start, generated, chunked));
    }
    qint64 limit = UpdateTerminalService::defaultMaxFeedBytes;
    // This feed would lead to an offer if it were read, so only the bound can stop it. A feed of N
    // bytes meets a limit of N - 1, and the log must name both numbers.
    if (lowered) {
        const QByteArray small = feed("2.0.0-175", "a.7z");
        m_service->setFeedLimit(small.size() - 1);
        limit = small.size() - 1;
        size = QStringLiteral("%1 bytes").arg(small.size());
    }

    // ru_maxrss is the highest memory use so far and never falls, so the difference is what this
    // check added to the peak. The test server lives in the same process and is measured with it.
    rusage before{};
    QCOMPARE(getrusage(RUSAGE_SELF, &before), 0);
    startCheckAndWait();
    rusage after{};
    QCOMPARE(getrusage(RUSAGE_SELF, &after), 0);
    // ru_maxrss is in KiB: the peak grew by far less than the feed.
    const qint64 grownKiB = after.ru_maxrss - before.ru_maxrss;
    // 128 MiB is half of the generated feed, so holding the whole body in memory would go over it.
    QVERIFY2(grownKiB < 128 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKiB)));

    QVERIFY(!m_service->isBusy());
    QVERIFY(m_requests->isEmpty());
    QCOMPARE(m_server->requestsTo("GET", feedPath).size(), 1);
    // The refused feed is the one request made; no archive or digest followed.
    QCOMPARE(m_server->requests.size(), 1);
    const auto records = m_log->matching(QStringLiteral("[UPDATER]"), 2);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().text,
             QStringLiteral("[UPDATER] op=checkUpdate status=error msg=\"the update feed is too large\" "
                            "desc=\"%1, at most %2 are read\"")
                 .arg(size)
                 .arg(limit));
    QVERIFY(m_log->matching(QStringLiteral("[UPDATER] op=checkUpdate status=read"), 1).isEmpty());
    QVERIFY(!QFileInfo::exists(tempDir() + QStringLiteral("/archive/a.7z")));
}

void TstUpdateTerminalService::onlyHttpsIsUsed()
{
    // A server without TLS offering a newer build: if the service read this feed at all, it would
    // go on to ask for the archive.
    HttpServer plain;
    plain.route("GET", feedPath, Reply::raw(200, feed("2.0.0-175", "a.7z")));
    m_service->setBaseUrl(plain.url(QString()).toString());
    m_service->run();
    QTest::qWait(200);
    // The address is turned down before anything is sent, and the refusal leaves one error record.
    QVERIFY(plain.requests.isEmpty());
    QVERIFY(!m_service->isBusy());
    QCOMPARE(m_log->matching(QStringLiteral("[UPDATER] op=run status=error"), 2).size(), 1);

    // Without an address no check is made.
    UpdateTerminalService unset(m_env.get());
    QVERIFY(unset.baseUrl().isEmpty());
    unset.run();
    QVERIFY(!unset.isBusy());

    // A certificate the client does not trust is a failed check, not ignored.
    m_service->setBaseUrl(m_server->url(QString()).toString());
    m_service->setSslConfiguration(QSslConfiguration::defaultConfiguration());
    // The feed itself is good, so the missing trust in the certificate is all that can stop this
    // check.
    m_server->route("GET", feedPath, Reply::raw(200, feed("2.0.0-175", "a.7z")));
    startCheckAndWait();
    QVERIFY(m_requests->isEmpty());
    QVERIFY(m_server->requestsTo("GET", archivePath).isEmpty());
}

void TstUpdateTerminalService::yesStartsTheScriptAndQuits()
{
    const QByteArray archive = goodArchive(m_work->path());
    serveUpdate("2.0.0-175", "a.7z", archive, sha1Of(archive).toUtf8());
    startCheckAndWait();
    QCOMPARE(m_requests->size(), 1);
    // A yes writes the script, launches it and quits, all before the callback returns, so the
    // checks below need no waiting.
    m_requests->first().at(2).value<std::function<void(bool)>>()(true);

    const QString script = tempDir() + QStringLiteral("/update.sh");
    QCOMPARE(QString::fromUtf8(readFile(script)), UpdateTerminalService::installScript());
    QCOMPARE(m_launched.size(), 1);
    // The script's arguments are the program to start again, the folder of archives and the
    // process to wait for. The script test below passes them in the same order, so a change here
    // must be made there too.
    QCOMPARE(m_launched.first(),
             (QStringList{"sh", script, QCoreApplication::applicationFilePath(), tempDir() + "/archive",
                          QString::number(QCoreApplication::applicationPid())}));
    QCOMPARE(m_quits, 1);
    QVERIFY(!m_service->isBusy());
}

void TstUpdateTerminalService::yesRefusesArchivesChangedAfterTheCheck()
{
    const QByteArray archive = goodArchive(m_work->path());
    serveUpdate("2.0.0-175", "a.7z", archive, sha1Of(archive).toUtf8());
    startCheckAndWait();
    QCOMPARE(m_requests->size(), 1);
    // The file changes while the question is open, after its digest was found good. The service
    // must therefore check it again on yes and not rely on the earlier result.
    QVERIFY(writeFile(tempDir() + QStringLiteral("/archive/a.7z"), "swapped"));
    m_requests->first().at(2).value<std::function<void(bool)>>()(true);
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_quits, 0);
    // The refusal comes before the script is written, so nothing is left that could install the
    // changed archive.
    QVERIFY(!QFileInfo::exists(tempDir() + QStringLiteral("/update.sh")));
    QCOMPARE(m_log->matching(QStringLiteral("[UPDATER] op=runUpdate status=error msg=\"Архивные материалы повреждены\""), 2)
                 .size(),
             1);
}

void TstUpdateTerminalService::unwritableScriptIsLoggedAndNothingQuits()
{
    const QByteArray archive = goodArchive(m_work->path());
    serveUpdate("2.0.0-175", "a.7z", archive, sha1Of(archive).toUtf8());
    startCheckAndWait();
    QCOMPARE(m_requests->size(), 1);
    // A folder where the script should be written.
    QVERIFY(QDir().mkpath(tempDir() + QStringLiteral("/update.sh")));
    m_requests->first().at(2).value<std::function<void(bool)>>()(true);
    // Without a script nothing would start the program again, so it must neither launch nor quit.
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_quits, 0);
    QCOMPARE(m_log->matching(QStringLiteral("[UPDATER] op=runUpdate status=error msg=\"Невозможно записать файл\""), 2)
                 .size(),
             1);
}

void TstUpdateTerminalService::scriptReplacesTheSubfolderAndRestarts_data()
{
    QTest::addColumn<bool>("broken");
    QTest::newRow("archive") << false;
    QTest::newRow("broken archive") << true;
}

void TstUpdateTerminalService::scriptReplacesTheSubfolderAndRestarts()
{
    QFETCH(bool, broken);
    // The layout is like a real one: a program folder with a `core` subfolder to replace, and the
    // archives and script in a separate update_temp folder.
    const QString app = m_work->path() + QStringLiteral("/app");
    const QString archives = m_work->path() + QStringLiteral("/update_temp/archive");
    const QString program = app + QStringLiteral("/program");
    // The program stands in for the real one and writes its working directory to a relative path.
    // The file turning up in the program folder shows that it was restarted there.
    QVERIFY(writeFile(program, "#!/bin/sh\npwd -P > started.txt\n"));
    // The script starts the program directly, which needs the execute permission.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(app + QStringLiteral("/core/old.txt"), "old"));
    QVERIFY(writeFile(app + QStringLiteral("/keep.txt"), "keep"));
    const QString source = m_work->path() + QStringLiteral("/source");
    // Packed from inside `source`, the entry is core/new.txt, so unpacking brings a new `core`
    // folder.
    QVERIFY(writeFile(source + QStringLiteral("/core/new.txt"), "new"));
    const QByteArray archive = broken ? QByteArray("7z but broken") : make7z(source);
    // Catches a failed 7za run before the script is blamed for it.
    QVERIFY(!archive.isEmpty());
    QVERIFY(writeFile(archives + QStringLiteral("/core.7z"), archive));
    const QString script = m_work->path() + QStringLiteral("/update_temp/update.sh");
    QVERIFY(writeFile(script, UpdateTerminalService::installScript().toUtf8()));

    // A process that ends soon stands in for the program being replaced.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("1")});
    QVERIFY(running.waitForStarted());
    QProcess sh;
    // Given the id of the sleeping process, the script has about a second to wait before that
    // process ends.
    sh.start(QStringLiteral("sh"), {script, program, archives, QString::number(running.processId())});
    QVERIFY(sh.waitForFinished(60000));
    // The sleep may have ended without QProcess having noticed yet; waitForFinished() collects its
    // end in that case.
    QVERIFY(running.state() == QProcess::NotRunning || running.waitForFinished(5000));
    const QString errors = QString::fromUtf8(sh.readAllStandardError());
    // Expected for the broken archive too: the script reports the error on standard error and
    // still restarts the program.
    QCOMPARE(sh.exitCode(), 0);

    // The shell creates the file before the restarted program writes to it.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(app + QStringLiteral("/started.txt")).trimmed().isEmpty(), 20000);
    // `pwd -P` prints the path with links resolved, so it is compared with the canonical path; a
    // temporary folder reached through a link would differ otherwise.
    QCOMPARE(readFile(app + QStringLiteral("/started.txt")).trimmed(), QDir(app).canonicalPath().toUtf8());
    QCOMPARE(readFile(app + QStringLiteral("/keep.txt")), QByteArray("keep"));
    // The staging folder must be gone after success and after failure, or its remains could get
    // into a later update.
    QVERIFY(!QFileInfo::exists(archives + QStringLiteral("/.staging")));
    if (broken) {
        QVERIFY2(errors.contains(QStringLiteral("Произошла ошибка при обновлении: ")), qPrintable(errors));
        // The old folder must stay whole when the archive can't be unpacked, so unpacking has to
        // succeed before anything is replaced.
        QCOMPARE(readFile(app + QStringLiteral("/core/old.txt")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/core/new.txt")));
    } else {
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        // The archive has no old.txt, and its absence shows that the folder is replaced and not
        // merged with the new files.
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/core/old.txt")));
        QCOMPARE(readFile(app + QStringLiteral("/core/new.txt")), QByteArray("new"));
    }
}

// Gives the tests a QCoreApplication with an event loop but no GUI, so they run without a display.
QTEST_GUILESS_MAIN(TstUpdateTerminalService)
#include "tst_updateterminalservice.moc"
