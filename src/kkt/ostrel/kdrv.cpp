#include "kkt/ostrel/kdrv.h"

#include "kkt/device/libraryfile.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::wstring kdrvWide(const QString &text)
{
    return text.toStdWString();
}

// Reads a text of the library into `initial` characters, again with the
// reported length when that is longer.
template<typename Read>
QString kdrvReadText(int initial, Read read)
{
    std::vector<wchar_t> buffer(static_cast<size_t>(initial) + 1, L'\0');
    int needed = read(buffer.data(), initial);
    if (needed > initial) {
        buffer.assign(static_cast<size_t>(needed) + 1, L'\0');
        needed = read(buffer.data(), needed);
    }
    // The text ends at its terminator or at the buffer's end.
    size_t length = 0;
    const size_t capacity = buffer.size() - 1;
    while (length < capacity && buffer[length] != L'\0')
        ++length;
    return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
}

[[noreturn]] void kdrvMissing(const char *name, bool required)
{
    const std::string text = std::string("method ") + name + "() not found";
    if (required)
        throw std::runtime_error(text);
    throw std::logic_error(text);
}

} // namespace

namespace Ostrel::Kdrv {

template<typename Fn>
Fn Kdrv::required(const char *name)
{
    auto fn = reinterpret_cast<Fn>(m_library.resolve(name));
    if (!fn)
        kdrvMissing(name, true);
    return fn;
}

template<typename Fn>
Fn Kdrv::optional(const char *name)
{
    return reinterpret_cast<Fn>(m_library.resolve(name));
}

Kdrv::Kdrv(const QString &folder)
{
    const QString path = QDir(folder).absoluteFilePath(fileName());
    if (folder.isEmpty() || !QFileInfo(path).isFile())
        throw std::runtime_error(fileName().toStdString() + " not found");
    // Checked before the loader maps it: a damaged file must not take the
    // program down.
    const QString damage = Kkt::libraryFileDamage(path);
    if (!damage.isEmpty())
        throw std::runtime_error((fileName() + QStringLiteral(" cannot be loaded: ") + damage).toStdString());
    m_library.setFileName(path);
    if (!m_library.load())
        throw std::runtime_error(
            (fileName() + QStringLiteral(" cannot be loaded: ") + m_library.errorString()).toStdString());
    m_create = required<CreateFn>("libkdrv_create");
    m_destroy = required<DestroyFn>("libkdrv_destroy");
    m_setSettings = required<SetSettingsFn>("libkdrv_set_settings");
    m_isOpened = required<IsOpenedFn>("libkdrv_is_opened");
    m_setParamStr = required<SetParamStrFn>("libkdrv_set_param_str");
    m_getParamStr = required<GetParamStrFn>("libkdrv_get_param_str");
    m_errorCode = required<ErrorCodeFn>("libkdrv_error_code");
    m_errorDescription = required<ErrorDescriptionFn>("libkdrv_error_description");
    // Without them no connection can be opened or closed: such a library
    // is refused here, with the name, rather than at every connect.
    m_open = required<OpenFn>("libkdrv_open");
    m_close = required<CloseFn>("libkdrv_close");
    m_processJson = optional<ProcessJsonFn>("libkdrv_process_json");
}

Kdrv::~Kdrv()
{
    if (!m_handle)
        return;
    if (m_close && m_isOpened(m_handle) != 0)
        m_close(m_handle);
    m_destroy(&m_handle);
    m_handle = nullptr;
    // The library stays loaded: the process may load it again.
}

int Kdrv::create()
{
    if (m_handle)
        return 0;
    KdrvHandle handle = nullptr;
    const int result = m_create(&handle);
    if (result == 0)
        m_handle = handle;
    return result;
}

void Kdrv::setSettings(const QString &json)
{
    const std::wstring text = kdrvWide(json);
    m_setSettings(m_handle, text.c_str());
}

void Kdrv::open()
{
    if (!m_open)
        kdrvMissing("libkdrv_open", false);
    m_open(m_handle);
}

void Kdrv::close()
{
    if (!m_close)
        kdrvMissing("libkdrv_close", false);
    m_close(m_handle);
}

bool Kdrv::isOpened()
{
    return m_isOpened(m_handle) != 0;
}

void Kdrv::setParamStr(int param, const QString &value)
{
    const std::wstring text = kdrvWide(value);
    m_setParamStr(m_handle, param, text.c_str());
}

int Kdrv::processJson()
{
    if (!m_processJson)
        kdrvMissing("libkdrv_process_json", false);
    return m_processJson(m_handle);
}

QString Kdrv::paramStr(int param)
{
    return kdrvReadText(256, [this, param](wchar_t *buffer, int size) {
        return m_getParamStr(m_handle, param, buffer, size);
    });
}

int Kdrv::errorCode()
{
    return m_errorCode(m_handle);
}

QString Kdrv::errorDescription()
{
    return kdrvReadText(128, [this](wchar_t *buffer, int size) {
        return m_errorDescription(m_handle, buffer, size);
    });
}

} // namespace Ostrel::Kdrv
