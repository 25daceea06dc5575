/*
 * Finds and parses the version record of an ELF image through a reader the caller supplies. Read
 * takes the ELF header into a Layout and fetches the section-name table. It then walks the section
 * headers until one is named .qv_version, checks that section's size and magic, and parses its
 * key/value pairs. ReadFile and ReadBuffer differ only in the reader they pass: pread on an open
 * descriptor, or copies from memory checked against the buffer's size.
 */
#include "utils/files/ElfVersionRecord.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <vector>

namespace {

// Compared together with its terminating NUL (12 bytes), so a longer name such as ".qv_version2"
// does not match.
const char kSectionName[] = ".qv_version";
// The magic is also matched with its NUL, 6 bytes in all, and table parsing starts right after it.
const char kMagic[] = "QVVR1";

// The section's name offset, and its place and length in the file; both are 0 for a SHT_NOBITS
// section, which has no bytes in the file.
struct Section {
    uint64_t nameOffset;
    uint64_t offset;
    uint64_t size;
};

// The fields of the ELF header and section headers that the reader needs,
// for both the 32-bit and the 64-bit layout.
struct Layout {
    bool is64;
    uint64_t sectionTable;
    uint64_t entrySize;
    uint64_t count;
    uint64_t namesIndex;
};

std::optional<Layout> readLayout(const ElfVersionRecord::ReadAt& readAt) {
    unsigned char ident[EI_NIDENT];
    if (!readAt(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    // The headers are read straight into the system's structs, so only little-endian files are
    // accepted.
    if (ident[EI_DATA] != ELFDATA2LSB)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64) {
        Elf64_Ehdr header;
        // Each section entry is later read as a whole struct (64 bytes for Elf64_Shdr, 40 for
        // Elf32_Shdr), so a smaller declared entry size is refused.
        if (!readAt(0, &header, sizeof header) || header.e_shentsize < sizeof(Elf64_Shdr))
            return std::nullopt;
        return Layout{true, header.e_shoff, header.e_shentsize, header.e_shnum, header.e_shstrndx};
    }
    if (ident[EI_CLASS] == ELFCLASS32) {
        Elf32_Ehdr header;
        if (!readAt(0, &header, sizeof header) || header.e_shentsize < sizeof(Elf32_Shdr))
            return std::nullopt;
        return Layout{false, header.e_shoff, header.e_shentsize, header.e_shnum, header.e_shstrndx};
    }
    return std::nullopt;
}

std::optional<Section> readSection(const ElfVersionRecord::ReadAt& readAt, const Layout& layout, uint64_t index) {
    // Refuses an index at or past the header's count, and a table offset whose sum with index
    // times entrySize would pass UINT64_MAX.
    if (index >= layout.count || layout.sectionTable > UINT64_MAX - index * layout.entrySize)
        return std::nullopt;
    const uint64_t at = layout.sectionTable + index * layout.entrySize;
    if (layout.is64) {
        Elf64_Shdr s;
        if (!readAt(at, &s, sizeof s))
            return std::nullopt;
        return Section{s.sh_name, s.sh_type == SHT_NOBITS ? 0 : s.sh_offset, s.sh_type == SHT_NOBITS ? 0 : s.sh_size};
    }
    Elf32_Shdr s;
    if (!readAt(at, &s, sizeof s))
        return std::nullopt;
    return Section{s.sh_name, s.sh_type == SHT_NOBITS ? 0 : s.sh_offset, s.sh_type == SHT_NOBITS ? 0 : s.sh_size};
}

bool nameIs(const ElfVersionRecord::ReadAt& readAt, const Section& names, uint64_t nameOffset) {
    // The first test keeps the subtraction from wrapping; e.g. names.size 100 and nameOffset 95
    // leave 5 bytes, fewer than the 12 compared, so the result is false.
    if (nameOffset >= names.size || names.size - nameOffset < sizeof kSectionName)
        return false;
    char name[sizeof kSectionName];
    return readAt(names.offset + nameOffset, name, sizeof name) && std::memcmp(name, kSectionName, sizeof name) == 0;
}

std::map<std::string, std::string> parseTable(const std::vector<char>& table) {
    std::map<std::string, std::string> record;
    // Example: the bytes "QVVR1\0K\0V\0\0" start at 6, read key K (at becomes 8) and value V (at
    // becomes 10), then stop at the empty key, giving {K: V}.
    size_t at = sizeof kMagic;
    auto next = [&](std::string& out) {
        const void* end = std::memchr(table.data() + at, '\0', table.size() - at);
        if (!end)
            return false;
        out.assign(table.data() + at, static_cast<const char*>(end));
        at += out.size() + 1;
        return true;
    };
    std::string key, value;
    // Parsing also stops at the table's end or at a string with no NUL after it; a key whose value
    // is cut off is not stored, and a repeated key keeps its last value.
    while (at < table.size() && next(key) && !key.empty() && next(value))
        record[key] = value;
    return record;
}

} // namespace

std::optional<std::map<std::string, std::string>> ElfVersionRecord::Read(const ReadAt& readAt) {
    std::optional<Layout> layout = readLayout(readAt);
    if (!layout)
        return std::nullopt;
    std::optional<Section> names = readSection(readAt, *layout, layout->namesIndex);
    if (!names)
        return std::nullopt;
    // Section counts come from the file; 65535 is the most a header can name.
    for (uint64_t i = 0; i < layout->count && i < 65536; ++i) {
        std::optional<Section> section = readSection(readAt, *layout, i);
        // A section whose header cannot be read, or that has another name, is skipped rather than
        // ending the search.
        if (!section || !nameIs(readAt, *names, section->nameOffset))
            continue;
        // Only the first section with the name counts: a bad size or magic there ends the search
        // with nothing.
        if (section->size < sizeof kMagic || section->size > kMaximumRecordSize)
            return std::nullopt;
        std::vector<char> table(section->size);
        if (!readAt(section->offset, table.data(), table.size()) ||
            std::memcmp(table.data(), kMagic, sizeof kMagic) != 0)
            return std::nullopt;
        return parseTable(table);
    }
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> ElfVersionRecord::ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    auto result = Read([fd](uint64_t offset, void* out, size_t size) {
        // off_t is signed, so an offset beyond INT64_MAX cannot be given to pread.
        if (offset > static_cast<uint64_t>(INT64_MAX))
            return false;
        size_t done = 0;
        while (done < size) {
            ssize_t n = pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
            // A zero return means the file ends before size bytes, which counts as a failed read.
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    });
    // The reader is only called inside Read, so the descriptor can be closed as soon as Read
    // returns.
    close(fd);
    return result;
}

std::optional<std::map<std::string, std::string>> ElfVersionRecord::ReadBuffer(const uint8_t* data, size_t size) {
    return Read([data, size](uint64_t offset, void* out, size_t length) {
        // offset > size is tested first so that size - offset cannot wrap.
        if (offset > size || size - offset < length)
            return false;
        std::memcpy(out, data + offset, length);
        return true;
    });
}
