#pragma once

#include "utils/UtilsExport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-256 of bytes that arrive in pieces: cached bodies and update files
// are hashed as they are written, so that nothing is read twice. The hashing
// is OpenSSL's, which uses the processor's SHA instructions where it has them:
// a 16 MiB body then costs a few milliseconds rather than most of its download.
class QV_UTILS_API Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t length);
    // The hash of everything since the start (or the last Finish or Restart);
    // the next Update starts a new one.
    Digest Finish();
    // Forgets what was hashed so far.
    void Restart();

    // 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);
    // 64 hexadecimal digits, either case; false for anything else.
    static bool ParseHex(const std::string& text, Digest& digest);

private:
    struct Context;
    Context* m_context;
};
