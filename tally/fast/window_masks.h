/*
 * Turns a block of 64 text units into four 64-bit masks, so that the units of interest can be
 * found with bit operations. moveTo() picks the window, clears the masks and fills them, with SSE2
 * where the whole window and one unit more lie in the data, and unit by unit otherwise. Both ways
 * must set the same bits. The masks are zero until the first moveTo(), and the data must outlive
 * the object, which keeps only a pointer to it.
 */
#pragma once

#include "tally/rules/line_ends.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define DONATION_TALLY_SSE2 1
#endif

namespace tally::detail {

// Where, in a window of 64 units, stand the units the line rules care about: line ends (those
// of line_ends.h), "[", "]", and the first two units of the donation phrase. One bit per unit.
template <class Unit>
class WindowMasks {
public:
    static constexpr std::size_t kWindow = 64;

    std::uint64_t lineEnds = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;
    std::uint64_t anchors = 0;

    WindowMasks(const Unit* data, std::size_t size, Unit anchor0, Unit anchor1, bool hasAnchor)
        : m_data(data)
        , m_size(size)
        , m_anchor0(anchor0)
        , m_anchor1(anchor1)
        , m_hasAnchor(hasAnchor)
    {
    }

    // The first unit of the window.
    std::size_t base() const { return m_base; }

    // Makes the window the one holding position p.
    void moveTo(std::size_t p)
    {
        // The subtraction is unsigned, so a p before m_base wraps to a huge value and fails the
        // test too. m_valid keeps the first call from taking the initial base of 0 for a window
        // already read.
        if (p - m_base < kWindow && m_valid) {
            return;
        }
        // Windows start at multiples of 64: p = 130 gives base 128, and its unit is bit 2.
        m_base = p - p % kWindow;
        m_valid = true;
#ifdef DONATION_TALLY_SSE2
        // The anchor test reads one unit past the window.
        if (m_base + kWindow + 1 <= m_size) {
            lineEnds = opens = closes = anchors = 0;
            for (std::size_t k = 0; k < kWindow; k += kLanes) {
                simdMasks(m_base + k, k);
            }
            return;
        }
#endif
        lineEnds = opens = closes = anchors = 0;
        // The last window may be cut short; bits past the end of the data stay 0.
        const std::size_t end = std::min(m_base + kWindow, m_size);
        for (std::size_t i = m_base; i < end; ++i) {
            const Unit u = m_data[i];
            const std::uint64_t bit = std::uint64_t {1} << (i - m_base);
            lineEnds |= endsLine(u) ? bit : 0;
            opens |= u == '[' ? bit : 0;
            closes |= u == ']' ? bit : 0;
            anchors |= m_hasAnchor && u == m_anchor0 && i + 1 < m_size && m_data[i + 1] == m_anchor1 ? bit : 0;
        }
    }

private:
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
            // A matching 16-bit lane is all ones and packs to one byte of ones, so eight lanes
            // give the low eight bits. The zero operand keeps the upper eight clear.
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
        if (m_hasAnchor) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + at + 1));
            anchors |= bits(_mm_and_si128(equal(v, m_anchor0), equal(w, m_anchor1))) << shift;
        }
    }
#endif

    const Unit* m_data;
    std::size_t m_size;
    Unit m_anchor0;
    Unit m_anchor1;
    bool m_hasAnchor;
    std::size_t m_base = 0;
    bool m_valid = false;
};

// Bits from position from (0 to 64) on.
inline std::uint64_t bitsFrom(std::size_t from)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. bitsFrom(62) leaves
    // bits 62 and 63.
    return from >= 64 ? 0 : ~std::uint64_t {0} << from;
}

} // namespace tally::detail
