#pragma once

#include "tally/fast/scan/kernel.h"
#include "tally/rules/line_ends.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace tally::detail {

#ifdef DONATION_TALLY_AVX2
// The masks of 64 bytes with AVX2, for processors that have it (chosen at run time: the build
// itself assumes no more than SSE2).
struct ByteMasks {
    std::uint64_t lineEnds, opens, closes, phraseStarts;
};

// Line ends found by one table lookup: the table, indexed by a byte's low four bits, holds each
// line end at its own place and 0x80 elsewhere, so a byte is a line end when the lookup gives the
// byte back (a byte with its high bit set looks up zero, and no byte below 0x80 equals 0x80).
inline constexpr std::array<char, 16> kLineEndTable = [] {
    std::array<char, 16> table {};
    table.fill(static_cast<char>(0x80));
    for (const char16_t lineEnd : kLineEndUnits) {
        table[lineEnd] = static_cast<char>(lineEnd);
    }
    return table;
}();
static_assert(
    [] {
        for (const char16_t a : kLineEndUnits) {
            for (const char16_t b : kLineEndUnits) {
                if (a >= 16 || (a != b && (a & 15) == (b & 15))) {
                    return false;
                }
            }
        }
        return true;
    }(),
    "every line end must have a low nibble of its own");

[[gnu::target("avx2")]] inline std::uint64_t avx2Bits(__m256i low, __m256i high)
{
    return std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) }
    | std::uint64_t { static_cast<std::uint32_t>(_mm256_movemask_epi8(high)) } << 32;
}

[[gnu::target("avx2")]] inline ByteMasks avx2ByteMasks(
    const std::uint8_t* data, std::uint8_t phrase0, std::uint8_t phrase1, bool hasPhrase)
{
    // No lambdas here: they would not take the target of this function.
    const __m256i table
        = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLineEndTable.data())));
    const __m256i open = _mm256_set1_epi8('[');
    const __m256i close = _mm256_set1_epi8(']');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    ByteMasks masks {};
    masks.lineEnds = avx2Bits(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low),
        _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high));
    masks.opens = avx2Bits(_mm256_cmpeq_epi8(low, open), _mm256_cmpeq_epi8(high, open));
    masks.closes = avx2Bits(_mm256_cmpeq_epi8(low, close), _mm256_cmpeq_epi8(high, close));
    if (hasPhrase) {
        const __m256i first = _mm256_set1_epi8(static_cast<char>(phrase0));
        const __m256i second = _mm256_set1_epi8(static_cast<char>(phrase1));
        const __m256i lowNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 1));
        const __m256i highNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 33));
        masks.phraseStarts
            = avx2Bits(_mm256_and_si256(_mm256_cmpeq_epi8(low, first), _mm256_cmpeq_epi8(lowNext, second)),
                _mm256_and_si256(_mm256_cmpeq_epi8(high, first), _mm256_cmpeq_epi8(highNext, second)));
    }
    return masks;
}

#endif

// Where, in a window of 64 units, stand the units the line rules care about: line ends (those
// of line_ends.h), "[", "]", and the first two units of the donation phrase. One bit per unit.
template <class Unit> class WindowMasks {
public:
    static constexpr std::size_t kWindow = 64;

    std::uint64_t lineEnds = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t phraseStarts = 0;

    WindowMasks(const Unit* data, std::size_t size, Unit phrase0, Unit phrase1, bool hasPhrase)
        : m_data(data)
        , m_size(size)
        , m_phrase0(phrase0)
        , m_phrase1(phrase1)
        , m_hasPhrase(hasPhrase)
    {
    }

    // The first unit of the window.
    std::size_t base() const { return m_base; }

    // Makes the window the one holding position p.
    void moveTo(std::size_t p)
    {
        if (p - m_base < kWindow && m_valid) {
            return;
        }
        fill(p - p % kWindow);
    }

    // Makes the window the one that begins at position p, so that a line starting there and
    // shorter than the window lies in it whole. Called for nearly every line: inlined always.
    [[gnu::always_inline]] void startAt(std::size_t p)
    {
        if (m_base != p || !m_valid) {
            fill(p);
        }
    }

private:
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    void
    fill(std::size_t base)
    {
        m_base = base;
        m_valid = true;
#ifdef DONATION_TALLY_SSE2
        // The phrase test reads one unit past the window.
        if (m_kernel != Kernel::Plain && m_base + kWindow + 1 <= m_size) {
#ifdef DONATION_TALLY_AVX2
            if constexpr (sizeof(Unit) == 1) {
                if (m_kernel == Kernel::Avx2) {
                    const ByteMasks masks = avx2ByteMasks(m_data + m_base, m_phrase0, m_phrase1, m_hasPhrase);
                    lineEnds = masks.lineEnds;
                    opens = masks.opens;
                    closes = masks.closes;
                    phraseStarts = masks.phraseStarts;
                    return;
                }
            }
#endif
            lineEnds = opens = closes = phraseStarts = 0;
            for (std::size_t k = 0; k < kWindow; k += kLanes) {
                simdMasks(m_base + k, k);
            }
            return;
        }
#endif
        lineEnds = opens = closes = phraseStarts = 0;
        const std::size_t end = std::min(m_base + kWindow, m_size);
        for (std::size_t i = m_base; i < end; ++i) {
            const Unit u = m_data[i];
            const std::uint64_t bit = std::uint64_t { 1 } << (i - m_base);
            lineEnds |= endsLine(u) ? bit : 0;
            opens |= u == '[' ? bit : 0;
            closes |= u == ']' ? bit : 0;
            phraseStarts |= m_hasPhrase && u == m_phrase0 && i + 1 < m_size && m_data[i + 1] == m_phrase1 ? bit : 0;
        }
    }

#ifdef DONATION_TALLY_SSE2
    static constexpr std::size_t kLanes = 16 / sizeof(Unit);

    static __m128i equal(__m128i v, Unit u)
    {
        if constexpr (sizeof(Unit) == 1) {
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(u)));
        } else {
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(u)));
        }
    }

    static std::uint64_t bits(__m128i hits)
    {
        if constexpr (sizeof(Unit) == 1) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
        } else {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(hits, _mm_setzero_si128())));
        }
    }

    void simdMasks(std::size_t at, std::size_t shift)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + at));
        __m128i ends = _mm_setzero_si128();
        for (const char16_t lineEnd : kLineEndUnits) {
            ends = _mm_or_si128(ends, equal(v, static_cast<Unit>(lineEnd)));
        }
        lineEnds |= bits(ends) << shift;
        opens |= bits(equal(v, '[')) << shift;
        closes |= bits(equal(v, ']')) << shift;
        if (m_hasPhrase) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + at + 1));
            phraseStarts |= bits(_mm_and_si128(equal(v, m_phrase0), equal(w, m_phrase1))) << shift;
        }
    }
#endif

    const Unit* m_data;
    std::size_t m_size;
    Unit m_phrase0;
    Unit m_phrase1;
    bool m_hasPhrase;
    std::size_t m_base = 0;
    bool m_valid = false;
    Kernel m_kernel = activeKernel();
};

// Bits from position from (0 to 64) on.
inline std::uint64_t bitsFrom(std::size_t from)
{
    // Without a branch, which a search's donation lines took either way.
    return (~std::uint64_t { 0 } << (from & 63)) & (std::uint64_t { 0 } - static_cast<std::uint64_t>(from < 64));
}

} // namespace tally::detail
