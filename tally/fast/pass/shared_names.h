#pragma once

#include "tally/fast/pass/raw_key_map.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tally::detail {

// The names a search-first tally meets, numbered once for the whole log and shared by its workers.
// A block then gives its donations these numbers rather than a list of its own names: neither the
// block copies a name it meets again, nor the merge looks each one up again, block after block.
// A worker asks here only for a name it has not met before (see PassWorkspace::sharedNameIds).
class SharedNames {
public:
    // The number of the name whose bytes are key, and its spelling, which stays where it is for
    // the object's life. decoded: key is the name's UTF-16, not its bytes as they stand in the
    // log. spell(std::u16string&) writes the spelling of a name met for the first time.
    template <class Spell>
    std::pair<std::uint32_t, const std::u16string*> findOrAdd(
        bool decoded, const std::uint8_t* key, std::size_t length, Spell&& spell)
    {
        const std::lock_guard lock(m_mutex);
        if (decoded && length > kLongKeyBytes) {
            return findOrAddLong({ reinterpret_cast<const char16_t*>(key), length / sizeof(char16_t) }, spell);
        }
        RawKeyMap& numbers = decoded ? m_decoded : m_raw;
        const auto [number, added] = numbers.findOrAdd(key, length, static_cast<std::uint32_t>(m_spellings.size()));
        if (added) {
            m_spellings.emplace_back();
            spell(m_spellings.back());
        }
        return { number, &m_spellings[number] };
    }

    // The spelling of a number findOrAdd gave.
    const std::u16string& spelling(std::uint32_t number) const
    {
        const std::lock_guard lock(m_mutex);
        return m_spellings[number];
    }

private:
    // A decoded name longer than this (a long line's, see LongLine) is not copied into m_decoded:
    // its spelling is its key, and the name may be most of a line of megabytes.
    static constexpr std::size_t kLongKeyBytes = 4096;

    template <class Spell>
    std::pair<std::uint32_t, const std::u16string*> findOrAddLong(std::u16string_view name, Spell& spell)
    {
        const std::size_t hash = std::hash<std::u16string_view> {}(name);
        const auto [first, last] = m_longDecoded.equal_range(hash);
        for (auto found = first; found != last; ++found) {
            if (m_spellings[found->second] == name) {
                return { found->second, &m_spellings[found->second] };
            }
        }
        const auto number = static_cast<std::uint32_t>(m_spellings.size());
        m_spellings.emplace_back();
        // spell may take the text that name views: name is not looked at after it.
        spell(m_spellings.back());
        m_longDecoded.emplace(hash, number);
        return { number, &m_spellings.back() };
    }

    mutable std::mutex m_mutex;
    RawKeyMap m_raw;
    RawKeyMap m_decoded;
    std::unordered_multimap<std::size_t, std::uint32_t> m_longDecoded; // hash of a long decoded name -> number
    std::deque<std::u16string> m_spellings; // a deque, so that a spelling never moves
};

} // namespace tally::detail
