#pragma once

// The names and items a pass over a block meets, numbered for the block's result: names looked up
// by their bytes where they can be, decoded once per spelling; items decoded once per block.
// Included by block_pass.h.

#include "tally/fast/pass/block_pass.h"

namespace tally::detail {

// The name between a "[" at begin - 1 and a "]" at end, looked up by its bytes. nullopt when
// that "]" turns out to be the second byte of a character, so the bytes are no guide.
template <class Codec> inline std::optional<std::uint32_t> BlockPass<Codec>::rawName(std::size_t begin, std::size_t end)
{
    if (m_searching) {
        const std::uint32_t number = searchName(begin, end);
        return number == kNoNumber ? std::nullopt : std::optional<std::uint32_t>(number);
    }
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    std::optional<std::uint32_t> number = findRaw(m_rawNames, key, length);
    if (!number) {
        // Whether the "]" stands on its own depends on these bytes only: check once per name.
        if (!m_codec.bracketTextIsWhole(m_data, begin, end)) {
            return std::nullopt;
        }
        number = m_rawNames.findOrAdd(key, length, newNumber()).first;
        const auto [known, added]
            = m_knownNames.findOrAdd(key, length, static_cast<std::uint32_t>(m_knownSpellings.size()));
        if (added) {
            m_knownSpellings.emplace_back();
            m_codec.decode(m_data, begin, end, ']', m_knownSpellings.back());
        }
        addName(m_knownSpellings[known]);
    }
    m_result.lastName = number;
    return number;
}

template <class Codec> inline std::uint32_t BlockPass<Codec>::decodedName(std::u16string_view name)
{
    if (m_searching) {
        return searchDecodedName(name);
    }
    const auto [number, added] = m_decodedNames.findOrAdd(
        reinterpret_cast<const std::uint8_t*>(name.data()), name.size() * sizeof(char16_t), newNumber());
    if (added) {
        addName(std::u16string(name));
    }
    m_result.lastName = number;
    return number;
}

// The item whose bytes [begin, end) stand before a space, decoded once by the worker rather than
// once a block.
template <class Codec> inline const std::u16string& BlockPass<Codec>::knownItem(std::size_t begin, std::size_t end)
{
    const auto* key = reinterpret_cast<const std::uint8_t*>(m_data + begin);
    const std::size_t length = (end - begin) * sizeof(Unit);
    std::vector<std::u16string>& spellings = m_workspace.knownItemSpellings;
    if (const std::optional<std::uint32_t> known = m_workspace.knownItems.find(key, length)) {
        return spellings[*known];
    }
    // A log of very many items: the worker forgets those it knows rather than keep them all.
    constexpr std::size_t kMostKnownItems = 1 << 12;
    if (spellings.size() >= kMostKnownItems) {
        m_workspace.knownItems.clear();
        spellings.clear();
    }
    m_workspace.knownItems.findOrAdd(key, length, static_cast<std::uint32_t>(spellings.size()));
    spellings.emplace_back();
    m_codec.decode(m_data, begin, end, ' ', spellings.back());
    return spellings.back();
}

template <class Codec> inline std::uint32_t BlockPass<Codec>::itemNumber(std::u16string_view key)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    const std::size_t length = key.size() * sizeof(char16_t);
    if (const std::optional<std::uint32_t> number = m_items.find(bytes, length)) {
        return *number;
    }
    const auto number = static_cast<std::uint32_t>(m_result.items.size());
    m_items.findOrAdd(bytes, length, number);
    m_result.items.emplace_back(key);
    return number;
}

} // namespace tally::detail
