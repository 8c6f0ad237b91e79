#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace tally {

// How the bytes of a log are decoded, as its byte-order mark says.
enum class LogEncoding { Legacy, Utf8, Utf16LE, Utf16BE };

constexpr bool isUtf16(LogEncoding encoding)
{
    return encoding == LogEncoding::Utf16LE || encoding == LogEncoding::Utf16BE;
}

// Recognises a byte-order mark at the start of a log, testing FF FE, then FE FF, then EF BB BF.
// Returns the encoding and the length of the mark (0 without one).
std::pair<LogEncoding, std::size_t> detectByteOrderMark(std::span<const char> start);

// The longest mark detectByteOrderMark() looks at: it needs that many bytes, or the whole file.
inline constexpr std::size_t kLongestByteOrderMark = 3;

// A UTF-16 code unit from its two bytes, first as it stands in the log, in the log's byte order.
// Units are taken as they are, unvalidated; an odd last byte of a log is dropped.
constexpr char16_t utf16Unit(std::uint8_t first, std::uint8_t second, bool littleEndian)
{
    return static_cast<char16_t>(littleEndian ? (first | (second << 8)) : ((first << 8) | second));
}

// The unit of a log in byte order littleEndian, from the two bytes read straight into a char16_t
// of this machine.
constexpr char16_t unitInHostOrder(char16_t read, bool littleEndian)
{
    const auto low = static_cast<std::uint8_t>(read & 0xFF);
    const auto high = static_cast<std::uint8_t>(read >> 8);
    // In memory, a char16_t of a little-endian machine holds its low byte first.
    return std::endian::native == std::endian::little ? utf16Unit(low, high, littleEndian) : utf16Unit(high, low, littleEndian);
}

} // namespace tally
