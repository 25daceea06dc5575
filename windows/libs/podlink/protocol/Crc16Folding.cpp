#include "podlink/protocol/Crc16Folding.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_CRC_FOLDING 1
#endif

namespace podlink::crcfold {

#ifdef QV_CRC_FOLDING
namespace {

// x^n mod P(x) for the CRC's polynomial x^16 + x^12 + x^5 + 1.
constexpr uint64_t PowerOfXModP(unsigned n) {
    uint32_t remainder = 1;
    for (unsigned step = 0; step < n; ++step) {
        remainder <<= 1;
        if (remainder & 0x10000)
            remainder ^= 0x11021;
    }
    return remainder;
}

// Bit i of a register holds the coefficient of x^i; a block's first byte is
// its highest, so blocks are loaded byte-reversed.
#define QV_FOLD_TARGET __attribute__((target("pclmul,ssse3")))

QV_FOLD_TARGET inline __m128i Reversed(__m128i value) {
    return _mm_shuffle_epi8(value, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

QV_FOLD_TARGET inline __m128i Load(const uint8_t* data) {
    return Reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
}

// The remainder r moved `bits` further up, kept within 128 bits: with
// r = H x^64 + L, r x^bits is congruent to H (x^(bits+64) mod P) +
// L (x^bits mod P), two products of at most 79 bits.
template <unsigned bits>
QV_FOLD_TARGET inline __m128i Shifted(__m128i r) {
    static constexpr uint64_t kHigh = PowerOfXModP(bits + 64);
    static constexpr uint64_t kLow = PowerOfXModP(bits);
    const __m128i constants = _mm_set_epi64x(static_cast<long long>(kHigh), static_cast<long long>(kLow));
    return _mm_xor_si128(_mm_clmulepi64_si128(r, constants, 0x11), _mm_clmulepi64_si128(r, constants, 0x00));
}

} // namespace

bool Available() {
    static const bool available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return available;
}

QV_FOLD_TARGET void Fold(const uint8_t* data, size_t blocks, uint16_t seed, uint8_t remainder[16]) {
    // A seed is the same as its 16 bits added to the first two bytes.
    const __m128i seeded = _mm_set_epi64x(static_cast<long long>(uint64_t{seed} << 48), 0);
    __m128i folded = _mm_xor_si128(Load(data), seeded);
    size_t block = 1;
    if (blocks >= 8) {
        // Four independent remainders, each folded over the 64 bytes that
        // the others take, then brought together.
        __m128i lanes[4] = {folded, Load(data + 16), Load(data + 32), Load(data + 48)};
        for (block = 4; block + 4 <= blocks; block += 4) {
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = _mm_xor_si128(Shifted<512>(lanes[lane]), Load(data + (block + lane) * 16));
        }
        folded = lanes[0];
        for (int lane = 1; lane < 4; ++lane)
            folded = _mm_xor_si128(Shifted<128>(folded), lanes[lane]);
    }
    for (; block < blocks; ++block)
        folded = _mm_xor_si128(Shifted<128>(folded), Load(data + block * 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainder), Reversed(folded));
}

#undef QV_FOLD_TARGET

#else // other processors keep the tables

bool Available() {
    return false;
}

void Fold(const uint8_t*, size_t, uint16_t, uint8_t[16]) {}

#endif

} // namespace podlink::crcfold
