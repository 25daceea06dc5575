/*
 * Tests the reader of the picture document container: a header with magic, header length and
 * picture count, followed by a table of 32-bit little-endian offsets, one per picture. Documents
 * come from BuildPictureDocument or hand-made headers and are opened from bytes. Header faults
 * refuse the whole document; unusable table entries only empty their own picture, and a picture's
 * bytes run from its entry to the next usable entry or the end of the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureDocumentReader.h"
#include "PictureFixtures.h"
#include "StampoloStatus.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes a header with the given header length and picture count, without any table.
Bytes Header(std::uint32_t headerLength, std::uint16_t count) {
    PictureDocumentHeader header;
    header.headerLength = headerLength;
    header.pictureCount = count;
    const auto bytes = header.Encode();
    return Bytes(bytes.begin(), bytes.end());
}

// Overwrites one table entry with four little-endian bytes; entries lie four bytes apart from
// kTableOffset.
void SetEntry(Bytes& document, int index, std::uint32_t offset) {
    WriteLittleEndian32(offset, document.data() + PictureDocumentHeader::kTableOffset + 4 * index);
}

TEST(PictureDocumentHeaderTest, MagicIsTheBytesIFPS) {
    const auto bytes = PictureDocumentHeader{}.Encode();
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "IFPS");
    // Byte 4 holds the default header length, 18.
    EXPECT_EQ(bytes[4], 18);
}

struct HeaderCase {
    const char* name;
    Bytes bytes;
    int status;
    int pages;
};

class HeaderCheckTest : public testing::TestWithParam<HeaderCase> {};

// A refused document reports zero pictures.
TEST_P(HeaderCheckTest, OpensOrRefuses) {
    PictureDocumentReader reader;
    EXPECT_EQ(reader.Open(GetParam().bytes), GetParam().status);
    EXPECT_EQ(reader.PictureCount(), GetParam().pages);
}

Bytes WithMagic(const char* magic) {
    Bytes bytes = Header(18, 0);
    std::copy(magic, magic + 4, bytes.begin());
    return bytes;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderCheckTest,
    testing::Values(HeaderCase{"NoPictures", Header(18, 0), kStatusSuccess, 0},
                    HeaderCase{"HeaderLength19", Header(19, 0), kStatusNotValidDocument, 0},
                    HeaderCase{"HeaderLengthHuge", Header(0xFFFFFFFF, 0), kStatusNotValidDocument, 0},
                    HeaderCase{"ShorterHeaderLength", Header(12, 0), kStatusSuccess, 0},
                    HeaderCase{"MagicBytesReversed", WithMagic("SPFI"), kStatusNotValidDocument, 0},
                    HeaderCase{"Empty", Bytes{}, kStatusNotValidDocument, 0},
                    HeaderCase{"SeventeenBytes", Truncated(Header(18, 0), 17), kStatusNotValidDocument, 0},
                    HeaderCase{"TableRunsPastEnd", Truncated(Header(18, 3), 18 + 11), kStatusNotValidDocument, 0},
                    HeaderCase{"TableEndsAtEnd", Truncated(Header(18, 3), 18 + 12), kStatusSuccess, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PictureDocumentReaderTest, PictureRangesRunFromEntryToNextEntry) {
    const std::vector<Bytes> pictures = {Bytes{1, 2, 3}, Bytes{4}, Bytes{5, 6, 7, 8, 9}};
    PictureDocumentReader reader;
    const Bytes document = BuildPictureDocument(pictures);
    ASSERT_EQ(reader.Open(document), kStatusSuccess);
    ASSERT_EQ(reader.PictureCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto bytes = reader.Picture(i);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), pictures[static_cast<std::size_t>(i)]);
    }
    // Indexes outside 0 to count - 1 give an empty range rather than a failure.
    EXPECT_TRUE(reader.Picture(-1).empty());
    EXPECT_TRUE(reader.Picture(3).empty());
}

// Damaged entries empty their own page only and never lead outside the file.
TEST(PictureDocumentReaderTest, UnusableEntriesEmptyOnlyTheirPage) {
    const std::vector<Bytes> pictures = {Bytes{1, 1}, Bytes{2, 2}, Bytes{3, 3}, Bytes{4, 4}};
    const Bytes good = BuildPictureDocument(pictures);
    // Picture data starts after the 18-byte header and the 16-byte table of four entries.
    const std::uint32_t dataStart = 18 + 16;
    struct Case {
        const char* name;
        int damagedEntry;
        std::uint32_t offset;
        std::vector<Bytes> expected;
    };
    // An unusable entry empties its page and the picture before it runs on to the next usable
    // entry, so with entry 1 at zero, picture 0 reads 1,1,2,2; an entry at the end of the file
    // lets picture 2 run to the end; an entry inside the table leaves page 0 empty with nothing
    // before it to extend.
    const std::vector<Case> cases = {
        {"zero left by an interrupted assembly", 1, 0, {Bytes{1, 1, 2, 2}, Bytes{}, Bytes{3, 3}, Bytes{4, 4}}},
        {"outside the file", 2, 0x7FFFFFFF, {Bytes{1, 1}, Bytes{2, 2, 3, 3}, Bytes{}, Bytes{4, 4}}},
        {"at the end of the file",
         3,
         static_cast<std::uint32_t>(good.size()),
         {Bytes{1, 1}, Bytes{2, 2}, Bytes{3, 3, 4, 4}, Bytes{}}},
        {"before the previous entry", 2, dataStart, {Bytes{1, 1}, Bytes{2, 2, 3, 3}, Bytes{}, Bytes{4, 4}}},
        {"inside the table", 0, 20, {Bytes{}, Bytes{2, 2}, Bytes{3, 3}, Bytes{4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes document = good;
        SetEntry(document, c.damagedEntry, c.offset);
        PictureDocumentReader reader;
        // Damaged entries never refuse the document as a whole.
        ASSERT_EQ(reader.Open(document), kStatusSuccess);
        for (int i = 0; i < 4; ++i) {
            const auto bytes = reader.Picture(i);
            EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.expected[static_cast<std::size_t>(i)]) << "picture " << i;
        }
    }
}

} // namespace
