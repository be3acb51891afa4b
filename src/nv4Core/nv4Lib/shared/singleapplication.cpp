/*
 * Holds a lock file while the object lives, so check() in another process fails meanwhile.
 */
#include "singleapplication.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleApplication::SingleApplication() = default;

// Defined here because deleting the lock needs the complete QLockFile type.
SingleApplication::~SingleApplication() = default;

bool SingleApplication::check()
{
    if (m_lock && m_lock->isLocked())
        return true;

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    m_lock = std::make_unique<QLockFile>(folder + QStringLiteral("/file.lock"));
    return m_lock->tryLock(100);
}
