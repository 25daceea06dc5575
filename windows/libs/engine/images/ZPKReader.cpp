/*
 * Reads a ZPK image file through one stdio stream. open identifies the version from the magic and,
 * for ZPK2, reads the header fields. Each readRecord call then reads one record header and checks
 * it with ZPKLayout::checkRecordHeader before any buffer is made; it then skips or reads the
 * stored bytes and padding. Every read goes through read, which records the first system error, so
 * a failed read can be told apart from a file that is cut short. Most content failures pass
 * through failAndClose, which drops the stream and resets the version, so later readRecord calls
 * return 138.
 */
#include "engine/images/ZPKReader.h"

#include "engine/core/EngineLog.h"
#include "engine/images/ZPKLayout.h"

#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
const char kWho[] = "ZPKReader";
// Stored bytes are read in steps that grow with what has arrived, so a header
// that promises more than the file holds costs at most twice what is there.
constexpr size_t kFirstReadStep = 0x10000;
} // namespace

ZPKReader::~ZPKReader() {
    close();
}

int ZPKReader::open(const FileLocation& file) {
    close();
    // Header values are reset before the file is tried. A failed open or a ZPK1 file therefore
    // shows the defaults rather than the values of an earlier file.
    m_packageId = ZPKLayout::kUnknownPackageId;
    m_description.clear();
    m_notice.clear();
    m_path = file.Path();
    m_systemError = 0;
    // Never held up by a FIFO, whatever the name is.
    RegularFile opened(file, RegularFile::Source::UserNamed);
    m_stream = opened.TakeStream();
    if (!m_stream) {
        m_systemError = opened.SystemError();
        return unopenable("open", opened.Reason());
    }
    uint8_t magic[ZPKLayout::kMagicSize];
    // A short read with no system error means end of file: the file holds fewer than 8 bytes.
    if (read(magic, sizeof magic) != sizeof magic) {
        // A folder opens but cannot be read: it cannot be opened as an image.
        if (m_systemError != 0)
            return failAndClose(unopenable("read", std::strerror(m_systemError)));
        EngineLog::Message("%s: '%s' is shorter than the 8-byte magic", kWho, m_path.c_str());
        return failAndClose(Status::ImageMagicCutShort);
    }
    switch (ZPKLayout::classifyMagic(magic)) {
    case ZPKLayout::Magic::ZPK1:
        // The magic also starts the first record.
        m_version = 1;
        // Rewinding lets the first readRecord read the magic again as the first record's header.
        if (fseeko(m_stream, 0, SEEK_SET) != 0)
            return failAndClose(Status::ImageMagicCutShort);
        return Status::Success;
    case ZPKLayout::Magic::ZPK2:
        m_version = 2;
        return readFileHeader();
    case ZPKLayout::Magic::Other:
        break;
    }
    EngineLog::Message("%s: '%s' has no image magic (it begins '%.8s')", kWho, m_path.c_str(),
                       reinterpret_cast<const char*>(magic));
    return failAndClose(Status::NotAnImage);
}

// The file and the system's reason go into the log and to the user's
// report of the error, which names neither by itself.
int ZPKReader::unopenable(const char* doing, const std::string& reason) {
    EngineLog::Message("%s: cannot %s '%s': %s", kWho, doing, m_path.c_str(), reason.c_str());
    StatusSubject::Set(Status::ImageFileUnopenable, m_path + ": " + reason);
    return Status::ImageFileUnopenable;
}

// Reads the 260 bytes after the magic (4 PackageId, 128 description, 128 notice) in order, which
// leaves the stream at the first record header at offset 268.
int ZPKReader::readFileHeader() {
    uint8_t packageId[ZPKLayout::kPackageIdSize];
    if (read(packageId, sizeof packageId) != sizeof packageId) {
        EngineLog::Message("%s: '%s': the PackageId of the file header is cut short", kWho, m_path.c_str());
        return failAndClose(Status::ImageHeaderCutShort);
    }
    m_packageId = ZPKLayout::readLittleEndian32(packageId);
    uint8_t field[ZPKLayout::kTextFieldSize];
    for (std::string* text : {&m_description, &m_notice}) {
        if (read(field, sizeof field) != sizeof field) {
            EngineLog::Message("%s: '%s': the %s field of the file header is cut short", kWho, m_path.c_str(),
                               text == &m_description ? "description" : "notice");
            return failAndClose(Status::ImageDescriptionCutShort);
        }
        *text = ZPKLayout::readTextField(field);
    }
    return Status::Success;
}

int ZPKReader::readRecord(RecordContent content, Ref<ZPKRecord>& record, bool& end) {
    end = false;
    // Cleared first, so record is empty after any failure in reading or decoding a header.
    record.reset();
    if (!m_stream)
        return Status::ImageFileUnopenable;
    int result = m_version == 1 ? readZPK1RecordHeader(record) : readZPK2RecordHeader(record);
    if (result != Status::Success)
        return result;
    // The end record's fields are not checked, and nothing after it is read.
    if (record->isEnd()) {
        end = true;
        return Status::Success;
    }
    // Checked before readStoredBytes allocates anything. A header therefore cannot make the reader
    // reserve more than a window's length or act on lengths that contradict each other.
    result = ZPKLayout::checkRecordHeader(*record, kWho);
    if (result != Status::Success)
        return failAndClose(result);
    // ZPK1 has no padding. In ZPK2, a storedLength of 5 is followed by 3 padding bytes, which
    // HeaderOnly skips together with the data.
    const uint64_t padding = m_version == 2 ? ZPKLayout::paddingAfter(record->storedLength) : 0;
    if (content == RecordContent::HeaderOnly)
        return skip(record->storedLength + padding);
    result = readStoredBytes(*record);
    if (result != Status::Success)
        return failAndClose(result);
    // Padding cut short is left for the next header read to find.
    uint8_t paddingBytes[4];
    read(paddingBytes, padding);
    result = record->checkData(kWho);
    if (result != Status::Success)
        return failAndClose(result);
    return Status::Success;
}

