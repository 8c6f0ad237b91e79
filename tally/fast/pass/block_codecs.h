#pragma once

#include "tally/base/utf8_decoder.h"
#include "tally/codecs/legacy_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tally::detail {

// How the units of one kind of log turn into UTF-16.
struct Utf8Codec {
    using Unit = std::uint8_t;
    static constexpr bool kAmbiguous = false; // "[", "]" and the phrase are always what they seem
    bool isLead(Unit) const { return false; }
    bool bracketTextIsWhole(const Unit*, std::size_t, std::size_t) const { return true; }
    void decode(const Unit* text, std::size_t begin, std::size_t end, int, std::u16string& out) const
    {
        appendDecodedUtf8(text + begin, end - begin, out);
    }
    // Whether [begin, end) is one well-formed character of the Basic Multilingual Plane, of two or
    // three bytes: one UTF-16 unit. Anything else, a malformed one too, is left to the decoder.
    bool oneUnit(const Unit* text, std::size_t begin, std::size_t end, int) const
    {
        const Unit lead = text[begin];
        if (end - begin == 2) {
            return lead >= 0xC2 && lead <= 0xDF && (text[begin + 1] & 0xC0) == 0x80;
        }
        if (end - begin != 3 || lead < 0xE0 || lead > 0xEF) {
            return false;
        }
        // Not overlong (E0 80..9F), nor a surrogate (ED A0..BF).
        const Unit second = text[begin + 1];
        const Unit low = lead == 0xE0 ? 0xA0 : 0x80;
        const Unit high = lead == 0xED ? 0x9F : 0xBF;
        return second >= low && second <= high && (text[begin + 2] & 0xC0) == 0x80;
    }
};

struct Utf16Codec {
    using Unit = char16_t;
    static constexpr bool kAmbiguous = false;
    bool isLead(Unit) const { return false; }
    bool bracketTextIsWhole(const Unit*, std::size_t, std::size_t) const { return true; }
    void decode(const Unit* text, std::size_t begin, std::size_t end, int, std::u16string& out) const
    {
        out.append(text + begin, text + end);
    }
    // Every unit is one.
    bool oneUnit(const Unit*, std::size_t begin, std::size_t end, int) const { return end - begin == 1; }
};

struct LegacyCodec {
    using Unit = std::uint8_t;
    static constexpr bool kAmbiguous = true; // a stray lead byte can swallow the "[" or "]" after it
    const LegacyTable* table;

    bool isLead(Unit b) const { return table->isLead(b); }

    // Walks the characters from begin, a character boundary, and tells whether one ends exactly at
    // end, so that the unit at end is a character of its own and not the second byte of a pair.
    bool bracketTextIsWhole(const Unit* text, std::size_t begin, std::size_t end) const
    {
        std::size_t i = begin;
        while (i < end) {
            i += table->isLead(text[i]) && table->takesPair(text[i], text[i + 1]) ? 2 : 1;
        }
        return i == end;
    }

    // next: the unit after end, or -1 at the end of the log.
    void decode(const Unit* text, std::size_t begin, std::size_t end, int next, std::u16string& out) const
    {
        // Written through a pointer into room made up front: at most two units a byte.
        const std::size_t start = out.size();
        out.resize(start + 2 * (end - begin));
        char16_t* p = out.data() + start;
        std::size_t i = begin;
        while (i < end) {
            i += table->decodeAt(text, i, i + 1 < end ? text[i + 1] : next, p);
        }
        out.resize(static_cast<std::size_t>(p - out.data()));
    }

    // Whether [begin, end) is one character that decodes to one UTF-16 unit. next: as for decode.
    bool oneUnit(const Unit* text, std::size_t begin, std::size_t end, int next) const
    {
        char16_t units[2];
        char16_t* unitsEnd = units;
        return table->decodeAt(text, begin, next, unitsEnd) == end - begin && unitsEnd == units + 1;
    }
};

} // namespace tally::detail
