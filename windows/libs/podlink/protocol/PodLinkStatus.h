#pragma once

#include <cstdint>

// Status numbers of the device libraries and of the station. 110 is success
// everywhere; the error numbers have entries in the error catalogue.
namespace podlink {

inline constexpr int32_t kStatusSuccess = 110;
inline constexpr int32_t kStatusNotSupported = 129;
inline constexpr int32_t kStatusNoStation = 215;
inline constexpr int32_t kStatusAbandoned = 240;

// The link is not open (no port or socket).
inline constexpr int32_t kStatusLinkNotOpen = 190;
// The station did not answer within the time-out, after every retry.
inline constexpr int32_t kStatusLinkTimeout = 191;
// The line or socket failed or was closed by the station.
inline constexpr int32_t kStatusLinkLost = 192;
// The station's answer did not fit the request.
inline constexpr int32_t kStatusBadAnswer = 193;
// The station refused the request's arguments (length, slot, mode, address).
inline constexpr int32_t kStatusBadRequest = 194;
// The chip did not take the data (program failed or verify mismatch).
inline constexpr int32_t kStatusProgramFailed = 195;
// The chip did not finish an erase.
inline constexpr int32_t kStatusEraseFailed = 196;
// The sequence the request needs is not loaded, or no chip select is active.
inline constexpr int32_t kStatusNoSequence = 197;
// The cartridge slot is empty.
inline constexpr int32_t kStatusNoCartridge = 198;
// The cartridge is not powered.
inline constexpr int32_t kStatusCartridgeOff = 199;

} // namespace podlink
