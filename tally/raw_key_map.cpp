/*
 * Hashes the keys too long for a slot's head, adds new keys and enlarges the table. findOrAdd()
 * has probe() choose a slot and fills it if it is empty. m_slots and m_rest run in parallel under
 * one index, and their size only doubles from 1024, so it stays the power of two that masking
 * needs.
 */
#include "tally/raw_key_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    std::uint64_t hash;
    std::uint64_t head[2] = {0, 0};
    const std::size_t index = probe(key, length, hash, head);
    Slot& slot = m_slots[index];
    if (slot.value != kEmpty) {
        return {slot.value, false};
    }
    const std::size_t headLength = std::min(length, kInline);
    slot.head[0] = head[0];
    slot.head[1] = head[1];
    slot.length = shortLength(length);
    // value must not be UINT32_MAX, which is kEmpty: the slot would still count as free.
    slot.value = value;
    // The offset is the buffer's size before the append below; a 20-byte key adds 4 bytes there.
    m_rest[index] = {hash, m_keys.size(), length};
    m_keys.append(reinterpret_cast<const char*>(key) + headLength, length - headLength);
    // A sparse table keeps probes short: most lookups hit their first slot.
    if (++m_count * 4 > m_slots.size()) {
        // The 257th key brings this on in a table of 1024 slots, as 257 * 4 = 1028. It moves
        // slots, so index and slot are stale afterwards.
        grow();
    }
    return {value, true};
}

void RawKeyMap::grow()
{
    std::vector<Slot> oldSlots(m_slots.size() * 2);
    std::vector<SlotRest> oldRest(m_rest.size() * 2);
    oldSlots.swap(m_slots);
    oldRest.swap(m_rest);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t k = 0; k < oldSlots.size(); ++k) {
        if (oldSlots[k].value == kEmpty) {
            continue;
        }
        // Stored keys are all different, so the first free slot will do, without comparing keys.
        std::size_t i = oldRest[k].hash & mask;
        while (m_slots[i].value != kEmpty) {
            i = (i + 1) & mask;
        }
        m_slots[i] = oldSlots[k];
        m_rest[i] = oldRest[k];
    }
}

} // namespace tally::detail
