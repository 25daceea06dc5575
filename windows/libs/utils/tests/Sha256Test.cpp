/*
 * Checks the incremental SHA-256 hasher against known digests, feeding each input whole and in
 * pieces of various sizes. It also checks that Finish and Restart leave the object ready for a new
 * hash, and that ParseHex accepts only exactly 64 hexadecimal digits.
 */
#include "utils/files/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Splits text into consecutive pieces of `piece` bytes, with a shorter final piece, and hashes
// them through one Sha256. Empty text makes no Update call, so Finish runs on no data.
std::string HashInPieces(const std::string& text, size_t piece) {
    Sha256 hash;
    for (size_t at = 0; at < text.size(); at += piece)
        hash.Update(text.data() + at, std::min(piece, text.size() - at));
    return Sha256::Hex(hash.Finish());
}

} // namespace

// The published test vectors, fed whole and in pieces that cut the 64-byte
// blocks in odd places: a cached body arrives in whatever pieces the network
// gives.
TEST(Sha256Test, MatchesTheStandardVectorsWhateverThePieces) {
    const struct {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 16));
        // A piece of 64 matches the block size and 65 straddles it. The last size, text length
        // plus one, sends the whole text in a single Update; for the empty text that is 1.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{65}, size_t{4096}, c.text.size() + 1})
            EXPECT_EQ(HashInPieces(c.text, piece), c.hex) << "pieces of " << piece;
    }
}

// After Finish, hashing "abc" must give the digest of "abc" alone, so the earlier "x" must not
// carry over. Restart likewise drops the pending "x", leaving the digest of empty input.
TEST(Sha256Test, FinishStartsTheNextHash) {
    Sha256 hash;
    hash.Update("x", 1);
    hash.Finish();
    hash.Update("abc", 3);
    EXPECT_EQ(Sha256::Hex(hash.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    hash.Update("x", 1);
    hash.Restart();
    EXPECT_EQ(Sha256::Hex(hash.Finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256Test, ParsesOnlySixtyFourHexadecimalDigits) {
    // The leading capitals show that ParseHex accepts upper case, while Hex writes lower case.
    const std::string good = "BA7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    Sha256::Digest digest{};
    ASSERT_TRUE(Sha256::ParseHex(good, digest));
    EXPECT_EQ(Sha256::Hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Rejected in turn: 63 digits, 65 digits, a non-hex character in the last place, 64 spaces,
    // and an empty string.
    for (const std::string& bad :
         {good.substr(1), good + "0", good.substr(0, 63) + "g", std::string(64, ' '), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Sha256::ParseHex(bad, digest));
    }
}
