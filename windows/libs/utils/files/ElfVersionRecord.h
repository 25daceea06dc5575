#pragma once

#include "utils/UtilsExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Reads the version record that every program and library of the project
// carries: the ELF section ".qv_version", a string table that starts with
// "QVVR1" and holds NUL-terminated keys and values ("040904B0/FileVersion",
// "2, 1, 0, 0", ...) up to an empty key. Every offset and size is checked
// against the file before it is used.
class QV_UTILS_API ElfVersionRecord {
public:
    // Reads bytes at an offset of the file; returns false when they are not all there.
    using ReadAt = std::function<bool(uint64_t offset, void* out, size_t size)>;

    // The record's keys and values; nothing when the file is no ELF file or
    // has no version record.
    static std::optional<std::map<std::string, std::string>> Read(const ReadAt& readAt);
    static std::optional<std::map<std::string, std::string>> ReadFile(const std::string& path);
    static std::optional<std::map<std::string, std::string>> ReadBuffer(const uint8_t* data, size_t size);

    // A record larger than this is refused rather than read.
    static constexpr size_t kMaximumRecordSize = 65536;
};
