/*
 * Derives a more permissive legacy table from a copy, leaving the given one unchanged, and can
 * register a table for a code page.
 */
#include "tally/testing/legacy_tables.h"

#include <cstddef>
#include <utility>

namespace tally::detail {

std::shared_ptr<const LegacyTable> LegacyTableTesting::takingAnyByteAfterLead(const LegacyTable& table)
{
    auto taking = std::make_shared<LegacyTable>(table);
    for (int b = 0x80; b < 0x100; ++b) {
        if (!taking->m_isLead[b]) {
            continue;
        }
        for (int next = 1; next < 0x100; ++next) {
            // Each lead byte owns 256 entries: 0x81 followed by 0x41 lands at 1 * 256 + 65 = 321.
            const std::size_t index = static_cast<std::size_t>(b - 0x80) * 256 + static_cast<std::size_t>(next);
            // Pairs already taken keep their units; NUL is never reached, as next starts at 1.
            if (!taking->m_takesPair[index]) {
                taking->m_takesPair[index] = true;
                taking->m_units[index] = taking->m_atEnd[b - 0x80];
                taking->m_takesSeparator[index] = LegacyTable::isSeparator(next);
            }
        }
    }
    taking->m_leadsPairUp = true;
    taking->noteLeadRange();
    return taking;
}

void LegacyTableTesting::replace(const Codepage& codepage, std::shared_ptr<const LegacyTable> table)
{
    LegacyTable::remember(codepage, std::move(table));
}

} // namespace tally::detail
