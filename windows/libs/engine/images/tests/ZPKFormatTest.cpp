// The ZPK layouts byte for byte, the reader's and the stream parser's answers
// to good and hostile images, and the writers' failures.
#include "engine/core/ZPKRecord.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/MemoryImageSink.h"
#include "engine/images/ZPK1Writer.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/images/ZPKReader.h"

#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/errors/errorInfo.h"
#include "utils/files/FileManager.h"

#include "ImageTestSupport.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::ImageView;
using qvtest::le32;
using qvtest::padded;
using qvtest::RecordView;
using qvtest::zpk1RecordHeader;
using qvtest::zpk2EndRecord;
using qvtest::zpk2FileHeader;
using qvtest::zpk2RecordHeader;

// A ZPK2 header is made of an 8-byte magic, a 4-byte PackageId, a 128-byte description and a
// 128-byte notice. That gives 8 + 4 + 128 = 140 for where the notice starts, and 268 in all.
constexpr size_t kHeaderSize = 268;
constexpr size_t kNoticeOffset = 140;

// Copies a shared block into a string, keeping any NUL bytes, so blocks can be compared with
// expected bytes.
std::string text(const Ref<SharedBytes>& block) {
    return std::string(reinterpret_cast<const char*>(block->data()), block->size());
}

Ref<SharedBytes> block(const std::string& bytes) {
    return SharedBytes::Copy(bytes.data(), bytes.size());
}

// A ZPK2 image built in memory by ZPK2Writer; the writer is handed to fill.
template <typename Fill>
std::string writeZPK2(Fill fill) {
    // The sink writes into this block, and the block is read back once the writer has closed.
    Ref<SharedBytes> image = SharedBytes::Create();
    ZPK2Writer writer;
    // EXPECT is used here rather than ASSERT, because ASSERT cannot be used in a function that
    // returns a value. A failure is still reported.
    EXPECT_EQ(writer.open(std::make_unique<MemoryImageSink>(image)), 110);
    fill(writer);
    EXPECT_EQ(writer.close(), 110);
    return text(image);
}

int writeRaw(ZPK2Writer& writer, uint32_t address, const std::string& bytes) {
    return writer.writeRecord(address, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<uint32_t>(bytes.size()));
}

// The writer's header with the notice field taken as written; the notice
// itself is checked once, in EmptyImageIsHeaderAndEndRecord.
std::string headerAsWritten(const std::string& image, uint32_t packageId, const std::string& description) {
    // The notice field is copied from the image itself, so only the other header fields are
    // checked against the expected values.
    std::string expected = zpk2FileHeader(packageId, description);
    return expected.replace(kNoticeOffset, 128, image.substr(kNoticeOffset, 128));
}

TEST(ZPK2WriterTest, EmptyImageIsHeaderAndEndRecord) {
    std::string image = writeZPK2([](ZPK2Writer&) {});
    // 268 bytes of header plus a 48-byte end record make 316.
    ASSERT_EQ(image.size(), 316u);
    EXPECT_EQ(image, headerAsWritten(image, 0xFFFFFFFF, "") + zpk2EndRecord());
    // The notice: a text, its NUL, zeros to the end of the field.
    std::string notice = image.substr(kNoticeOffset, 128);
    size_t nul = notice.find('\0');
    ASSERT_NE(nul, std::string::npos);
    EXPECT_GT(nul, 0u);
    // Everything after the first NUL in the notice must be zero, filling the 128-byte field.
    EXPECT_EQ(notice.substr(nul), std::string(128 - nul, '\0'));
}

