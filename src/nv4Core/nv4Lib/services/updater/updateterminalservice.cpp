/*
 * Downloads, checks and installs program updates. run() claims a busy flag and hands checkTask()
 * to a thread pool, where it blocks through the feed, the downloads, the digest comparison and the
 * archive listing, then emits a question that carries a callback. The callback either starts a
 * shell script that outlives this process or removes the downloads, and then frees the flag. The
 * package list and folder paths are plain members without a lock; the busy flag keeps a second
 * run() from changing them in between. Exceptions raised during the check end in checkTask() as
 * one warning.
 */
#include "updateterminalservice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSharedPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "shared/asynchttpreply.h"
#include "shared/handoff.h"

namespace {

// Looks the text up in the fixed context "QObject", because UpdaterException is no QObject and has
// no tr() of its own.
QString trObject(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Names that go into a URL or a file name: letters, digits, ".", "_", "-",
// never "..".
bool isSafeName(const QString &name)
{
    // A slash is not in the set, so a name cannot add a path segment. Dots are allowed singly:
    // "app-1.2" passes, "a..b" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return !name.isEmpty() && pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

// An archive "app.7z" replaces the folder "app" beside the program: the old folder is removed,
// then everything unpacked is copied into the program's folder, so files outside "app" are merged
// over existing ones. An unpacking error breaks the loop before anything of that archive's folder
// is removed. A process id that is not all digits is dropped and the wait skipped. "${app_dir:?}"
// stops the script when the variable is empty, so that rm can never start at the root.
const char *const scriptText = R"SH(#!/bin/sh
# Installs downloaded updates. Arguments: the program file, the folder of the
# downloaded archives, the process id of the running program.
exe_path=$1
archive_path=$2
program_pid=$3
app_dir=$(dirname -- "$exe_path")
extractor=7za
staging="$archive_path/.staging"

# Wait for the program to end (it may take half a minute to quit); a process
# that has ended but is not yet reaped counts as ended.
is_running() {
  kill -0 "$1" 2>/dev/null || return 1
  state=$(sed -n 's/^.*) \([A-Z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)
  [ "$state" != Z ]
}
case "$program_pid" in
  ''|*[!0-9]*) program_pid= ;;
esac
if [ -n "$program_pid" ] && [ "$program_pid" -gt 1 ]; then
  n=0
  while [ "$n" -lt 60 ] && is_running "$program_pid"; do
    sleep 1
    n=$((n + 1))
  done
fi

# Each archive is unpacked into a staging folder first; only then is the
# program subfolder named after it replaced.
for archive in "$archive_path"/*.7z; do
  [ -f "$archive" ] || continue
  folder_name=$(basename -- "$archive" .7z)
  echo "Updating $folder_name"
  rm -rf -- "$staging"
  if ! message=$("$extractor" x "$archive" "-o$staging" -y 2>&1); then
    echo "Произошла ошибка при обновлении: $message" >&2
    break
  fi
  if ! message=$(rm -rf -- "${app_dir:?}/$folder_name" 2>&1 && cp -R -f -- "$staging"/. "$app_dir"/ 2>&1); then
    echo "Произошла ошибка при обновлении: $message" >&2
    break
  fi
done
rm -rf -- "$staging"

# In every case the program is started again, in its own folder.
cd -- "$app_dir" && "$exe_path" >/dev/null 2>&1 &
exit 0
)SH";

// How far the network layer may read ahead of the feed's reader.
constexpr qint64 feedReadBufferBytes = 64 * 1024;

} // namespace

// The update feed as it is read: its body so far, or the size that made it
// too large. Filled on the main thread, where the reply lives, and read by
// the continuation once the reply has finished.
struct UpdateTerminalService::FeedRead
{
    QByteArray body;
    bool tooLarge = false;
    // Whether the refused size was the announced length (else: bytes sent).
    bool announced = false;
    qint64 size = 0;

    // The first refusal wins. The flag is set before abort() because abort() emits finished() at
    // once, and code that runs from there must already see the refusal and not take it for a
    // network error.
    void refuse(QNetworkReply *reply, qint64 seen, bool fromHeader)
    {
        if (tooLarge)
            return;
        tooLarge = true;
        announced = fromHeader;
        size = seen;
        body = QByteArray();
        reply->abort();
    }

    // Empties the reply's bounded read buffer; bytes left in it would hold back the network layer.
    // A body of exactly `limit` bytes is kept: with a limit of 100 and 90 bytes held, a chunk of
    // 10 is appended and one of 11 refuses the feed with size 101.
    void take(QNetworkReply *reply, qint64 limit)
    {
        while (!tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(qMin<qint64>(reply->bytesAvailable(), feedReadBufferBytes));
            if (chunk.isEmpty())
                return;
            if (body.size() + chunk.size() > limit) {
                refuse(reply, body.size() + chunk.size(), false);
                return;
            }
            body.append(chunk);
        }
    }
};

UpdaterException::UpdaterException(UpdaterError error, int code, QString text)
    : m_error(error)
    , m_code(code)
    , m_text(std::move(text))
{
}

// ArchiveDamaged covers more than a bad digest: an oversized download, an unreadable file and a
// refused archive listing are reported with the same text.
QString UpdaterException::message() const
{
    switch (m_error) {
    case ArchiveDamaged:
        return trObject("Архивные материалы повреждены");
    case NoInternet:
        return trObject("Отсутствует подключение к интернету");
    case FileWriteError:
        return trObject("Невозможно записать файл");
    }
    return trObject("Неизвестная ошибка");
}

QString UpdaterException::description() const
{
    return m_error == NoInternet ? trObject("Проверте подкоючение к интернету") : QString();
}

// The address is copied from the application property once, here; a property set later has no
// effect, and setBaseUrl() is then the way to change it. Without an application object the address
// stays empty and run() does nothing.
UpdateTerminalService::UpdateTerminalService(AppEnv *env, QObject *parent)
    : IService(parent)
    , m_env(env)
    , m_installScript(installScript())
{
    const QCoreApplication *app = QCoreApplication::instance();
    m_baseUrl = app ? app->property("UPDATE_BASE_URL").toString() : QString();
    m_launcher = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // Queued, so quit() runs in the application's thread whichever thread calls this, and a caller
    // in that thread finishes its own work first.
    m_quitter = [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); };
}

void UpdateTerminalService::setBaseUrl(const QString &url)
{
    m_baseUrl = url;
}

QString UpdateTerminalService::baseUrl() const
{
    return m_baseUrl;
}

// Applies to the feed, the archives and the digests alike, since makeRequest() builds all their
// requests. Like the other setters it takes no lock, while a check reads the value on a pool
// thread: call it before run().
void UpdateTerminalService::setSslConfiguration(const QSslConfiguration &config)
{
    m_sslConfiguration = config;
}

// Both limits hold for one transfer, not for the sum of all archives. The time limit also covers
// each digest file, but not the feed, which has its own time-out.
void UpdateTerminalService::setDownloadLimits(qint64 maxArchiveBytes, int timeoutMs)
{
    m_maxArchiveBytes = maxArchiveBytes;
    m_downloadTimeoutMs = timeoutMs;
}

void UpdateTerminalService::setFeedLimit(qint64 maxFeedBytes)
{
    m_maxFeedBytes = maxFeedBytes;
}

void UpdateTerminalService::setLauncher(Launcher launcher)
{
    m_launcher = std::move(launcher);
}

void UpdateTerminalService::setQuitter(Quitter quitter)
{
    m_quitter = std::move(quitter);
}

QString UpdateTerminalService::installScript()
{
    return QString::fromUtf8(scriptText);
}

// The length test refuses a bare ".7z", which is 3 characters long and leaves no folder name for
// the install script; "a.7z" passes.
bool UpdateTerminalService::isSafeArchiveName(const QString &name)
{
    return isSafeName(name) && name.endsWith(QLatin1String(".7z")) && name.size() > 3;
}

// Returns at once; the check itself goes on in the thread pool.
void UpdateTerminalService::run()
{
    if (m_baseUrl.isEmpty())
        return;
    bool idle = false;
    // Test and claim are one atomic step, so of two simultaneous calls only one goes on. From here
    // each early return has to clear the flag, or no later run() would start.
    if (!m_busy.compare_exchange_strong(idle, true))
        return;
    const QUrl base(m_baseUrl);
    if (base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
        NV_LOG_WARNING("[UPDATER] op=run status=error msg=" << QStringLiteral("the update address must be https")
                                                             << " desc=" << m_baseUrl);
        m_busy.store(false);
        return;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    m_tempDirectory = data + QStringLiteral("/update_temp");
    m_archiveDirectory = m_tempDirectory + QStringLiteral("/archive");
    QDir().mkpath(m_archiveDirectory);
    // Clears what an earlier run left behind. This has to come after the claim: before it, a
    // second run() could delete archives whose install question is still open.
    QDir(m_tempDirectory).removeRecursively();
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool) {
        m_busy.store(false);
        return;
    }
    (void)poolRun(pool, [this] { checkTask(); });
}

void UpdateTerminalService::stop() {}

void UpdateTerminalService::finishCheck()
{
    m_busy.store(false);
}

// Runs on a pool thread and may block there for the whole download. Nothing may escape it: both
// handlers log and release the busy flag.
void UpdateTerminalService::checkTask()
{
    try {
        // result() waits for all stages of checkUpdate() and rethrows an exception stored in the
        // future, so a network failure lands in the handlers below.
        QFuture<bool> check = checkUpdate();
        if (!check.result()) {
            finishCheck();
            return;
        }
        prepareTempDir();
        if (!downloadArchive())
            throw UpdaterException(UpdaterException::ArchiveDamaged);
        // The listing is examined only after the digests matched, and for all packages before the
        // question is asked; one refused archive rejects the whole update.
        for (const UpdatePackage &package : std::as_const(m_packages)) {
            if (!isArchiveListingSafe(m_archiveDirectory + QLatin1Char('/') + package.archiveFile))
                throw UpdaterException(UpdaterException::ArchiveDamaged);
        }
        // The busy flag stays set while the question is open and is released only by this
        // callback, after either answer. It captures `this`, so the service has to outlive the
        // question.
        std::function<void(bool)> answer = [this](bool yes) {
            if (yes)
                runUpdate();
            else
                reject();
            finishCheck();
        };
        Q_EMIT request(tr("Доступно обновление"), tr("Обновление готово к установке. Перезапустить?"), answer);
    } catch (const AppException &e) {
        NV_LOG_WARNING("[UPDATER] op=run status=error msg=" << e.message() << " desc=" << e.description());
        finishCheck();
    } catch (...) {
        NV_LOG_WARNING("[UPDATER] op=run status=error msg=" << trObject("Неизвестная ошибка") << " desc=" << QString());
        finishCheck();
    }
}

// The redirect policy follows a redirect from https to https but refuses one down to http, which
// keeps the rule run() checked for the base address.
QNetworkRequest UpdateTerminalService::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_sslConfiguration);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Works in three stages: the reply is collected, its outcome is judged, and the text is parsed.
// The future gives true only when a newer build was found and m_packages is filled; an unusable or
// oversized feed gives false, a network error an exception.
QFuture<bool> UpdateTerminalService::checkUpdate()
{
    const QUrl feed(m_baseUrl + QStringLiteral("/terminal/master/repository/Updates.xml"));
    const QNetworkRequest request = makeRequest(feed);
    const qint64 limit = m_maxFeedBytes;
    // Shared by the reply's handlers and both continuations, so it lives until the last of them is
    // gone, whichever that is.
    const auto read = QSharedPointer<FeedRead>::create();
    // The feed is taken out of the reply as it arrives, never more than
    // `limit` bytes kept; a reply that announces or sends more is aborted.
    const AsyncHttpReply::Issue issue = [request, limit, read](QNetworkAccessManager *nam) {
        QNetworkReply *reply = nam->get(request);
        reply->setReadBufferSize(feedReadBufferBytes);
        // Refuses by the announced length before the body is kept. Without a Content-Length header
        // `ok` stays false, and the count in take() alone enforces the limit.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, read] {
            bool ok = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            if (ok && announced > limit)
                read->refuse(reply, announced, true);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, read] { read->take(reply, limit); });
        return reply;
    };
    const QFuture<QNetworkReply *> sent = AsyncHttpReply::send(issue, false, AsyncHttpReply::getTimeoutMs);
    // Whether a feed was read whole; it is parsed on the pool, never on the
    // main thread.
    return chain(sent).then([read, limit](QNetworkReply *reply) {
        // Picks up bytes that arrived after the last readyRead was handled; without this the end
        // of the feed could be missing.
        if (reply && !read->tooLarge)
            read->take(reply, limit);
        // Has to be tested before the reply's error: a refusal aborts the reply, which leaves an
        // error there that would be reported as a missing connection.
        if (read->tooLarge) {
            if (reply)
                reply->deleteLater();
            NV_LOG_WARNING("[UPDATER] op=checkUpdate status=error msg="
                           << QStringLiteral("the update feed is too large") << " desc="
                           << QStringLiteral("%1%2 bytes, at most %3 are read")
                                  .arg(read->announced ? QString() : QStringLiteral("more than "))
                                  .arg(read->announced ? read->size : limit)
                                  .arg(limit));
            return false;
        }
        if (!reply || reply->error() != QNetworkReply::NoError) {
            if (reply)
                reply->deleteLater();
            throw UpdaterException(UpdaterException::NoInternet);
        }
        reply->deleteLater();
        NV_LOG_INFO("[UPDATER] op=checkUpdate status=read bytes=" << read->body.size());
        return true;
    }).then(QtFuture::Launch::Async, [this, read](bool whole) {
        if (!whole)
            return false;
        // Moves the text out of the shared state, so it is freed when this stage ends.
        const QByteArray body = std::exchange(read->body, {});
        QStringList archives;
        QXmlStreamReader xml(body);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("Name"))
                m_packageName = xml.readElementText();
            else if (xml.name() == QLatin1String("Version"))
                m_packageVersion = xml.readElementText();
            else if (xml.name() == QLatin1String("DownloadableArchives")) {
                // A later list replaces an earlier one, so the last such element in the feed
                // counts. "a.7z, b.7z" gives two names without the blank.
                archives.clear();
                for (const QString &item : xml.readElementText().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString trimmed = item.trimmed();
                    if (!trimmed.isEmpty())
                        archives.append(trimmed);
                }
            }
        }
        // Also catches a feed cut off in the middle, since the reader then ends with an error.
        if (xml.hasError() || m_packageName.isEmpty() || m_packageVersion.isEmpty() || archives.isEmpty())
            return false;
        // The name and the version go into URLs, the archive names into file
        // names: anything else than plain names is not an update of ours.
        if (!isSafeName(m_packageName) || !isSafeName(m_packageVersion))
            return false;
        // All names are checked before m_packages is touched; one bad name refuses the whole feed.
        for (const QString &archive : std::as_const(archives)) {
            if (!isSafeArchiveName(archive))
                return false;
        }
        bool ok = false;
        // The build number is the part between the first and second hyphen: "2.5.1-1234" gives
        // 1234. A version such as "2.5.1" has no such part, the conversion fails and no update is
        // offered.
        const int build = m_packageVersion.section(QLatin1Char('-'), 1, 1).toInt(&ok, 10);
        if (!ok)
            return false;
        // An equal build is not newer: with 1234 installed, 1234 is refused and 1235 accepted.
        // Without an environment the installed build counts as 0.
        const int versionCode = m_env ? m_env->versionCode.value().toInt() : 0;
        if (versionCode >= build)
            return false;
        const QString archiveBase = m_baseUrl + QStringLiteral("/kitchen/master/repository/");
        m_packages.clear();
        for (const QString &archive : std::as_const(archives)) {
            // The version stands directly before the archive name, with no separator: version
            // "2.5.1-1234" and archive "app.7z" end the address in "2.5.1-1234app.7z". The local
            // file keeps the plain name "app.7z".
            const QString url = QStringLiteral("%1/%2/%3%4").arg(archiveBase, m_packageName, m_packageVersion, archive);
            m_packages.append({archive, QUrl(url, QUrl::TolerantMode), QString()});
        }
        return true;
    });
}

// Starts the downloads in an empty folder, because the install script unpacks every .7z file it
// finds there.
void UpdateTerminalService::prepareTempDir()
{
    QDir archive(m_archiveDirectory);
    if (archive.exists())
        archive.removeRecursively();
    QDir().mkpath(m_archiveDirectory);
}

// GETs the URL on the calling thread with a manager of its own; the body goes
// to `sink`, or is returned when there is none. A network error, a status
// other than 200, a body over `maxBytes` or the time-out raise NoInternet
// (the size cap ArchiveDamaged).
QByteArray UpdateTerminalService::fetch(const QUrl &url, QIODevice *sink, qint64 maxBytes)
{
    // Created here because a manager must be used in the thread it lives in. It owns the reply,
    // which is therefore destroyed with it even when an exception leaves this function.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(makeRequest(url));
    QByteArray collected;
    qint64 received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Started once and not restarted by arriving data, so it bounds the whole transfer and not
    // just a pause in it.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // Counted before the chunk is stored, so neither the sink nor the returned body ever holds
        // more than `maxBytes`.
        if (received > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (!sink)
            collected.append(chunk);
        else if (sink->write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_downloadTimeoutMs);
    // A reply that has already finished will not emit finished() again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    // The status is tested beside the network error because a reply such as 204 is no error to Qt
    // but brings no file.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError || status != 200;
    reply->deleteLater();
    // The own reasons come first: both abort the reply, so `failed` is true as well and would hide
    // them behind NoInternet.
    if (tooLarge)
        throw UpdaterException(UpdaterException::ArchiveDamaged);
    if (writeFailed)
        throw UpdaterException(UpdaterException::FileWriteError);
    if (failed)
        throw UpdaterException(UpdaterException::NoInternet);
    return collected;
}

// Stops at the first archive that fails. A digest mismatch returns false, which checkTask() turns
// into ArchiveDamaged; a transfer or file error is thrown.
bool UpdateTerminalService::downloadArchive()
{
    if (m_packages.isEmpty())
        return false;
    for (UpdatePackage &package : m_packages) {
        QFile file(m_archiveDirectory + QLatin1Char('/') + package.archiveFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UpdaterException(UpdaterException::FileWriteError);
        try {
            fetch(package.archiveUrl, &file, m_maxArchiveBytes);
        } catch (...) {
            file.close();
            throw;
        }
        // Closing writes out buffered data; the digest is read through a second file object and
        // would otherwise miss the end.
        file.close();
        if (!verifyArchive(file.fileName(), package.archiveUrl))
            return false;
        package.sha1 = calcSha1(file.fileName());
    }
    return true;
}

// The digest lies beside the archive under the same name with ".sha1" added: "app.7z" is checked
// against "app.7z.sha1". The path is taken decoded because setPath() expects it so, which avoids
// encoding it twice.
bool UpdateTerminalService::verifyArchive(const QString &path, const QUrl &url)
{
    const QString actual = calcSha1(path);
    QUrl digestUrl(url);
    digestUrl.setPath(url.path(QUrl::FullyDecoded) + QStringLiteral(".sha1"));
    const QString published = downloadSha1(digestUrl);
    return !actual.isEmpty() && actual == published;
}

// Feeds the file to the hash as a device, so a large archive is not loaded into memory whole. The
// result is lower-case hex, the form downloadSha1() also returns.
QString UpdateTerminalService::calcSha1(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UpdaterException(UpdaterException::ArchiveDamaged);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        throw UpdaterException(UpdaterException::ArchiveDamaged);
    return QString::fromLatin1(hash.result().toHex());
}

QString UpdateTerminalService::downloadSha1(const QUrl &url)
{
    const QByteArray body = fetch(url, nullptr, 4096);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Takes the first word, so both a bare digest and a line like "ABC123  app.7z" work; the
    // latter gives "abc123". Trimming comes first because a leading blank would make the first
    // word empty. An empty body gives an empty string, which matches no digest.
    return QString::fromUtf8(body).trimmed().split(blanks).value(0).toLower();
}

bool UpdateTerminalService::isArchiveListingSafe(const QString &archivePath)
{
    QProcess process;
    process.start(QStringLiteral("7za"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), archivePath});
    // Covers a missing 7za, a listing that takes over 60 seconds, a crash and an error code. The
    // process is then killed and waited for briefly, so it does not outlive its object.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // 7za first prints the properties of the archive itself, with its own full path under "Path";
    // the entries follow the dashed line. Reading from the start would refuse every archive given
    // by an absolute path.
    bool inEntries = false;
    int entries = 0;
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        // Splits at the first " = ", so an entry named "a = b" keeps its full name. An empty
        // property loses its last blank to trimming, has no separator left and matches no key
        // below.
        const int eq = line.indexOf(QLatin1String(" = "));
        const QString key = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 3);
        if (key == QLatin1String("Path")) {
            ++entries;
            // Backslashes count as separators too, so "..\x" is recognised as climbing out of the
            // folder, and "C:\x" as absolute.
            const QString path = QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (path.startsWith(QLatin1Char('/')) || (path.size() > 1 && path.at(1) == QLatin1Char(':')))
                return false;
            for (const QString &part : path.split(QLatin1Char('/'))) {
                // Compares whole parts: "a/../b" is refused, while "a..b" is an ordinary name.
                if (part == QLatin1String(".."))
                    return false;
            }
        } else if ((key == QLatin1String("Symbolic Link") || key == QLatin1String("Hard Link")) && !value.isEmpty()) {
            return false;
        } else if (key == QLatin1String("Attributes")) {
            // The POSIX mode follows the Windows letters: "A -rw-r--r--".
            const int blank = value.indexOf(QLatin1Char(' '));
            // Recognises a link by its mode alone: "A lrwxrwxrwx" is refused, "A -rw-r--r--" is
            // not.
            if (blank >= 0 && value.mid(blank + 1).startsWith(QLatin1Char('l')))
                return false;
        }
    }
    // A listing without entries is refused, so unrecognised output does not pass as an archive.
    return entries > 0;
}

// Guards the time between download and answer, in which the files lay on disk. A package without a
// recorded digest fails, as does a file that can no longer be read.
bool UpdateTerminalService::reverifyArchives() const
{
    QStringList expected;
    for (const UpdatePackage &package : m_packages) {
        try {
            if (package.sha1.isEmpty()
                || calcSha1(m_archiveDirectory + QLatin1Char('/') + package.archiveFile) != package.sha1)
                return false;
        } catch (const AppException &) {
            return false;
        }
        expected.append(package.archiveFile);
    }
    // The script unpacks every archive in the folder: nothing else may lie there.
    QStringList present = QDir(m_archiveDirectory).entryList({QStringLiteral("*.7z")}, QDir::Files | QDir::System | QDir::Hidden);
    present.sort();
    expected.sort();
    // Both lists are sorted, so only their content counts. A name listed twice in the feed fails
    // here, because the folder holds one file for two expected ones.
    return !expected.isEmpty() && present == expected;
}

// Order matters: the archives are checked, the script is written whole, it is started, and only
// then does the program quit. A failure at an earlier step leaves the program running.
void UpdateTerminalService::runUpdate()
{
    if (!reverifyArchives()) {
        NV_LOG_WARNING("[UPDATER] op=runUpdate status=error msg=" << trObject("Архивные материалы повреждены")
                                                                   << " desc=" << QString());
        reject();
        return;
    }
    const QString scriptPath = m_tempDirectory + QStringLiteral("/update.sh");
    // Takes the final name only on commit(), so a failed write leaves no half-written script to
    // run.
    QSaveFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly) || script.write(m_installScript.toUtf8()) < 0 || !script.commit()) {
        const UpdaterException e(UpdaterException::FileWriteError);
        NV_LOG_WARNING("[UPDATER] op=runUpdate status=error msg=" << e.message() << " desc=" << script.fileName());
        return;
    }
    // After the script's own path these become $1, $2 and $3. Passing the script to "sh" means it
    // needs no execute permission.
    const QStringList arguments{scriptPath, QCoreApplication::applicationFilePath(), m_archiveDirectory,
                                QString::number(QCoreApplication::applicationPid())};
    if (!m_launcher(QStringLiteral("sh"), arguments)) {
        NV_LOG_WARNING("[UPDATER] op=runUpdate status=error msg=" << QStringLiteral("cannot start sh")
                                                                   << " desc=" << scriptPath);
        return;
    }
    // Last, because the script is already waiting for this process to end, for at most about 60
    // seconds.
    m_quitter();
}

void UpdateTerminalService::reject()
{
    QDir temp(m_tempDirectory);
    // The name is empty until run() has set it, and a QDir with an empty path means the working
    // directory, which would then be deleted.
    if (!m_tempDirectory.isEmpty() && temp.exists())
        temp.removeRecursively();
}
