#pragma once

#include "tally/fast/scan/kernel.h"
#include "tally/fast/scan/phrase_masks_utf16.h"
#include "tally/fast/scan/phrase_units.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally::detail {

// Whether the units at a candidate are the phrase. A phrase of 8 to 16 bytes (the donation
// phrase in every encoding) is compared as two words that may overlap, without a call to memcmp.
template <class Unit> class PhraseCompare {
public:
    explicit PhraseCompare(std::basic_string_view<Unit> phrase)
        : m_phrase(phrase)
        , m_bytes(phrase.size() * sizeof(Unit))
    {
        if (m_bytes >= 8 && m_bytes <= 16) {
            m_head = load(phrase.data(), 0);
            m_tail = load(phrase.data(), m_bytes - 8);
        }
    }

    // at: where m_phrase.size() units can be read.
    bool operator()(const Unit* at) const
    {
        if (m_bytes >= 8 && m_bytes <= 16) {
            return load(at, 0) == m_head && load(at, m_bytes - 8) == m_tail;
        }
        return std::equal(m_phrase.begin(), m_phrase.end(), at);
    }

private:
    static std::uint64_t load(const Unit* units, std::size_t offset)
    {
        std::uint64_t word;
        std::memcpy(&word, reinterpret_cast<const char*>(units) + offset, 8);
        return word;
    }

    std::basic_string_view<Unit> m_phrase;
    std::size_t m_bytes;
    std::uint64_t m_head = 0;
    std::uint64_t m_tail = 0;
};

#ifdef DONATION_TALLY_AVX2
[[gnu::target("avx2,popcnt")]] inline std::uint64_t avx2Mask(__m256i low, __m256i high)
{
    return std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) }
    | std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(high)) } << 32;
}

// Reads data[0, 64 + distance). kLeads: the lead bytes too.
// Every processor with AVX2 counts bits in one instruction, as the build cannot assume of others.
template <bool kLeads>
[[gnu::target("avx2,popcnt")]] inline PhraseMasks avx2PhraseMasks(
    const std::uint8_t* data, PhraseUnits<std::uint8_t> units)
{
    // No lambdas here: they would not take the target of this function.
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    const __m256i lastLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + units.distance));
    const __m256i lastHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + units.distance + 32));
    const __m256i first = _mm256_set1_epi8(static_cast<char>(units.first));
    const __m256i last = _mm256_set1_epi8(static_cast<char>(units.last));
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i nul = _mm256_setzero_si256();
    PhraseMasks masks;
    masks.candidates = avx2Mask(_mm256_and_si256(_mm256_cmpeq_epi8(low, first), _mm256_cmpeq_epi8(lastLow, last)),
        _mm256_and_si256(_mm256_cmpeq_epi8(high, first), _mm256_cmpeq_epi8(lastHigh, last)));
    masks.lineFeeds = avx2Mask(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
    masks.returns = avx2Mask(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
    masks.nuls = avx2Mask(_mm256_cmpeq_epi8(low, nul), _mm256_cmpeq_epi8(high, nul));
    masks.lineEnds = static_cast<unsigned>(_mm_popcnt_u64(lineEndBits(masks)));
    if constexpr (kLeads) {
        // b in [low, high] exactly when b - low (wrapping) is at most high - low.
        const __m256i leadLow = _mm256_set1_epi8(static_cast<char>(units.leads.low));
        const __m256i span = _mm256_set1_epi8(static_cast<char>(units.leads.high - units.leads.low));
        const __m256i shiftedLow = _mm256_sub_epi8(low, leadLow);
        const __m256i shiftedHigh = _mm256_sub_epi8(high, leadLow);
        masks.leads = avx2Mask(_mm256_cmpeq_epi8(_mm256_min_epu8(shiftedLow, span), shiftedLow),
            _mm256_cmpeq_epi8(_mm256_min_epu8(shiftedHigh, span), shiftedHigh));
    }
    return masks;
}
#endif

#ifdef DONATION_TALLY_AVX2
// Reads data[0, 64). kLeads: the lead bytes in leads, and LF and CR, too.
template <bool kLeads>
[[gnu::target("avx2,popcnt")]] inline LineMarks avx2LineMarks(const std::uint8_t* data, LeadRange leads)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    const __m256i open = _mm256_set1_epi8('[');
    const __m256i close = _mm256_set1_epi8(']');
    const __m256i quote = _mm256_set1_epi8('\'');
    const __m256i space = _mm256_set1_epi8(' ');
    LineMarks marks;
    marks.opens = avx2Mask(_mm256_cmpeq_epi8(low, open), _mm256_cmpeq_epi8(high, open));
    marks.closes = avx2Mask(_mm256_cmpeq_epi8(low, close), _mm256_cmpeq_epi8(high, close));
    marks.quotes = avx2Mask(_mm256_cmpeq_epi8(low, quote), _mm256_cmpeq_epi8(high, quote));
    marks.spaces = avx2Mask(_mm256_cmpeq_epi8(low, space), _mm256_cmpeq_epi8(high, space));
    if constexpr (kLeads) {
        const __m256i leadLow = _mm256_set1_epi8(static_cast<char>(leads.low));
        const __m256i span = _mm256_set1_epi8(static_cast<char>(leads.high - leads.low));
        const __m256i shiftedLow = _mm256_sub_epi8(low, leadLow);
        const __m256i shiftedHigh = _mm256_sub_epi8(high, leadLow);
        marks.leads = avx2Mask(_mm256_cmpeq_epi8(_mm256_min_epu8(shiftedLow, span), shiftedLow),
            _mm256_cmpeq_epi8(_mm256_min_epu8(shiftedHigh, span), shiftedHigh));
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i cr = _mm256_set1_epi8('\r');
        marks.ends = avx2Mask(_mm256_or_si256(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(low, cr)),
            _mm256_or_si256(_mm256_cmpeq_epi8(high, lf), _mm256_cmpeq_epi8(high, cr)));
    }
    return marks;
}
#endif

