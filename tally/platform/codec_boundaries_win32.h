#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>

// Where the characters of a Windows code page begin and end, so that a decoder can cut its bytes
// between two: MultiByteToWideChar keeps nothing from one call to the next.
namespace tally::platform::detail {

// Which bytes begin a character of two bytes, from the code page's own description.
struct LeadBytes {
    std::array<bool, 256> isLead {};
    UINT maxCharSize = 0;
};

// The code page's lead bytes; nullopt when the system does not know the code page.
std::optional<LeadBytes> leadBytes(UINT codepage);

// Where a code page's characters begin and end, so that its bytes can be cut between two.
class Boundaries {
public:
    explicit Boundaries(UINT codepage);

    // How many bytes at the start of text end on a character boundary. The bytes before fresh were
    // looked at before, with text ending there, and held no boundary worth a cut beyond the
    // start: they are not searched again, or a long line would be searched once per block.
    std::size_t wholeLength(std::span<const char> text, std::size_t fresh) const;

private:
    enum class Shape { SingleByte, LeadBytes, Utf8, Gb18030, Stateful };

    Shape m_shape = Shape::Stateful;
    std::array<bool, 256> m_isLead {};
};

} // namespace tally::platform::detail
