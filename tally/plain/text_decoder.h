#pragma once

#include "tally/codecs/codepage.h"
#include "tally/platform/codec.h"
#include "tally/rules/log_encoding.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace tally {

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
