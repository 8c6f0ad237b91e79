#pragma once

// The names a search reads (phrase_search_pass.h): only the line that sets the name in effect at a
// donation or at the block's end, found by looking back from it. The sink numbers them for the
// whole log (SharedNames) rather than for the block. Included by block_pass.h.

#include "tally/fast/pass/block_pass.h"

namespace tally::detail {

// Makes current the name of the last line before pos that sets one, looking no further back than
// the line after the last donation line handled (whose name, if none is found, stays in effect).
template <class Codec> void BlockPass<Codec>::nameBefore(std::size_t pos)
{
    while (pos > m_search.nameFloor) {
        const std::size_t open = findLast(m_search.nameFloor, pos, '[');
        if (open == npos) {
            return;
        }
        const std::size_t begin = lineBegin(open);
        const std::size_t end = lineEnd(open);
        if (bracketLine(bracketEvents(begin, end), begin, end)) {
            return;
        }
        pos = begin;
    }
}

// Applies the brackets of the line [begin, end), which holds no donation: true when they set the
// name.
template <class Codec> bool BlockPass<Codec>::bracketLine(const LineEvents& line, std::size_t begin, std::size_t end)
{
    if (!line.ambiguous) {
        if (line.open == npos || (line.closeAfter == npos && !line.closeBefore)) {
            return false;
        }
        const std::size_t nameBegin = line.open + 1;
        if (m_sink.rawName(nameBegin, line.closeAfter == npos ? nameBegin : line.closeAfter)) {
            return true;
        }
    }
    m_line.clear();
    m_codec.decode(m_data, begin, end, end < m_size ? m_data[end] : -1, m_line);
    const BracketStep bracket = bracketStep(m_line);
    if (bracket.applied) {
        m_sink.decodedName(bracket.name);
    }
    return bracket.applied;
}

} // namespace tally::detail
