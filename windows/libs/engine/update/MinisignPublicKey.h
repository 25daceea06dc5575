#pragma once

#include "engine/core/EngineExport.h"

#include <array>
#include <cstdint>
#include <string>

// A public key in the file format of the minisign tool: an "untrusted
// comment:" line, then the base64 of "Ed", the 8-byte key id and the 32-byte
// Ed25519 key.
struct QV_ENGINE_API MinisignPublicKey {
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 32> key{};

    // Reads a public key file's text; false when it is not one.
    static bool Parse(const std::string& text, MinisignPublicKey& out);
    // The key id as minisign shows it (hexadecimal, last byte first).
    std::string IdText() const;
};

// The base64 line of a minisign file (the standard alphabet, with padding)
// decoded; false when it is not base64 of exactly size bytes.
bool DecodeMinisignLine(const std::string& line, uint8_t* out, size_t size);
