#pragma once

// The names a search reads (phrase_search_pass.h): only the line that sets the name in effect at a
// donation or at the block's end, found by looking back from it. The sink numbers them for the
// whole log (SharedNames) rather than for the block. Included by line_finder.h.

#include "tally/fast/pass/line_finder.h"

namespace tally::detail {

// Makes current the name of the last line before pos that sets one, looking no further back than
// the line after the last donation line handled (whose name, if none is found, stays in effect).
template <class Codec> void LineFinder<Codec>::nameBefore(std::size_t pos)
{
    while (pos > m_search.nameFloor) {
        const std::size_t open = findLast(m_search.nameFloor, pos, '[');
        if (open == npos) {
            return;
        }
        const std::size_t begin = lineBegin(open);
        const std::size_t end = lineEnd(open);
        if (m_rules.nameLine(bracketEvents(begin, end), begin, end)) {
            return;
        }
        pos = begin;
    }
}

} // namespace tally::detail
