#include "kkt/ostrel/kdrv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <elf.h>

#include <cstring>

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

// What makes the library file unfit to be loaded: not an ELF shared object
// of this machine, or shorter than its own headers say (a cut file would
// make the loader fault on the pages it maps beyond the end). Empty when
// it is fit.
template<typename Ehdr, typename Phdr, typename Shdr>
QString kdrvElfDamage(QFile &file, const Ehdr &header, unsigned char elfClass)
{
    const quint64 size = quint64(file.size());
    if (header.e_ident[EI_CLASS] != elfClass)
        return QStringLiteral("not a library for this machine (ELF class)");
    if (header.e_type != ET_DYN)
        return QStringLiteral("not a shared library");
#if defined(__x86_64__)
    constexpr int machine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr int machine = EM_AARCH64;
#elif defined(__i386__)
    constexpr int machine = EM_386;
#elif defined(__arm__)
    constexpr int machine = EM_ARM;
#else
    constexpr int machine = -1;
#endif
    if (machine >= 0 && header.e_machine != machine)
        return QStringLiteral("not a library for this machine (ELF machine %1)").arg(header.e_machine);
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(Phdr))
        return QStringLiteral("no program headers");
    const quint64 phEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(Phdr);
    if (phEnd > size)
        return QStringLiteral("file cut short (%1 bytes, its headers need %2)").arg(size).arg(phEnd);
    if (header.e_shoff != 0) {
        const quint64 shEnd = quint64(header.e_shoff) + quint64(header.e_shnum) * quint64(header.e_shentsize);
        if (header.e_shentsize != sizeof(Shdr) || shEnd > size)
            return QStringLiteral("file cut short (%1 bytes, its section table ends at %2)").arg(size).arg(shEnd);
    }
    if (!file.seek(qint64(header.e_phoff)))
        return QStringLiteral("unreadable");
    bool loadable = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr program;
        if (file.read(reinterpret_cast<char *>(&program), sizeof program) != qint64(sizeof program))
            return QStringLiteral("unreadable");
        if (program.p_type != PT_LOAD && program.p_type != PT_DYNAMIC)
            continue;
        loadable = loadable || program.p_type == PT_LOAD;
        const quint64 end = quint64(program.p_offset) + quint64(program.p_filesz);
        if (end > size)
            return QStringLiteral("file cut short (%1 bytes, its segments need %2)").arg(size).arg(end);
    }
    if (!loadable)
        return QStringLiteral("nothing to load");
    return QString();
}

QString kdrvDamage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable: ") + file.errorString();
    unsigned char ident[EI_NIDENT] = {};
    if (file.read(reinterpret_cast<char *>(ident), EI_NIDENT) != EI_NIDENT
        || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("not an ELF library");
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr unsigned char order = ELFDATA2LSB;
#else
    constexpr unsigned char order = ELFDATA2MSB;
#endif
    if (ident[EI_DATA] != order)
        return QStringLiteral("not a library for this machine (byte order)");
    file.seek(0);
    if constexpr (sizeof(void *) == 8) {
        Elf64_Ehdr header;
        if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
            return QStringLiteral("file cut short (no ELF header)");
        return kdrvElfDamage<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file, header, ELFCLASS64);
    } else {
        Elf32_Ehdr header;
        if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
            return QStringLiteral("file cut short (no ELF header)");
        return kdrvElfDamage<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file, header, ELFCLASS32);
    }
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
    const QString damage = kdrvDamage(path);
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
