#pragma once

#include <cstddef>
#include <cstdint>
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
    std::optional<std::uint32_t> find(const std::uint8_t* key, std::size_t length) const;

private:
    // The first bytes of the key sit in the slot itself, so most lookups never leave it.
    static constexpr std::size_t kInline = 16;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t head[2] {}; // zero-padded
        std::size_t offset = 0;
        std::size_t length = 0;
        std::uint32_t value = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static std::uint64_t mix(std::uint64_t word);
    static void loadHead(const std::uint8_t* key, std::size_t length, std::uint64_t head[2]);
    static std::uint64_t hashOf(const std::uint8_t* key, std::size_t length);
    void grow();
    // The slot holding key, or the empty slot where it would go.
    std::size_t probe(const std::uint8_t* key, std::size_t length, std::uint64_t& hash, std::uint64_t head[2]) const;

    std::vector<Slot> m_slots = std::vector<Slot>(1024);
    std::size_t m_count = 0;
    std::string m_keys;
};

} // namespace tally::detail
