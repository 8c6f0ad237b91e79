#pragma once

#include "tally/platform/codec.h"

#include <cstddef>
#include <limits>
#include <memory>

// The Windows decoders with the most bytes that one conversion call is given as a parameter, so
// that tests can make it small enough to cut a log of a few kilobytes.
namespace tally::platform::detail {

// MultiByteToWideChar takes the length of its input as an int.
inline constexpr std::size_t kMostBytesPerCall = static_cast<std::size_t>(std::numeric_limits<int>::max());

// legacyDecoder() for a code page by number, each call given at most mostBytesPerCall bytes (4 or more).
std::unique_ptr<Decoder> legacyDecoder(unsigned codepage, std::size_t mostBytesPerCall);

// utf8Decoder(), each call given at most mostBytesPerCall bytes (4 or more).
std::unique_ptr<Decoder> utf8Decoder(std::size_t mostBytesPerCall);

} // namespace tally::platform::detail
