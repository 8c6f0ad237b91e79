#include "tally/raw_key_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tally::detail {

namespace {

std::uint64_t load8(const std::uint8_t* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint32_t load4(const std::uint8_t* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

} // namespace

void RawKeyMap::loadHead(const std::uint8_t* key, std::size_t length, std::uint64_t head[2])
{
    // Names are short: two overlapping loads instead of a copy of variable length.
    if constexpr (std::endian::native == std::endian::little) {
        if (length >= 8) {
            head[0] = load8(key);
            head[1] = length == 8 ? 0 : load8(key + length - 8) >> (8 * (16 - length));
            return;
        }
        if (length >= 4) {
            const std::uint64_t low = load4(key);
            const std::uint64_t high = load4(key + length - 4);
            head[0] = low | (high << (8 * (length - 4)));
            return;
        }
    }
    std::memcpy(head, key, length);
}

std::uint64_t RawKeyMap::mix(std::uint64_t word)
{
    word *= 0x9E3779B97F4A7C15ull;
    return word ^ (word >> 29);
}

std::uint64_t RawKeyMap::hashOf(const std::uint8_t* key, std::size_t length)
{
    // Eight bytes at a time, each word mixed by a multiply; names are a few words long.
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

std::size_t RawKeyMap::probe(const std::uint8_t* key, std::size_t length, std::uint64_t& hash, std::uint64_t head[2]) const
{
    loadHead(key, std::min(length, kInline), head);
    hash = length <= kInline ? mix(head[0] ^ mix(head[1] ^ length)) : hashOf(key, length);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.value == kEmpty
            || (slot.hash == hash && slot.length == length && slot.head[0] == head[0] && slot.head[1] == head[1]
                && (length <= kInline
                    || std::memcmp(m_keys.data() + slot.offset, key + kInline, length - kInline) == 0))) {
            return i;
        }
    }
}

std::optional<std::uint32_t> RawKeyMap::find(const std::uint8_t* key, std::size_t length) const
{
    std::uint64_t hash;
    std::uint64_t head[2] = {0, 0};
    const Slot& slot = m_slots[probe(key, length, hash, head)];
    if (slot.value == kEmpty) {
        return std::nullopt;
    }
    return slot.value;
}

std::pair<std::uint32_t, bool> RawKeyMap::findOrAdd(const std::uint8_t* key, std::size_t length, std::uint32_t value)
{
    std::uint64_t hash;
    std::uint64_t head[2] = {0, 0};
    Slot& slot = m_slots[probe(key, length, hash, head)];
    if (slot.value != kEmpty) {
        return {slot.value, false};
    }
    const std::size_t headLength = std::min(length, kInline);
    slot.hash = hash;
    slot.head[0] = head[0];
    slot.head[1] = head[1];
    slot.offset = m_keys.size();
    slot.length = length;
    slot.value = value;
    m_keys.append(reinterpret_cast<const char*>(key) + headLength, length - headLength);
    if (++m_count * 2 > m_slots.size()) {
        grow();
    }
    return {value, true};
}

void RawKeyMap::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.value == kEmpty) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (m_slots[i].value != kEmpty) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }
}

} // namespace tally::detail
