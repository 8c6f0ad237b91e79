#pragma once

// The phrase masks and line marks of 64 UTF-16 units with AVX2: four vectors of 16 units, each
// comparison packed to bytes two vectors at a time, rather than SSE2's eight vectors of 8 units,
// which cost UTF-16 logs about twice a byte log's search. Included by phrase_masks.h, whose
// dispatch chooses it.

#include "tally/fast/scan/kernel.h"
#include "tally/fast/scan/phrase_units.h"

#include <cstddef>
#include <cstdint>

namespace tally::detail {

#ifdef DONATION_TALLY_AVX2
// The 64 bits of four vectors of 16 comparisons each (all ones or zero a unit), in unit order:
// packing works within each half of a vector, and the permutation puts the halves back in order.
[[gnu::target("avx2")]] inline std::uint64_t avx2UnitMask(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i ab = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    const __m256i cd = _mm256_permute4x64_epi64(_mm256_packs_epi16(c, d), 0xD8);
    return std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(ab)) }
    | std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(cd)) } << 32;
}

// Where the 64 units of v0 to v3 are u.
[[gnu::target("avx2")]] inline std::uint64_t avx2UnitsEqual(__m256i v0, __m256i v1, __m256i v2, __m256i v3, __m256i u)
{
    return avx2UnitMask(
        _mm256_cmpeq_epi16(v0, u), _mm256_cmpeq_epi16(v1, u), _mm256_cmpeq_epi16(v2, u), _mm256_cmpeq_epi16(v3, u));
}

// Reads data[0, 64 + distance).
[[gnu::target("avx2,popcnt")]] inline PhraseMasks avx2PhraseMasks(const char16_t* data, PhraseUnits<char16_t> units)
{
    // No lambdas or loops over arrays of vectors here: they would not take this function's target,
    // or would keep the vectors in memory.
    const auto* at = reinterpret_cast<const __m256i*>(data);
    const auto* last = reinterpret_cast<const __m256i*>(data + units.distance);
    const __m256i v0 = _mm256_loadu_si256(at);
    const __m256i v1 = _mm256_loadu_si256(at + 1);
    const __m256i v2 = _mm256_loadu_si256(at + 2);
    const __m256i v3 = _mm256_loadu_si256(at + 3);
    const __m256i first = _mm256_set1_epi16(static_cast<short>(units.first));
    const __m256i lastUnit = _mm256_set1_epi16(static_cast<short>(units.last));
    PhraseMasks masks;
    masks.candidates = avx2UnitMask(
        _mm256_and_si256(_mm256_cmpeq_epi16(v0, first), _mm256_cmpeq_epi16(_mm256_loadu_si256(last), lastUnit)),
        _mm256_and_si256(_mm256_cmpeq_epi16(v1, first), _mm256_cmpeq_epi16(_mm256_loadu_si256(last + 1), lastUnit)),
        _mm256_and_si256(_mm256_cmpeq_epi16(v2, first), _mm256_cmpeq_epi16(_mm256_loadu_si256(last + 2), lastUnit)),
        _mm256_and_si256(_mm256_cmpeq_epi16(v3, first), _mm256_cmpeq_epi16(_mm256_loadu_si256(last + 3), lastUnit)));
    masks.lineFeeds = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16('\n'));
    masks.returns = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16('\r'));
    masks.nuls = avx2UnitsEqual(v0, v1, v2, v3, _mm256_setzero_si256());
    masks.lineEnds = static_cast<unsigned>(_mm_popcnt_u64(lineEndBits(masks)));
    return masks;
}

// Reads data[0, 64).
[[gnu::target("avx2")]] inline LineMarks avx2LineMarks(const char16_t* data)
{
    const auto* at = reinterpret_cast<const __m256i*>(data);
    const __m256i v0 = _mm256_loadu_si256(at);
    const __m256i v1 = _mm256_loadu_si256(at + 1);
    const __m256i v2 = _mm256_loadu_si256(at + 2);
    const __m256i v3 = _mm256_loadu_si256(at + 3);
    LineMarks marks;
    marks.opens = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16('['));
    marks.closes = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16(']'));
    marks.quotes = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16('\''));
    marks.spaces = avx2UnitsEqual(v0, v1, v2, v3, _mm256_set1_epi16(' '));
    return marks;
}
#endif

} // namespace tally::detail
