/*
 * Turns images into comparable values for tests. readImageFile pulls records from ZPKReader until
 * it sees a result other than 110 or the end record. The stream helpers cut the bytes into pieces
 * and feed them to a ZPKStreamParser subclass, which collects each completed record that is not
 * the end record. Both paths fill the same ImageView, whose PrintTo overloads let gtest show
 * mismatches. The other functions build raw ZPK2 and ZPK1 headers and seeded pseudo-random data.
 */
#include "ImageTestSupport.h"

#include "engine/images/ZPKReader.h"
#include "engine/images/ZPKStreamParser.h"

#include "utils/files/FileManager.h"

#include <algorithm>
#include <random>

namespace qvtest {

RecordView RecordView::of(ZPKRecord& record) {
    RecordView view;
    view.type = record.type;
    view.address = record.address;
    view.length = record.length;
    view.storedLength = record.storedLength;
    view.version = record.version;
    Ref<SharedBytes> data = record.data();
    view.data.assign(reinterpret_cast<const char*>(data->data()), data->size());
    return view;
}

void PrintTo(const RecordView& record, std::ostream* out) {
    *out << "{type " << record.type << " at 0x" << std::hex << record.address << std::dec << " length " << record.length
         << " stored " << record.storedLength << " v" << record.version << ", " << record.data.size() << " data bytes}";
}

void PrintTo(const ImageView& image, std::ostream* out) {
    *out << "{result " << image.result << " v" << image.version << " id 0x" << std::hex << image.packageId << std::dec
         << " '" << image.description << "' records:";
    for (const RecordView& record : image.records) {
        *out << " ";
        PrintTo(record, out);
    }
    *out << "}";
}

ImageView readImageFile(const std::string& path) {
    ImageView image;
    ZPKReader reader;
    image.result = reader.open(FileManager::makeLocation(path));
    image.version = reader.version();
    image.packageId = reader.packageId();
    image.description = reader.description();
    // The first result other than 110 stays in image.result; the end record stops the loop with
    // 110 kept. The header values are read even when open failed.
    while (image.result == 110) {
        Ref<ZPKRecord> record;
        bool end = false;
        image.result = reader.readRecord(ZPKReader::RecordContent::WithData, record, end);
        if (image.result != 110 || end)
            break;
        image.records.push_back(RecordView::of(*record));
    }
    return image;
}

namespace {

class CollectingParser : public ZPKStreamParser {
public:
    explicit CollectingParser(ImageView& image) : m_image(image) {}

protected:
    // The parser calls this for each finished record; skipping the end record keeps the list like
    // readImageFile's.
    void recordComplete(const Ref<ZPKRecord>& record) override {
        if (!record->isEnd())
            m_image.records.push_back(RecordView::of(*record));
    }

private:
    ImageView& m_image;
};

ImageView parseInPieces(const std::string& bytes, const std::vector<size_t>& pieces) {
    ImageView image;
    CollectingParser parser(image);
    size_t offset = 0;
    for (size_t piece : pieces) {
        // A piece is clipped to the bytes left, so a final overshooting piece shrinks and any
        // later ones become empty feeds.
        piece = std::min(piece, bytes.size() - offset);
        // Each piece in a block of its own, so that a read past it is caught.
        std::vector<uint8_t> block(bytes.begin() + offset, bytes.begin() + offset + piece);
        parser.feed(block.data(), block.size());
        offset += piece;
    }
    image.result = parser.finish();
    image.version = parser.version();
    image.packageId = parser.packageId();
    image.description = parser.description();
    return image;
}

} // namespace

ImageView parseImageStream(const std::string& bytes, const std::vector<size_t>& pieceSizes) {
    std::vector<size_t> pieces;
    size_t covered = 0;
    for (size_t i = 0; covered < bytes.size(); ++i) {
        // The index is clamped so the last size repeats, and a size of 0 becomes 1 so the loop
        // ends; for example, sizes {3, 1} over 6 bytes give pieces 3, 1, 1, 1.
        size_t size = std::max<size_t>(1, pieceSizes[std::min(i, pieceSizes.size() - 1)]);
        pieces.push_back(size);
        covered += size;
    }
    return parseInPieces(bytes, pieces);
}

ImageView parseImageStreamRandomly(const std::string& bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<size_t> pieces;
    size_t covered = 0;
    while (covered < bytes.size()) {
        // Mostly small pieces, sometimes large ones, sometimes empty ones.
        size_t size = random() % 4 == 0 ? random() % 5000 : random() % 60;
        pieces.push_back(size);
        covered += size;
    }
    return parseInPieces(bytes, pieces);
}

std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    // Lowest byte first: 0x12345678 gives 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string zpk2FileHeader(uint32_t packageId, const std::string& description) {
    std::string text(128, '\0');
    text.replace(0, std::min<size_t>(description.size(), 128), description.substr(0, 128));
    // The 8-byte tag, 4-byte id, 128-byte description and 128 zero bytes make 268 bytes.
    return "ZPK20000" + le32(packageId) + text + std::string(128, '\0');
}

std::string zpk2RecordHeader(int32_t type, uint32_t address, uint32_t length, uint32_t storedLength, uint32_t marker) {
    // The five words, with the marker before storedLength, plus 28 zero bytes make 48 bytes.
    return le32(static_cast<uint32_t>(type)) + le32(address) + le32(length) + le32(marker) + le32(storedLength) +
           std::string(28, '\0');
}

std::string zpk2EndRecord() {
    return zpk2RecordHeader(-1, 0, 0, 0, 0);
}

std::string padded(const std::string& bytes) {
    // The outer % 4 leaves a multiple of 4 unpadded; 5 bytes get 3 zeros, and 8 get none.
    return bytes + std::string((4 - bytes.size() % 4) % 4, '\0');
}

std::string zpk1RecordHeader(const std::string& address, const std::string& lengthField, const std::string& magic) {
    return magic + address + lengthField;
}

std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

} // namespace qvtest
