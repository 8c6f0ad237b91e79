#pragma once

// A run of windows for the search (phrase_search_pass.h), summed up as the masks are made: each
// window's candidates and line ends, which windows hold a candidate, and the count of line ends.
// The search then goes only to the windows that hold a candidate, rather than through every
// window's masks one after another: most windows of a log hold none, and their bookkeeping cost
// about as much as their masks.

#include "tally/fast/scan/phrase_masks.h"
#include "tally/fast/scan/swallowed_separators.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tally::detail {

// What the search carries from window to window: the line ends counted so far, and where the last
// window with a line end stands, for the block's last line.
struct LineEndCount {
    std::uint64_t lineEnds = 0;
    bool returnAtTop = false; // the last window ended in a CR: an LF first in the next is no line end of its own
    std::size_t lastEndsBase = 0;
    std::uint64_t lastEnds = 0;

    // Counts the line ends of the window at base, whose masks are final.
    [[gnu::always_inline]] void add(const PhraseMasks& masks, std::size_t base, std::size_t count)
    {
        const std::uint64_t ends = masks.lineFeeds | masks.returns;
        // A CR LF split between two windows was counted twice.
        lineEnds += masks.lineEnds - (returnAtTop && (masks.lineFeeds & 1) ? 1 : 0);
        returnAtTop = ((masks.returns >> (count - 1)) & 1) != 0;
        if (ends) {
            lastEndsBase = base;
            lastEnds = ends;
        }
    }
};

// The windows of a run, as the search reads them.
struct SearchRun {
    static constexpr std::size_t kMostWindows = 32;
    std::uint64_t candidates[kMostWindows];
    std::uint64_t stops[kMostWindows]; // line ends: LF and CR, but those a lead byte swallows
    std::uint32_t withCandidates = 0; // bit w: window w holds a candidate
    // How many windows were summed up: fewer than asked when a window holds a NUL, which the
    // search then takes on its own, as it ends the log.
    std::size_t windows = 0;
};

// Takes the line ends that lead bytes swallow out of masks, for the window at base of data[0, size):
// from its lead bytes in the masks where leadsMarked. separators carries a run of lead bytes from
// one window to the next, so the windows follow on from a character boundary.
[[gnu::always_inline]] inline void dropSwallowedLineEnds(PhraseMasks& masks, SwallowedSeparators& separators,
    const std::uint8_t* data, std::size_t size, std::size_t base, bool leadsMarked)
{
    const std::uint64_t ends = masks.lineFeeds | masks.returns;
    if (const std::uint64_t swallowed = leadsMarked ? separators.amongWithLeads(data, base, ends, masks.leads)
                                                    : separators.among(data, size, base, ends)) {
        masks.lineFeeds &= ~swallowed;
        masks.returns &= ~swallowed;
        masks.lineEnds = static_cast<unsigned>(std::popcount(lineEndBits(masks)));
    }
}

// Sums up the window at data + base, whose masks are given; false, with nothing done, for a window
// that holds a NUL. separators: where lead bytes may swallow a line end (kSwallows).
template <bool kSwallows, class Unit>
[[gnu::always_inline]] inline bool summarizeWindow(PhraseMasks masks, const Unit* data, std::size_t size,
    std::size_t base, std::size_t w, SwallowedSeparators* separators, bool leadsMarked, LineEndCount& count,
    SearchRun& run)
{
    if (masks.nuls) [[unlikely]] {
        return false;
    }
    if constexpr (kSwallows) {
        dropSwallowedLineEnds(masks, *separators, reinterpret_cast<const std::uint8_t*>(data), size, base, leadsMarked);
    }
    count.add(masks, base, 64);
    run.candidates[w] = masks.candidates;
    run.stops[w] = masks.lineFeeds | masks.returns;
    // Without a branch: whether a window holds a candidate is as good as random.
    run.withCandidates |= static_cast<std::uint32_t>(masks.candidates != 0) << w;
    return true;
}

#ifdef DONATION_TALLY_AVX2
template <bool kSwallows, class Unit>
[[gnu::target("avx2,popcnt")]] inline void avx2SearchRun(const Unit* data, std::size_t size, std::size_t base,
    std::size_t windows, PhraseUnits<Unit> units, SwallowedSeparators* separators, bool leadsMarked,
    LineEndCount& count, SearchRun& run)
{
    std::size_t w = 0;
    for (; w < windows; ++w) {
        const std::size_t at = base + 64 * w;
        PhraseMasks masks;
        if constexpr (sizeof(Unit) == 1) {
            masks = avx2PhraseMasks<kSwallows>(data + at, units);
        } else {
            masks = avx2PhraseMasks(data + at, units);
        }
        if (!summarizeWindow<kSwallows>(masks, data, size, at, w, separators, leadsMarked, count, run)) {
            break;
        }
    }
    run.windows = w;
}
#endif

// Sums up `windows` (at most SearchRun::kMostWindows) windows of 64 units of data[0, size) from
// base, where the phrase's last unit of each lies within data. kSwallows: lead bytes may swallow a
// line end, and the masks mark them where leadsMarked.
template <bool kSwallows, class Unit>
void searchRun(Kernel kernel, const Unit* data, std::size_t size, std::size_t base, std::size_t windows,
    PhraseUnits<Unit> units, SwallowedSeparators* separators, bool leadsMarked, LineEndCount& count, SearchRun& run)
{
    run.withCandidates = 0;
#ifdef DONATION_TALLY_AVX2
    if (kernel == Kernel::Avx2) {
        avx2SearchRun<kSwallows>(data, size, base, windows, units, separators, leadsMarked, count, run);
        return;
    }
#endif
    std::size_t w = 0;
    for (; w < windows; ++w) {
        const std::size_t at = base + 64 * w;
        if (!summarizeWindow<kSwallows>(phraseMasks<kSwallows>(kernel, data + at, units), data, size, at, w, separators,
                leadsMarked, count, run)) {
            break;
        }
    }
    run.windows = w;
}

} // namespace tally::detail
