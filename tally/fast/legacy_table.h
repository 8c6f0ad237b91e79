#pragma once

#include "tally/codepage.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tally::detail {

// What the fast path needs to know of a legacy code page, learnt from the platform's own converter so
// that the fast path decodes exactly as it does, invalid bytes included.
//
// Only code pages of one- and two-byte characters qualify, that are ASCII below 0x80 and where NUL
// is never taken as the second byte of a character. The line ends, the space and the apostrophe
// may be (after a stray lead byte), but then only logs where none of them is qualify.
// "[" and "]" may be (CP949 takes them after a stray lead byte), so the scanner checks those.
class LegacyTable {
public:
    // nullptr when the code page does not qualify; such logs take the plain path.
    static std::shared_ptr<const LegacyTable> forCodepage(const Codepage& codepage);

    // Could b start a two-byte character?
    bool isLead(std::uint8_t b) const { return m_isLead[b]; }

    // Does lead byte b, followed by next, decode as one two-byte character?
    bool takesPair(std::uint8_t b, std::uint8_t next) const { return m_takesPair[(b - 0x80) * 256 + next]; }

    // Writes the UTF-16 of the character at text[i] (at most two units) to out, moves out past it
    // and returns the character's length in bytes. next is the byte after it, or -1 at the end of
    // the log.
    std::size_t decodeAt(const std::uint8_t* text, std::size_t i, int next, char16_t*& out) const
    {
        const std::uint8_t b = text[i];
        if (b < 0x80) {
            *out++ = b;
            return 1;
        }
        if (next < 0) {
            put(m_atEnd[b - 0x80], out);
            return 1;
        }
        const std::size_t index = static_cast<std::size_t>(b - 0x80) * 256 + static_cast<std::uint8_t>(next);
        put(m_units[index], out);
        return m_takesPair[index] ? 2 : 1;
    }

    // Whether no line end, space or apostrophe of bytes is taken as the second byte of a character.
    // Where the platform's converter takes them after a lead byte, the table reads them as
    // characters of their own, and only a log of which this holds may be tallied with it. bytes
    // begin on a character boundary (the start of the log, or a byte that cannot lead).
    bool guardsStandAlone(const std::uint8_t* bytes, std::size_t size) const;
    bool mayTakeGuards() const { return m_takesGuard.any(); }

    // How many bytes at the end of bytes could lead: the rest ends on a character boundary.
    std::size_t leadRunAtEnd(const std::uint8_t* bytes, std::size_t size) const;

    // The donation phrase in this code page; empty when the code page cannot hold it, and then no
    // line can contain it.
    const std::string& phrase() const { return m_phrase; }

    // Up to two UTF-16 units per character.
    struct Units {
        std::uint8_t count = 0;
        char16_t unit[2] {};
    };

private:
    static void put(const Units& units, char16_t*& out)
    {
        // Both units are copied whatever the count, which is cheaper than a loop; the caller makes
        // room for two units a byte.
        out[0] = units.unit[0];
        out[1] = units.unit[1];
        out += units.count;
    }

    static std::shared_ptr<LegacyTable> learn(const Codepage& codepage);

    // Whether the guard byte at p is the second byte of a character.
    bool guardTakenAsPair(const std::uint8_t* bytes, std::size_t p) const;

    // Learns the pairs of lead bytes 0x80 + [firstRow, endRow); false when the code page does not
    // qualify. Parts of the table apart from each other's can be learnt at the same time.
    bool learnRows(
        const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced);

    std::array<bool, 256> m_isLead {};
    std::bitset<128 * 256> m_takesPair;
    std::bitset<128 * 256> m_takesGuard; // [(b - 0x80) * 256 + guard]: the platform pairs them
    bool m_leadsPairUp = false;          // every lead byte takes every lead byte after it
    std::vector<Units> m_units;        // [(b - 0x80) * 256 + next]: byte b, or the pair b next when taken
    std::array<Units, 128> m_atEnd {}; // byte b as the last byte of the log
    std::string m_phrase;
};

} // namespace tally::detail
