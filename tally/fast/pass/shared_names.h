#pragma once

#include "tally/fast/pass/raw_key_map.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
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
    mutable std::mutex m_mutex;
    RawKeyMap m_raw;
    RawKeyMap m_decoded;
    std::deque<std::u16string> m_spellings; // a deque, so that a spelling never moves
};

} // namespace tally::detail
