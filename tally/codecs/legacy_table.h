#pragma once

#include "tally/codecs/codepage.h"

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
// is never taken as the second byte of a character. "[" and "]" may be (CP949 takes them after a
// stray lead byte), so the scanner checks those.
//
// Separators are the bytes that split what the rules read: the line ends, the space and the
// apostrophe. Some converters (Windows') take whatever follows a lead byte as its second byte, a
// separator too: that separator is then swallowed, part of a character, and splits nothing; a
// swallowed line end ends no line. The table decodes such a pair as the platform does. This only
// qualifies where any two lead bytes pair up, so that a separator is swallowed exactly when an
// odd-length run of lead bytes stands right before it (a byte that cannot lead always ends a
// character, so such a run starts on a character boundary).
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

    // Whether b is a separator (see above).
    static bool isSeparator(int b) { return b == '\n' || b == '\r' || b == ' ' || b == '\''; }

    // Whether a separator after a lead byte may be swallowed (see above).
    bool swallowsSeparators() const { return m_takesSeparator.any(); }

    // Does lead byte b take separator s as its second byte?
    bool takesSeparator(std::uint8_t b, std::uint8_t s) const { return m_takesSeparator[(b - 0x80) * 256 + s]; }

    // Whether the separator at bytes[p] is swallowed, bytes[0] being a character boundary.
    bool separatorSwallowed(const std::uint8_t* bytes, std::size_t p) const;

    // Whether the line end at bytes[p] may be swallowed, judged from bytes [first, p) alone: an
    // odd-length run of lead bytes stands right before it, or lead bytes fill all of them and
    // first is not known to be a character boundary. Cuts between blocks go only where this is
    // false, and as it looks at no byte before first, two blocks judge a line end alike.
    bool lineEndMayBeSwallowed(const std::uint8_t* bytes, std::size_t p, std::size_t first, bool firstIsBoundary) const;

    // The lead bytes as one range [low, high], where they are one (a quick test for many bytes at
    // once); high < low otherwise.
    std::uint8_t leadLow() const { return m_leadLow; }
    std::uint8_t leadHigh() const { return m_leadHigh; }

    // The donation phrase in this code page; empty when the code page cannot hold it, and then no
    // line can contain it.
    const std::string& phrase() const { return m_phrase; }

    // Up to two UTF-16 units per character.
    struct Units {
        std::uint8_t count = 0;
        char16_t unit[2] {};
    };

private:
    // Tests make tables of converters this platform does not have (tally/testing/legacy_tables.h).
    friend struct LegacyTableTesting;

    static void put(const Units& units, char16_t*& out)
    {
        // Both units are copied whatever the count, which is cheaper than a loop; the caller makes
        // room for two units a byte.
        out[0] = units.unit[0];
        out[1] = units.unit[1];
        out += units.count;
    }

    static std::shared_ptr<LegacyTable> learn(const Codepage& codepage);
    // forCodepage() gives table for codepage from now on (nullptr: learns it again).
    static void remember(const Codepage& codepage, std::shared_ptr<const LegacyTable> table);

    // The steps of learn(); each false when the code page does not qualify.
    // ASCII must decode to itself.
    static bool asciiIsItself(const Codepage& codepage);
    // What each high byte gives as the last byte of a log.
    bool learnBytesAtEnd(const Codepage& codepage);
    // Every high byte followed by every byte, on a few threads; notes which second bytes produced
    // something of their own.
    bool learnAllRows(const Codepage& codepage, std::vector<char>& secondProduced);
    // The lead bytes and the pairs they take, from the second bytes that produced nothing.
    bool notePairs(const std::vector<char>& secondProduced);
    // The phrase's bytes, where each of its characters has exactly one writing.
    bool learnPhrase(const Codepage& codepage);

    // Sets m_leadLow and m_leadHigh from m_isLead.
    void noteLeadRange();

    // Learns the pairs of lead bytes 0x80 + [firstRow, endRow); false when the code page does not
    // qualify. Parts of the table apart from each other's can be learnt at the same time.
    bool learnRows(
        const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced);
    bool learnFewRows(
        const Codepage& codepage, std::size_t firstRow, std::size_t endRow, std::vector<char>& secondProduced);

    std::array<bool, 256> m_isLead {};
    std::bitset<128 * 256> m_takesPair;
    std::bitset<128 * 256> m_takesSeparator; // [(b - 0x80) * 256 + separator]: also in m_takesPair
    bool m_leadsPairUp = false; // every lead byte takes every lead byte after it
    std::uint8_t m_leadLow = 1;
    std::uint8_t m_leadHigh = 0;
    std::vector<Units> m_units; // [(b - 0x80) * 256 + next]: byte b, or the pair b next when taken
    std::array<Units, 128> m_atEnd {}; // byte b as the last byte of the log
    std::string m_phrase;
};

} // namespace tally::detail
