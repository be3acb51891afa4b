#pragma once

#include <QString>

namespace Kkt {

// Why a maker's library file must not be loaded: a link (a file in the
// program's folders is used only as itself), not an ELF shared object of
// this machine, or shorter than its own headers say (a cut file would make
// the loader fault on the pages it maps beyond the end and take the
// program down). Empty when it is fit to load.
QString libraryFileDamage(const QString &path);

} // namespace Kkt
