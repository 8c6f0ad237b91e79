#pragma once

// Legacy tables of converters this platform does not have, for tests: the fast path reads a log
// as its platform's converter decodes it, so a test on one platform shows what the other's does.

#include "tally/codecs/codepage.h"
#include "tally/codecs/legacy_table.h"

#include <memory>

namespace tally::detail {

struct LegacyTableTesting {
    // The table as a converter that takes any byte but NUL after a lead byte would make it
    // (Windows' does), each pair it did not take read as the lead byte alone: its lead bytes
    // swallow separators.
    static std::shared_ptr<const LegacyTable> takingAnyByteAfterLead(const LegacyTable& table);

    // LegacyTable::forCodepage() gives table for codepage from now on (nullptr: learns it again).
    static void replace(const Codepage& codepage, std::shared_ptr<const LegacyTable> table);
};

} // namespace tally::detail
