#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally {
namespace detail {

// Totals by cell key (name << 32 | item): open addressing, as a block credits many donations and
// a node per cell would cost an allocation each.
class CellTotals {
public:
    void add(std::uint64_t key, std::int64_t amount)
    {
        Slot* slot = &m_slots[index(key)];
        while (slot->key != key && slot->key != kEmpty) {
            slot = &m_slots[(static_cast<std::size_t>(slot - m_slots.data()) + 1) & (m_slots.size() - 1)];
        }
        if (slot->key == kEmpty) {
            *slot = { key, 0 };
            if (++m_count * 2 > m_slots.size()) {
                grow();
                slot = &m_slots[find(key)];
            }
        }
        slot->total += amount;
    }

    // The total of key; 0 for a key never added to.
    std::int64_t get(std::uint64_t key) const
    {
        for (std::size_t i = index(key);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].key == key) {
                return m_slots[i].total;
            }
            if (m_slots[i].key == kEmpty) {
                return 0;
            }
        }
    }

    template <class Visit> void forEach(Visit&& visit) const
    {
        for (const Slot& slot : m_slots) {
            if (slot.key != kEmpty) {
                visit(slot.key, slot.total);
            }
        }
    }

    // Empties the totals and keeps the room, for the next block of a worker.
    void clear()
    {
        if (m_count != 0) {
            std::fill(m_slots.begin(), m_slots.end(), Slot {});
            m_count = 0;
        }
    }

private:
    // No cell has this key: its item would be number 2^32 - 1, and every item takes a donation
    // line of its own. Sixteen bytes a slot, four to a cache line.
    static constexpr std::uint64_t kEmpty = UINT64_MAX;

    struct Slot {
        std::uint64_t key = kEmpty;
        std::int64_t total = 0;
    };

    std::size_t index(std::uint64_t key) const
    {
        key *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(key ^ (key >> 32)) & (m_slots.size() - 1);
    }

    std::size_t find(std::uint64_t key) const
    {
        std::size_t i = index(key);
        while (m_slots[i].key != key) {
            i = (i + 1) & (m_slots.size() - 1);
        }
        return i;
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.key != kEmpty) {
                std::size_t i = index(slot.key);
                while (m_slots[i].key != kEmpty) {
                    i = (i + 1) & (m_slots.size() - 1);
                }
                m_slots[i] = slot;
            }
        }
    }

    std::vector<Slot> m_slots = std::vector<Slot>(256);
    std::size_t m_count = 0;
};

// A block's credits as they come, one entry per donation: no lookup at all while a block is
// tallied. Most donations of a block fall in a cell of their own (a block holds about a thousand of
// them, among thousands of names), so summing them by cell there would save the merge little and
// cost a probe of a table larger than the first-level cache on every donation.
class CellCredits {
public:
    // Inlined where a donation is read, with the room made apart: a call of the vector's own
    // append there cost one in every hundred instructions of a short-line log.
    [[gnu::always_inline]] void add(std::uint64_t key, std::int64_t amount)
    {
        if (m_count == m_credits.size()) [[unlikely]] {
            grow();
        }
        m_credits[m_count++] = { key, amount };
    }

    // Calls visit(key, amount) for every credit, in the order added; a key may come more than once.
    template <class Visit> void forEach(Visit&& visit) const
    {
        for (std::size_t k = 0; k < m_count; ++k) {
            visit(m_credits[k].key, m_credits[k].amount);
        }
    }

    // Empties the credits and keeps the room, for the next block of a worker.
    void clear() { m_count = 0; }

private:
    struct Credit {
        std::uint64_t key;
        std::int64_t amount;
    };

    [[gnu::noinline]] void grow() { m_credits.resize(std::max<std::size_t>(1024, 2 * m_credits.size())); }

    std::vector<Credit> m_credits; // its first m_count in use
    std::size_t m_count = 0;
};

} // namespace detail
} // namespace tally
