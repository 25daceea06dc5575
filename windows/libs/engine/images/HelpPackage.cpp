/*
 * Unpacks the help package by reading its first two data records through a ZPKReader. The first is
 * taken as a file name extension, and the second is written to a new temporary file bearing that
 * extension. The reader is closed before anything is checked or written, and each step stops at
 * the first failure status.
 */
#include "engine/images/HelpPackage.h"

#include "engine/core/EngineLog.h"
#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Longest accepted extension, dot included; it also caps how much of a rejected one is logged.
constexpr size_t kLongestExtension = 16;

// The data of the next data record.
int readDataRecord(ZPKReader& reader, const char* which, Ref<SharedBytes>& data) {
    Ref<ZPKRecord> record;
    bool end = false;
    int result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
    if (result != Status::Success)
        return result;
    // An end record where a data record should be means the package is cut short.
    if (end) {
        EngineLog::Message("Help package ends before its %s record", which);
        return Status::ImageDataCutShort;
    }
    data = record->data();
    return Status::Success;
}

// ".html" and the like: a dot and a few letters or digits, nothing that could
// lead the name out of the temporary folder.
bool plainExtension(const std::string& extension) {
    // ".html" passes; "." is too short, "html" lacks the dot, and "../x" fails on its second
    // character.
    if (extension.size() < 2 || extension.size() > kLongestExtension || extension[0] != '.')
        return false;
    for (size_t i = 1; i < extension.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

int writeDocument(const FileLocation& file, const SharedBytes& document) {
    // "x": never write through a file someone placed at this name.
    FILE* stream = file.Open("wbx");
    if (!stream) {
        EngineLog::Message("Help document '%s' cannot be created: %s", file.Path().c_str(), std::strerror(errno));
        return Status::FetchOrFileCreateFailed;
    }
    bool written = std::fwrite(document.data(), 1, document.size(), stream) == document.size();
    // fclose runs even after a short fwrite, so the stream is always released; its own failure,
    // which can come from flushing buffered bytes, also counts as a short write.
    written = std::fclose(stream) == 0 && written;
    if (written)
        return Status::Success;
    EngineLog::Message("Help document '%s' could not be written in full", file.Path().c_str());
    return Status::FileWriteShortOrXmlMalformed;
}

} // namespace

FileLocation HelpPackage::defaultLocation() {
    return FileManager::DataFile("control/dh.zpk");
}

int HelpPackage::unpack(const FileLocation& package, FileLocation* out) {
    ZPKReader reader;
    int result = reader.open(package);
    Ref<SharedBytes> extensionBytes;
    Ref<SharedBytes> document;
    // Each read runs only if the previous one succeeded; the reader is closed either way before
    // the result is checked.
    if (result == Status::Success)
        result = readDataRecord(reader, "extension", extensionBytes);
    if (result == Status::Success)
        result = readDataRecord(reader, "document", document);
    reader.close();
    if (result != Status::Success)
        return result;

    std::string extension(reinterpret_cast<const char*>(extensionBytes->data()), extensionBytes->size());
    // Only the text before the first zero byte counts, so a record holding ".txt" followed by zero
    // bytes gives ".txt".
    extension = extension.substr(0, extension.find('\0'));
    if (!plainExtension(extension)) {
        EngineLog::Message("Help package: the extension record '%s' is not a file name extension",
                           extension.substr(0, kLongestExtension).c_str());
        return Status::ImageRecordInvalid;
    }
    // The empty file created here keeps its name; the document goes to that name with the
    // extension appended.
    FileLocation temporary = FileManager::GetTemporaryFileName("dh");
    if (temporary.IsEmpty())
        return Status::FetchOrFileCreateFailed;
    FileLocation file = temporary.ExtendFileName(extension);
    result = writeDocument(file, *document);
    if (result == Status::Success && out)
        *out = file;
    return result;
}
