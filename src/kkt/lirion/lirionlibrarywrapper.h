#pragma once

#include <QByteArray>
#include <QFunctionPointer>
#include <QHash>
#include <QLibrary>
#include <QMap>
#include <QString>

// The binding of the driver library classic_json_tarnekx
// ("libclassic_json_tarnekx.so"): the library is loaded from the program's
// library folder (Kkt::programLibraryFolder(), the executable's folder; tests
// give a folder of their own), never by its bare name, so that no library
// of that name elsewhere on the machine is ever run. Its two entry points
// are resolved by their exported C++ names once and called through call():
//
//   "request"  int  kkt_driver::request(const char *task)   length of the answer + 1
//   "response" bool kkt_driver::response(char *buffer)      copies and forgets the answer
//
// A missing library or entry point answers R() (0 or false) for every call.
// Used only on the Lirion exchange thread once constructed.
class LirionLibraryWrapper
{
public:
    explicit LirionLibraryWrapper(const QString &folder);
    ~LirionLibraryWrapper();
    LirionLibraryWrapper(const LirionLibraryWrapper &) = delete;
    LirionLibraryWrapper &operator=(const LirionLibraryWrapper &) = delete;

    static QString fileName() { return QStringLiteral("libclassic_json_tarnekx.so"); }

    // The library's path in its folder; empty when the folder holds no such
    // file (then nothing is ever loaded).
    QString path() const { return library->fileName(); }
    bool isLoaded() const { return library->isLoaded(); }

    // Resolves the plain name's entry point (at most once; a failed
    // resolution is kept) and calls it; R() when there is none.
    template<typename R, typename... Args>
    R call(const char *name, Args... args)
    {
        const QFunctionPointer function = resolved(name);
        if (!function)
            return R();
        return reinterpret_cast<R (*)(Args...)>(function)(args...);
    }

private:
    QFunctionPointer resolved(const char *name);

    QLibrary *library;
    QHash<QByteArray, QFunctionPointer> functions;
    QMap<QString, QByteArray> symbols;
};
