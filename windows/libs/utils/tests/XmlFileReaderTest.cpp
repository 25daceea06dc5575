// The shared XML reader: its work grows with the document's size however the
// document is cut into pieces, and a size limit refuses a longer document.
#include "utils/errors/Status.h"
#include "utils/files/XmlFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Keeps the length of the attribute "a" of the element "e".
class AttributeReader : public XmlFileReader {
public:
    size_t attributeLength = 0;

protected:
    void StartElement(const char* name, const char** attributes) override {
        for (int i = 0; std::strcmp(name, "e") == 0 && attributes[i] != nullptr; i += 2) {
            if (std::strcmp(attributes[i], "a") == 0)
                attributeLength = std::strlen(attributes[i + 1]);
        }
    }
};

int feedInPieces(XmlFileReader& reader, const std::string& document, size_t piece) {
    int result = Status::Success;
    for (size_t at = 0; result == Status::Success && at < document.size(); at += piece) {
        const size_t size = std::min(piece, document.size() - at);
        result = reader.ParseChunk(document.data() + at, size, at + size == document.size());
    }
    return result;
}

// The parser scans an unfinished start tag again from its start with every
// piece it gets: fed a byte at a time as it arrives, a tag of 16 MiB would
// take days. Held back until they pay for the scan, the pieces cost one pass.
TEST(XmlFileReader, ALongAttributeInTinyPiecesIsReadInLinearTime) {
    const size_t length = 16 * 1024 * 1024;
    const std::string document = "<r><e a=\"" + std::string(length, 'x') + "\"/></r>";
    for (size_t piece : {size_t(1), size_t(4096)}) {
        SCOPED_TRACE(piece);
        AttributeReader reader;
        EXPECT_EQ(feedInPieces(reader, document, piece), Status::Success);
        EXPECT_EQ(reader.attributeLength, length);
    }
}

TEST(XmlFileReader, ADocumentLongerThanTheLimitIsRefused) {
    const std::string document = "<r>" + std::string(5000, ' ') + "</r>";
    AttributeReader limited;
    limited.SetSizeLimit(4096);
    EXPECT_EQ(feedInPieces(limited, document, 1000), Status::FileWriteShortOrXmlMalformed);
    EXPECT_NE(limited.ErrorText().find("longer than 4096 bytes"), std::string::npos) << limited.ErrorText();

    AttributeReader exact;
    exact.SetSizeLimit(document.size());
    EXPECT_EQ(feedInPieces(exact, document, 1000), Status::Success);
}

} // namespace
