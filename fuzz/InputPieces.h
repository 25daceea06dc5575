#pragma once

// Cuts a fuzz input into pieces at points its first bytes choose, for the
// targets that feed a parser as data arrives from the network: a parser fed
// piece by piece must give what it gives for the whole.
//
// Each piece is copied into a block of its own, so that a read past a piece
// is caught.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzing {

enum class EmptyPieces { Allowed, Never };

// Takes the seed of the cuts from the input's first four bytes; false when
// the input is shorter.
inline bool TakeCutSeed(const uint8_t*& data, size_t& size, uint32_t& seed) {
    if (size < sizeof seed)
        return false;
    std::memcpy(&seed, data, sizeof seed);
    data += sizeof seed;
    size -= sizeof seed;
    return true;
}

// Calls feed(bytes, count) with a copy of [data, data + size); returns what
// feed returns (false: the parser took no more).
template <typename Feed>
bool FeedCopy(const uint8_t* data, size_t size, Feed& feed) {
    std::vector<uint8_t> piece(data, data + size);
    return feed(piece.data(), piece.size());
}

// Feeds the input in pieces of up to 97 bytes (from 0 bytes when empty
// pieces are allowed), until it ends or feed returns false; false then.
template <typename Feed>
bool FeedInPieces(const uint8_t* data, size_t size, uint32_t seed, EmptyPieces empty, Feed feed) {
    for (size_t offset = 0; offset < size;) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = (seed >> 16) % 97 + (empty == EmptyPieces::Never ? 1 : 0);
        const size_t count = std::min(piece, size - offset);
        if (!FeedCopy(data + offset, count, feed))
            return false;
        offset += count;
    }
    return true;
}

} // namespace fuzzing
