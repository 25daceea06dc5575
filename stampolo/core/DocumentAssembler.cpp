/*
 * Writes a document in one pass and patches it as it goes. The header and a zeroed offset table
 * come first; each picture is then appended at the end of the file and its offset is written into
 * its table slot. The output is truncated on open, so an assembly that stops early leaves a
 * partial document at outputPath.
 */
#include "DocumentAssembler.h"

#include <QFile>

#include "PictureDocumentHeader.h"
#include "StampoloStatus.h"

namespace {

enum class AppendResult { Appended, Skipped, CannotOpen, CannotWrite };

// Appends one picture file at the end of the output and writes its offset
// into table entry `index`.
AppendResult AppendPicture(QFile& output, const QString& pictureFile, int index) {
    QFile picture(pictureFile);
    if (!picture.open(QIODevice::ReadOnly))
        return AppendResult::CannotOpen;
    const qint64 expected = picture.size();
    const QByteArray bytes = picture.readAll();
    // A short read or an empty file is skipped, and its table entry stays zero.
    if (bytes.size() != expected || bytes.isEmpty())
        return AppendResult::Skipped;
    // Offsets are 32-bit table entries, so a picture that would start beyond 4 GiB ends the
    // assembly as a write failure.
    const qint64 offset = output.size();
    if (offset > 0xFFFFFFFFLL)
        return AppendResult::CannotWrite;
    std::uint8_t entry[4];
    WriteLittleEndian32(static_cast<std::uint32_t>(offset), entry);
    // After writing the picture it seeks back to the picture's slot, for example kTableOffset + 12
    // for index 3; the next append seeks to the end again.
    const bool written = output.seek(offset) && output.write(bytes) == bytes.size() &&
                         output.seek(static_cast<qint64>(PictureDocumentHeader::kTableOffset) + 4LL * index) &&
                         output.write(reinterpret_cast<const char*>(entry), 4) == 4;
    return written ? AppendResult::Appended : AppendResult::CannotWrite;
}

} // namespace

int DocumentAssembler::Assemble(const QStringList& pictureFiles, const QString& outputPath) {
    // Beyond kMaxPictures only the first 65535 files are used, and the result at the end reports
    // that not all were added.
    const int count = static_cast<int>(std::min<qsizetype>(pictureFiles.size(), kMaxPictures));
    QFile output(outputPath);
    if (!output.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return kStatusCannotWriteFile;
    PictureDocumentHeader header;
    header.pictureCount = static_cast<std::uint16_t>(count);
    const auto headerBytes = header.Encode();
    // These zeros hold each table slot until its picture is appended.
    const QByteArray table(count * static_cast<int>(PictureDocumentHeader::kTableEntrySize), '\0');
    if (output.write(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size()) != headerBytes.size() ||
        output.write(table) != table.size())
        return kStatusCannotWriteFile;
    for (int i = 0; i < count; ++i) {
        const AppendResult result = AppendPicture(output, pictureFiles[i], i);
        // An unopenable file stops the loop at once; the pages already written stay, and later
        // entries keep zero.
        if (result == AppendResult::CannotOpen)
            return kStatusNotAllFilesAdded;
        if (result == AppendResult::CannotWrite)
            return kStatusCannotWriteFile;
    }
    if (!output.flush())
        return kStatusCannotWriteFile;
    // Reached only when every file opened, so a skipped unreadable file still returns success
    // unless the limit cut the list.
    return count < pictureFiles.size() ? kStatusNotAllFilesAdded : kStatusSuccess;
}
