#include "kkt/lirion/lirionlibrarywrapper.h"

#include <QDir>
#include <QFileInfo>

#include "kkt/device/libraryfile.h"
#include "services/logs/logger.h"

LirionLibraryWrapper::LirionLibraryWrapper(const QString &folder)
    : library(new QLibrary())
    , symbols{
          {QStringLiteral("request"), QByteArrayLiteral("_ZN10kkt_driver7requestEPKc")},
          {QStringLiteral("response"), QByteArrayLiteral("_ZN10kkt_driver8responseEPc")},
      }
{
    if (folder.isEmpty())
        return;
    const QString file = QDir(folder).absoluteFilePath(fileName());
    if (!QFileInfo(file).isFile())
        return;
    // A link or a damaged file is never handed to the loader (a cut file
    // would take the program down): the register then answers as without
    // its library.
    const QString damage = Kkt::libraryFileDamage(file);
    if (!damage.isEmpty()) {
        NV_LOG_WARNING("[KKT][LIRION] op=load status=error file=" << file << " reason=" << damage);
        return;
    }
    library->setFileName(file);
    // A library that does not load is tried once more at the first
    // resolution; until then every call answers nothing.
    library->load();
}

LirionLibraryWrapper::~LirionLibraryWrapper()
{
    // The library stays loaded: another register may be using it.
    delete library;
}

QFunctionPointer LirionLibraryWrapper::resolved(const char *name)
{
    const auto symbol = symbols.constFind(QString::fromLatin1(name));
    if (symbol == symbols.constEnd())
        return nullptr;
    const auto known = functions.constFind(*symbol);
    if (known != functions.constEnd())
        return *known;
    QFunctionPointer function = nullptr;
    if (!library->fileName().isEmpty())
        function = library->resolve(symbol->constData());
    functions.insert(*symbol, function);
    return function;
}
