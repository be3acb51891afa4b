#pragma once

#include <QLibrary>
#include <QString>

#include <atomic>
#include <cstddef>

namespace Ostrel {
namespace Kdrv {

// The entry points of OSTREL Driver v10 ("libkdrv10.so") that the program
// calls. Texts are wide-character strings; sizes are in characters.
extern "C" {
using KdrvHandle = void *;
using CreateFn = int (*)(KdrvHandle *handle);
using DestroyFn = int (*)(KdrvHandle *handle);
using SetSettingsFn = int (*)(KdrvHandle handle, const wchar_t *settings);
using OpenFn = int (*)(KdrvHandle handle);
using CloseFn = int (*)(KdrvHandle handle);
using IsOpenedFn = int (*)(KdrvHandle handle);
using SetParamStrFn = int (*)(KdrvHandle handle, int param, const wchar_t *value);
using ProcessJsonFn = int (*)(KdrvHandle handle);
using GetParamStrFn = int (*)(KdrvHandle handle, int param, wchar_t *buffer, int size);
using ErrorCodeFn = int (*)(KdrvHandle handle);
using ErrorDescriptionFn = int (*)(KdrvHandle handle, wchar_t *buffer, int size);
}

// The driver's JSON data parameter: the task before processing, the reply
// after it.
constexpr int JsonDataParam = 65645;

// The maker's driver library loaded from a folder, with one driver handle.
// The constructor throws std::runtime_error naming what is wrong when the
// library is missing, cannot be loaded (checked before the loader maps it:
// not an ELF shared library of this machine, or shorter than its headers
// say), or lacks one of its basic entry points (open and close among them);
// the task call throws std::logic_error when the library lacks it. The
// destructor closes an open connection and destroys the handle, once.
class Kdrv
{
public:
    explicit Kdrv(const QString &folder);
    ~Kdrv();
    Kdrv(const Kdrv &) = delete;
    Kdrv &operator=(const Kdrv &) = delete;

    // Creates the driver handle; the library's result (0: created).
    int create();
    bool hasHandle() const { return m_handle != nullptr; }

    void setSettings(const QString &json);
    void open();
    void close();
    bool isOpened();
    void setParamStr(int param, const QString &value);
    // The library's result (0: processed).
    int processJson();
    // Whether the library has the JSON entry point (processJson() throws
    // before calling anything when it has not).
    bool hasProcessJson() const { return m_processJson != nullptr; }
    // A string parameter: read into 256 characters, read again with the
    // length the library reports when it is longer.
    QString paramStr(int param);
    int errorCode();
    // The text of the last error: 128 characters, read again when longer.
    QString errorDescription();

    static QString fileName() { return QStringLiteral("libkdrv10.so"); }

private:
    template<typename Fn>
    Fn required(const char *name);
    template<typename Fn>
    Fn optional(const char *name);

    QLibrary m_library;
    KdrvHandle m_handle = nullptr;
    CreateFn m_create = nullptr;
    DestroyFn m_destroy = nullptr;
    SetSettingsFn m_setSettings = nullptr;
    OpenFn m_open = nullptr;
    CloseFn m_close = nullptr;
    IsOpenedFn m_isOpened = nullptr;
    SetParamStrFn m_setParamStr = nullptr;
    ProcessJsonFn m_processJson = nullptr;
    GetParamStrFn m_getParamStr = nullptr;
    ErrorCodeFn m_errorCode = nullptr;
    ErrorDescriptionFn m_errorDescription = nullptr;
};

} // namespace Kdrv
} // namespace Ostrel
