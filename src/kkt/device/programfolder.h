#pragma once

#include <QString>

namespace Kkt {

// The folder from which the register families load the makers' driver
// libraries: the program's own folder (never the working folder). Tests
// point it at a folder of their own.
QString programLibraryFolder();
// Replaces the folder; an empty text restores the program's folder.
void setProgramLibraryFolder(const QString &folder);

} // namespace Kkt
