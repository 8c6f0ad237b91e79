#pragma once

#include "tally/codecs/legacy_table.h"
#include "tally/fast/scan/kernel.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tally::detail {

// The bytes of a 64-byte window that are second bytes of characters, for a code page where a lead
// byte takes whatever follows it: in a run of lead bytes they pair up from its start, so every
// second one, and the byte after a run of odd length, is a second byte. leads holds a bit per lead
// byte; takenAtStart says whether the window's first byte is taken by the last lead byte of the
// window before, and on return whether the next window's first byte is. Found with carries
// through the runs rather than a loop over them: adding a run's start to the run carries a bit
// out past its end, and which bits of the sum are even tells the parity.
inline std::uint64_t secondBytes(std::uint64_t leads, std::uint64_t& takenAtStart)
{
    constexpr std::uint64_t kEvenBits = 0x5555555555555555;
    leads &= ~takenAtStart; // a lead byte taken as a second byte starts no run
    const std::uint64_t afterLead = leads << 1 | takenAtStart;
    const std::uint64_t oddStarts = leads & ~kEvenBits & ~afterLead;
    const std::uint64_t sum = oddStarts + leads;
    takenAtStart = sum < leads ? 1 : 0; // a run starting on an odd bit reached past the window
    const std::uint64_t evenStartRuns = sum << 1;
    return (kEvenBits ^ evenStartRuns) & afterLead;
}

// Those of the separators at candidates (a bit per byte from base) that the lead byte before each
// takes: the run of lead bytes before each is odd, so only which lead byte takes which separator
// is left.
inline std::uint64_t takenSeparators(
    const LegacyTable& table, const std::uint8_t* data, std::size_t base, std::uint64_t candidates)
{
    std::uint64_t swallowed = 0;
    for (; candidates; candidates &= candidates - 1) {
        const std::size_t p = base + static_cast<std::size_t>(std::countr_zero(candidates));
        if (table.takesSeparator(data[p - 1], data[p])) {
            swallowed |= candidates & (0 - candidates);
        }
    }
    return swallowed;
}

// Finds the separators that lead bytes swallow (see LegacyTable), a window of 64 bytes at a time,
// each window right after the one before, from a character boundary.
class SwallowedSeparators {
public:
    static constexpr std::size_t kWindow = 64;

    explicit SwallowedSeparators(const LegacyTable& table)
        : m_table(table)
    {
    }

    // Starts again at a character boundary: the next window given to at() begins with one.
    void restart() { m_takenAtStart = 0; }

    // The swallowed separators of window [base, base + 64) of data[0, size), one bit per byte.
    // base is a character boundary after restart(), else the previous call's base + 64.
    std::uint64_t at(const std::uint8_t* data, std::size_t size, std::size_t base)
    {
        std::uint64_t separators = 0;
        std::uint64_t leads = 0;
        masks(data, size, base, separators, leads);
        return taken(data, base, secondBytes(leads, m_takenAtStart) & separators);
    }

    // The same for the separators the caller has found already, a bit per byte of the window:
    // only the lead bytes are looked for here. Windows follow on as for at().
    std::uint64_t among(const std::uint8_t* data, std::size_t size, std::size_t base, std::uint64_t separators)
    {
        return taken(data, base, secondBytes(leadMask(data, size, base), m_takenAtStart) & separators);
    }

    // The same where the caller has found the window's lead bytes too (leads, a bit per byte).
    std::uint64_t amongWithLeads(
        const std::uint8_t* data, std::size_t base, std::uint64_t separators, std::uint64_t leads)
    {
        return taken(data, base, secondBytes(leads, m_takenAtStart) & separators);
    }

private:
    std::uint64_t taken(const std::uint8_t* data, std::size_t base, std::uint64_t candidates) const
    {
        return takenSeparators(m_table, data, base, candidates);
    }

    std::uint64_t leadMask(const std::uint8_t* data, std::size_t size, std::size_t base) const
    {
        std::uint64_t leads = 0;
#ifdef DONATION_TALLY_SSE2
        if (m_kernel != Kernel::Plain && base + kWindow <= size && m_table.leadLow() <= m_table.leadHigh()) {
            // b in [low, high] exactly when b - low (wrapping) is at most high - low.
            const __m128i low = _mm_set1_epi8(static_cast<char>(m_table.leadLow()));
            const __m128i span = _mm_set1_epi8(static_cast<char>(m_table.leadHigh() - m_table.leadLow()));
            for (std::size_t k = 0; k < kWindow; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + k));
                const __m128i shifted = _mm_sub_epi8(v, low);
                const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted);
                leads |= std::uint64_t { static_cast<std::uint32_t>(_mm_movemask_epi8(inRange)) } << k;
            }
            return leads;
        }
#endif
        const std::size_t end = base + kWindow < size ? base + kWindow : size;
        for (std::size_t i = base; i < end; ++i) {
            leads |= m_table.isLead(data[i]) ? std::uint64_t { 1 } << (i - base) : 0;
        }
        return leads;
    }

    void masks(const std::uint8_t* data, std::size_t size, std::size_t base, std::uint64_t& separators,
        std::uint64_t& leads) const
    {
#ifdef DONATION_TALLY_SSE2
        if (m_kernel != Kernel::Plain && base + kWindow <= size && m_table.leadLow() <= m_table.leadHigh()) {
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i space = _mm_set1_epi8(' ');
            const __m128i apostrophe = _mm_set1_epi8('\'');
            // b in [low, high] exactly when b - low (wrapping) is at most high - low.
            const __m128i low = _mm_set1_epi8(static_cast<char>(m_table.leadLow()));
            const __m128i span = _mm_set1_epi8(static_cast<char>(m_table.leadHigh() - m_table.leadLow()));
            for (std::size_t k = 0; k < kWindow; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base + k));
                const __m128i seps = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                    _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, apostrophe)));
                const __m128i shifted = _mm_sub_epi8(v, low);
                const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(shifted, span), shifted);
                separators |= std::uint64_t { static_cast<std::uint32_t>(_mm_movemask_epi8(seps)) } << k;
                leads |= std::uint64_t { static_cast<std::uint32_t>(_mm_movemask_epi8(inRange)) } << k;
            }
            return;
        }
#endif
        const std::size_t end = base + kWindow < size ? base + kWindow : size;
        for (std::size_t i = base; i < end; ++i) {
            const std::uint8_t b = data[i];
            const std::uint64_t bit = std::uint64_t { 1 } << (i - base);
            separators |= b == '\n' || b == '\r' || b == ' ' || b == '\'' ? bit : 0;
            leads |= m_table.isLead(b) ? bit : 0;
        }
    }

    const LegacyTable& m_table;
    Kernel m_kernel = activeKernel();
    std::uint64_t m_takenAtStart = 0;
};

} // namespace tally::detail
