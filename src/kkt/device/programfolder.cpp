/*
 * Answers with the overriding folder while a non-empty one is set, else with the application's
 * directory; one mutex guards the override, so both functions may run on different threads.
 */
#include "kkt/device/programfolder.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex programFolderLock;
QString programFolderOverride;
} // namespace

QString Kkt::programLibraryFolder()
{
    {
        QMutexLocker lock(&programFolderLock);
        if (!programFolderOverride.isEmpty())
            return programFolderOverride;
    }
    return QCoreApplication::applicationDirPath();
}

void Kkt::setProgramLibraryFolder(const QString &folder)
{
    QMutexLocker lock(&programFolderLock);
    programFolderOverride = folder;
}
