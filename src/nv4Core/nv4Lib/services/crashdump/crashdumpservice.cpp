#include "crashdumpservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSharedPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "services/nvapi.h"
#include "shared/appexception.h"
#include "shared/handoff.h"



CrashDumpService::CrashDumpService(AppEnv *env, NVAPI *api, QObject *parent)
    : IService(parent)
    , m_api(api)
{
    if (env) {
        connect(
            &env->terminalConfig, &PrivateEnvVariable::changed, &env->terminalConfig,
            [env] { isFullDump.store(env->terminalConfig.value().is_full_dump); }, Qt::DirectConnection);
    }
}

void CrashDumpService::run()
{
    const QFileInfoList files = QDir(QDir::currentPath())
                                    .entryInfoList({QStringLiteral("crash-*.dmp"), QStringLiteral("crash-*.zip")},
                                                   QDir::Files | QDir::NoSymLinks, QDir::Time);
    if (files.isEmpty())
        return;
    std::function<void(bool)> answer = [this, files](bool yes) {
        if (!yes) {
            for (const QFileInfo &file : files)
                QFile::remove(file.absoluteFilePath());
            return;
        }
        for (const QFileInfo &file : files)
            (void)sendDump(file);
    };
    Q_EMIT request(tr("Программа неожиданно завершилась"), tr("Отправить информацию о сбое?"), answer);
}

void CrashDumpService::stop() {}

QFuture<void> CrashDumpService::sendDump(const QFileInfo &info)
{
    const QString dumpPath = info.absoluteFilePath();
    const QString archivePath = info.absoluteDir().path() + QLatin1Char('/') + info.completeBaseName()
                                + QStringLiteral(".zip");
    // Files of the dump folder are used only as themselves: a link is never
    // followed, so that no file from elsewhere is sent or removed.
    if (!isOwnFile(dumpPath)) {
        NV_LOG_WARNING("[CRASHDUMP] op=sendDump status=skipped reason=not-a-regular-file file=" << dumpPath);
        return QtFuture::makeReadyFuture();
    }
    const bool archiveReady = isOwnFile(archivePath);
    // A link in the archive's place goes; the dump is packed afresh there.
    if (!archiveReady && QFileInfo(archivePath).isSymLink())
        QFile::remove(archivePath);
    NVAPI *api = m_api;
    // An archive that exists already is sent as it is, its upload asked for
    // at once rather than from the pool: a dump listed beside its own
    // archive then has both entries take that file before either upload
    // has ended and removed it, so the archive goes out twice whatever the
    // timing.
    const QFuture<int> packed = archiveReady ? QtFuture::makeReadyFuture(0)
                                             : QFuture<int>(poolRun([dumpPath, archivePath] {
                                                   return packDump(dumpPath, archivePath);
                                               }));
    const auto sentPath = QSharedPointer<QString>::create();
    return chain(packed)
        .then([api, dumpPath, archivePath, sentPath](int exitCode) {
            *sentPath = exitCode == 0 ? archivePath : dumpPath;
            return api->requestUpload(QStringLiteral("dump"), *sentPath);
        })
        .unwrap()
        .then([this, dumpPath, sentPath](const QJsonObject &) {
            Q_EMIT push(PushType(0), tr("Лог падения отправлен"));
            // The dump goes with the file that carried it, nothing else.
            QFile::remove(dumpPath);
            QFile::remove(*sentPath);
        })
        .onFailed([this](const AppException &e) {
            NV_LOG_WARNING("[CRASHDUMP] op=sendDump status=error msg=" << e.message() << " desc=" << e.description());
            Q_EMIT push(PushType(1), e.message());
        });
}

bool CrashDumpService::isOwnFile(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

int CrashDumpService::packDump(const QString &source, const QString &zipPath)
{
    const QFileInfo info(source);
    if (!isOwnFile(source))
        return 1;
    const QString partPath = zipPath + QStringLiteral(".part");
    int openError = 0;
    zip_t *archive = zip_open(QFile::encodeName(partPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive)
        return 1;
    // The archive reads the file when it is closed, deflated, with the
    // file's name (UTF-8), time and permissions; sizes past 4 GiB take the
    // ZIP64 fields.
    bool ok = false;
    if (zip_source_t *file = zip_source_file(archive, QFile::encodeName(source).constData(), 0, -1)) {
        const QByteArray name = info.fileName().toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), file, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(file);
        } else {
            const auto entry = zip_uint64_t(index);
            ok = zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 0) == 0
                 && zip_file_set_mtime(archive, entry, time_t(info.lastModified().toSecsSinceEpoch()), 0) == 0
                 && zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, 0100644u << 16) == 0;
        }
    }
    if (!ok) {
        zip_discard(archive);
        QFile::remove(partPath);
        return 1;
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        QFile::remove(partPath);
        return 1;
    }
    if (!QFile::rename(partPath, zipPath)) {
        QFile::remove(partPath);
        return 1;
    }
    return 0;
}
