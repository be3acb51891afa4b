#pragma once

// A small real disk for the tests of what a full disk does: a sparse image
// in a temporary folder, formatted ext4 (no blocks reserved for root) and
// mounted through a loop device; another program's file fills it on demand.
// It needs root and loop devices: where it cannot be mounted, isMounted() is
// false and reason() says why (a test then skips). Unmounted on destruction.
//
//   loopdisk::LoopDisk disk(512 * 1024 * 1024);
//   if (!disk.isMounted()) QSKIP(qPrintable(disk.reason()));
//   disk.leaveFree(disk.total() / 4);     // another program takes the rest

#include <QDir>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace loopdisk {

class LoopDisk
{
public:
    explicit LoopDisk(qint64 bytes)
    {
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a loop disk needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mount);
        const int fd = ::open(QFile::encodeName(image).constData(), O_CREAT | O_WRONLY, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, bytes) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            m_reason = QStringLiteral("cannot create the disk image");
            return;
        }
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"),
                                                QStringLiteral("0"), image}))
            return;
        if (!run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mount}))
            return;
        m_mounted = true;
        m_filler = QDir(m_mount).filePath(QStringLiteral("other-program.bin"));
    }

    ~LoopDisk()
    {
        // A file still open there leaves it mounted until it is closed.
        if (m_mounted && !run(QStringLiteral("umount"), {m_mount}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
    }

    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    // The mounted folder.
    QString path() const { return m_mount; }

    qint64 total() const { return QStorageInfo(m_mount).bytesTotal(); }
    qint64 free() const { return QStorageInfo(m_mount).bytesAvailable(); }

    // Another program's file grows or shrinks until `freeBytes` are free
    // (to a block); false when the disk would not take it.
    bool leaveFree(qint64 freeBytes)
    {
        const int fd = ::open(QFile::encodeName(m_filler).constData(), O_CREAT | O_RDWR, 0600);
        if (fd < 0)
            return false;
        const qint64 size = ::lseek(fd, 0, SEEK_END);
        const qint64 wanted = qMax<qint64>(0, size + free() - freeBytes);
        bool ok = true;
        if (wanted < size)
            ok = ::ftruncate(fd, wanted) == 0;
        else if (wanted > size)
            ok = ::posix_fallocate(fd, 0, wanted) == 0;
        ::fsync(fd);
        ::close(fd);
        return ok;
    }

private:
    bool run(const QString &program, const QStringList &args)
    {
        QProcess process;
        process.start(program, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            const QString error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            m_reason = QStringLiteral("%1 failed: %2").arg(program, error);
            if (m_reason.endsWith(QLatin1String(": ")) || process.error() == QProcess::FailedToStart)
                m_reason = QStringLiteral("%1 cannot run here").arg(program);
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_mount;
    QString m_filler;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace loopdisk