#ifdef DONATION_TALLY_SSE2
template <class Unit> __m128i sse2Equal(__m128i v, Unit u)
{
    if constexpr (sizeof(Unit) == 1) {
        return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(u)));
    } else {
        return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(u)));
    }
}

template <class Unit> std::uint64_t sse2Mask(__m128i hits)
{
    if constexpr (sizeof(Unit) == 1) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    } else {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hits, _mm_setzero_si128())));
    }
}

// Reads data[0, 64 + distance). kLeads: the lead bytes too (bytes only).
template <bool kLeads, class Unit> PhraseMasks sse2PhraseMasks(const Unit* data, PhraseUnits<Unit> units)
{
    static_assert(!kLeads || sizeof(Unit) == 1);
    constexpr std::size_t kLanes = 16 / sizeof(Unit);
    PhraseMasks masks;
    [[maybe_unused]] const __m128i leadLow = _mm_set1_epi8(static_cast<char>(units.leads.low));
    [[maybe_unused]] const __m128i span = _mm_set1_epi8(static_cast<char>(units.leads.high - units.leads.low));
    for (std::size_t k = 0; k < 64; k += kLanes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k + units.distance));
        masks.candidates |= sse2Mask<Unit>(_mm_and_si128(sse2Equal(v, units.first), sse2Equal(w, units.last))) << k;
        masks.lineFeeds |= sse2Mask<Unit>(sse2Equal(v, Unit('\n'))) << k;
        masks.returns |= sse2Mask<Unit>(sse2Equal(v, Unit('\r'))) << k;
        masks.nuls |= sse2Mask<Unit>(sse2Equal(v, Unit(0))) << k;
        if constexpr (kLeads) {
            const __m128i shifted = _mm_sub_epi8(v, leadLow);
            masks.leads |= sse2Mask<Unit>(_mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted)) << k;
        }
    }
    masks.lineEnds = static_cast<unsigned>(std::popcount(lineEndBits(masks)));
    return masks;
}
// Reads data[0, 64). kLeads: the lead bytes in leads, and LF and CR, too (bytes only).
template <bool kLeads, class Unit> LineMarks sse2LineMarks(const Unit* data, [[maybe_unused]] LeadRange leads)
{
    static_assert(!kLeads || sizeof(Unit) == 1);
    constexpr std::size_t kLanes = 16 / sizeof(Unit);
    LineMarks marks;
    for (std::size_t k = 0; k < 64; k += kLanes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        marks.opens |= sse2Mask<Unit>(sse2Equal(v, Unit('['))) << k;
        marks.closes |= sse2Mask<Unit>(sse2Equal(v, Unit(']'))) << k;
        marks.quotes |= sse2Mask<Unit>(sse2Equal(v, Unit('\''))) << k;
        marks.spaces |= sse2Mask<Unit>(sse2Equal(v, Unit(' '))) << k;
        if constexpr (kLeads) {
            const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(leads.low)));
            const __m128i span = _mm_set1_epi8(static_cast<char>(leads.high - leads.low));
            marks.leads |= sse2Mask<Unit>(_mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted)) << k;
            marks.ends |= sse2Mask<Unit>(_mm_or_si128(sse2Equal(v, Unit('\n')), sse2Equal(v, Unit('\r')))) << k;
        }
    }
    return marks;
}
#endif

