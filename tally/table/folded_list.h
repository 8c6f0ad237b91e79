#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tally {

// An ordered list of distinct strings where strings that differ only in letter case are the same
// entry. The first spelling met is the one kept. Lookups are hashed, not a walk down the list.
class FoldedList {
public:
    // The index of text, appending it first when no entry matches.
    std::size_t findOrAdd(std::u16string_view text);

    // The index of the entry text matches, if any.
    std::optional<std::size_t> find(std::u16string_view text) const;

    const std::vector<std::u16string>& entries() const noexcept { return m_entries; }

private:
    // The index of the entry met spelt exactly as text, if it is known without folding.
    std::optional<std::size_t> findSpelling(std::u16string_view text) const;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const noexcept
        {
            return std::hash<std::u16string_view> {}(text);
        }
    };
    using Index = std::unordered_map<std::u16string, std::size_t, Hash, std::equal_to<>>;

    // A longer spelling (a long line's name or item, see LongLine) is not copied into
    // m_bySpelling: such a text may be megabytes long. Only an entry's own spelling is then known
    // without folding, through m_longEntries.
    static constexpr std::size_t kLongestIndexedSpelling = 2048;

    std::vector<std::u16string> m_entries;
    Index m_byFolded; // case key -> index
    Index m_bySpelling; // every exact spelling met -> index, which spares folding a name met again
    std::unordered_multimap<std::size_t, std::size_t> m_longEntries; // hash of a long entry -> index
};

} // namespace tally
