#pragma once

#include "tally/codecs/legacy_table.h"
#include "tally/fast/pass/long_lines.h"
#include "tally/rules/line_ends.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace tally::detail {

// Told on the calling thread, block by block, how many bytes of a log are done and of how many;
// it may throw to stop the tally (TallyOptions::onBlock).
using BlockProgress = std::function<void(std::uint64_t bytesRead, std::uint64_t logBytes)>;

// A block's units when they had to be copied, owned, so that it can be tallied on another thread
// while the next is read.
template <class Unit> struct UnitBuffer {
    std::unique_ptr<Unit[]> units;
    std::size_t capacity = 0;
    std::size_t size = 0;

    // Room for more units after the filled ones; not zeroed, as it is written before it is read.
    void reserveMore(std::size_t more)
    {
        if (capacity < size + more) {
            const std::size_t larger = std::max(size + more, capacity * 2);
            std::unique_ptr<Unit[]> grown(new Unit[larger]);
            std::copy(units.get(), units.get() + size, grown.get());
            units = std::move(grown);
            capacity = larger;
        }
    }
};

// Whole lines of a log that streams in, read by StreamBlocks and ready to be tallied.
template <class Unit> struct StreamBlock {
    std::span<const Unit> units;
    bool skipLeadingLf = false; // the block before ended in CR: an LF here ends no line
    bool atEnd = false; // the last block of the log
    UnitBuffer<Unit> buffer; // holds the units
    // Lines after the units, too long to hold. Not const: the block's tally moves their text on.
    std::shared_ptr<LongLineDecoder<Unit>> longLines;
};

// Whether the line end at units[p] may be swallowed by a lead byte, units[0] being a character
// boundary.
template <class Unit> bool mayBeSwallowed(const Unit* units, std::size_t p, const LegacyTable* swallowing)
{
    if constexpr (sizeof(Unit) == 1) {
        return swallowing != nullptr && swallowing->lineEndMayBeSwallowed(units, p, 0, true);
    } else {
        return false;
    }
}

// Where to cut units[begin, end): after the last LF, else after the last CR (and then an LF that
// opens the next block belongs to that CR), else, in a line longer than a block, after a NUL (the
// log ends there; a NUL among whole lines is left to the tally). The bool says whether the cut
// follows a CR. nullopt: no line end there. swallowing: the table of a legacy log where a lead
// byte may swallow a line end, and units[0] a character boundary; such a line end is no cut.
template <class Unit>
std::optional<std::pair<std::size_t, bool>> findCut(
    const Unit* units, std::size_t begin, std::size_t end, const LegacyTable* swallowing = nullptr)
{
    for (const Unit lineEnd : { Unit('\n'), Unit('\r') }) {
        for (std::size_t p = end; p > begin; --p) {
            if (units[p - 1] == lineEnd && !mayBeSwallowed(units, p - 1, swallowing)) {
                return std::pair { p, lineEnd == '\r' };
            }
        }
    }
    if constexpr (sizeof(Unit) == 1) {
        if (const void* nul = std::memchr(units + begin, 0, end - begin)) {
            return std::pair { static_cast<std::size_t>(static_cast<const Unit*>(nul) - units) + 1, false };
        }
    } else {
        if (const Unit* nul = std::find(units + begin, units + end, Unit(0)); nul != units + end) {
            return std::pair { static_cast<std::size_t>(nul - units) + 1, false };
        }
    }
    return std::nullopt;
}

} // namespace tally::detail