int ZPKReader::readZPK1RecordHeader(Ref<ZPKRecord>& record) {
    uint8_t header[ZPKLayout::kZPK1RecordHeaderSize];
    if (read(header, ZPKLayout::kMagicSize) != ZPKLayout::kMagicSize) {
        EngineLog::Message("%s: '%s' ends without an end record (a record magic is cut short)", kWho, m_path.c_str());
        return failAndClose(Status::ImageMagicCutShort);
    }
    ZPKLayout::Magic magic = ZPKLayout::classifyMagic(header);
    // A wrong magic between records returns 118 and leaves the stream open.
    if (magic != ZPKLayout::Magic::ZPK1) {
        EngineLog::Message("%s: '%s': a ZPK1 record header begins '%.8s' instead of ZPK00000", kWho, m_path.c_str(),
                           reinterpret_cast<const char*>(header));
        return Status::NotAnImage;
    }
    const size_t fieldsSize = ZPKLayout::kZPK1RecordHeaderSize - ZPKLayout::kMagicSize;
    if (read(header + ZPKLayout::kMagicSize, fieldsSize) != fieldsSize) {
        EngineLog::Message("%s: '%s': the address or length field of a ZPK1 record header is cut short", kWho,
                           m_path.c_str());
        return failAndClose(Status::ImageRecordFieldsCutShort);
    }
    int result = ZPKLayout::decodeZPK1RecordFields(header + ZPKLayout::kMagicSize, kWho, record);
    return result == Status::Success ? result : failAndClose(result);
}

int ZPKReader::readZPK2RecordHeader(Ref<ZPKRecord>& record) {
    uint8_t header[ZPKLayout::kZPK2RecordHeaderSize];
    size_t got = read(header, sizeof header);
    // Fewer than 20 bytes cannot give the five integers, so the reader closes. When the integers
    // are whole but the 28 reserved bytes are short, it returns 111 and stays open.
    if (got < ZPKLayout::kZPK2RecordIntegersSize) {
        EngineLog::Message("%s: '%s': a record header is cut short in its integers", kWho, m_path.c_str());
        return failAndClose(Status::ImageHeaderCutShort);
    }
    if (got < sizeof header) {
        EngineLog::Message("%s: '%s': the reserved bytes of a record header are cut short", kWho, m_path.c_str());
        return Status::ImageHeaderCutShort;
    }
    record = ZPKLayout::decodeZPK2RecordHeader(header);
    return Status::Success;
}

int ZPKReader::readStoredBytes(ZPKRecord& record) {
    std::vector<uint8_t>& bytes = record.stored().bytes();
    bytes.clear();
    const size_t wanted = record.storedLength;
    while (bytes.size() < wanted) {
        size_t have = bytes.size();
        // Each step is at least 64 KiB and otherwise the size already read, so the buffer doubles.
        // For storedLength 0x50000 the reads are 0x10000, 0x10000, 0x20000 and then the last
        // 0x10000. A 100-byte file whose header claims 16 MiB stops after one 64 KiB buffer.
        size_t step = std::min(wanted - have, std::max(have, kFirstReadStep));
        bytes.resize(have + step);
        size_t got = read(bytes.data() + have, step);
        if (got != step) {
            bytes.resize(have + got);
            EngineLog::Message("%s: '%s': the record at 0x%08X holds %zu of its 0x%X stored bytes", kWho,
                               m_path.c_str(), record.address, bytes.size(), record.storedLength);
            return Status::ImageDataCutShort;
        }
    }
    return Status::Success;
}

int ZPKReader::skip(uint64_t count) {
    // A count of 0 needs no seek. Seeking past the end of a regular file succeeds, so a short file
    // shows up at the next header read.
    if (count == 0 || fseeko(m_stream, static_cast<off_t>(count), SEEK_CUR) == 0)
        return Status::Success;
    EngineLog::Message("%s: '%s': cannot skip %llu bytes", kWho, m_path.c_str(),
                       static_cast<unsigned long long>(count));
    return failAndClose(Status::ImageDataCutShort);
}

size_t ZPKReader::read(void* bytes, size_t count) {
    const size_t got = std::fread(bytes, 1, count, m_stream);
    // Only the first system error is kept, and only when the stream's error flag is set; a short
    // read at end of file leaves it 0.
    if (got != count && m_systemError == 0 && std::ferror(m_stream))
        m_systemError = errno;
    return got;
}

int ZPKReader::failAndClose(int result) {
    close();
    return result;
}

void ZPKReader::close() {
    if (m_stream)
        std::fclose(m_stream);
    // Only the stream and version are reset; the header values stay until open clears them.
    m_stream = nullptr;
    m_version = 0;
}
