#pragma once

#include "tally/codepage.h"
#include "tally/platform/codec.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace tally {

// How the bytes of a log are decoded, as its byte-order mark says.
enum class LogEncoding { Legacy, Utf8, Utf16LE, Utf16BE };

// Recognises a byte-order mark at the start of a log, testing FF FE, then FE FF, then EF BB BF.
// Returns the encoding and the length of the mark (0 without one).
std::pair<LogEncoding, std::size_t> detectByteOrderMark(std::span<const char> start);

// The longest mark detectByteOrderMark() looks at: it needs that many bytes, or the whole file.
inline constexpr std::size_t kLongestByteOrderMark = 3;

// Decodes a log to UTF-16, block by block. It keeps state between blocks, so a character split
// across two blocks decodes as if the blocks were one.
//  - UTF-16 is taken unit by unit, unvalidated; an odd last byte is dropped.
//  - UTF-8 turns each maximal invalid subpart into U+FFFD.
//  - The legacy code page turns bytes it cannot decode into its replacement character.
class TextDecoder {
public:
    TextDecoder(LogEncoding encoding, const Codepage& codepage);

    // Appends the decoded text of bytes to out. last says no more bytes follow.
    void decode(std::span<const char> bytes, bool last, std::u16string& out);

private:
    void decodeUtf16(std::span<const char> bytes, std::u16string& out);

    LogEncoding m_encoding;
    std::unique_ptr<platform::Decoder> m_decoder;
    bool m_hasOddByte = false;
    char m_oddByte = 0;
};

} // namespace tally
