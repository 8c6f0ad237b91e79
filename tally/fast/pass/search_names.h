#pragma once

// The names a search reads (phrase_search_pass.h): only the line that sets the name in effect at a
// donation or at the block's end, found by looking back from it, and numbered for the whole log
// (SharedNames) rather than for the block. Included by block_pass.h.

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
        if (const std::optional<std::uint32_t> name
            = rawName(nameBegin, line.closeAfter == npos ? nameBegin : line.closeAfter)) {
            m_current = name;
            return true;
        }
    }
    m_line.clear();
    m_codec.decode(m_data, begin, end, end < m_size ? m_data[end] : -1, m_line);
    const BracketStep bracket = bracketStep(m_line);
    if (bracket.applied) {
        m_current = decodedName(bracket.name);
    }
    return bracket.applied;
}

// The log's number of the name between a "[" at begin - 1 and a "]" at end, found by its bytes
// among the names the worker knows. kNoNumber when that "]" turns out to be the second byte of a
// character, so the bytes are no guide. (A number, not an optional: returning one went through
// memory, in two stores and a wider load that the processor could not forward, on every
// donation line.)
template <class Codec> std::uint32_t BlockPass<Codec>::searchName(std::size_t begin, std::size_t end)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    std::uint32_t number;
    if (const std::optional<std::uint32_t> known = findRaw(m_workspace.sharedNameIds, key, length)) {
        number = *known;
    } else {
        if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
            return kNoNumber;
        }
        number = learnSharedName(
            false, key, length, [&](std::u16string& spelling) { m_codec.decode(m_data, begin, end, ']', spelling); });
    }
    m_result.lastName = number;
    return number;
}

// The log's number of a name read the slow way, by its UTF-16.
template <class Codec> std::uint32_t BlockPass<Codec>::searchDecodedName(std::u16string_view name)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(name.data());
    const std::size_t length = name.size() * sizeof(char16_t);
    std::optional<std::uint32_t> known = m_workspace.sharedDecodedIds.find(key, length);
    if (!known) {
        known = learnSharedName(true, key, length, [&](std::u16string& spelling) { spelling.assign(name); });
    }
    m_result.lastName = known;
    return *known;
}

// Asks the log's names for the number of a name this worker has not met, and keeps it.
template <class Codec>
template <class Spell>
std::uint32_t BlockPass<Codec>::learnSharedName(
    bool decoded, const std::uint8_t* key, std::size_t length, Spell&& spell)
{
    const auto [number, spelling] = m_workspace.sharedNames->findOrAdd(decoded, key, length, spell);
    RawKeyMap& known = decoded ? m_workspace.sharedDecodedIds : m_workspace.sharedNameIds;
    // A log of very many names: the worker forgets those it knows rather than keep them all.
    constexpr std::size_t kMostKnownNames = 1 << 16;
    if (known.size() > kMostKnownNames) {
        known.clear();
    }
    known.findOrAdd(key, length, number);
    std::vector<const std::u16string*>& spellings = m_workspace.sharedSpellings;
    if (spellings.size() <= number) {
        spellings.resize(number + 1, nullptr);
    }
    spellings[number] = spelling;
    return number;
}

} // namespace tally::detail
