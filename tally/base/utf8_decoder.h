#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally::detail {

// Decodes UTF-8 as ICU's converter does: each maximal invalid subpart becomes one U+FFFD.
// Text bounded by ASCII bytes decodes the same on its own as inside its log, since no sequence
// runs across an ASCII byte.
void appendDecodedUtf8(const std::uint8_t* text, std::size_t length, std::u16string& out);

} // namespace tally::detail
