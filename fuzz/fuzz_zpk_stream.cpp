// Feeds arbitrary bytes to the image stream parser, split at points chosen by
// the input's first bytes, and once more in one piece: both must give the
// same records and the same result, without crashing, leaking or allocating
// more than they were given.
#include "engine/content/ZPKStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Outcome {
    std::vector<uint32_t> summary; // type, address, length, data size of each record
    int result = 0;
    bool operator==(const Outcome& other) const = default;
};

class SummingParser : public ZPKStreamParser {
public:
    explicit SummingParser(Outcome& outcome) : m_outcome(outcome) {}

protected:
    void recordComplete(const Ref<ZPKRecord>& record) override {
        uint32_t dataSize = record->isEnd() ? 0 : static_cast<uint32_t>(record->data()->size());
        m_outcome.summary.insert(m_outcome.summary.end(),
                                 {static_cast<uint32_t>(record->type), record->address, record->length, dataSize});
    }

private:
    Outcome& m_outcome;
};

// Each piece is copied into a block of its own, so that a read past a piece
// is caught.
void feedPiece(SummingParser& parser, const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> piece(bytes, bytes + count);
    parser.feed(piece.data(), piece.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    uint32_t state;
    std::memcpy(&state, data, sizeof state);
    data += 4;
    size -= 4;

    Outcome split;
    {
        SummingParser parser(split);
        for (size_t offset = 0; offset < size;) {
            state = state * 1103515245u + 12345u;
            size_t piece = (state >> 16) % 97; // empty pieces too
            piece = piece > size - offset ? size - offset : piece;
            feedPiece(parser, data + offset, piece);
            offset += piece;
        }
        split.result = parser.finish();
    }
    Outcome whole;
    {
        SummingParser parser(whole);
        feedPiece(parser, data, size);
        whole.result = parser.finish();
    }
    if (!(split == whole))
        __builtin_trap();
    return 0;
}
