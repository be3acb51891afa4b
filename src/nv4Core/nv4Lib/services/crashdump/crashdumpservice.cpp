#include "crashdumpservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include "appcore/appenv.h"
#include "services/logs/logger.h"
#include "services/nvapi.h"
#include "shared/appexception.h"
#include "shared/handoff.h"


namespace {

void putLe16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putLe32(QByteArray &out, quint32 value)
{
    putLe16(out, value & 0xffff);
    putLe16(out, value >> 16);
}

// The MS-DOS time and date fields of a ZIP entry.
quint32 dosTime(const QDateTime &t)
{
    return quint32(t.time().hour() << 11 | t.time().minute() << 5 | t.time().second() / 2);
}

quint32 dosDate(const QDateTime &t)
{
    const int year = qBound(1980, t.date().year(), 2107);
    return quint32((year - 1980) << 9 | t.date().month() << 5 | t.date().day());
}

// The fields shared by the local and the central header, from "version
// needed" to the extra length.
QByteArray entryFields(quint32 time, quint32 date, quint32 crc, quint32 packed, quint32 size, const QByteArray &name)
{
    QByteArray out;
    putLe16(out, 20);     // version needed: deflate
    putLe16(out, 0x0800); // UTF-8 name
    putLe16(out, 8);      // deflate
    putLe16(out, time);
    putLe16(out, date);
    putLe32(out, crc);
    putLe32(out, packed);
    putLe32(out, size);
    putLe16(out, quint32(name.size()));
    putLe16(out, 0);
    return out;
}

// Deflates `in` into `out`; fills the CRC and both sizes. False on any error
// or when a size passes the 32-bit fields.
bool deflateInto(QFile &in, QFile &out, quint32 &crc, quint64 &packed, quint64 &size)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    uLong sum = crc32(0L, Z_NULL, 0);
    constexpr int chunk = 65536;
    QByteArray input(chunk, Qt::Uninitialized);
    QByteArray output(chunk, Qt::Uninitialized);
    bool ok = true;
    int flush = Z_NO_FLUSH;
    packed = 0;
    size = 0;
    while (ok && flush != Z_FINISH) {
        const qint64 n = in.read(input.data(), chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        flush = in.atEnd() || n == 0 ? Z_FINISH : Z_NO_FLUSH;
        sum = crc32(sum, reinterpret_cast<const Bytef *>(input.constData()), uInt(n));
        size += quint64(n);
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(n);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(output.data());
            stream.avail_out = chunk;
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const qint64 have = chunk - stream.avail_out;
            if (out.write(output.constData(), have) != have) {
                ok = false;
                break;
            }
            packed += quint64(have);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    crc = quint32(sum);
    return ok && size <= 0xffffffffULL && packed <= 0xffffffffULL;
}

} // namespace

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
    NVAPI *api = m_api;
    return poolRun([dumpPath, archivePath] {
               return QFileInfo::exists(archivePath) ? 0 : packDump(dumpPath, archivePath);
           })
        .then([api, dumpPath, archivePath](int exitCode) {
            return api->requestUpload(QStringLiteral("dump"), exitCode == 0 ? archivePath : dumpPath);
        })
        .unwrap()
        .then([this, dumpPath, archivePath](const QJsonObject &) {
            Q_EMIT push(PushType(0), tr("Лог падения отправлен"));
            QFile::remove(dumpPath);
            QFile::remove(archivePath);
        })
        .onFailed([this](const AppException &e) {
            NV_LOG_WARNING("[CRASHDUMP] op=sendDump status=error msg=" << e.message() << " desc=" << e.description());
            Q_EMIT push(PushType(1), e.message());
        });
}

int CrashDumpService::packDump(const QString &source, const QString &zipPath)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QString partPath = zipPath + QStringLiteral(".part");
    QFile out(partPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const QByteArray name = QFileInfo(source).fileName().toUtf8();
    const QDateTime modified = QFileInfo(source).lastModified();
    const quint32 time = dosTime(modified);
    const quint32 date = dosDate(modified);

    // The local header is written with zero sizes and completed afterwards.
    QByteArray local;
    putLe32(local, 0x04034b50);
    local += entryFields(time, date, 0, 0, 0, name);
    local += name;
    quint32 crc = 0;
    quint64 packed = 0;
    quint64 size = 0;
    bool ok = out.write(local) == local.size() && deflateInto(in, out, crc, packed, size);
    if (ok) {
        const qint64 centralOffset = out.pos();
        QByteArray central;
        putLe32(central, 0x02014b50);
        putLe16(central, 3 << 8 | 20); // made by: Unix
        central += entryFields(time, date, crc, quint32(packed), quint32(size), name);
        putLe16(central, 0);                 // comment
        putLe16(central, 0);                 // disk
        putLe16(central, 0);                 // internal attributes
        putLe32(central, 0100644u << 16);    // a regular file, rw-r--r--
        putLe32(central, 0);                 // local header offset
        central += name;
        QByteArray end;
        putLe32(end, 0x06054b50);
        putLe16(end, 0);
        putLe16(end, 0);
        putLe16(end, 1);
        putLe16(end, 1);
        putLe32(end, quint32(central.size()));
        putLe32(end, quint32(centralOffset));
        putLe16(end, 0);
        const QByteArray fields = entryFields(time, date, crc, quint32(packed), quint32(size), name);
        ok = out.write(central) == central.size() && out.write(end) == end.size() && out.seek(4)
             && out.write(fields) == fields.size() && out.flush();
    }
    out.close();
    if (!ok || out.error() != QFileDevice::NoError || !QFile::rename(partPath, zipPath)) {
        QFile::remove(partPath);
        return 1;
    }
    return 0;
}
