// Writes the raw content of the sample site's cartridge image: 256 KiB at the
// start of chip select 5 (0x1400000), as eight 32 KiB pieces "part-0.bin" to
// "part-7.bin" that zpktool packs into records. The content is made up but
// complete enough for both kinds of session: a valid information block (RIB)
// whose log descriptor names a 4 KiB assessment log, and that log, so that a
// cartridge written with it can be read and uploaded again. Deterministic, so
// the image is the same on every build.
//
//   qvserver_sample_content OUTPUT_FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBase = 0x1400000;
constexpr std::size_t kPieceSize = 0x8000;
constexpr std::size_t kPieces = 8;

// The RIB window at 0x1410000 and the RIB 256 bytes into it (version 128: its
// marker texts at their default places, named in RIB bytes 4 to 7).
constexpr std::uint32_t kRibWindow = 0x1410000;
constexpr std::size_t kRib = 256;
constexpr std::size_t kCopyrightAt = 362;
constexpr std::size_t kCopiedAt = 419;
constexpr std::size_t kLogDescriptorField = 344;
constexpr std::size_t kPackageIdField = 376;
constexpr std::uint32_t kPackageId = 0x1234;

// The log descriptor names a log of 4 units of 1024 bytes (count - 1 = 3,
// unit exponent 2).
constexpr std::uint32_t kLogDescriptor = 0x1420000;
constexpr std::uint32_t kLog = 0x1430000;
constexpr std::size_t kLogSize = 4 * 1024;

using Content = std::vector<std::uint8_t>;

void PutBigEndian(Content& content, std::size_t position, std::uint32_t value, std::size_t width) {
    for (std::size_t index = 0; index < width; ++index)
        content[position + index] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - index)));
}

void PutText(Content& content, std::size_t position, const char* text) {
    std::memcpy(&content[position], text, std::strlen(text));
}

// Program bytes: a pattern without 0xFF, so that no stretch of it looks erased.
void FillProgram(Content& content) {
    for (std::size_t index = 0; index < content.size(); ++index)
        content[index] = static_cast<std::uint8_t>((index * 7 + index / 251) % 255);
}

void PutRibWindow(Content& content) {
    std::size_t window = kRibWindow - kBase;
    std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(window), kPieceSize, 0xFF);
    content[window + kRib + 2] = 0x00; // version 128
    PutBigEndian(content, window + kRib + 4, kCopyrightAt, 2);
    PutBigEndian(content, window + kRib + 6, kCopiedAt, 2);
    PutText(content, window + kCopyrightAt, "Copyright (c)");
    PutText(content, window + kCopiedAt, "Have you copied our ROM?");
    PutBigEndian(content, window + kLogDescriptorField, kLogDescriptor, 4);
    PutBigEndian(content, window + kPackageIdField, kPackageId, 4);
}

void PutLog(Content& content) {
    std::size_t descriptor = kLogDescriptor - kBase;
    PutBigEndian(content, descriptor, kLog, 4);
    PutBigEndian(content, descriptor + 4, 3, 2); // count - 1
    content[descriptor + 6] = 2;                 // unit exponent
    content[descriptor + 7] = 0xFF;
    // Play records of 16 bytes each, then the erased rest of the log.
    std::size_t log = kLog - kBase;
    std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(log), kLogSize, 0xFF);
    for (std::size_t record = 0; record < 40; ++record) {
        char line[17];
        std::snprintf(line, sizeof line, "play %03zu score%2zu", record, record * 7 % 100);
        std::memcpy(&content[log + record * 16], line, 16);
    }
}

bool WritePieces(const Content& content, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (std::size_t piece = 0; piece < kPieces; ++piece) {
        std::ofstream file(folder / ("part-" + std::to_string(piece) + ".bin"), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(content.data() + piece * kPieceSize), kPieceSize);
        if (!file.flush())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvserver_sample_content OUTPUT_FOLDER\n");
        return 2;
    }
    Content content(kPieces * kPieceSize);
    FillProgram(content);
    PutRibWindow(content);
    PutLog(content);
    if (!WritePieces(content, argv[1])) {
        std::fprintf(stderr, "qvserver_sample_content: cannot write below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
