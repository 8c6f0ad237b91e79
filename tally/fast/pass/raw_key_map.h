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

// A hash map from short byte strings to numbers, for the per-line name lookups of the fast path.
// A slot of the table that is probed holds a key's first 16 bytes, its length and its number, so
// that a lookup of a short key touches one cache line: a log streams its bytes through the cache
// between two lookups of a name, and a slot that pointed to an entry elsewhere missed twice.
// Longer keys keep their other bytes together in the order added. No allocation per lookup.
class RawKeyMap {
public:
    // The number stored for key, or value after storing it; second tells whether it was added.
    std::pair<std::uint32_t, bool> findOrAdd(const std::uint8_t* key, std::size_t length, std::uint32_t value);

    // How many keys it holds.
    std::size_t size() const { return m_entries.size(); }

    // Forgets every key and keeps the room, for the next block of a worker.
    void clear()
    {
        if (!m_entries.empty()) {
            std::fill(m_slots.begin(), m_slots.end(), Slot {});
            m_entries.clear();
            m_keys.clear();
        }
    }

    // The number stored for key, or nullopt. Inlined into the line loop, whose registers a call
    // would spill, once for each bracketed line.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::optional<std::uint32_t>
    find(const std::uint8_t* key, std::size_t length) const
    {
        Probe probe = prepare(key, length);
        const std::size_t slot = locate(key, length, probe);
        if (m_slots[slot].tag == 0) {
            return std::nullopt;
        }
        return m_slots[slot].value;
    }

    // As find, for a key that may be read 16 bytes on from its start however short it is: the
    // bytes past its end are masked off rather than copied one by one.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::optional<std::uint32_t>
    findPadded(const std::uint8_t* key, std::size_t length) const
    {
        if (std::endian::native != std::endian::little || length > kInline) {
            return find(key, length);
        }
        Probe probe;
        const std::size_t low = std::min<std::size_t>(length, 8);
        probe.head[0] = load8(key) & lowBytes(low);
        probe.head[1] = load8(key + 8) & lowBytes(length - low);
        probe.hash = mix(probe.head[0] ^ mix(probe.head[1] ^ length));
        probe.tag = static_cast<std::uint32_t>(probe.hash >> 32) | 1;
        const std::size_t slot = locate(key, length, probe);
        if (m_slots[slot].tag == 0) {
            return std::nullopt;
        }
        return m_slots[slot].value;
    }

private:
    static constexpr std::size_t kInline = 16;

    // A mask of the low n bytes of a word, n from 0 to 8.
    static std::uint64_t lowBytes(std::size_t n)
    {
        return n >= 8 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (8 * n)) - 1;
    }

    struct alignas(32) Slot {
        std::uint64_t head[2] {}; // the first bytes of the key, zero-padded
        std::uint32_t tag = 0; // high bits of the hash, never 0 in a used slot
        std::uint32_t value = 0;
        std::uint32_t length = 0; // the key's, cut to 32 bits: a longer key's entry has it whole
        std::uint32_t entry = 0;
    };
    struct Entry {
        std::uint64_t hash = 0;
        std::size_t length = 0;
        std::size_t offset = 0; // of the bytes after the head, in m_keys
    };
    struct Probe {
        std::uint64_t hash = 0;
        std::uint64_t head[2] {};
        std::uint32_t tag = 0;
    };

    // Spreads every bit of word over the low bits, which pick the slot: names often share their
    // first bytes and differ only in the last (a number after the name), and with a plain multiply
    // those would crowd into runs of neighbouring slots.
    static std::uint64_t mix(std::uint64_t word)
    {
        constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
#if defined(__SIZEOF_INT128__)
        __extension__ typedef unsigned __int128 Wide;
        const Wide product = static_cast<Wide>(word) * kMultiplier;
        return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#else
        word *= kMultiplier;
        return word ^ (word >> 29) ^ (word >> 47);
#endif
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
        if (length > 0) {
            std::memcpy(head, key, length);
        }
    }

    static std::uint64_t hashOf(const std::uint8_t* key, std::size_t length);

#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    static Probe
    prepare(const std::uint8_t* key, std::size_t length)
    {
        Probe probe;
        loadHead(key, std::min(length, kInline), probe.head);
        probe.hash = length <= kInline ? mix(probe.head[0] ^ mix(probe.head[1] ^ length)) : hashOf(key, length);
        probe.tag = static_cast<std::uint32_t>(probe.hash >> 32) | 1;
        return probe;
    }

    // The slot holding key, or the empty slot where it would go.
#if defined(__GNUC__)
    [[gnu::always_inline]]
#endif
    std::size_t
    locate(const std::uint8_t* key, std::size_t length, const Probe& probe) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = probe.hash & mask;; i = (i + 1) & mask) {
            const Slot slot = m_slots[i];
            if (slot.tag == 0) {
                return i;
            }
            if (slot.tag == probe.tag && slot.head[0] == probe.head[0] && slot.head[1] == probe.head[1]
                && slot.length == static_cast<std::uint32_t>(length)
                && (length <= kInline || tailEquals(slot, key, length))) {
                return i;
            }
        }
    }

    bool tailEquals(const Slot& slot, const std::uint8_t* key, std::size_t length) const
    {
        const Entry& entry = m_entries[slot.entry];
        return entry.length == length
            && std::memcmp(m_keys.data() + entry.offset, key + kInline, length - kInline) == 0;
    }

    void grow();

    // Small at first: a small log's run pays for every page of the maps it makes.
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    std::vector<Entry> m_entries;
    std::string m_keys;
};

} // namespace tally::detail
