/*
 * Reads a version text out of an ELF executable by mapping the file and walking its section
 * headers by hand. The public function maps the file and picks the 32-bit or 64-bit header types,
 * ReadRecord finds the named section, and FindValue picks the value out of its strings. Reads
 * beyond the identification bytes go through TFileBytes, so a damaged offset ends in an empty
 * result and not in a read outside the mapping.
 */
#include "ui/FileVersion.h"

#include <QByteArrayView>
#include <QFile>
#include <QSysInfo>

#include <elf.h>

#include <cstring>
#include <optional>

namespace {

// A bounds-checked view of the mapped file.
class TFileBytes {
public:
    TFileBytes(const uchar* data, qint64 size) : FData(data), FSize(size) {}

    template <typename T> std::optional<T> Read(quint64 offset) const {
        // Subtracting only after the first test avoids the overflow that offset + sizeof(T) could
        // have. With 100 bytes and offset 98, a 4-byte read fails because 4 > 2.
        if (offset > quint64(FSize) || sizeof(T) > quint64(FSize) - offset)
            return std::nullopt;
        T value;
        // Copied out because the offset need not be aligned for T.
        std::memcpy(&value, FData + offset, sizeof(T));
        return value;
    }

    std::optional<QByteArrayView> Slice(quint64 offset, quint64 size) const {
        if (offset > quint64(FSize) || size > quint64(FSize) - offset)
            return std::nullopt;
        return QByteArrayView(reinterpret_cast<const char*>(FData + offset), qsizetype(size));
    }

private:
    const uchar* FData;
    qint64 FSize;
};

// The value after the key in a run of NUL-terminated key and value strings.
QString FindValue(QByteArrayView record, QByteArrayView key) {
    qsizetype at = 0;
    while (at < record.size()) {
        qsizetype end = record.indexOf('\0', at);
        if (end < 0)
            end = record.size();
        const QByteArrayView name = record.sliced(at, end - at);
        at = end + 1;
        // A key that ends the record without a NUL has no value. With "FileVersion", NUL, "1.2",
        // NUL, the key ends at 11 and the value is bytes 12 to 14.
        if (at > record.size())
            break;
        qsizetype valueEnd = record.indexOf('\0', at);
        if (valueEnd < 0)
            valueEnd = record.size();
        if (name == key)
            return QString::fromUtf8(record.sliced(at, valueEnd - at));
        at = valueEnd + 1;
    }
    return QString();
}

// Finds the version section through the section headers (ELF gABI, "Sections").
template <typename Ehdr, typename Shdr> QString ReadRecord(const TFileBytes& file) {
    const auto header = file.Read<Ehdr>(0);
    // The entry size must match because sectionHeader steps by sizeof(Shdr). A section count of 0
    // fails the last test whatever the name index is.
    if (!header || header->e_shoff == 0 || header->e_shentsize != sizeof(Shdr) ||
        header->e_shstrndx >= header->e_shnum)
        return QString();
    const auto sectionHeader = [&](quint64 index) {
        return file.Read<Shdr>(quint64(header->e_shoff) + index * sizeof(Shdr));
    };
    const auto names = sectionHeader(header->e_shstrndx);
    if (!names)
        return QString();
    const auto nameTable = file.Slice(names->sh_offset, names->sh_size);
    if (!nameTable)
        return QString();
    const QByteArrayView wanted(STOWBOX_VERSION_SECTION);
    for (quint64 i = 0; i < header->e_shnum; ++i) {
        const auto section = sectionHeader(i);
        if (!section)
            return QString();
        // SHT_NOBITS sections have no bytes in the file. The name offset is checked because sliced
        // needs it in range.
        if (section->sh_type == SHT_NOBITS || section->sh_name >= quint64(nameTable->size()))
            continue;
        const QByteArrayView rest = nameTable->sliced(section->sh_name);
        const qsizetype end = rest.indexOf('\0');
        if (end < 0 || rest.first(end) != wanted)
            continue;
        const auto content = file.Slice(section->sh_offset, section->sh_size);
        return content ? FindValue(*content, "FileVersion") : QString();
    }
    return QString();
}

} // namespace

QString ReadOwnFileVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < EI_NIDENT)
        return QString();
    const uchar* data = file.map(0, file.size());
    if (!data)
        return QString();
    const TFileBytes bytes(data, file.size());
    QString version;
    // Only files in this machine's byte order: the record is written by this build.
    constexpr int nativeData = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    if (std::memcmp(data, ELFMAG, SELFMAG) == 0 && data[EI_DATA] == nativeData) {
        if (data[EI_CLASS] == ELFCLASS64)
            version = ReadRecord<Elf64_Ehdr, Elf64_Shdr>(bytes);
        else if (data[EI_CLASS] == ELFCLASS32)
            version = ReadRecord<Elf32_Ehdr, Elf32_Shdr>(bytes);
    }
    // version holds its own copy of the text, so the mapping can go.
    file.unmap(const_cast<uchar*>(data));
    return version;
}