// The masks of `count` (at most 64) units from data, one at a time; a candidate only where the
// phrase's last unit lies within `available` units of data. kLeads: the lead bytes too (bytes only).
template <bool kLeads, class Unit>
PhraseMasks plainPhraseMasks(const Unit* data, std::size_t count, std::size_t available, PhraseUnits<Unit> units)
{
    static_assert(!kLeads || sizeof(Unit) == 1);
    PhraseMasks masks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = std::uint64_t { 1 } << i;
        const Unit u = data[i];
        masks.candidates
            |= u == units.first && i + units.distance < available && data[i + units.distance] == units.last ? bit : 0;
        masks.lineFeeds |= u == Unit('\n') ? bit : 0;
        masks.returns |= u == Unit('\r') ? bit : 0;
        masks.nuls |= u == Unit(0) ? bit : 0;
        if constexpr (kLeads) {
            masks.leads |= inLeadRange(static_cast<std::uint8_t>(u), units.leads) ? bit : 0;
        }
    }
    masks.lineEnds = static_cast<unsigned>(std::popcount(lineEndBits(masks)));
    return masks;
}

// The masks of 64 units at data, with the kernel of the process. Reads data[0, 64 + distance).
// kLeads: the lead bytes too (bytes only).
template <bool kLeads, class Unit>
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline PhraseMasks
phraseMasks(Kernel kernel, const Unit* data, PhraseUnits<Unit> units)
{
#ifdef DONATION_TALLY_AVX2
    if (kernel == Kernel::Avx2) {
        if constexpr (sizeof(Unit) == 1) {
            return avx2PhraseMasks<kLeads>(data, units);
        } else {
            return avx2PhraseMasks(data, units);
        }
    }
#endif
#ifdef DONATION_TALLY_SSE2
    if (kernel != Kernel::Plain) {
        return sse2PhraseMasks<kLeads>(data, units);
    }
#endif
    (void)kernel;
    return plainPhraseMasks<kLeads>(data, 64, 64 + units.distance, units);
}

// The marks of count (at most 64) units from data, one at a time. kLeads: as for sse2LineMarks.
template <bool kLeads, class Unit>
LineMarks plainLineMarks(const Unit* data, std::size_t count, [[maybe_unused]] LeadRange leads)
{
    static_assert(!kLeads || sizeof(Unit) == 1);
    LineMarks marks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = std::uint64_t { 1 } << i;
        const Unit u = data[i];
        marks.opens |= u == Unit('[') ? bit : 0;
        marks.closes |= u == Unit(']') ? bit : 0;
        marks.quotes |= u == Unit('\'') ? bit : 0;
        marks.spaces |= u == Unit(' ') ? bit : 0;
        if constexpr (kLeads) {
            marks.leads |= inLeadRange(static_cast<std::uint8_t>(u), leads) ? bit : 0;
            marks.ends |= u == Unit('\n') || u == Unit('\r') ? bit : 0;
        }
    }
    return marks;
}

// The marks of 64 units at data, with the kernel of the process. Reads data[0, 64). kLeads: as for
// sse2LineMarks.
template <bool kLeads, class Unit> inline LineMarks lineMarks(Kernel kernel, const Unit* data, LeadRange leads)
{
#ifdef DONATION_TALLY_AVX2
    if (kernel == Kernel::Avx2) {
        if constexpr (sizeof(Unit) == 1) {
            return avx2LineMarks<kLeads>(data, leads);
        } else {
            return avx2LineMarks(data);
        }
    }
#endif
#ifdef DONATION_TALLY_SSE2
    if (kernel != Kernel::Plain) {
        return sse2LineMarks<kLeads>(data, leads);
    }
#endif
    (void)kernel;
    return plainLineMarks<kLeads>(data, 64, leads);
}

} // namespace tally::detail
