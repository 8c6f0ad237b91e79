/*
 * Adds keys to an open-addressing table with linear probing, and hashes keys longer than a slot's
 * head. An insertion fills slot, entry and tail bytes together, because comparing a long key goes
 * from one to the next; growth moves only slots.
 */
#include "tally/fast/pass/raw_key_map.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tally::detail {

std::uint64_t RawKeyMap::hashOf(const std::uint8_t* key, std::size_t length)
{
    // Eight bytes at a time, each word mixed by a multiply.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = length * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, key + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    // The last 1 to 7 bytes, zero-padded; the length in the seed tells the padding from real
    // zeros.
    if (i < length) {
        std::uint64_t word = 0;
        std::memcpy(&word, key + i, length - i);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    return hash ^ (hash >> 32);
}

std::pair<std::uint32_t, bool> RawKeyMap::findOrAdd(const std::uint8_t* key, std::size_t length, std::uint32_t value)
{
    const Probe probe = prepare(key, length);
    const std::size_t index = locate(key, length, probe);
    if (m_slots[index].tag != 0) {
        return { m_slots[index].value, false };
    }
    const std::size_t headLength = std::min(length, kInline);
    // The entry's index is the count before the push below, so the slot is written first.
    m_slots[index] = { { probe.head[0], probe.head[1] }, probe.tag, value, static_cast<std::uint32_t>(length),
        static_cast<std::uint32_t>(m_entries.size()) };
    m_entries.push_back({ probe.hash, length, m_keys.size() });
    m_keys.append(reinterpret_cast<const char*>(key) + headLength, length - headLength);
    // A table at most half full keeps probes short: most lookups hit their first slot.
    if (m_entries.size() * 2 > m_slots.size()) {
        grow();
    }
    return { value, true };
}

void RawKeyMap::grow()
{
    const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(m_slots.size() * 2));
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.tag == 0) {
            continue;
        }
        // The tag lacks the hash's low bits, so the start comes from the entry. The keys are
        // already distinct: the first empty slot will do.
        std::size_t i = m_entries[slot.entry].hash & mask;
        while (m_slots[i].tag != 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }
}

} // namespace tally::detail