TEST(ZPK2WriterTest, RecordsArePaddedToFourBytes) {
    std::string image = writeZPK2([](ZPK2Writer& writer) {
        EXPECT_EQ(writeRaw(writer, 0x400000, "abcde"), 110);
        EXPECT_EQ(writeRaw(writer, 0x400010, "12345678"), 110);
    });
    // "abcde" takes 3 zero bytes to reach 8, a multiple of four. "12345678" already ends on a
    // four-byte boundary and gets no padding.
    std::string expected = headerAsWritten(image, 0xFFFFFFFF, "") + zpk2RecordHeader(2, 0x400000, 5, 5) + "abcde" +
                           std::string(3, '\0') + zpk2RecordHeader(2, 0x400010, 8, 8) + "12345678" + zpk2EndRecord();
    EXPECT_EQ(image, expected);
}

// The PackageId and description are set only after a record has been written. They must still
// appear in the header at the start of the image.
TEST(ZPK2WriterTest, PackageIdAndDescriptionSetAfterRecordsReachTheHeader) {
    std::string image = writeZPK2([](ZPK2Writer& writer) {
        EXPECT_EQ(writeRaw(writer, 0, "data"), 110);
        writer.setPackageId(0x12345678);
        writer.setDescription("saved from cartridge");
    });
    EXPECT_EQ(image, headerAsWritten(image, 0x12345678, "saved from cartridge") + zpk2RecordHeader(2, 0, 4, 4) +
                         "data" + zpk2EndRecord());
}

TEST(ZPK2WriterTest, RecordIsWrittenAsItStandsCompressedOrNot) {
    const std::string zeros(4096, '\0');
    Ref<ZPKRecord> record = ZPKRecord::CreateRaw(0x800000, block(zeros));
    // 4096 zero bytes shrink under compression. The record becomes CompressedData, and its stored
    // length ends up below 4096.
    record->compress();
    ASSERT_EQ(record->type, ZPKRecord::CompressedData);
    ASSERT_LT(record->storedLength, 4096u);
    std::string stored = text(record->storedBlock());
    std::string image = writeZPK2([&](ZPK2Writer& writer) { EXPECT_EQ(writer.writeRecord(*record), 110); });
    // The header gives the record type as 3, with 4096 as the length and the compressed size as
    // the stored length. The stored bytes are written exactly as they are and padded to four
    // bytes.
    EXPECT_EQ(image.substr(kHeaderSize),
              zpk2RecordHeader(3, 0x800000, 4096, record->storedLength) + padded(stored) + zpk2EndRecord());
}

TEST(ZPK2WriterTest, RefusesRecordsThatWouldDamageTheImage) {
    // Each refused write gives 115, yet writeZPK2 still expects 110 from close. So a refusal
    // leaves the image intact and the writer still usable.
    writeZPK2([](ZPK2Writer& writer) {
        Ref<ZPKRecord> end = ZPKRecord::Create();
        end->type = ZPKRecord::EndOfImage;
        EXPECT_EQ(writer.writeRecord(*end), 115);
        Ref<ZPKRecord> mismatched = ZPKRecord::CreateRaw(0, block("four"));
        mismatched->storedLength = 3;
        EXPECT_EQ(writer.writeRecord(*mismatched), 115);
        std::string tooLong(ZPKRecord::kMaximumLength + 1, 'x');
        EXPECT_EQ(writeRaw(writer, 0, tooLong), 115);
    });
}

// compress leaves the record raw unless the result is smaller. In either case, length, stored()
// and data() must stay consistent with the original bytes.
TEST(ZPKRecordTest, CompressesOnlyWhenItShrinks) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t type;
    } cases[] = {
        {"31 zero bytes are below the smallest compressed record", std::string(31, '\0'), ZPKRecord::RawData},
        {"64 random bytes do not shrink", qvtest::randomBytes(64, 7), ZPKRecord::RawData},
        {"64 zero bytes shrink", std::string(64, '\0'), ZPKRecord::CompressedData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<ZPKRecord> record = ZPKRecord::CreateRaw(0x10, block(c.bytes));
        record->compress();
        EXPECT_EQ(record->type, c.type);
        EXPECT_EQ(record->length, c.bytes.size());
        EXPECT_EQ(record->storedLength, record->stored().size());
        EXPECT_EQ(text(record->data()), c.bytes);
    }
}

