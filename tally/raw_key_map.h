#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tally::detail {

// A hash map from short byte strings to numbers, for the per-line name lookups of the fast path:
// open addressing, keys kept together in one buffer, no allocation per lookup.
class RawKeyMap {
public:
    // The number stored for key, or value after storing it; second tells whether it was added.
    std::pair<std::uint32_t, bool> findOrAdd(const std::uint8_t* key, std::size_t length, std::uint32_t value);

    // The number stored for key, or nullopt.
    std::optional<std::uint32_t> find(const std::uint8_t* key, std::size_t length) const
    {
        std::uint64_t hash;
        std::uint64_t head[2] = {0, 0};
        const Slot& slot = m_slots[probe(key, length, hash, head)];
        if (slot.value == kEmpty) {
            return std::nullopt;
        }
        return slot.value;
    }

private:
    // The first bytes of the key sit in the slot itself, so most lookups never leave it.
    static constexpr std::size_t kInline = 16;
    // Slots are small, so that a table of thousands of names stays in the cache; what long keys
    // and growing need sits beside them.
    struct Slot {
        std::uint64_t head[2] {}; // zero-padded
        std::uint32_t length = 0; // the key's length, or UINT32_MAX for one of that many bytes or more
        std::uint32_t value = kEmpty;
    };
    struct SlotRest {
        std::uint64_t hash = 0;
        std::size_t offset = 0; // of the bytes after the head, in m_keys
        std::size_t length = 0;
    };
    static std::uint32_t shortLength(std::size_t length)
    {
        return static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX));
    }
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static std::uint64_t mix(std::uint64_t word)
    {
        word *= 0x9E3779B97F4A7C15ull;
        return word ^ (word >> 29);
    }

    static std::uint64_t load8(const std::uint8_t* p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }

    static std::uint32_t load4(const std::uint8_t* p)
    {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    }

    // The first bytes of a key, zero-padded. Names are short: two overlapping loads instead of a
    // copy of variable length.
    static void loadHead(const std::uint8_t* key, std::size_t length, std::uint64_t head[2])
    {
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
        // An empty key (a donation line without quotes) may have no bytes at all, and memcpy from
        // a null pointer is undefined even for nothing.
        if (length != 0) {
            std::memcpy(head, key, length);
        }
    }

    static std::uint64_t hashOf(const std::uint8_t* key, std::size_t length);
    void grow();

    // The slot holding key, or the empty slot where it would go.
    std::size_t probe(const std::uint8_t* key, std::size_t length, std::uint64_t& hash, std::uint64_t head[2]) const
    {
        loadHead(key, std::min(length, kInline), head);
        hash = length <= kInline ? mix(head[0] ^ mix(head[1] ^ length)) : hashOf(key, length);
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t length32 = shortLength(length);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == kEmpty
                || (slot.head[0] == head[0] && slot.head[1] == head[1] && slot.length == length32
                    && (length <= kInline
                        || (m_rest[i].length == length
                            && std::memcmp(m_keys.data() + m_rest[i].offset, key + kInline, length - kInline) == 0)))) {
                return i;
            }
        }
    }

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    std::vector<SlotRest> m_rest = std::vector<SlotRest>(1024);
    std::size_t m_count = 0;
    std::string m_keys;
};

} // namespace tally::detail
