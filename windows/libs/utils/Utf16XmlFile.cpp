/*
 * Writes text to disk as UTF-16 little-endian with a byte-order mark, and offers the escaping and
 * name checks needed to build that text as XML. Save writes the bytes to a temporary file in the
 * target's folder, forces them to disk, then renames that file over the target.
 */
#include "utils/Utf16XmlFile.h"

#include "utils/FileLocation.h"
#include "utils/FileManager.h"
#include "utils/TextConversion.h"

#include <cstdio>
#include <unistd.h>

int Utf16XmlFile::Save(const FileLocation& file) const
{
    // The temporary file sits in the target's own folder, so the final rename stays within one
    // file system and replaces the target in one step: readers see either the old file or the
    // complete new one.
    FileLocation partial = FileManager::GetTemporaryFileName(file.Parent(), nullptr);
    if (partial.IsEmpty())
        return 222;
    FILE* out = partial.Open("wb");
    if (!out) {
        FileManager::Delete(partial);
        return 222;
    }
    const std::u16string wide = NarrowToWide(m_text);
    // Each UTF-16 unit follows the FF FE mark low byte first; for example, U+00E9 becomes E9 00.
    std::string bytes("\xFF\xFE", 2);
    bytes.reserve(2 + wide.size() * 2);
    for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Each step runs even after an earlier one has failed, so the file is always closed. fsync
    // puts the bytes on disk before the rename makes them visible.
    written = std::fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    // On any failure the partial file is deleted and the target is left as it was.
    if (!written || std::rename(partial.Path().c_str(), file.Path().c_str()) != 0) {
        FileManager::Delete(partial);
        return 222;
    }
    return 110;
}

std::string Utf16XmlFile::Escape(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool Utf16XmlFile::IsElementName(const std::string& name)
{
    if (name.empty())
        return false;
    // Any byte from 0x80 up counts as a letter, so multibyte UTF-8 names pass without being
    // decoded.
    auto isLetter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
    auto isNameChar = [&](unsigned char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (!isLetter(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}