TEST(ZPK1WriterTest, RecordLengthIsPatchedAndEndRecordWritten) {
    qvtest::TemporaryFolder folder;
    FileLocation file = FileManager::makeLocation(folder.File("image.zpk"));
    ZPK1Writer writer;
    ASSERT_EQ(writer.open(file), 110);
    // The record starts at 0x400000, and its length is filled in when the writer is closed.
    ASSERT_EQ(writer.beginRecord(0x400000, 42), 110);
    std::string data = qvtest::randomBytes(0x1000, 3);
    ASSERT_EQ(writer.write(reinterpret_cast<const uint8_t*>(data.data()), 0xF00), 110);
    uint32_t position = 0x400F00;
    // Fills with 0xFF from 0x400F00 up to 0x401000 and moves position to the end. The record ends
    // up 0x1000 bytes long, which is written as 0xFFF.
    ASSERT_EQ(writer.fillTo(position, 0x401000), 110);
    EXPECT_EQ(position, 0x401000u);
    ASSERT_EQ(writer.close(), 110);

    // The ZPK1 header is three 8-character ASCII fields: magic, hexadecimal address, and length
    // minus one. The end record has address FFFFFFFF and length field 0.
    std::string expected =
        "ZPK00000"
        "00400000"
        "00000FFF" +
        data.substr(0, 0xF00) + std::string(0x100, '\xFF') +
        "ZPK00000"
        "FFFFFFFF"
        "00000000";
    EXPECT_EQ(folder.Read("image.zpk"), expected);
}

TEST(ImageWriterFailureTest, FullDiskReachesTheCaller) {
    // Writes to /dev/full always fail with a full-disk error, so the failure comes from the system
    // rather than from a test double.
    FileLocation full = FileManager::makeLocation("/dev/full");
    ASSERT_TRUE(full.Exists()) << "the test needs /dev/full";
    const std::string small = "data";
    const std::string large(1 << 20, 'x');

    ZPK2Writer zpk2;
    ASSERT_EQ(zpk2.open(std::make_unique<FileImageSink>(full)), 110);
    // A small record is held in the writer's buffer and does not reach the device yet, so the
    // write succeeds.
    EXPECT_EQ(writeRaw(zpk2, 0, small), 110); // still in the buffer
    // A 1 MiB record forces a write to the device, and that write fails.
    EXPECT_EQ(writeRaw(zpk2, 0x100, large), 127);
    EXPECT_EQ(writeRaw(zpk2, 0x200000, small), 127) << "the failure is kept";
    EXPECT_EQ(zpk2.close(), 127);

    // A failure that only the final flush meets.
    ASSERT_EQ(zpk2.open(std::make_unique<FileImageSink>(full)), 110);
    EXPECT_EQ(writeRaw(zpk2, 0, small), 110);
    EXPECT_EQ(zpk2.close(), 127);

    ZPK1Writer zpk1;
    ASSERT_EQ(zpk1.open(full), 110);
    EXPECT_EQ(zpk1.beginRecord(0, 4), 110);
    EXPECT_EQ(zpk1.write(reinterpret_cast<const uint8_t*>(small.data()), small.size()), 110);
    // The ZPK1 writer meets the failure only at close. It reports a different result there from
    // the ZPK2 writer's.
    EXPECT_EQ(zpk1.close(), 119);
}

TEST(ImageWriterFailureTest, FilesThatCannotBeCreated) {
    FileLocation nowhere = FileManager::makeLocation("/nonexistent-folder/image.zpk");
    ZPK2Writer zpk2;
    // The ZPK2 open fails and leaves the writer closed. A close with nothing open returns 110.
    EXPECT_EQ(zpk2.open(std::make_unique<FileImageSink>(nowhere)), 137);
    EXPECT_FALSE(zpk2.isOpen());
    EXPECT_EQ(zpk2.close(), 110);
    ZPK1Writer zpk1;
    // ZPK1Writer reports a different result from ZPK2Writer for the same path that cannot be
    // created.
    EXPECT_EQ(zpk1.open(nowhere), 138);
    EXPECT_EQ(zpk1.close(), 110);
}

