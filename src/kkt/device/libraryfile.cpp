#include "kkt/device/libraryfile.h"

#include <QFile>
#include <QFileInfo>

#include <elf.h>

#include <cstring>

namespace {

template<typename Ehdr, typename Phdr, typename Shdr>
QString elfDamage(QFile &file, const Ehdr &header, unsigned char elfClass)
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

} // namespace

QString Kkt::libraryFileDamage(const QString &path)
{
    // A file in the program's folders is used only as itself.
    if (QFileInfo(path).isSymLink())
        return QStringLiteral("a link, not the library itself");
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
        return elfDamage<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file, header, ELFCLASS64);
    } else {
        Elf32_Ehdr header;
        if (file.read(reinterpret_cast<char *>(&header), sizeof header) != qint64(sizeof header))
            return QStringLiteral("file cut short (no ELF header)");
        return elfDamage<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file, header, ELFCLASS32);
    }
}

