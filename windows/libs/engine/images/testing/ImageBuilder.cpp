/*
 * Builds image bytes for tests. ZPK2 images go through ZPK2Writer into a memory sink. ZPK1 images
 * are joined by hand from text headers made by zpk1RecordHeader. Each EXPECT_EQ reports a writer
 * result other than 110 as a test failure without stopping, so the bytes written so far still come
 * back.
 */
#include "ImageBuilder.h"

#include "ImageTestSupport.h"

#include "engine/images/MemoryImageSink.h"
#include "engine/images/ZPK2Writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace qvtest {

std::string zpk2Image(const std::vector<ImageItem>& items, Compression compression, const std::string& description,
                      uint32_t packageId) {
    Ref<SharedBytes> image = SharedBytes::Create();
    ZPK2Writer writer;
    writer.setDescription(description);
    writer.setPackageId(packageId);
    EXPECT_EQ(writer.open(std::make_unique<MemoryImageSink>(image)), 110);
    for (const ImageItem& item : items) {
        Ref<ZPKRecord> record =
            ZPKRecord::CreateRaw(item.address, SharedBytes::Copy(item.bytes.data(), item.bytes.size()));
        if (compression == Compression::On)
            record->compress();
        EXPECT_EQ(writer.writeRecord(*record), 110);
    }
    EXPECT_EQ(writer.close(), 110);
    return std::string(reinterpret_cast<const char*>(image->data()), image->size());
}

std::string zeroBomb(uint32_t address, uint32_t length, size_t count) {
    Ref<SharedBytes> image = SharedBytes::Create();
    ZPK2Writer writer;
    EXPECT_EQ(writer.open(std::make_unique<MemoryImageSink>(image)), 110);
    Ref<ZPKRecord> record = ZPKRecord::CreateRaw(address, SharedBytes::Create(length));
    record->compress();
    // The one compressed record is written count times: the file grows by its compressed size each
    // time, while the inflated total is count × length.
    EXPECT_EQ(record->type, ZPKRecord::CompressedData);
    for (size_t index = 0; index < count; ++index)
        EXPECT_EQ(writer.writeRecord(*record), 110);
    EXPECT_EQ(writer.close(), 110);
    return std::string(reinterpret_cast<const char*>(image->data()), image->size());
}

std::string hex8(uint32_t value) {
    char field[9];
    // Nine bytes hold eight uppercase hex digits and the terminator; for example, 0x1400000 gives
    // "01400000".
    std::snprintf(field, sizeof field, "%08X", value);
    return field;
}

std::string zpk1EndRecord() {
    return zpk1RecordHeader("FFFFFFFF", "00000000");
}

std::string zpk1Image(const std::vector<ImageItem>& items) {
    std::string image;
    for (const ImageItem& item : items)
        image += zpk1RecordHeader(hex8(item.address), hex8(static_cast<uint32_t>(item.bytes.size() - 1))) + item.bytes;
    return image + zpk1EndRecord();
}

std::string erased(size_t count) {
    return std::string(count, '\xFF');
}

std::string content(size_t count, unsigned seed) {
    std::string bytes = randomBytes(count, seed);
    for (char& byte : bytes)
        if (byte == '\xFF')
            byte = 0x5A;
    return bytes;
}

} // namespace qvtest
