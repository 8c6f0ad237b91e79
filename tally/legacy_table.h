#pragma once

#include "tally/codepage.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tally::detail {

// What the fast path needs to know of a legacy code page, learnt from ICU itself so that the fast
// path decodes exactly as the converter does, invalid bytes included.
//
// Only code pages of one- and two-byte characters qualify, that are ASCII below 0x80 and where the
// line ends, NUL, the space and the apostrophe are never taken as the second byte of a character.
// "[" and "]" may be (CP949 takes them after a stray lead byte), so the scanner checks those.
class LegacyTable {
public:
    // nullptr when the code page does not qualify; such logs take the plain path.
    static std::shared_ptr<const LegacyTable> forCodepage(const Codepage& codepage);

    // Could b start a two-byte character?
    bool isLead(std::uint8_t b) const { return m_isLead[b]; }

    // Does lead byte b, followed by next, decode as one two-byte character?
    bool takesPair(std::uint8_t b, std::uint8_t next) const { return m_takesPair[(b - 0x80) * 256 + next]; }

    // Appends the UTF-16 of the character at text[i] and returns its length in bytes. next is the
    // byte after it, or -1 at the end of the log.
    std::size_t decodeAt(const std::uint8_t* text, std::size_t i, int next, std::u16string& out) const
    {
        const std::uint8_t b = text[i];
        if (b < 0x80) {
            out.push_back(b);
            return 1;
        }
        if (next < 0) {
            const Units& units = m_atEnd[b - 0x80];
            out.append(units.unit, units.count);
            return 1;
        }
        const std::size_t index = static_cast<std::size_t>(b - 0x80) * 256 + static_cast<std::uint8_t>(next);
        const Units& units = m_units[index];
        out.append(units.unit, units.count);
        return m_takesPair[index] ? 2 : 1;
    }

    // The donation phrase in this code page; empty when the code page cannot hold it, and then no
    // line can contain it.
    const std::string& phrase() const { return m_phrase; }

    // Up to two UTF-16 units per character.
    struct Units {
        std::uint8_t count = 0;
        char16_t unit[2] {};
    };

private:
    static std::shared_ptr<LegacyTable> learn(const Codepage& codepage);

    std::array<bool, 256> m_isLead {};
    std::bitset<128 * 256> m_takesPair;
    std::vector<Units> m_units;        // [(b - 0x80) * 256 + next]: byte b, or the pair b next when taken
    std::array<Units, 128> m_atEnd {}; // byte b as the last byte of the log
    std::string m_phrase;
};

} // namespace tally::detail
