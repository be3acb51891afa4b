#pragma once

#include <QFuture>
#include <QList>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

#include "services/iservice.h"
#include "shared/appexception.h"

class AppEnv;
class QIODevice;

// An error of an update check.
class UpdaterException : public AppException
{
public:
    enum UpdaterError : qint32 {
        ArchiveDamaged = -2,
        NoInternet = -3,
        FileWriteError = -4,
    };

    UpdaterException(UpdaterError error, int code = 0, QString text = {});

    void raise() const override { throw *this; }
    UpdaterException *clone() const override { return new UpdaterException(*this); }

    QString message() const override;
    QString description() const override;

    UpdaterError error() const { return m_error; }

private:
    UpdaterError m_error;
    int m_code;
    QString m_text;
};

// The self-updater. Each run() reads the update feed; when it names a newer
// build, the listed archives are downloaded into the data folder's
// "update_temp/archive", checked against their published SHA-1 digests and
// against unsafe entries, and the user is asked whether to install. A yes
// checks the digests once more, writes "update.sh" and starts it detached
// (it waits for this process to end, unpacks each archive and starts the
// program again) and quits; a no removes the downloads. Every failure of a
// check ends in one warning record; the user is not shown errors.
//
// The repository's base URL is a local setting, the application property
// "UPDATE_BASE_URL" that the program's entry sets, which the server's
// configuration cannot change; without it no check is made. Only "https"
// with a verified certificate is used. The feed is read as it arrives, up to
// a bound: a larger one (announced or sent) is cut off and refused with one
// warning naming its size, and a feed read whole is logged with its size. One check at a time: a run() while a check runs or its question is
// unanswered starts nothing.
class UpdateTerminalService : public IService
{
    Q_OBJECT
public:
    struct UpdatePackage
    {
        QString archiveFile;
        QUrl archiveUrl;
        // The published digest, kept to check the file again before install.
        QString sha1;
    };

    // Starts a program detached with an argument list; true when started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    using Quitter = std::function<void()>;

    UpdateTerminalService(AppEnv *env, QObject *parent = nullptr);

    // Where the repository lies, TLS settings, download limits and how the
    // script is started and the program quit: deployments and tests set them.
    void setBaseUrl(const QString &url);
    QString baseUrl() const;
    void setSslConfiguration(const QSslConfiguration &config);
    void setDownloadLimits(qint64 maxArchiveBytes, int timeoutMs);
    // The largest update feed read (defaultMaxFeedBytes unless set).
    void setFeedLimit(qint64 maxFeedBytes);
    static constexpr qint64 defaultMaxFeedBytes = 4LL * 1024 * 1024;
    void setLauncher(Launcher launcher);
    void setQuitter(Quitter quitter);

    QFuture<bool> checkUpdate();
    void prepareTempDir();
    bool downloadArchive();
    bool verifyArchive(const QString &path, const QUrl &url);
    static QString calcSha1(const QString &path);
    QString downloadSha1(const QUrl &url);
    void runUpdate();
    void reject();

    // True while a check runs or its question waits for an answer.
    bool isBusy() const { return m_busy.load(); }

    // The install script written to "update.sh".
    static QString installScript();
    // Whether the archive's listing (7za l -slt) holds only plain relative
    // entries: no absolute path, no "..", no link. False when 7za fails.
    static bool isArchiveListingSafe(const QString &archivePath);
    static bool isSafeArchiveName(const QString &name);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    struct FeedRead;

    void checkTask();
    void finishCheck();
    QByteArray fetch(const QUrl &url, QIODevice *sink, qint64 maxBytes);
    QNetworkRequest makeRequest(const QUrl &url) const;
    bool reverifyArchives() const;

    AppEnv *m_env;
    QString m_packageName;
    QString m_packageVersion;
    QList<UpdatePackage> m_packages;
    QString m_tempDirectory;
    QString m_archiveDirectory;
    QString m_installScript;

    QString m_baseUrl;
    QSslConfiguration m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    qint64 m_maxArchiveBytes = 1024LL * 1024 * 1024;
    qint64 m_maxFeedBytes = defaultMaxFeedBytes;
    int m_downloadTimeoutMs = 10 * 60 * 1000;
    Launcher m_launcher;
    Quitter m_quitter;
    std::atomic<bool> m_busy{false};
};
