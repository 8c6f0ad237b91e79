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
    // The same, taking text for the entry rather than copying it: a long line's item may be
    // megabytes long.
    std::size_t findOrTake(std::u16string&& text);

    // The index of the entry text matches, if any.
    std::optional<std::size_t> find(std::u16string_view text) const;

    // Moves entry k to newIndex[k], newIndex being an order of every index; nothing is folded again.
    void renumber(const std::vector<std::size_t>& newIndex);
    // Spells the entry at index as spelling, which must match it.
    void respell(std::size_t index, std::u16string_view spelling);

    const std::vector<std::u16string>& entries() const noexcept { return m_entries; }

private:
    // The index of the entry met spelt exactly as text, if it is known without folding.
    std::optional<std::size_t> findSpelling(std::u16string_view text) const;
    // The index of the entry whose case key is folded, if any.
    std::optional<std::size_t> findFolded(const std::u16string& folded) const;
    // findOrAdd() with text for the entry: a view, copied, or a string, moved.
    template <class Text> std::size_t findOrAddText(Text&& text);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const noexcept
        {
            return std::hash<std::u16string_view> {}(text);
        }
    };
    using Index = std::unordered_map<std::u16string, std::size_t, Hash, std::equal_to<>>;
    using LongIndex = std::unordered_multimap<std::size_t, std::size_t>; // hash -> index

    // A longer text (a long line's name or item, see LongLine) may be megabytes long: neither its
    // spellings nor its case key are copied into an index, only their hashes. Its own spelling is
    // known by comparing it with the entry; another spelling is folded and compared with the
    // entry folded again, which takes time in proportion, as hashing it does.
    static constexpr std::size_t kLongestIndexedText = 2048;

    std::vector<std::u16string> m_entries;
    Index m_byFolded; // case key -> index
    Index m_bySpelling; // every exact spelling met -> index, which spares folding a name met again
    LongIndex m_byLongFolded; // hash of a long case key -> index
    LongIndex m_byLongEntry; // hash of a long entry's spelling -> index
};

} // namespace tally
