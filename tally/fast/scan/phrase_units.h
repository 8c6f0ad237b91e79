#pragma once

// What the search's masks of 64 units hold, and the units they look for (phrase_masks.h).

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tally::detail {

// Where, in 64 units from a base, the donation phrase may begin (its first and last unit at their
// distance), and where LF, CR and NUL stand. One bit per unit.
struct PhraseMasks {
    std::uint64_t candidates = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
    std::uint64_t nuls = 0;
    // The lead bytes of a legacy code page, where the masks were asked for them (kLeads).
    std::uint64_t leads = 0;
    // Line ends among them: each LF, and each CR but one right before an LF. (A CR in the last unit
    // is counted, whatever follows it.)
    unsigned lineEnds = 0;
};

inline std::uint64_t lineEndBits(const PhraseMasks& masks)
{
    return masks.lineFeeds | (masks.returns & ~(masks.lineFeeds >> 1));
}

// The lead bytes of a legacy code page, [low, high]; none when low > high.
struct LeadRange {
    std::uint8_t low = 1;
    std::uint8_t high = 0;
};

// The units the masks look for: the phrase's first unit, and its last one `distance` units on;
// and, where asked for, the lead bytes. Where a lead byte may swallow a line end, the search needs
// them in every window, and finding them while the window is at hand costs a few instructions
// rather than a pass of its own.
template <class Unit> struct PhraseUnits {
    Unit first;
    Unit last;
    std::size_t distance;
    LeadRange leads {};
};

// Whether byte b is in [low, high]: b - low, wrapping, is at most high - low.
inline bool inLeadRange(std::uint8_t b, LeadRange leads)
{
    return static_cast<std::uint8_t>(b - leads.low) <= static_cast<std::uint8_t>(leads.high - leads.low);
}

// Where, in 64 units from a line's start, its brackets, apostrophes and spaces stand: what a
// donation line is read by, found at once rather than by a look for each.
struct LineMarks {
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t quotes = 0;
    std::uint64_t spaces = 0;
    // Where asked for (kLeads, bytes only): the lead bytes of a legacy code page, and LF and CR,
    // which tell whether a lead byte swallows a separator of the line.
    std::uint64_t leads = 0;
    std::uint64_t ends = 0;
};

} // namespace tally::detail
