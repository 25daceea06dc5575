// Feeds arbitrary bytes to the image stream parser, split at points chosen by
// the input's first bytes, and once more in one piece: both must give the
// same records and the same result, without crashing, leaking or allocating
// more than they were given.
#include "InputPieces.h"

#include "engine/images/ZPKStreamParser.h"

#include <cstddef>
#include <cstdint>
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

// Feeds the parser the input in pieces, or whole; the result it finishes with.
int parse(Outcome& outcome, const uint8_t* data, size_t size, uint32_t seed, bool split) {
    SummingParser parser(outcome);
    auto feed = [&parser](const uint8_t* bytes, size_t count) {
        parser.feed(bytes, count);
        return true;
    };
    if (split)
        fuzzing::FeedInPieces(data, size, seed, fuzzing::EmptyPieces::Allowed, feed);
    else
        fuzzing::FeedCopy(data, size, feed);
    return parser.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t seed;
    if (!fuzzing::TakeCutSeed(data, size, seed))
        return 0;

    Outcome split;
    split.result = parse(split, data, size, seed, true);
    Outcome whole;
    whole.result = parse(whole, data, size, seed, false);
    if (!(split == whole))
        __builtin_trap();
    return 0;
}