// One image, what both readers must make of it.
struct ReadCase {
    const char* name;
    std::string bytes;
    // The records expected from the reader. For a failing case, these are only the records read
    // before the failure.
    ImageView expected; // header values are compared only when version is set
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// A raw record view. Its type is 2 and its length and stored length are equal, because raw data is
// stored uncompressed.
RecordView raw(uint32_t address, const std::string& data, int version) {
    return RecordView{2,       address, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(data.size()),
                      version, data};
}

std::vector<ReadCase> readCases() {
    const std::string header = zpk2FileHeader(0xFFFFFFFF, "");
    const std::string zeros(300, '\0');
    Ref<ZPKRecord> compressed = ZPKRecord::CreateRaw(0x20, block(zeros));
    compressed->compress();
    // The deflated form of 300 zero bytes. It serves as stored data that decompresses correctly,
    // and also for the cases whose length fields contradict it.
    const std::string deflated = text(compressed->storedBlock());
    const uint32_t deflatedSize = static_cast<uint32_t>(deflated.size());
    const std::string description128(128, 'd');
    const uint32_t kMax = ZPKRecord::kMaximumLength;

    // The expected version is 0 for every failing case, so expectSame only checks their result and
    // records.
    return {
        {"empty ZPK2", header + zpk2EndRecord(), {110, 2, 0xFFFFFFFF, "", {}}},
        {"ZPK2 records with padding",
         zpk2FileHeader(7, "two records") + zpk2RecordHeader(2, 0x400000, 5, 5) + padded("abcde") +
             zpk2RecordHeader(2, 0, 8, 8) + "12345678" + zpk2EndRecord(),
         {110, 2, 7, "two records", {raw(0x400000, "abcde", 2), raw(0, "12345678", 2)}}},
        {"ZPK2 compressed record",
         header + zpk2RecordHeader(3, 0x20, 300, deflatedSize) + padded(deflated) + zpk2EndRecord(),
         {110, 2, 0xFFFFFFFF, "", {{3, 0x20, 300, deflatedSize, 2, zeros}}}},
        {"description of 128 characters without NUL",
         zpk2FileHeader(1, description128) + zpk2EndRecord(),
         {110, 2, 1, description128, {}}},
        {"description ends at its first NUL",
         zpk2FileHeader(1, std::string("ab\0cd", 5)) + zpk2EndRecord(),
         {110, 2, 1, "ab", {}}},
        {"bytes after the end record are ignored", header + zpk2EndRecord() + "trailing", {110, 2, 0xFFFFFFFF, "", {}}},
        {"ZPK1 records",
         zpk1RecordHeader("00400000", "00000002") + "abc" + zpk1RecordHeader("00000010", "00000000") + "z" +
             zpk1RecordHeader("FFFFFFFF", "00000000"),
         {110, 1, 0xFFFFFFFF, "", {raw(0x400000, "abc", 1), raw(0x10, "z", 1)}}},
        {"ZPK1 lower-case hexadecimal",
         zpk1RecordHeader("00abcdef", "00000001") + "xy" + zpk1RecordHeader("ffffffff", "00000000"),
         {110, 1, 0xFFFFFFFF, "", {raw(0xABCDEF, "xy", 1)}}},
        // Refused before anything is read.
        {"unknown magic", "ZPK30000" + std::string(300, '\0'), {118, 0, 0, "", {}}},
        {"file of 5 bytes", "ZPK20", {117, 0, 0, "", {}}},
        {"PackageId cut short", std::string("ZPK20000") + "\x01\x02", {111, 0, 0, "", {}}},
        {"description cut short", header.substr(0, 100), {112, 0, 0, "", {}}},
        {"notice cut short", header.substr(0, 200), {112, 0, 0, "", {}}},
        // Cut short inside records.
        {"ZPK2 record integers cut short", header + zpk2RecordHeader(2, 0, 4, 4).substr(0, 10), {111, 0, 0, "", {}}},
        {"ZPK2 reserved bytes cut short", header + zpk2RecordHeader(2, 0, 4, 4).substr(0, 30), {111, 0, 0, "", {}}},
        {"ZPK2 stored bytes cut short", header + zpk2RecordHeader(2, 0, 40, 40) + "only ten..", {116, 0, 0, "", {}}},
        {"ZPK2 without end record",
         header + zpk2RecordHeader(2, 0, 4, 4) + "abcd",
         {111, 0, 0, "", {raw(0, "abcd", 2)}}},
        {"16 MiB record is accepted until its data runs out",
         header + zpk2RecordHeader(2, 0, kMax, kMax) + "abc",
         {116, 0, 0, "", {}}},
        {"ZPK1 length field cut short", zpk1RecordHeader("00000000", "0000"), {114, 0, 0, "", {}}},
        {"ZPK1 without end record",
         zpk1RecordHeader("00000000", "00000000") + "a" + "ZPK0",
         {117, 0, 0, "", {raw(0, "a", 1)}}},
        {"ZPK1 data cut short", zpk1RecordHeader("00000000", "000000FF") + "abc", {116, 0, 0, "", {}}},
        // Hostile and contradictory headers.
        {"ZPK1 later record starts with ZPK20000",
         zpk1RecordHeader("00000000", "00000000") + "a" + zpk1RecordHeader("00000000", "00000000", "ZPK20000") + "b" +
             zpk1RecordHeader("FFFFFFFF", "00000000"),
         {118, 0, 0, "", {raw(0, "a", 1)}}},
        {"ZPK1 address field not hexadecimal", zpk1RecordHeader("0000000G", "00000000") + "a", {115, 0, 0, "", {}}},
        {"ZPK1 length field not hexadecimal", zpk1RecordHeader("00000000", " 0000001") + "ab", {115, 0, 0, "", {}}},
        {"ZPK1 length of 4 GiB", zpk1RecordHeader("00000000", "FFFFFFFF") + "abc", {115, 0, 0, "", {}}},
        {"ZPK1 length over 16 MiB", zpk1RecordHeader("00000000", "01000000") + "abc", {115, 0, 0, "", {}}},
        {"ZPK2 length over 16 MiB", header + zpk2RecordHeader(2, 0, kMax + 1, kMax + 1) + "abc", {115, 0, 0, "", {}}},
        {"ZPK2 storedLength over 16 MiB",
         header + zpk2RecordHeader(3, 0, 100, 0xFFFFFFF0) + "abc",
         {115, 0, 0, "", {}}},
        {"ZPK2 raw record whose lengths differ",
         header + zpk2RecordHeader(2, 0, 4, 8) + "abcdefgh" + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
        {"ZPK2 record past the end of the address space",
         header + zpk2RecordHeader(2, 0xFFFFFFF0, 32, 32) + std::string(32, 'a') + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
        {"compressed record claiming more than deflate can give",
         header + zpk2RecordHeader(3, 0, kMax, 16) + std::string(16, 'a') + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
        {"compressed record that does not inflate",
         header + zpk2RecordHeader(3, 0, 300, 8) + "garbage!" + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
        {"compressed record that inflates short of its length",
         header + zpk2RecordHeader(3, 0x20, 301, deflatedSize) + padded(deflated) + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
        {"compressed record of length 0 whose data inflates to 300 bytes",
         header + zpk2RecordHeader(3, 0x20, 0, deflatedSize) + padded(deflated) + zpk2EndRecord(),
         {115, 0, 0, "", {}}},
    };
}

// Each case is run through the file reader and the stream parser, which must agree exactly.
class ImageReadingTest : public ::testing::TestWithParam<ReadCase> {
protected:
    static void expectSame(const ImageView& actual, const ImageView& expected) {
        EXPECT_EQ(actual.result, expected.result);
        EXPECT_EQ(actual.records, expected.records);
        // Header fields are checked only when the case sets a version. Failing cases use 0 and
        // leave them out.
        if (expected.version != 0) {
            EXPECT_EQ(actual.version, expected.version);
            EXPECT_EQ(actual.packageId, expected.packageId);
            EXPECT_EQ(actual.description, expected.description);
        }
    }
};

TEST_P(ImageReadingTest, FileReader) {
    qvtest::TemporaryFolder folder;
    expectSame(qvtest::readImageFile(folder.Write("image.zpk", GetParam().bytes)), GetParam().expected);
}

// The stream is fed one byte at a time, then all at once, then in pieces cut by five seeds. The
// same answer every time shows that the parser's result does not depend on where the stream is
// cut.
TEST_P(ImageReadingTest, StreamParserByteByByteAndInRandomPieces) {
    const std::string& bytes = GetParam().bytes;
    {
        SCOPED_TRACE("one byte at a time");
        expectSame(qvtest::parseImageStream(bytes, {1}), GetParam().expected);
    }
    {
        SCOPED_TRACE("all at once");
        expectSame(qvtest::parseImageStream(bytes, {bytes.size()}), GetParam().expected);
    }
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        expectSame(qvtest::parseImageStreamRandomly(bytes, seed), GetParam().expected);
    }
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'.
std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Images, ImageReadingTest, ::testing::ValuesIn(readCases()), caseName);

// Images from the writers with many records of every kind read the same
// through the file reader and the stream parser, however the stream is cut.
TEST(StreamParserTest, GivesTheRecordsTheFileReaderGives) {
    qvtest::TemporaryFolder folder;
    std::vector<std::pair<uint32_t, std::string>> records;
    // There are 40 records of 1 to 3000 bytes, for example 1 + 7919 % 3000 = 1920 for i = 1. Every
    // third record is one repeated byte, which compresses, and the rest are random. The addresses
    // step down by 0x1000 from 0x400000, so no two records overlap.
    for (unsigned i = 0; i < 40; ++i) {
        size_t size = 1 + (i * 7919) % 3000;
        std::string bytes = i % 3 == 0 ? std::string(size, static_cast<char>(i)) : qvtest::randomBytes(size, i);
        records.emplace_back(0x400000 - i * 0x1000, bytes);
    }

    std::string zpk2 = writeZPK2([&](ZPK2Writer& writer) {
        writer.setDescription("mixed");
        for (auto& [address, bytes] : records) {
            Ref<ZPKRecord> record = ZPKRecord::CreateRaw(address, block(bytes));
            // Each record is compressed only if it shrinks, so the ZPK2 image ends up with both
            // raw and compressed records.
            record->compress();
            EXPECT_EQ(writer.writeRecord(*record), 110);
        }
    });
    ZPK1Writer zpk1;
    ASSERT_EQ(zpk1.open(FileManager::makeLocation(folder.File("zpk1.zpk"))), 110);
    for (auto& [address, bytes] : records) {
        // The ZPK1 image gets the same records, in the same order.
        ASSERT_EQ(zpk1.beginRecord(address, 42), 110);
        ASSERT_EQ(zpk1.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 110);
    }
    ASSERT_EQ(zpk1.close(), 110);

    for (const std::string& path : {folder.Write("zpk2.zpk", zpk2), folder.Path() + "/zpk1.zpk"}) {
        SCOPED_TRACE(path);
        ImageView fromFile = qvtest::readImageFile(path);
        ASSERT_EQ(fromFile.result, 110);
        ASSERT_EQ(fromFile.records.size(), records.size());
        // Records come back in file order, not address order, with their data exactly as written.
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(fromFile.records[i].address, records[i].first);
            EXPECT_EQ(fromFile.records[i].data, records[i].second);
        }
        std::string bytes = qvtest::readWholeFile(path);
        EXPECT_EQ(qvtest::parseImageStream(bytes, {1}), fromFile);
        for (unsigned seed = 10; seed < 30; ++seed) {
            SCOPED_TRACE(seed);
            EXPECT_EQ(qvtest::parseImageStreamRandomly(bytes, seed), fromFile);
        }
    }
}

// Reading the first record header-only must still skip its 5 stored bytes and 3 padding bytes. The
// second read then starts at the next record and returns "xyz".
TEST(ZPKReaderTest, HeaderOnlySkipsTheStoredBytes) {
    qvtest::TemporaryFolder folder;
    std::string image = zpk2FileHeader() + zpk2RecordHeader(2, 0x10, 5, 5) + padded("abcde") +
                        zpk2RecordHeader(2, 0x20, 3, 3) + padded("xyz") + zpk2EndRecord();
    ZPKReader reader;
    ASSERT_EQ(reader.open(FileManager::makeLocation(folder.Write("image.zpk", image))), 110);
    Ref<ZPKRecord> record;
    bool end = false;
    ASSERT_EQ(reader.readRecord(ZPKReader::RecordContent::HeaderOnly, record, end), 110);
    EXPECT_EQ(record->address, 0x10u);
    EXPECT_TRUE(record->stored().empty());
    ASSERT_EQ(reader.readRecord(ZPKReader::RecordContent::WithData, record, end), 110);
    EXPECT_EQ(text(record->data()), "xyz");
    ASSERT_EQ(reader.readRecord(ZPKReader::RecordContent::WithData, record, end), 110);
    EXPECT_TRUE(end);
    // After close, the version goes back to 0, and any further read gives 138.
    reader.close();
    EXPECT_EQ(reader.version(), 0);
    EXPECT_EQ(reader.readRecord(ZPKReader::RecordContent::WithData, record, end), 138);
}

// The user's report of 138 names the file and the system's reason.
TEST(ZPKReaderTest, MissingFileOrAFolderIs138WithTheFileAndTheReason) {
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {{"/nonexistent-folder/image.zpk", "No such file or directory"},
                 {"/tmp", "it is a folder, not a regular file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZPKReader reader;
        EXPECT_EQ(reader.open(FileManager::makeLocation(c.path)), 138);
        EXPECT_EQ(reader.version(), 0);
        EXPECT_EQ(StatusSubject::Of(138), std::string(c.path) + ": " + c.reason);
    }
}

TEST(ZPKStatusTest, EveryImageStatusHasAnEntryInTheShippedCatalogue) {
    int result = 0;
    // Loads the error catalogue from the source tree, so that every image status is checked
    // against the catalogue that ships with the program.
    configEngine catalogue(FileManager::makeLocation(std::string(QV_SOURCE_DIR) + "/data/control/errors.xml"), &result);
    ASSERT_EQ(result, 110);
    for (int status : {Status::ImageHeaderCutShort, Status::ImageDescriptionCutShort, Status::ImageRecordFieldsCutShort,
                       Status::ImageRecordInvalid, Status::ImageDataCutShort, Status::ImageMagicCutShort,
                       Status::NotAnImage, Status::ImageWriteShort, Status::FileWriteShortOrXmlMalformed,
                       Status::FetchOrFileCreateFailed, Status::ImageFileUnopenable}) {
        SCOPED_TRACE(status);
        errorInfo* info = nullptr;
        ASSERT_EQ(catalogue.getError(status, &info), 110);
        EXPECT_FALSE(info->title().empty());
        EXPECT_FALSE(info->desc().empty());
        // Releases the entry handed out by getError.
        info->Delete();
    }
}

} // namespace
